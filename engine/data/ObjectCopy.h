#pragma once
// Copies a live object tree (the engine's templates copy only template assets): components with
// their serialised fields, children, and references inside the tree pointed at the copy. A
// renderer that has its own material copies gets its own copies of them, so the copy starts
// with the source's current look and changing one leaves the other alone.
#include "engine/core/SceneObject.h"

namespace engine {

// With keepInactive the copy's root stays inactive, so nothing in it wakes before the caller places it.
SceneObject* copyObjectTree(SceneObject* source, SceneObject* parent, bool keepInactive = false);

// A copy of what an effect or model template is: a template asset or a live object, placed locally
// under `parent`. Null for anything else.
SceneObject* copyEffect(Object* tpl, SceneObject* parent = nullptr);

}  // namespace engine
