#pragma once
// Every engine object (scene object, component, asset) lives in one slot table and is reached
// through generation-checked handles, which read null once the object is gone.
#include <atomic>
#include <cstdint>
#include <string>

namespace engine {

struct ClassDesc;

struct ObjectId {
  uint32_t index = 0;
  uint32_t gen = 0;
  explicit operator bool() const { return gen != 0; }
  bool operator==(const ObjectId&) const = default;
};

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjectId id() const { return id_; }
  const std::string& name() const { return name_; }
  void setName(std::string n) {
    name_ = std::move(n);
    s_epoch.fetch_add(1, std::memory_order_relaxed);
  }
  // Moves on every rename and every destruction, so what is worked out from other objects' names
  // or lives can be kept while it stays put.
  static uint64_t nameEpoch() { return s_epoch.load(std::memory_order_relaxed); }

  static const ClassDesc& staticClass();
  virtual const ClassDesc* classDesc() const { return &staticClass(); }
  bool isA(const ClassDesc& cls) const;

  // Null when the id's object is gone (or never was). Inline, since every handle read is one.
  static Object* find(ObjectId id) {
    if (!id || id.index >= s_slotCount) return nullptr;
    const Slot& s = s_slots[id.index];
    return s.gen == id.gen ? s.ptr : nullptr;
  }
  // Gives up the slot before the memory goes: handles and ids read null from now on (the world's
  // immediate destruction frees the object later).
  void detachId();
  static size_t liveCount();

  // Plain objects made in large numbers (Lua's New) come from free lists of blocks by size instead
  // of the general heap: makePooled builds one of the class (which must have createAt), and every
  // deletion path gives a pooled object's block back with destroyPooled.
  static Object* makePooled(const ClassDesc& cls);
  static void destroyPooled(Object* obj);
  bool pooled() const { return poolClass_ != 0; }

 private:
  ObjectId id_;
  uint8_t poolClass_ = 0;  // the block size class, 0 for the heap
  std::string name_;
  static inline std::atomic<uint64_t> s_epoch{1};

  // The slot table's array, kept beside its owner in Object.cpp so a lookup is two loads.
  struct Slot {
    Object* ptr = nullptr;
    uint32_t gen = 0;
  };
  static inline const Slot* s_slots = nullptr;
  static inline size_t s_slotCount = 0;
  friend struct ObjectTable;
};

template <class T>
class Handle {
 public:
  using element_type = T;
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* obj) : id_(obj ? obj->id() : ObjectId{}) {}
  template <class U>
  Handle(const Handle<U>& other) requires std::is_convertible_v<U*, T*> : id_(other.id()) {}

  T* get() const { return static_cast<T*>(Object::find(id_)); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  ObjectId id() const { return id_; }
  void reset() { id_ = {}; }
  bool operator==(const Handle& o) const { return id_ == o.id_; }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }

 private:
  ObjectId id_;
};

template <class T>
Handle<T> handleOf(T* p) {
  return Handle<T>(p);
}

}  // namespace engine
