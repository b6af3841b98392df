#pragma once
// Shared ownership for plain (non-component) objects that Lua may build: the object lives while
// any holder keeps a share, whether a Lua userdata or a native `Strong<T>` (a skill table, a
// step list, a pending load callback). Back-references stay `Handle<T>`, which read null once the
// last share is gone, so holders never form a cycle that keeps objects alive.
#include <cstdint>
#include <utility>

#include "engine/core/ClassDesc.h"

namespace engine {

class SharedObject : public Object {
  ENGINE_CLASS(SharedObject, Object)

 public:
  static void describe(ClassBuilder<SharedObject>& b) { b.hiddenFromLua(); }
  SharedObject() = default;
  void retain() { ++shares_; }
  // Deletes the object when the last share goes.
  void release() {
    if (--shares_ == 0) delete this;
  }
  int shares() const { return shares_; }

 private:
  int shares_ = 0;
};

// A share of a SharedObject: copying shares, the last one to go deletes.
template <class T>
class Strong {
 public:
  using element_type = T;
  Strong() = default;
  Strong(std::nullptr_t) {}
  explicit Strong(T* p) : p_(p) {
    if (p_) p_->retain();
  }
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Strong(const Strong<U>& o) : Strong(o.get()) {}
  Strong(const Strong& o) : Strong(o.p_) {}
  Strong(Strong&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Strong& operator=(Strong o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Strong() {
    if (p_) p_->release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { Strong().swap(*this); }
  void swap(Strong& o) noexcept { std::swap(p_, o.p_); }
  bool operator==(const Strong& o) const { return p_ == o.p_; }
  bool operator==(const T* o) const { return p_ == o; }
  Handle<T> weak() const { return Handle<T>(p_); }

 private:
  T* p_ = nullptr;
};

// Makes a new shared object; the returned share is its first.
template <class T, class... A>
Strong<T> makeShared(A&&... a) {
  return Strong<T>(new T(std::forward<A>(a)...));
}

// A share of what a weak handle still reaches (empty when it is gone).
template <class T>
Strong<T> lock(const Handle<T>& h) {
  return Strong<T>(h.get());
}

template <class T>
struct ValueTraits<Strong<T>> {
  static constexpr FieldKind kind = FieldKind::ObjectRef;
  static Value to(const Strong<T>& s) { return Value(static_cast<const Object*>(s.get())); }
  static Strong<T> from(const Value& v) { return Strong<T>(v.asObjectOf<T>()); }
};

}  // namespace engine
