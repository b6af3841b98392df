#include "engine/core/Object.h"

#include <vector>

#include "engine/core/ClassDesc.h"

namespace engine {
namespace {
struct Slot {
  Object* ptr = nullptr;
  uint32_t gen = 0;
};
struct Table {
  std::vector<Slot> slots{Slot{}};  // index 0 is never used
  std::vector<uint32_t> free;
  size_t live = 0;
};
Table& table() {
  static Table t;
  return t;
}
}  // namespace

Object::Object() {
  auto& t = table();
  uint32_t index;
  if (!t.free.empty()) {
    index = t.free.back();
    t.free.pop_back();
  } else {
    index = static_cast<uint32_t>(t.slots.size());
    t.slots.push_back({});
  }
  Slot& s = t.slots[index];
  s.gen = s.gen + 1 == 0 ? 1 : s.gen + 1;
  s.ptr = this;
  id_ = {index, s.gen};
  ++t.live;
}

Object::~Object() {
  auto& t = table();
  Slot& s = t.slots[id_.index];
  s.ptr = nullptr;
  t.free.push_back(id_.index);
  --t.live;
}

Object* Object::find(ObjectId id) {
  if (!id) return nullptr;
  auto& t = table();
  if (id.index >= t.slots.size()) return nullptr;
  const Slot& s = t.slots[id.index];
  return s.gen == id.gen ? s.ptr : nullptr;
}

size_t Object::liveCount() { return table().live; }

const ClassDesc& Object::staticClass() {
  static const ClassDesc d = [] {
    ClassDesc c;
    c.name = "Object";
    return c;
  }();
  return d;
}

bool Object::isA(const ClassDesc& cls) const {
  for (const ClassDesc* c = classDesc(); c; c = c->base)
    if (c == &cls) return true;
  return false;
}

}  // namespace engine
