// tessar-luaref: prints the Lua reference (docs/lua-reference.md) from the binding the host
// program registers.
#include <iostream>

#include "app/Classes.h"
#include "engine/core/Runtime.h"
#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaReference.h"
#include "engine/lua/LuaState.h"

int main() {
  tessar::app::registerAllClasses();
  std::string text;
  {
    engine::lua::State state;
    engine::lua::registerAll(state.L());
    text = engine::lua::referenceMarkdown(state.L());
  }
  engine::Runtime::reset();
  std::cout << text;
  return 0;
}
