#include "engine/nav/PathRequester.h"

#include "engine/core/Log.h"

namespace engine {

NavPathPtr PathRequester::startPath(const Vec3& start, const Vec3& end, NavWorld::PathCallback callback) {
  cancelPending();
  NavWorld* nav = NavWorld::active();
  if (!nav) {
    logError("No active path-finding instance; path request from '" +
             (sceneObject() ? sceneObject()->name() : std::string()) + "' dropped");
    return nullptr;
  }
  pending_ = nav->enqueue(this, start, end, std::move(callback));
  return pending_->path;
}

bool PathRequester::isDone() const { return !pending_ || pending_->cancelled; }

void PathRequester::cancelPending() {
  if (pending_) pending_->cancelled = true;
  pending_.reset();
}

}  // namespace engine
