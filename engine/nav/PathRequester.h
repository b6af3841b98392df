#pragma once
// One per moving object: asks the active instance for paths. A new request replaces a pending
// one, whose callback is then never called.
#include <memory>

#include "engine/nav/NavWorld.h"

namespace engine {

class PathRequester : public Component {
  ENGINE_CLASS(PathRequester, Component)

 public:
  // Null (and no callback ever) when there is no active instance.
  NavPathPtr startPath(const Vec3& start, const Vec3& end, NavWorld::PathCallback callback);
  bool isDone() const;
  void cancelPending();
  void onDestroy() override { cancelPending(); }

 private:
  std::shared_ptr<NavWorld::Request> pending_;
};

}  // namespace engine
