/*
 * Switches a component on and off, and passes its routines and delayed calls to the world with
 * itself as host. Enable callbacks run through the error barrier, and only while the owner is
 * active and destruction has not begun.
 */
#include "engine/core/Component.h"

#include "engine/core/Barrier.h"
#include "engine/core/World.h"

namespace engine {

Component::~Component() = default;

void Component::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // The flag is already stored, so a change made under an inactive owner is kept without a
  // callback.
  if (!owner_ || !owner_->activeInHierarchy() || destroying_) return;
  if (on && !enabledCalled_) {
    // Set before the callback, so a setEnabled(false) made inside onEnable() still delivers the
    // matching onDisable().
    enabledCalled_ = true;
    guarded("OnEnable", [&] { onEnable(); });
  } else if (!on && enabledCalled_) {
    enabledCalled_ = false;
    guarded("OnDisable", [&] { onDisable(); });
  }
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroying_ && owner_ && owner_->activeInHierarchy();
}

RoutineId Component::startRoutine(Routine routine) {
  if (!owner_ || !owner_->activeInHierarchy() || destroying_) {
    logError("Coroutine couldn't be started because the the game object '" + (owner_ ? owner_->name() : std::string()) +
             "' is inactive!");
    return 0;
  }
  return World::get().startRoutine(this, std::move(routine));
}
void Component::stopRoutine(RoutineId id) { World::get().stopRoutine(id); }
void Component::stopAllRoutines() { World::get().stopRoutinesOf(this); }

void Component::invoke(const std::string& method, float delay) { World::get().invoke(this, method, delay, -1); }
void Component::invokeRepeating(const std::string& method, float delay, float rate) {
  World::get().invoke(this, method, delay, rate);
}
void Component::cancelInvoke(const std::string& method) { World::get().cancelInvoke(this, &method); }
void Component::cancelInvoke() { World::get().cancelInvoke(this, nullptr); }
bool Component::isInvoking(const std::string& method) const { return World::get().isInvoking(this, method); }

bool Component::callByName(const std::string& method, const Value& arg) {
  // The search starts at the object's actual class, since classDesc() is virtual. An exception
  // thrown by the method reaches the caller, as no barrier wraps the call.
  const MethodDesc* m = classDesc()->findMethod(method);
  if (!m) return false;
  m->call(this, arg);
  return true;
}

}  // namespace engine
