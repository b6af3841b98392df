/*
 * Runs Lua chunks against the asset loader and the scene loader, over real bundles, and compares
 * the text they return. Before a test starts, a Lua state is made on top of the set-up world, both
 * classes are registered in it and one loader component is published as a global. The state has to
 * go before the world beneath it is torn down.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaState.h"
#include "ResourcesFixture.h"
#include "src/resources/AssetLoader.h"
#include "src/resources/AssetScene.h"

using namespace engine;
using namespace tessar;

namespace {

class LuaResourcesTest : public resources_test::ResourcesTest {
 protected:
  void SetUp() override {
    ResourcesTest::SetUp();
    lua = std::make_unique<engine::lua::State>();
    engine::lua::registerClass<AssetLoader>(lua->L());
    engine::lua::registerClass<AssetScene>(lua->L());
    loader = SceneObject::create("Owner")->addComponent<AssetLoader>();
    engine::lua::pushObject(lua->L(), loader);
    lua_setglobal(lua->L(), "loader");
  }
  void TearDown() override {
    // Checked while the state is still alive. The object pushed in SetUp does not count, because
    // lua_setglobal popped it.
    EXPECT_EQ(lua_gettop(lua->L()), 0) << "values left on the Lua stack";
    lua.reset();
    ResourcesTest::TearDown();
  }
  // The chunk must return at least one value for at(0), so a chunk run just for its effect ends
  // with "return 0".
  std::string run(const std::string& code) { return lua->doString(code).at(0).toText(); }
  std::unique_ptr<engine::lua::State> lua;
  AssetLoader* loader = nullptr;
};

TEST_F(LuaResourcesTest, ScriptsLoadThroughTheLoaderWithLuaCallbacks) {
  // The delegate is built once and kept in a local, so that the same value reaches both
  // RegisterCallBack and UnRegisterCallBack.
  EXPECT_EQ(run(R"(
    local order = {}
    local dropped = AssetLoader.LoadAssetDelegate(function() order[#order + 1] = "dropped" end)
    loader:RegisterCallBack(function() order[#order + 1] = "batch" end)
    loader:RegisterCallBack(dropped)
    loader:UnRegisterCallBack(dropped)
    loader:LoadAssetSub("Arts/Prefab/A", function(name, obj) order[#order + 1] = name .. ":" .. tostring(obj ~= nil) end)
    loader:LoadAssetSubArgs("Arts/Prefab/C", function(name, obj, args) order[#order + 1] = args[1] end, {"x"})
    order[#order + 1] = tostring(loader:HasAsset("Arts/Prefab/A"))
    return table.concat(order, ",")
  )"),
            "batch,Arts/Prefab/A:true,x,true");
  EXPECT_EQ(am->RefCount("Arts/Prefab/A"), 1);
  run("loader:UnloadAsset('Arts/Prefab/A') return 0");
  EXPECT_EQ(am->RefCount("Arts/Prefab/A"), 0);
}

TEST_F(LuaResourcesTest, ABatchCallbackThatHasFiredIsNoLongerHeld) {
  // The table has weak keys and keeps no function alive by itself, so what is left after
  // collecting is still held elsewhere.
  EXPECT_EQ(run(R"(
    local seen = setmetatable({}, {__mode = "k"})
    local fired = 0
    for i = 1, 3 do
      local f = function() fired = fired + 1 end
      seen[f] = true
      loader:RegisterCallBack(f)
      loader:LoadingAsset()
    end
    collectgarbage() collectgarbage()
    local left = 0
    for _ in pairs(seen) do left = left + 1 end
    return fired .. "," .. left
  )"),
            "3,0");
}

TEST_F(LuaResourcesTest, ScriptsChangeScenesThroughTheSceneLoader) {
  SceneObject* o = SceneObject::create("SceneLoader");
  o->dontDestroyOnLoad();
  o->addComponent<AssetScene>();
  EXPECT_EQ(run(R"(
    loaded = nil
    AssetScene.Instance:LoadLevel("Main", 0, function(name) loaded = name end)
    return loaded
  )"),
            "Main");
  testing_support::stepFrames(1);
  EXPECT_TRUE(SceneObject::find("MainRoot"));
}

}  // namespace
