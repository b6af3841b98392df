#pragma once
// Single-instance bases for the plain (non-component) managers.
//  Singleton<T>: made lazily on the main thread, with Init/UnInit hooks; no lock. Ref is a
//  checked reference to the instance: it reads null once that instance is destroyed, also when a
//  new one has been made since (a generation tells them apart). Routines that work for the
//  instance hold one and end when it reads null.
//  Instance<T>: made exactly once under a lock, even when threads ask at the same time.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tessar {

template <class T>
class Singleton {
 public:
  virtual ~Singleton() = default;
  virtual void Init() {}
  virtual void UnInit() {}

  static T* Instance() { return GetInstance(); }
  static T* GetInstance() {
    if (!s_instance) CreateInstance();
    return s_instance.get();
  }
  static void CreateInstance() {
    if (s_instance) return;
    ++s_generation;
    s_instance = std::make_unique<T>();
    s_instance->Init();
  }
  // UnInit runs before the instance goes; a later use makes a fresh one.
  static void DestroyInstance() {
    if (!s_instance) return;
    s_instance->UnInit();
    ++s_generation;
    s_instance.reset();
  }
  static bool HasInstance() { return s_instance != nullptr; }
  // Changes whenever an instance is made or destroyed: what was kept for an instance is still for
  // the live one while this reads as it did then.
  static uint64_t Generation() { return s_generation; }

  class Ref {
   public:
    Ref() = default;
    T* get() const { return p_ && s_generation == gen_ && s_instance.get() == p_ ? p_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return get(); }

   private:
    friend class Singleton;
    Ref(T* p, uint64_t gen) : p_(p), gen_(gen) {}
    T* p_ = nullptr;
    uint64_t gen_ = 0;
  };
  // A checked reference to this object; null at once unless it is the live instance.
  Ref ref() { return Ref(static_cast<T*>(this), s_generation); }

 protected:
  Singleton() = default;

 private:
  static inline std::unique_ptr<T> s_instance;
  static inline uint64_t s_generation = 0;
};

template <class T>
class Instance {
 public:
  static T* self() {
    // The unlocked read is only a shortcut once the instance exists.
    T* p = ptr_.load(std::memory_order_acquire);
    if (p) return p;
    std::lock_guard lock(syslock_);
    p = ptr_.load(std::memory_order_relaxed);
    if (!p) {
      owner_ = std::make_unique<T>();
      p = owner_.get();
      ptr_.store(p, std::memory_order_release);
    }
    return p;
  }
  // Replaces the instance (null clears it); the previous one is destroyed, so nothing may keep a
  // pointer to it across the replacement.
  static void setSelf(std::unique_ptr<T> value) {
    std::unique_ptr<T> old;  // destroyed after the lock is released
    std::lock_guard lock(syslock_);
    old = std::move(owner_);
    owner_ = std::move(value);
    ptr_.store(owner_.get(), std::memory_order_release);
  }

 private:
  static inline std::atomic<T*> ptr_{nullptr};
  static inline std::mutex syslock_;
  static inline std::unique_ptr<T> owner_;
};

}  // namespace tessar
