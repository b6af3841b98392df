#pragma once
// A user data folder in a temporary directory, the sample restore key, and helpers that list
// Lua scripts in "files.txt" so the asset locations find them.
#include <string>

#include "engine/core/SceneObject.h"
#include "src/core/EncryptLua.h"
#include "src/core/LuaManager.h"
#include "support/TestSupport.h"

namespace core_lua_testing {

class HostTest : public testing_support::WorldTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes user-data/<rel> and lists it; call listFiles() after the last one.
  void addFile(const std::string& rel, const std::string& bytes);
  // A script scrambled with the sample key (a "--" header line is prepended by the tool's rule).
  void addScrambled(const std::string& rel, const std::string& luaText);
  void listFiles();
  // Creates the manager and runs its start (one frame).
  tessar::LuaManager* startManager();
  // addFile of the support script, then startManager and InitStart.
  tessar::LuaManager* startHost(const std::string& mainLua);
  engine::ValueArray run(const std::string& code);
  static tessar::EncryptLua::Key sampleKey();

  testing_support::TempDir dir;
  std::string listing;
  engine::SceneObject* holder = nullptr;
};

}  // namespace core_lua_testing
