/*
 * Builds and tears down a small Lua host around each test. Scripts are written to the temporary
 * user data folder and collected as text in the listing; listFiles saves that text and has the
 * asset locations read it, after which the manager can find the scripts. The order is therefore
 * addFile, listFiles, startManager, InitStart, and startHost performs all of it. TearDown checks
 * the Lua stack and then resets the global state.
 */
#include "HostFixture.h"

#include <lua.hpp>

#include "engine/platform/Crypto.h"
#include "engine/platform/Paths.h"
#include "src/resources/ResourcesClasses.h"
#include "src/core/CoreLuaClasses.h"
#include "src/core/CoreClasses.h"
#include "src/core/BuildSettings.h"
#include "src/core/GlobalDefine.h"
#include "src/resources/AssetPosition.h"

namespace core_lua_testing {

tessar::EncryptLua::Key HostTest::sampleKey() { return {{45, 151, 72, 149}, 59, 165, 23, 92}; }

void HostTest::SetUp() {
  WorldTest::SetUp();
  engine::Paths::setUserData(dir.str());
  tessar::GlobalDefine::reset();
  tessar::BuildSettings::reset();
  // The restore constants come from the sample content, so scripts scrambled with sampleKey can be
  // restored by the host.
  auto settings = nlohmann::json::parse(testing_support::readFile(testing_support::sourceDir() / "content/settings.json"));
  // Only the script restore constants: the sample's other settings (its package kind) are not the tests'.
  ASSERT_TRUE(tessar::BuildSettings::loadJson({{"luaRestore", settings["luaRestore"]}}, "content/settings.json"));
  listing.clear();
}

void HostTest::TearDown() {
  tessar::LuaManager* m = tessar::LuaManager::Instance();
  // The stack height has to be read while the Lua state still exists, before the resets below. A
  // test may have destroyed the manager itself, hence the null checks.
  if (m && m->Lua() && m->Lua()->L()) {
    EXPECT_EQ(lua_gettop(m->Lua()->L()), 0) << "values left on the Lua stack";
  }
  engine::Runtime::reset();
  tessar::resetCoreLuaState();
  tessar::resetResourcesState();
  tessar::resetCoreState();
  WorldTest::TearDown();
}

void HostTest::addFile(const std::string& rel, const std::string& bytes) {
  testing_support::writeFile(dir / rel, bytes);
  // One list line has the form path=size,digest, with both values taken from the exact bytes
  // written.
  listing += rel + "=" + std::to_string(bytes.size()) + "," + engine::md5Hex(bytes) + "\n";
}

void HostTest::addScrambled(const std::string& rel, const std::string& luaText) {
  tessar::EncryptLua::Key k = sampleKey();
  std::string plain = tessar::EncryptLua::RestoredHeader(k) + "\n" + luaText;
  while (plain.size() < tessar::EncryptLua::kMinLength) plain += " ";
  addFile(rel, tessar::EncryptLua::Scramble(plain, k));
}

void HostTest::listFiles() {
  testing_support::writeFile(dir / "files.txt", listing);
  tessar::AssetPosition::Instance().Init();
}

tessar::LuaManager* HostTest::startManager() {
  holder = engine::SceneObject::create("LuaManager");
  auto* m = holder->addComponent<tessar::LuaManager>();
  testing_support::stepFrames(1);
  return m;
}

tessar::LuaManager* HostTest::startHost(const std::string& mainLua) {
  addFile("lua/bootstrap.lua", testing_support::readFile(testing_support::sourceDir() / "content/files/lua/bootstrap.lua"));
  addFile("lua/main.lua", mainLua);
  listFiles();
  tessar::LuaManager* m = startManager();
  m->InitStart();
  return m;
}

engine::ValueArray HostTest::run(const std::string& code) {
  // The chunk name "=test" makes Lua report positions in this code as "test:1:", which tests match
  // in logged errors.
  return tessar::LuaManager::Instance()->Lua()->doString(code, "=test");
}

}  // namespace core_lua_testing
