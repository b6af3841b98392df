/*
 * Stores callbacks in order and fires them from a copy, so that callbacks may change the list
 * while it runs.
 */
#include "engine/ui/Callbacks.h"

#include "engine/core/Barrier.h"

namespace engine {

std::shared_ptr<UiDelegate> delegateOf(const Value& v) {
  return v.isOpaque() ? std::dynamic_pointer_cast<UiDelegate>(v.asOpaque()) : nullptr;
}

void UiCallbackList::add(std::function<void()> fn, std::shared_ptr<Opaque> tag) {
  items_.push_back({std::move(fn), std::move(tag)});
}

bool UiCallbackList::removeFirst(const std::function<bool(const UiCallback&)>& match) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (match(*it)) {
      items_.erase(it);
      return true;
    }
  }
  return false;
}

void UiCallbackList::clear() {
  items_.clear();
  ++clears_;
}

void UiCallbackList::fire(const char* where) {
  auto copy = items_;
  // Comparing a counter also notices a clear() followed by new additions, which an emptiness test
  // would miss. An entry taken out by removeFirst during the call still runs this time.
  uint64_t before = clears_;
  for (auto& cb : copy) {
    if (clears_ != before) break;
    if (cb.fn) guarded(where, cb.fn);
  }
}

}  // namespace engine
