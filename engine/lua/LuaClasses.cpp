/*
 * Calling staticClass here sets up the looper's class before first use.
 */
#include "engine/lua/LuaClasses.h"

#include "engine/lua/LuaLooper.h"

namespace engine {

void registerLuaClasses() {
  lua::Looper::staticClass();
}

}  // namespace engine
