#pragma once
// Test classes whose fields cover every kind a document can set.
#include <string>
#include <vector>

#include "engine/core/Component.h"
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
  void awake() override { countAtAwake = count; }

  int count = 0;
  float speed = 0;
  std::string label;
  bool on = false;
  engine::Vec3 offset{0};
  engine::Quat turn{1, 0, 0, 0};
  engine::Color tint;
  std::vector<int> ids;
  engine::ValueArray records;
  engine::Handle<engine::SceneObject> target;
  engine::Handle<engine::Component> peer;  // a Handle<Probe> here would make describe() recurse
  engine::Handle<engine::DataAsset> data;
  int countAtAwake = -1;
};

class Settings : public engine::Object {
  ENGINE_CLASS(Settings, engine::Object)

 public:
  static void describe(engine::ClassBuilder<Settings>& b) { b.field("mode", &Settings::mode).field("names", &Settings::names); }
  int mode = 0;
  std::vector<std::string> names;
};

inline void registerClasses() {
  Probe::staticClass();
  Settings::staticClass();
}

}  // namespace data_test
