/*
 * Gives every Object a slot and a generation on construction and takes the slot back on detachId
 * or destruction, so that old ids stop resolving. The slot table publishes its array to Object's
 * static pointers, which the inline find reads. Separately, small objects can be built in blocks
 * recycled through per-thread free lists, one list for each size class.
 */
#include "engine/core/Object.h"

#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TESSAR_ASAN 1
#include <sanitizer/asan_interface.h>
#else
#define TESSAR_ASAN 0
#endif

#include "engine/core/ClassDesc.h"

namespace engine {

struct ObjectTable {
  using Slot = Object::Slot;
  std::vector<Slot> slots{Slot{}};  // index 0 is never used
  std::vector<uint32_t> free;
  size_t live = 0;
  ObjectTable() { publish(); }
  // What the inline lookup reads: set again whenever the slots move.
  void publish() {
    Object::s_slots = slots.data();
    Object::s_slotCount = slots.size();
  }
};

namespace {
ObjectTable& table() {
  static ObjectTable t;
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
    // push_back may have moved the array, and find must also see the new count.
    t.publish();
  }
  Slot& s = t.slots[index];
  // Generation 0 means a null id, so a wrapped counter goes on at 1. A reused slot gets a new
  // generation, which keeps old handles from reaching the new object.
  s.gen = s.gen + 1 == 0 ? 1 : s.gen + 1;
  s.ptr = this;
  id_ = {index, s.gen};
  ++t.live;
}

Object::~Object() { detachId(); }

void Object::detachId() {
  // The id is cleared below, so the destructor's call after an earlier detach does nothing and the
  // slot is not freed twice.
  if (!id_) return;
  auto& t = table();
  Slot& s = t.slots[id_.index];
  s.ptr = nullptr;
  t.free.push_back(id_.index);
  --t.live;
  id_ = {};
  s_epoch.fetch_add(1, std::memory_order_relaxed);
}

size_t Object::liveCount() { return table().live; }

namespace {
// Blocks of 16 to 256 bytes, in steps of 16, kept by the thread that gave them back. A freed
// block is poisoned for the address sanitizer, so a use after destruction is still caught.
constexpr size_t kPoolStep = 16;
constexpr size_t kPoolClasses = 16;
// The link lies in the freed block's own first bytes, which therefore stay unpoisoned.
struct FreeBlock {
  FreeBlock* next;
};
struct Pools {
  FreeBlock* head[kPoolClasses + 1] = {};
  ~Pools() {
    for (FreeBlock*& h : head)
      while (h) {
        FreeBlock* b = h;
        unpoison(b, sizeof(FreeBlock));
        h = b->next;
        ::operator delete(b, std::align_val_t(kPoolStep));
      }
  }
  static void unpoison(void* p, size_t n) {
#if TESSAR_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
    (void)p, (void)n;
#endif
  }
  static void poison(void* p, size_t n) {
#if TESSAR_ASAN
    ASAN_POISON_MEMORY_REGION(p, n);
#else
    (void)p, (void)n;
#endif
  }
};
thread_local Pools t_pools;
}  // namespace

Object* Object::makePooled(const ClassDesc& cls) {
  // Rounds up to whole steps: 40 bytes give k = 3, a block of 48. Sizes over 256 or stricter
  // alignment go to cls.create.
  size_t k = (cls.size + kPoolStep - 1) / kPoolStep;
  if (k == 0 || k > kPoolClasses || cls.align > kPoolStep) return cls.create();
  size_t bytes = k * kPoolStep;
  void* block;
  if (FreeBlock* b = t_pools.head[k]) {
    Pools::unpoison(b, bytes);
    t_pools.head[k] = b->next;
    block = b;
  } else {
    block = ::operator new(bytes, std::align_val_t(kPoolStep));
  }
  Object* o;
  try {
    o = cls.createAt(block);
  } catch (...) {
    // The constructor threw, so the block goes back on the list before the exception travels on.
    FreeBlock* b = static_cast<FreeBlock*>(block);
    b->next = t_pools.head[k];
    t_pools.head[k] = b;
    Pools::poison(static_cast<char*>(block) + sizeof(FreeBlock), bytes - sizeof(FreeBlock));
    throw;
  }
  // Set after construction, because Object's constructor resets it to 0.
  o->poolClass_ = static_cast<uint8_t>(k);
  return o;
}

void Object::destroyPooled(Object* obj) {
  // Read before the destructor ends the object's life. The block is taken to start at obj, so a
  // pooled class needs its Object base at offset 0.
  size_t k = obj->poolClass_;
  obj->~Object();
  auto* b = reinterpret_cast<FreeBlock*>(obj);
  b->next = t_pools.head[k];
  t_pools.head[k] = b;
  Pools::poison(reinterpret_cast<char*>(b) + sizeof(FreeBlock), k * kPoolStep - sizeof(FreeBlock));
}

const ClassDesc& Object::staticClass() {
  static const ClassDesc d = [] {
    ClassDesc c;
    c.name = "Object";
    return c;
  }();
  return d;
}

// Descriptors are compared by address, so each class needs exactly one.
bool Object::isA(const ClassDesc& cls) const {
  for (const ClassDesc* c = classDesc(); c; c = c->base)
    if (c == &cls) return true;
  return false;
}

}  // namespace engine
