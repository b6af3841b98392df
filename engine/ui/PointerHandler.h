#pragma once
// What a component implements to receive the event camera's notifications on its object.
#include "engine/core/Math.h"

namespace engine {

class SceneObject;

class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void onPointerPress(bool /*pressed*/) {}
  virtual void onPointerClick() {}
  virtual void onPointerDragStart() {}
  virtual void onPointerDrag(Vec2 /*delta*/) {}
  virtual void onPointerDragEnd() {}
  // Sent to the object under the pointer when a drag ends over it.
  virtual void onPointerDrop(SceneObject* /*dragged*/) {}
  virtual void onPointerHover(bool /*over*/) {}
};

}  // namespace engine
