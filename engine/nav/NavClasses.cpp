/*
 * Calls staticClass() on each nav class in turn, which is what makes its name known.
 */
#include "engine/nav/NavClasses.h"

#include "engine/nav/GraphModifier.h"
#include "engine/nav/NavWorld.h"
#include "engine/nav/NodeLink.h"
#include "engine/nav/PathRequester.h"

namespace engine {

void registerNavClasses() {
  NavWorld::staticClass();
  GraphModifier::staticClass();
  NodeLink::staticClass();
  PathRequester::staticClass();
}

}  // namespace engine
