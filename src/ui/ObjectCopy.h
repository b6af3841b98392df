#pragma once
// Copies a live object tree (the engine's templates copy only template assets): components with
// their serialised fields, children, and references inside the tree pointed at the copy.
#include "engine/core/SceneObject.h"

namespace tessar {

// With keepInactive the copy's root stays inactive, so nothing in it wakes before the caller places it.
engine::SceneObject* copyObjectTree(engine::SceneObject* source, engine::SceneObject* parent, bool keepInactive = false);

// A copy of what an effect template is: a template asset or a live object. Null for anything else.
engine::SceneObject* copyEffect(engine::Object* tpl);

}  // namespace tessar
