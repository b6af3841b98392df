/*
 * Requests the data classes' descriptors through their staticClass calls, and restores the
 * built-in layer names on reset.
 */
#include "engine/data/DataClasses.h"

#include "engine/data/DataAssets.h"
#include "engine/data/Layers.h"
#include "engine/data/Template.h"

namespace engine {

void registerDataClasses() {
  Template::staticClass();
  TextAsset::staticClass();
  DataAsset::staticClass();
}

void resetDataState() {
  Layers::reset();
}

}  // namespace engine
