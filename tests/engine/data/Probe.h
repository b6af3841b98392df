/*
 * Supplies the small classes that the data tests load, copy and inspect. Each class lists its
 * fields in a static describe(), and those names are the keys a document uses to set them. Probe
 * is a component with plain values, arrays and references, while Layout and Part are shared
 * objects that nest a by-value Span and strong references. registerClasses() has to run before a
 * document names one of the classes.
 */
#pragma once
// Test classes whose fields cover every kind a document can set.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Shared.h"
#include "engine/data/DataAssets.h"

namespace data_test {

class Probe : public engine::Component {
  ENGINE_CLASS(Probe, engine::Component)

 public:
  static void describe(engine::ClassBuilder<Probe>& b) {
    b.field("count", &Probe::count)
        .field("speed", &Probe::speed)
        .field("label", &Probe::label)
        .field("on", &Probe::on)
        .field("offset", &Probe::offset)
        .field("turn", &Probe::turn)
        .field("tint", &Probe::tint)
        .field("ids", &Probe::ids)
        .property(
            "records", engine::FieldKind::Array, [](Probe* p) { return p->records; },
            [](Probe* p, const engine::Value& v) { p->records = v.asArray(); }, engine::kDefault)
        .ref("target", &Probe::target)
        .ref("peer", &Probe::peer)
        .asset("data", &Probe::data);
  }
  // Keeps the count as it was when awake() ran, so a test can tell whether fields were set before
  // or after that callback.
  void awake() override { countAtAwake = count; }

  int count = 0;
  float speed = 0;
  std::string label;
  bool on = false;
  engine::Vec3 offset{0};
  // The scalar part comes first, so this is the identity rotation.
  engine::Quat turn{1, 0, 0, 0};
  engine::Color tint;
  std::vector<int> ids;
  engine::ValueArray records;
  engine::Handle<engine::SceneObject> target;
  engine::Handle<engine::Component> peer;  // a Handle<Probe> here would make describe() recurse
  engine::Handle<engine::DataAsset> data;
  // Differs from count's default of 0, so a probe whose awake() never ran can be told from one
  // that woke with an unset count.
  int countAtAwake = -1;
};

class Settings : public engine::Object {
  ENGINE_CLASS(Settings, engine::Object)

 public:
  static void describe(engine::ClassBuilder<Settings>& b) { b.field("mode", &Settings::mode).field("names", &Settings::names); }
  int mode = 0;
  std::vector<std::string> names;
};

// A by-value record and a shared record, as a level designer's data asset holds them.
struct Span {
  engine::Vec3 from{0};
  engine::Vec3 to{0};
};

class Part : public engine::SharedObject {
  ENGINE_CLASS(Part, engine::SharedObject)

 public:
  static void describe(engine::ClassBuilder<Part>& b) { b.field("id", &Part::id).field("at", &Part::at); }
  int id = 0;
  engine::Vec3 at{0};
};
}  // namespace data_test

// The specialization belongs to engine, so data_test is closed around it, and it must come before
// Layout::describe() uses a Span field.
template <>
struct engine::ValueTraits<data_test::Span> {
  static constexpr FieldKind kind = FieldKind::Other;
  static std::vector<std::pair<const char*, FieldKind>> parts() { return {{"from", FieldKind::Vec3}, {"to", FieldKind::Vec3}}; }
  static Value to(const data_test::Span& s) { return Value(ValueArray{s.from, s.to}); }
  // Missing entries become zero vectors: an array holding only (1, 2, 3) gives from = (1, 2, 3)
  // and to = (0, 0, 0). Entries past the second are ignored.
  static data_test::Span from(const Value& v) {
    const ValueArray& a = v.asArray();
    return {a.size() > 0 ? a[0].asVec3() : Vec3(0), a.size() > 1 ? a[1].asVec3() : Vec3(0)};
  }
};

namespace data_test {
class Layout : public engine::SharedObject {
  ENGINE_CLASS(Layout, engine::SharedObject)

 public:
  static void describe(engine::ClassBuilder<Layout>& b) {
    b.field("span", &Layout::span).ref("main", &Layout::main).field("parts", &Layout::parts);
  }
  Span span;
  engine::Strong<Part> main;
  std::vector<engine::Strong<Part>> parts;
};

inline void registerClasses() {
  Layout::staticClass();
  Part::staticClass();
  Probe::staticClass();
  Settings::staticClass();
}

}  // namespace data_test
