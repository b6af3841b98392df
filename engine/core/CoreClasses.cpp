/*
 * Registers the core classes through their first staticClass() call, which builds and adds the
 * description, and returns shared engine state to its defaults.
 */
#include "engine/core/CoreClasses.h"

#include "engine/core/Component.h"
#include "engine/core/Device.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Shared.h"

namespace engine {

void registerCoreClasses() {
  Component::staticClass();
  SceneObject::staticClass();
  SharedObject::staticClass();
}

void resetCoreState() {
  Runtime::reset();
  device() = DeviceProfile{};
  Random::seed(Random::kDefaultSeed);
}

}  // namespace engine
