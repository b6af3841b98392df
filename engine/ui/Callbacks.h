#pragma once
// Callback lists of the widget toolkit (click lists, change lists, finish lists). An entry may carry
// an identity tag so that whoever added it (for example a Lua function wrapper) can find it again.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Value.h"

namespace engine {

// A callable that travels inside a Value (a Lua function wrapped for the toolkit, for example).
// It is called with the callback's own arguments, in order.
struct UiDelegate : Opaque {
  const char* typeName() const override { return "UiDelegate"; }
  virtual void invoke(const ValueArray& args) = 0;
};
// The delegate a value holds, or null.
std::shared_ptr<UiDelegate> delegateOf(const Value& v);

struct UiCallback {
  std::function<void()> fn;
  std::shared_ptr<Opaque> tag;  // null for entries added by native code
};

class UiCallbackList {
 public:
  void add(std::function<void()> fn, std::shared_ptr<Opaque> tag = nullptr);
  void add(UiCallback cb) { items_.push_back(std::move(cb)); }
  // Removes the first entry whose tag matches; false when none does.
  bool removeFirst(const std::function<bool(const UiCallback&)>& match);
  void clear();
  bool empty() const { return items_.empty(); }
  size_t size() const { return items_.size(); }
  const std::vector<UiCallback>& items() const { return items_; }

  // Calls every entry in order, each behind the error barrier. A clear() during the call stops the
  // entries still queued; entries added during the call wait for the next one.
  void fire(const char* where);

 private:
  std::vector<UiCallback> items_;
  uint64_t clears_ = 0;
};

}  // namespace engine
