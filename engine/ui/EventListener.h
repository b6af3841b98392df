#pragma once
// Plain callbacks for one object's pointer notifications, for code that does not want its own
// component (Lua windows mostly).
#include <functional>

#include "engine/core/Component.h"
#include "engine/ui/PointerHandler.h"

namespace engine {

class EventListener : public Component, public PointerHandler {
  ENGINE_CLASS(EventListener, Component)

 public:
  using VoidDelegate = std::function<void(SceneObject*)>;
  using BoolDelegate = std::function<void(SceneObject*, bool)>;
  using VectorDelegate = std::function<void(SceneObject*, Vec2)>;
  using ObjectDelegate = std::function<void(SceneObject*, SceneObject*)>;

  static void describe(ClassBuilder<EventListener>& b);

  VoidDelegate onClick;
  BoolDelegate onPress;
  BoolDelegate onHover;
  VoidDelegate onDragStart;
  VectorDelegate onDrag;
  VoidDelegate onDragEnd;
  ObjectDelegate onDrop;

  // The listener of obj, added when missing.
  static EventListener* get(SceneObject* obj);

  void onPointerPress(bool pressed) override;
  void onPointerClick() override;
  void onPointerDragStart() override;
  void onPointerDrag(Vec2 delta) override;
  void onPointerDragEnd() override;
  void onPointerDrop(SceneObject* dragged) override;
  void onPointerHover(bool over) override;
};

}  // namespace engine
