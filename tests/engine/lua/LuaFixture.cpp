/*
 * Gives each test its own Lua state on top of a fresh world, and looks scripts up in memory before
 * falling back to the support script on disk. SetUp builds world, reader and state in that order
 * and TearDown releases them in reverse. Tests must leave the Lua stack empty, which TearDown
 * checks while the state still exists.
 */
#include "LuaFixture.h"

namespace lua_testing {

std::optional<std::string> MemoryReader::ReadFile(const std::string& fileName) {
  // Recorded before the lookup, so names that are not found are listed too.
  asked.push_back(fileName);
  auto it = files.find(fileName);
  if (it != files.end()) return it->second;
  if (fileName == engine::lua::State::kSupportScript)
    return testing_support::readFile(testing_support::sourceDir() / "content/files/lua/bootstrap.lua");
  return std::nullopt;
}

void LuaTest::SetUp() {
  WorldTest::SetUp();
  reader = std::make_unique<MemoryReader>();
  state = std::make_unique<engine::lua::State>();
}

void LuaTest::TearDown() {
  if (state && state->L()) {
    EXPECT_EQ(lua_gettop(state->L()), 0) << "values left on the Lua stack";
  }
  state.reset();
  reader.reset();
  WorldTest::TearDown();
}

std::string LuaTest::runError(const std::string& code) {
  try {
    run(code);
  } catch (const engine::lua::LuaError& e) {
    return e.what();
  }
  // Reached only when the code ran without an error. The test is marked as failed and continues
  // with an empty message.
  ADD_FAILURE() << "expected a Lua error from: " << code;
  return {};
}

}  // namespace lua_testing
