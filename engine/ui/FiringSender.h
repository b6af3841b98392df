#pragma once
// The widget whose callback list is firing, one slot per widget kind. A firing sets it for its
// length and puts the outer one back after, also when a callback throws, so a list fired from
// inside another sees its own sender and the outer list gets its own back.
#include "engine/core/Object.h"

namespace engine {

template <class T>
class FiringSender {
 public:
  static T* current() { return slot().get(); }

  class Scope {
   public:
    explicit Scope(T* sender) : before_(slot()) { slot() = sender; }
    ~Scope() { slot() = before_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Handle<T> before_;
  };

 private:
  static Handle<T>& slot() {
    static Handle<T> h;
    return h;
  }
};

}  // namespace engine
