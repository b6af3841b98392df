/*
 * Calls staticClass on the animation classes one after another; a class added to this group needs
 * its own call here.
 */
#include "engine/anim/AnimClasses.h"

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"

namespace engine {

void registerAnimClasses() {
  AnimationClip::staticClass();
  AnimatorController::staticClass();
  AnimatorOverrideController::staticClass();
  Avatar::staticClass();
  Animator::staticClass();
  Animation::staticClass();
}

}  // namespace engine
