#pragma once
// A fresh world and Lua state per test, with scripts served from memory (and the support script
// from content/files/lua).
#include <map>
#include <memory>
#include <string>

#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaState.h"
#include "support/TestSupport.h"

namespace lua_testing {

class MemoryReader : public engine::lua::FileReader {
 public:
  std::map<std::string, std::string> files;  // by name as asked ("Main.lua", "UI/Panel")
  std::vector<std::string> asked;
  std::optional<std::string> ReadFile(const std::string& fileName) override;
};

class LuaTest : public testing_support::WorldTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  lua_State* L() const { return state->L(); }
  engine::ValueArray run(const std::string& code) { return state->doString(code, "=test"); }
  // Runs code that must fail; returns the Lua error message.
  std::string runError(const std::string& code);

  std::unique_ptr<MemoryReader> reader;
  std::unique_ptr<engine::lua::State> state;
};

}  // namespace lua_testing
