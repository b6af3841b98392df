/*
 * Touches both bundle classes' staticClass, which makes them known by name.
 */
#include "engine/assets/AssetsClasses.h"

#include "engine/assets/Bundle.h"
#include "engine/assets/BundleManifest.h"

namespace engine {

void registerAssetsClasses() {
  Bundle::staticClass();
  BundleManifest::staticClass();
}

}  // namespace engine
