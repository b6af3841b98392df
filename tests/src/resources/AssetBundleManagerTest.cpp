/*
 * Loads assets and scenes through AssetBundleManager and checks which bundles stay open and how
 * often each dependency is counted. A load opens the asset's own bundle and adds one to each of
 * its dependencies, UnloadAB takes those counts back, and a dependency at zero stays open until
 * UnloadUnusedAssetBundle sweeps it. Asynchronous loads run as routines on a host component and
 * move on only when the test steps frames. depCount gives -1 when no dependency entry exists,
 * which the tests keep apart from an entry waiting at 0.
 */
#include <gtest/gtest.h>

#include "engine/data/Template.h"
#include "engine/platform/Files.h"
#include "ResourcesFixture.h"

using namespace engine;
using namespace tessar;

namespace {

class AssetBundleManagerTest : public resources_test::ResourcesTest {
 protected:
  // Made on the first call and then reused, so all routines of a test run on one component. They
  // belong to it and not to the manager, which lets them go on after the manager is destroyed.
  resources_test::Host* host() {
    if (!host_) host_ = SceneObject::create("Host")->addComponent<resources_test::Host>();
    return host_;
  }
  // Starts the load and returns at once; the object turns up in the returned YieldArg after enough
  // frames. The flag behind `finished` is written by the routine, so it has to outlive it.
  std::shared_ptr<YieldArg> loadAsync(const std::string& name, bool* finished) {
    auto y = std::make_shared<YieldArg>();
    // Everything is passed as a parameter and nothing captured: parameters are copied into the
    // coroutine's frame, while captures would die with this temporary lambda at the end of the
    // statement.
    host()->startRoutine([](AssetBundleManager* m, std::string n, std::shared_ptr<YieldArg> y, bool* f) -> Routine {
      co_await m->GetAssetAsync(n, y);
      *f = true;
    }(abm, name, y, finished));
    return y;
  }
  resources_test::Host* host_ = nullptr;
};

TEST_F(AssetBundleManagerTest, SharedDependenciesAreCountedAndFreedByTheSweep) {
  Object* a = abm->GetAsset("Arts/Prefab/A");
  // The cast is checked once here, which lets the static_casts further down rely on A being a
  // Template.
  ASSERT_TRUE(dynamic_cast<Template*>(a));
  Object* b = abm->GetAsset("Arts/Prefab/B");
  ASSERT_TRUE(b);
  // A and B both list the shared bundle, so it counts two. A lists nothing else, so the single
  // count on mid.ab comes from B.
  EXPECT_EQ(depCount("arts/tex/shared.ab"), 2);
  EXPECT_EQ(depCount("arts/mat/mid.ab"), 1);
  // The template's reference was resolved into the dependency bundle.
  Object* shared = static_cast<Template*>(a)->asset("Arts/Tex/Shared");
  ASSERT_TRUE(shared);
  EXPECT_EQ(static_cast<Template*>(b)->asset("arts/tex/other")->name(), "Other");  // written in lower case in B

  EXPECT_EQ(abm->GetAsset("Arts/Prefab/A"), a);  // cached: counts untouched
  EXPECT_EQ(depCount("arts/tex/shared.ab"), 2);

  // A Handle turns false once its object is unloaded, whereas the raw pointer `a` would dangle
  // after the next line.
  Handle<Object> ha(a);
  abm->UnloadAB("Arts/Prefab/A");
  EXPECT_FALSE(ha);  // unloaded with its bundle
  EXPECT_EQ(depCount("arts/tex/shared.ab"), 1);
  // The name may be given with or without its extension; both forms reach the same entry.
  abm->UnloadAB("Arts/Prefab/B.ab");
  EXPECT_EQ(depCount("arts/tex/shared.ab"), 0);
  Handle<Object> hs(shared);
  EXPECT_TRUE(hs);  // at zero, still loaded until the sweep
  EXPECT_TRUE(Bundle::findLoaded("arts/tex/shared.ab"));
  abm->UnloadUnusedAssetBundle();
  EXPECT_FALSE(hs);
  // The sweep removes the entry itself, hence -1 rather than 0.
  EXPECT_EQ(depCount("arts/tex/shared.ab"), -1);
  EXPECT_FALSE(Bundle::findLoaded("arts/tex/shared.ab"));

  abm->UnloadAB("Arts/Prefab/Never");  // changes nothing
  EXPECT_TRUE(abm->m_AssetBundle_Dict.empty());
}

TEST_F(AssetBundleManagerTest, ADependencyAtZeroStaysLoadedUntilTheSweepWhenItsAssetIsReleased) {
  // Shared's bundle serves both as the asset's own bundle and as A's dependency.
  ASSERT_TRUE(abm->GetAsset("Arts/Prefab/A"));
  // The bundle now has two holders, the asset's own entry and A's dependency entry, and stays open
  // as long as either one exists.
  ASSERT_TRUE(abm->GetAsset("Arts/Tex/Shared"));
  abm->UnloadAB("Arts/Prefab/A");
  EXPECT_EQ(depCount("arts/tex/shared.ab"), 0);
  // This drops the asset's own entry, but the dependency entry waiting at zero still keeps the
  // bundle open.
  abm->UnloadAB("Arts/Tex/Shared");
  EXPECT_TRUE(Bundle::findLoaded("arts/tex/shared.ab"));
  // Loading A again takes up the waiting entry and moves it from 0 to 1 without opening the bundle
  // a second time.
  auto* a = static_cast<Template*>(abm->GetAsset("Arts/Prefab/A"));
  ASSERT_TRUE(a);
  EXPECT_EQ(depCount("arts/tex/shared.ab"), 1);
  EXPECT_TRUE(a->asset("Arts/Tex/Shared")) << "A's reference resolves into its dependency";
  abm->UnloadAB("Arts/Prefab/A");
  abm->UnloadUnusedAssetBundle();
  EXPECT_FALSE(Bundle::findLoaded("arts/tex/shared.ab"));
}

TEST_F(AssetBundleManagerTest, UnloadNowFreesDependenciesAtZero) {
  // With this flag on, UnloadAB closes a dependency as soon as its count reaches zero, so the -1
  // below needs no sweep.
  GlobalDefine::IsUnloadABNow() = true;
  ASSERT_TRUE(abm->GetAsset("Arts/Prefab/A"));
  abm->UnloadAB("Arts/Prefab/A");
  EXPECT_EQ(depCount("arts/tex/shared.ab"), -1);
  EXPECT_FALSE(Bundle::findLoaded("arts/tex/shared.ab"));
}

// A release gives its dependency count back to whatever entry holds the name then, also when the
// entry it counted at load was swept meanwhile (its count taken back by name) and made again.
TEST_F(AssetBundleManagerTest, AReleaseCountsDownTheDependencyHeldUnderItsNameNow) {
  ASSERT_TRUE(abm->GetAsset("Arts/Prefab/A"));
  // Takes back A's count by name while A is still held, so the sweep closes a dependency that A's
  // release will later count down once more.
  abm->DoUnloadDependNotIterate("arts/tex/shared.ab");
  abm->UnloadUnusedAssetBundle();
  EXPECT_EQ(depCount("arts/tex/shared.ab"), -1);
  EXPECT_FALSE(Bundle::findLoaded("arts/tex/shared.ab"));
  ASSERT_TRUE(abm->GetAsset("Arts/Prefab/B"));
  EXPECT_EQ(depCount("arts/tex/shared.ab"), 1);
  // The entry was made by B's load, yet A's release lowers it from 1 to 0, because counts are kept
  // by name and not by holder.
  abm->UnloadAB("Arts/Prefab/A");
  EXPECT_EQ(depCount("arts/tex/shared.ab"), 0);
  abm->UnloadUnusedAssetBundle();
  EXPECT_FALSE(Bundle::findLoaded("arts/tex/shared.ab"));
  // The shared entry is already gone by now, so B's release has to cope with a missing dependency
  // as well as count down mid.ab.
  abm->UnloadAB("Arts/Prefab/B");
  abm->UnloadUnusedAssetBundle();
  EXPECT_TRUE(abm->m_AssetBundle_Dict.empty());
  EXPECT_TRUE(abm->m_DependAB_Dict.empty());
  EXPECT_TRUE(Bundle::loaded().empty());
}

// Bundles closed from elsewhere leave entries whose handles read null; the name opens again and the
// stale entries go without closing the new bundle.
TEST_F(AssetBundleManagerTest, BundlesClosedFromElsewhereDoNotConfuseTheHeldNames) {
  ASSERT_TRUE(abm->GetAsset("Arts/Prefab/A"));
  // Closes the bundles without telling the manager, whose entries for A and its dependency stay
  // behind.
  Bundle::unloadAll(true);
  // Opens the shared bundle anew as the asset's own, next to the stale dependency entry of the
  // same name.
  Object* shared = abm->GetAsset("Arts/Tex/Shared");
  ASSERT_TRUE(shared);
  Handle<Object> hs(shared);
  EXPECT_TRUE(Bundle::findLoaded("arts/tex/shared.ab"));
  // Brings the stale entry from 1 to 0, so that the sweep removes it while the newly opened bundle
  // is in use.
  abm->UnloadAB("Arts/Prefab/A");
  abm->UnloadUnusedAssetBundle();
  EXPECT_EQ(depCount("arts/tex/shared.ab"), -1);
  EXPECT_TRUE(hs) << "the stale dependency entry does not close the asset's own bundle";
  abm->UnloadAB("Arts/Tex/Shared");
  EXPECT_FALSE(hs);
  EXPECT_TRUE(Bundle::loaded().empty());
}

TEST_F(AssetBundleManagerTest, FailuresAreLoggedAndAnsweredWithNull) {
  EXPECT_EQ(abm->GetAsset("Arts/Prefab/Missing"), nullptr);
  // One failed load logs twice: LoadResource names the file with its extension, then __GetAsset
  // names the asset as it was asked for.
  EXPECT_TRUE(log.contains(LogKind::Log, "[AssetBundleManager]::LoadResource() : AssetBundle load fail, name:Arts/Prefab/Missing.ab"));
  EXPECT_TRUE(log.contains(LogKind::Log, "[AssetBundleManager]:__GetAsset() : load ab fail, name:Arts/Prefab/Missing"));
  EXPECT_EQ(abm->LoadResource(""), nullptr);
  EXPECT_TRUE(log.contains(LogKind::Log, "[AssetBundleManager]::LoadResource() error: _path is null"));
  // A dependency that cannot be read is logged; the asset still loads without it.
  removeFile((dir / "user/tessar/arts/tex/shared.ab").string());
  EXPECT_TRUE(abm->GetAsset("Arts/Prefab/A"));
  EXPECT_TRUE(log.contains(LogKind::Error,
                           "[AssetBundleManager]::__LoadDependNotIterate() error: AssetBundle load fail, _path:arts/tex/shared.ab"));
  // A dependency that could not be opened gets no entry at all, so there is nothing to count down
  // later.
  EXPECT_EQ(depCount("arts/tex/shared.ab"), -1);
}

TEST_F(AssetBundleManagerTest, ABundleWithoutTheObjectIsClosedAndCountsGivenBack) {
  // "Arts/Prefab/D" is located at a copy of A's bundle, which holds no object "D".
  std::string copy = (dir / "user/tessar/arts/prefab/d.ab").string();
  ASSERT_TRUE(writeFileBytes(copy, *readFileBytes((dir / "user/tessar/arts/prefab/a.ab").string())));
  // The location is keyed with the game folder in front, the dependency list without it. D is
  // entered in both by hand, and its one dependency gives the failed load a count to return.
  AssetPosition::Instance().m_AssetPath_Dict["tessar/arts/prefab/d.ab"] = AssetPosition::AssetState(copy);
  abm->m_DepandList_Dict["arts/prefab/d.ab"] = {"arts/tex/shared.ab"};

  EXPECT_EQ(abm->GetAsset("Arts/Prefab/D"), nullptr);
  EXPECT_TRUE(log.contains("[AssetBundleManager]:__GetAsset() : ab name:Arts/Prefab/D has not object:D"));
  // A bundle is looked up by the name stored inside it, not by its path, so an open copy would
  // appear as a.ab and block the real one.
  EXPECT_FALSE(Bundle::findLoaded("arts/prefab/a.ab"));
  // Zero and not -1: the dependency was opened and counted, then given back, and now waits for a
  // sweep.
  EXPECT_EQ(depCount("arts/tex/shared.ab"), 0);
  // The bundle can be read again later, and the real owner of its name still loads.
  log.clear();
  EXPECT_EQ(abm->GetAsset("Arts/Prefab/D"), nullptr);
  EXPECT_TRUE(log.contains("has not object:D"));
  EXPECT_FALSE(log.contains("already open"));
  EXPECT_TRUE(abm->GetAsset("Arts/Prefab/A"));
  EXPECT_EQ(depCount("arts/tex/shared.ab"), 1);
}

TEST_F(AssetBundleManagerTest, AsyncLoadsRunOneAtATimeAndFailuresReleaseTheTurn) {
  bool missingDone = false, aDone = false, cachedDone = false;
  auto missing = loadAsync("Arts/Prefab/Missing", &missingDone);
  auto a = loadAsync("Arts/Prefab/A", &aDone);
  // Even the load that is bound to fail needs frames to finish, so neither flag is set yet.
  EXPECT_FALSE(missingDone || aDone);
  stepUntil([&] { return missingDone && aDone; });
  ASSERT_TRUE(missingDone && aDone);
  EXPECT_FALSE(missing->m_Obj);
  EXPECT_TRUE(log.contains(LogKind::Error, "[AssetBundleManager]:__GetAssetAsync() error: load ab fail, name:Arts/Prefab/Missing"));
  ASSERT_TRUE(a->m_Obj);
  // The synchronous call finds the object the routine loaded, and the count below stays at 1
  // because a cached asset is not counted again.
  EXPECT_EQ(a->m_Obj.get(), abm->GetAsset("Arts/Prefab/A"));
  EXPECT_EQ(depCount("arts/tex/shared.ab"), 1);
  auto cached = loadAsync("Arts/Prefab/A", &cachedDone);
  stepUntil([&] { return cachedDone; });
  EXPECT_EQ(cached->m_Obj.get(), a->m_Obj.get());
  EXPECT_EQ(depCount("arts/tex/shared.ab"), 1);
  // The turn must be free after a failed load, a successful one and a cached one; if it stayed
  // taken, later loads would wait for good.
  EXPECT_FALSE(abm->m_IsLoading);
}

TEST_F(AssetBundleManagerTest, ASyncLoadDuringAnAsyncReadSharesTheBundle) {
  bool done = false;
  auto y = loadAsync("Arts/Prefab/A", &done);
  // Stops in the frame where the routine is still reading A's dependency, so the synchronous load
  // needs a bundle that is only half read.
  stepUntil([&] { return abm->IsReading("arts/tex/shared.ab"); });
  // stepUntil may also return without its condition having come true, so the state is checked
  // before the test relies on it.
  ASSERT_TRUE(abm->IsReading("arts/tex/shared.ab"));
  Object* sync = abm->GetAsset("Arts/Prefab/A");
  ASSERT_TRUE(sync);
  stepUntil([&] { return done; });
  ASSERT_TRUE(done);
  EXPECT_FALSE(log.contains("already open"));
  EXPECT_EQ(y->m_Obj.get(), sync);
  EXPECT_EQ(depCount("arts/tex/shared.ab"), 1);  // one holding of A, one count
  // A single release is enough, since both loads ended up sharing one holding of A.
  abm->UnloadAB("Arts/Prefab/A");
  EXPECT_EQ(depCount("arts/tex/shared.ab"), 0);
}

TEST_F(AssetBundleManagerTest, ASyncLoadNeedingABundleAnAsyncLoadHasOpenedSharesIt) {
  // The async load of Shared has read its bundle and is loading the object from it; A needs the
  // same bundle as a dependency in that frame.
  bool done = false;
  auto y = loadAsync("Arts/Tex/Shared", &done);
  // Looks for the short gap in which the bundle is open and no longer being read but the load has
  // not finished. The `done` test ends the wait if the gap is missed.
  stepUntil([&] { return done || (Bundle::findLoaded("arts/tex/shared.ab") && !abm->IsReading("arts/tex/shared.ab")); });
  ASSERT_FALSE(done);
  // No entry yet means the open bundle still belongs to the running load alone, which is the case
  // A has to cope with. Asset entries keep the letter case they were asked for.
  ASSERT_FALSE(abm->m_AssetBundle_Dict.count("Arts/Tex/Shared.ab"));
  ASSERT_TRUE(abm->GetAsset("Arts/Prefab/A"));
  EXPECT_FALSE(log.contains("already open"));
  EXPECT_EQ(depCount("arts/tex/shared.ab"), 1);
  stepUntil([&] { return done; });
  ASSERT_TRUE(y->m_Obj);
  Handle<Object> shared(y->m_Obj.get());
  // Releasing A and sweeping leaves Shared's own holding of the bundle.
  abm->UnloadAB("Arts/Prefab/A");
  abm->UnloadUnusedAssetBundle();
  EXPECT_TRUE(shared);
  abm->UnloadAB("Arts/Tex/Shared");
  EXPECT_FALSE(shared);
  EXPECT_FALSE(Bundle::findLoaded("arts/tex/shared.ab"));
}

TEST_F(AssetBundleManagerTest, AnAsyncLoadWhoseBundleCannotBeReadGivesItsDependencyCountsBack) {
  // Only the main bundles are removed. Their dependencies can still be opened and counted, so each
  // load fails after it has counts to give back.
  removeFile((dir / "user/tessar/arts/prefab/a.ab").string());
  removeFile((dir / "user/tessar/scenes/level1.ab").string());
  bool done = false;
  auto y = loadAsync("Arts/Prefab/A", &done);
  stepUntil([&] { return done; });
  ASSERT_TRUE(done);
  EXPECT_FALSE(y->m_Obj);
  EXPECT_TRUE(log.contains(LogKind::Error, "[AssetBundleManager]:__GetAssetAsync() error: load ab fail, name:Arts/Prefab/A"));
  // Zero shows that the count was taken and returned; -1 would mean the dependency was never
  // opened.
  EXPECT_EQ(depCount("arts/tex/shared.ab"), 0);

  bool sceneDone = false;
  host()->startRoutine([](AssetBundleManager* m, bool* f) -> Routine {
    co_await m->LoadLevelABAsync("Level1", LoadSceneMode::Additive, std::make_shared<YieldArg>());
    *f = true;
  }(abm, &sceneDone));
  stepUntil([&] { return sceneDone; });
  ASSERT_TRUE(sceneDone);
  EXPECT_TRUE(log.contains(LogKind::Error, "[AssetBundleManager]:__RealLoadLevel() error: load ab fail, name:scenes/level1"));
  EXPECT_EQ(depCount("arts/tex/other.ab"), 0);
  abm->UnloadUnusedAssetBundle();
  EXPECT_FALSE(Bundle::findLoaded("arts/tex/shared.ab"));
  EXPECT_FALSE(Bundle::findLoaded("arts/tex/other.ab"));
}

TEST_F(AssetBundleManagerTest, DependencyListsSkipShortLuaAndDependencyKeys) {
  auto& table = AssetPosition::Instance().m_AssetPath_Dict;
  table["tessar/abcdefgh.ab"] = AssetPosition::AssetState("x");            // 19 characters
  table["tessar/dependencies/a.ab"] = AssetPosition::AssetState("x");
  table["lua/some/long/module.lua"] = AssetPosition::AssetState("x");
  // The lists are emptied first, so what is found afterwards comes from this call and not from the
  // fixture's set-up.
  abm->m_DepandList_Dict.clear();
  abm->InitDepandList();
  EXPECT_FALSE(abm->m_DepandList_Dict.count("abcdefgh.ab"));
  EXPECT_FALSE(abm->m_DepandList_Dict.count("dependencies/a.ab"));
  // The lookup ignores letter case, and the names it returns are in lower case. A name without a
  // list gives an empty vector.
  EXPECT_EQ(abm->MyGetDeps("Arts/Prefab/A.ab"), (std::vector<std::string>{"arts/tex/shared.ab"}));
  EXPECT_TRUE(abm->MyGetDeps("nothing.ab").empty());
  EXPECT_EQ(abm->CheckExtension("Arts/X"), "Arts/X.ab");
  EXPECT_EQ(abm->CheckExtension("Arts/X.ab"), "Arts/X.ab");
}

TEST_F(AssetBundleManagerTest, AGameNameOfTwentyCharactersOrMoreBuildsTheListsWithoutThrowing) {
  auto& table = AssetPosition::Instance().m_AssetPath_Dict;
  // A copy, because GameName() gives a reference that the loop writes through; the old name goes
  // back at the end for the tests that follow.
  const std::string oldName = GlobalDefine::GameName();
  // The names have 20 and 26 characters, so one equals the 20-character key below in length and
  // the other is longer than it.
  for (std::string game : {"abcdefghijklmnopqrst", "abcdefghijklmnopqrstuvwxyz"}) {
    table.clear();
    GlobalDefine::GameName() = game;
    // This key and the next leave nothing once the game folder is cut off. Neither may produce an
    // entry under the empty name, which is checked at the end of the loop.
    table[game] = AssetPosition::AssetState("x");                       // the game folder itself
    table[game + "/"] = AssetPosition::AssetState("x");
    table["short/key/of/twenty!"] = AssetPosition::AssetState("x");    // 20 characters, no game folder
    table[game + "/arts/prefab/a.ab"] = AssetPosition::AssetState("x");
    abm->m_DepandList_Dict.clear();
    EXPECT_NO_THROW(abm->InitDepandList()) << game;
    EXPECT_TRUE(abm->m_DepandList_Dict.count("arts/prefab/a.ab")) << game;
    EXPECT_FALSE(abm->m_DepandList_Dict.count("")) << game;
  }
  GlobalDefine::GameName() = oldName;
}

TEST_F(AssetBundleManagerTest, LoadsEndWhenTheManagerGoesWhileTheyWait) {
  // The manager goes at every point of two loads in flight (the second waits for the first's
  // turn); each load then ends without touching it, and a new manager starts with a free turn.
  for (int framesBefore : {0, 1, 2, 3, 4, 6, 10}) {
    SCOPED_TRACE(framesBefore);
    bool firstDone = false, secondDone = false;
    auto first = loadAsync("Arts/Prefab/A", &firstDone);
    auto second = loadAsync("Arts/Prefab/B", &secondDone);
    testing_support::stepFrames(framesBefore);
    // From here until the new instance is fetched, `abm` points to a destroyed manager and must
    // not be used.
    AssetBundleManager::DestroyInstance();
    stepUntil([&] { return firstDone && secondDone; });
    ASSERT_TRUE(firstDone && secondDone);
    engine::Bundle::unloadAll(true);  // the old manager's bundles, so that the new one can open them
    abm = AssetBundleManager::Instance();
    // The flag belongs to the instance, so each new manager needs it set before its dependency
    // lists are built.
    abm->IsCanUseManifest = true;
    abm->InitDepandList();
    EXPECT_FALSE(abm->m_IsLoading);
    EXPECT_TRUE(abm->m_AssetBundle_Dict.empty()) << "nothing of the old loads reaches the new manager";
    bool againDone = false;
    auto again = loadAsync("Arts/Prefab/A", &againDone);
    stepUntil([&] { return againDone; });
    EXPECT_TRUE(again->m_Obj);
    // Exactly one: a count carried over from the interrupted loads would make it higher.
    EXPECT_EQ(depCount("arts/tex/shared.ab"), 1);
    // Each round ends with a new manager and no open bundles, so the next frame count starts from
    // the same state.
    AssetBundleManager::DestroyInstance();
    engine::Bundle::unloadAll(true);
    abm = AssetBundleManager::Instance();
    abm->IsCanUseManifest = true;
    abm->InitDepandList();
  }
}

TEST_F(AssetBundleManagerTest, WithoutTheManifestBundlesLoadWithoutDependencies) {
  AssetBundleManager::DestroyInstance();
  // Removes the bundle that holds the manifest. The manager was destroyed first, so the new one
  // cannot go on using a copy it had already read.
  removeFile((dir / "user/tessar/tessar").string());
  abm = AssetBundleManager::Instance();
  abm->InitDepandList();
  EXPECT_TRUE(log.contains(LogKind::Error, "&& [AssetBundleManager] error: IsCanUseManifest is false!"));
  EXPECT_TRUE(log.contains(LogKind::Error, "&& [AssetBundleManager] error: _gameBundle == null!"));
  EXPECT_TRUE(abm->GetAsset("Arts/Prefab/A"));
  // Without dependency lists there is nothing to count, so A loads alone and no entry is made.
  EXPECT_TRUE(abm->m_DependAB_Dict.empty());
}

TEST_F(AssetBundleManagerTest, SceneBundlesCountTheirDependenciesAndTheSceneIsRequestedAnyway) {
  abm->LoadLevelAB("Level1", LoadSceneMode::Additive);
  EXPECT_TRUE(abm->m_AssetBundle_Dict.count("scenes/level1.ab"));
  EXPECT_EQ(depCount("arts/tex/other.ab"), 1);
  // The scene's objects are looked for only after a frame, since the call above just requests the
  // scene.
  testing_support::stepFrames(1);
  EXPECT_TRUE(SceneObject::find("LevelRoot"));
  abm->UnLoadLevelAB("Level1");
  EXPECT_FALSE(abm->m_AssetBundle_Dict.count("scenes/level1.ab"));
  EXPECT_EQ(depCount("arts/tex/other.ab"), 0);

  // No such bundle exists. The manager logs that and still passes the request on, so the engine's
  // own error follows a frame later.
  abm->LoadLevelAB("Nowhere", LoadSceneMode::Additive);
  EXPECT_TRUE(log.contains(LogKind::Error, "[AssetBundleManager]:__RealLoadLevel() error: load ab fail, name:scenes/nowhere"));
  testing_support::stepFrames(1);
  EXPECT_TRUE(log.contains(LogKind::Error, "Scene 'Nowhere'"));  // still asked of the engine
}

TEST_F(AssetBundleManagerTest, PackageResourceLocationsAreReadFromMemory) {
  std::string pkg = (dir / "pkg").string();
  Paths::setPackage(pkg);  // the fixture's tear-down puts the folders back
  createDirs(pkg + "/res");
  // The file carries an extra ".bytes" on disk, while the location below is written without it and
  // marked as a package resource.
  ASSERT_TRUE(writeFileBytes(pkg + "/res/c.ab.bytes", *readFileBytes((dir / "user/tessar/arts/prefab/c.ab").string())));
  AssetPosition::Instance().m_AssetPath_Dict["tessar/arts/prefab/c.ab"] = AssetPosition::AssetState("res/c.ab", AP_RESOURCES);
  EXPECT_TRUE(abm->GetAsset("Arts/Prefab/C"));
  bool done = false;
  // A has to be released first; a cached C would satisfy the second load without reading from the
  // package again.
  abm->UnloadAB("Arts/Prefab/C");
  auto y = loadAsync("Arts/Prefab/C", &done);
  stepUntil([&] { return done; });
  EXPECT_TRUE(y->m_Obj);
}

}  // namespace
