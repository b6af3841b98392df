#include "engine/nav/PathRequester.h"

#include "engine/core/Log.h"

namespace engine {

NavPathPtr PathRequester::startPath(const Vec3& start, const Vec3& end, NavWorld::PathCallback callback) {
  // The replaced request is handed back for reuse; it is only reused once nothing holds it.
  std::shared_ptr<NavWorld::Request> spent = std::move(pending_);
  if (spent) spent->cancelled = true;
  NavWorld* nav = NavWorld::active();
  if (!nav) {
    logError("No active path-finding instance; path request from '" +
             (sceneObject() ? sceneObject()->name() : std::string()) + "' dropped");
    return nullptr;
  }
  pending_ = nav->enqueue(this, start, end, std::move(callback), std::move(spent));
  return NavWorld::pathOf(pending_);
}

bool PathRequester::isDone() const { return !pending_ || pending_->cancelled; }

void PathRequester::cancelPending() {
  if (pending_) pending_->cancelled = true;
  pending_.reset();
}

}  // namespace engine
