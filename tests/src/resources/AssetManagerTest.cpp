/*
 * Drives the asset manager directly with sync and async loads and releases, and watches its count
 * per path, its cached objects, its free requests and the bundle manager's entries. A sync load
 * answers inside the call; an async one occupies a request until frames have been stepped, and
 * later loads of the same path join it. Each callback counts as one owner, and the release that
 * brings the count to zero frees the object and its bundle entry. Several tests read or fill the
 * manager's tables directly to reach states that plain calls do not expose.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "ResourcesFixture.h"

using namespace engine;
using namespace tessar;

namespace {

using AssetManagerTest = resources_test::ResourcesTest;
const std::string kA = "Arts/Prefab/A";

TEST_F(AssetManagerTest, SyncLoadsAnswerAtOnceAndCountOwners) {
  std::vector<Object*> got;
  auto cb = [&](const std::string&, Object* o) { got.push_back(o); };
  am->LoadAsset(kA, cb);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_TRUE(got[0]);
  EXPECT_EQ(am->RefCount(kA), 1);
  am->LoadAsset(kA, cb);
  ASSERT_EQ(got.size(), 2u);
  // The second load is answered from the cache: same object, one more owner.
  EXPECT_EQ(got[1], got[0]);
  EXPECT_EQ(am->RefCount(kA), 2);
  am->LoadAsset(kA, nullptr);  // cached, no callback: nothing
  EXPECT_EQ(am->RefCount(kA), 2);

  Handle<Object> h(got[0]);
  // Two owners need two releases. The first takes the count from 2 to 1 and the object lives on;
  // the second reaches 0 and frees both the object and the bundle entry.
  am->UnloadAsset(kA);
  EXPECT_TRUE(h);
  am->UnloadAsset(kA);
  EXPECT_FALSE(h);
  EXPECT_FALSE(abm->m_AssetBundle_Dict.count(kA + ".ab"));
  // A release too many finds no cached path and leaves the count at 0 instead of pushing it below.
  am->UnloadAsset(kA);
  am->ForceUnloadAsset(kA);  // not cached: nothing
  EXPECT_EQ(am->RefCount(kA), 0);
}

// The release of a cached path frees what the bundle manager holds under that path at the time,
// also after the bundle manager released and loaded it again itself, or was made anew.
TEST_F(AssetManagerTest, AReleaseFreesWhatTheBundleManagerHoldsUnderThePathThen) {
  Object* first = nullptr;
  am->LoadAsset(kA, [&](const std::string&, Object* o) { first = o; });
  ASSERT_TRUE(first);
  // Goes past the asset manager: the bundle manager drops its object and loads it again, while the
  // asset manager still counts its one owner under the same path.
  abm->UnloadAB(kA);
  Object* again = abm->GetAsset(kA);
  ASSERT_TRUE(again);
  Handle<Object> h(again);
  am->UnloadAsset(kA);
  EXPECT_FALSE(h);
  EXPECT_FALSE(abm->m_AssetBundle_Dict.count(kA + ".ab"));
  // The sweep removes bundles that are no longer in use, so an empty list afterwards means the
  // release left no dependency held.
  abm->UnloadUnusedAssetBundle();
  EXPECT_TRUE(Bundle::loaded().empty());

  am->LoadAsset(kA, [&](const std::string&, Object* o) { first = o; });
  ASSERT_TRUE(first);
  AssetBundleManager::DestroyInstance();
  Bundle::unloadAll(true);
  // The old instance is destroyed, so the fixture's pointer has to follow the new one before it is
  // used again.
  abm = AssetBundleManager::Instance();
  abm->IsCanUseManifest = true;
  abm->InitDepandList();
  Handle<Object> other(abm->GetAsset(kA));
  ASSERT_TRUE(other);
  am->UnloadAsset(kA);
  EXPECT_FALSE(other) << "the new manager's entry under the path is the one released";
  EXPECT_EQ(am->RefCount(kA), 0);
}

TEST_F(AssetManagerTest, AsyncLoadsOfOnePathShareOneRequestAndAnswerInOrder) {
  std::vector<std::string> order;
  am->LoadAssetAsync(kA, [&](const std::string&, Object* o) { order.push_back(o ? "first" : "null"); });
  am->LoadAssetAsync(kA, [&](const std::string&, Object* o) { order.push_back(o ? "second" : "null"); });
  EXPECT_TRUE(order.empty());
  // Both callers share one read: of 20 requests one is taken, which leaves 19.
  EXPECT_EQ(freeRequests(), 19);
  stepUntil([&] { return order.size() == 2; });
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  // The read is shared but ownership is not: each of the two callbacks adds a reference.
  EXPECT_EQ(am->RefCount(kA), 2);
  EXPECT_EQ(freeRequests(), 20);
  // The async mark stays with the cached path until it is released.
  EXPECT_TRUE(am->GetAssetInfo(kA));
  am->UnloadAsset(kA);
  // A single release is enough to drop the mark, although two owners were counted.
  EXPECT_FALSE(am->GetAssetInfo(kA));
}

TEST_F(AssetManagerTest, LoadsBeyondTheRequestsWaitForTheRetry) {
  // Retires the fixture's manager and replaces it with one that has two requests, so that the
  // third load finds none free.
  SceneObject::find("AssetManager")->setActive(false);
  am = makeAssetManager(2);
  std::vector<std::string> arrived;
  auto cb = [&](const std::string& p, Object*) { arrived.push_back(p); };
  for (const char* p : {"Arts/Prefab/A", "Arts/Prefab/B", "Arts/Prefab/C"}) am->LoadAssetAsync(p, cb);
  EXPECT_EQ(am->m_WaitingAssets, (std::vector<std::string>{"Arts/Prefab/C"}));
  EXPECT_EQ(freeRequests(), 0);
  // A finished read frees its request, and the waiting path is then started without another call
  // from the test.
  stepUntil([&] { return arrived.size() == 3; });
  EXPECT_EQ(arrived, (std::vector<std::string>{"Arts/Prefab/A", "Arts/Prefab/B", "Arts/Prefab/C"}));
  EXPECT_TRUE(am->m_WaitingAssets.empty());
}

TEST_F(AssetManagerTest, AFailedLoadIsCachedAsNull) {
  int calls = 0;
  // A non-null start value that is not dereferenced; it shows that the null seen later was really
  // passed to the callback.
  Object* seen = reinterpret_cast<Object*>(1);
  am->LoadAsset("Arts/Missing", [&](const std::string&, Object* o) {
    ++calls;
    seen = o;
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, nullptr);
  EXPECT_TRUE(log.contains(LogKind::Error, "加载资源失败, 请确认资源是否存在: Arts/Missing"));
  EXPECT_TRUE(log.contains(LogKind::Error, "Asset load failed: Arts/Missing is in no bundle or resource"));
  // The failed path is cached and counted like a good one, so its owners must release it too: 1
  // after this load, 2 after the next.
  EXPECT_EQ(am->RefCount("Arts/Missing"), 1);
  log.clear();
  am->LoadAsset("Arts/Missing", [&](const std::string&, Object* o) {
    ++calls;
    seen = o;
  });
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(am->RefCount("Arts/Missing"), 2);
  EXPECT_FALSE(log.contains("加载资源失败"));  // answered from the cache
}

TEST_F(AssetManagerTest, TwoLoadsWithoutCallbackStartOneRead) {
  am->LoadAssetAsync(kA, nullptr);
  am->LoadAssetAsync(kA, nullptr);
  EXPECT_EQ(freeRequests(), 19);
  // No callback announces the end of the read, so the test polls the count instead.
  stepUntil([&] { return am->RefCount(kA) > 0; });
  testing_support::stepFrames(5);
  // Loads without a callback add no owner when they join a running read: two calls give one
  // reference. The five extra frames would let a second completion show.
  EXPECT_EQ(am->RefCount(kA), 1);
  EXPECT_FALSE(log.contains("repeated loaded"));
}

TEST_F(AssetManagerTest, ACallbackJoiningAfterACallbacklessStartIsCounted) {
  am->LoadAssetAsync(kA, nullptr);
  bool called = false;
  am->LoadAssetAsync(kA, [&](const std::string&, Object* o) { called = o != nullptr; });
  EXPECT_EQ(freeRequests(), 19);
  stepUntil([&] { return called; });
  testing_support::stepFrames(5);
  // One reference for the start without a callback and one for the callback that joined it make 2.
  EXPECT_EQ(am->RefCount(kA), 2);
  EXPECT_FALSE(log.contains("repeated loaded"));
}

TEST_F(AssetManagerTest, ARepeatedCompletionAddsTheOwedReferences) {
  am->LoadAsset(kA, [](const std::string&, Object*) {});
  Object* obj = am->m_AssetObj_Dict[kA].obj.get();
  // Owners that joined a second read of the same path while it ran.
  bool joined = false;
  // Sets up the repeated completion by hand: one waiting callback and one owed reference, then a
  // direct call of the completion for a path that is already cached.
  am->m_Callback_Dict[kA].push_back([&](const std::string&, Object* o) { joined = o == obj; });
  am->m_OwedRefs[kA] = 1;
  am->OnLoadAsset(kA, obj, nullptr, nullptr);
  EXPECT_TRUE(log.contains(LogKind::Error, "[AssetManager]: OnLoadAsset() error : repeated loaded:" + kA));
  EXPECT_TRUE(joined);
  // The load gave 1 and the owed reference adds 1. The cached object stays the one from the first
  // load.
  EXPECT_EQ(am->RefCount(kA), 2);
  EXPECT_EQ(am->m_AssetObj_Dict[kA].obj.get(), obj);
}

TEST_F(AssetManagerTest, AFailingCallbackLeavesNoRequestBusyAndTheOthersAnswered) {
  bool second = false;
  am->LoadAssetAsync(kA, [](const std::string&, Object*) { throw std::runtime_error("owner failed"); });
  am->LoadAssetAsync(kA, [&](const std::string&, Object*) { second = true; });
  stepUntil([&] { return second; });
  EXPECT_TRUE(second);
  EXPECT_TRUE(log.contains(LogKind::Exception, "owner failed"));
  EXPECT_EQ(freeRequests(), 20);
  EXPECT_TRUE(am->m_Callback_Dict.empty());
  EXPECT_FALSE(am->IsPending(kA));
  // The throwing owner is counted like the other, so it still has a reference to give back.
  EXPECT_EQ(am->RefCount(kA), 2);
}

TEST_F(AssetManagerTest, ACallbackThatReleasesAndReloadsStartsAfresh) {
  int reloaded = 0;
  am->LoadAssetAsync(kA, [&](const std::string& p, Object*) {
    // Releases the path while its own completion is being delivered, so the cache entry vanishes
    // in the middle of the answer. The load that follows has to make a new entry, and the count
    // goes from 1 to 0 and back to 1.
    am->UnloadAsset(p);
    am->LoadAsset(p, [&](const std::string&, Object* o) { reloaded += o != nullptr; });
  });
  stepUntil([&] { return reloaded > 0; });
  EXPECT_EQ(reloaded, 1);
  EXPECT_EQ(am->RefCount(kA), 1);
}

TEST_F(AssetManagerTest, LoadsFromAnotherThreadAreRefused) {
  Object* seen = reinterpret_cast<Object*>(1);
  std::thread t([&] { am->LoadAsset(kA, [&](const std::string&, Object* o) { seen = o; }); });
  t.join();
  // The refusal still answers, with null, on the calling thread; the join makes the variable
  // readable here. No request or reference was used up.
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(am->RefCount(kA), 0);
  EXPECT_EQ(freeRequests(), 20);
}

TEST_F(AssetManagerTest, ReleaseAllDropsEveryBundle) {
  am->LoadAsset(kA, [](const std::string&, Object*) {});
  am->LoadAsset("Arts/Prefab/C", [](const std::string&, Object*) {});
  am->ReleaseAllAssets();
  EXPECT_TRUE(log.contains("[AssetManager] ReleaseAllAssets()"));
  // Both paths go in one call, with no release from their owners.
  EXPECT_TRUE(am->m_AssetObj_Dict.empty());
  EXPECT_TRUE(abm->m_AssetBundle_Dict.empty());
}

}  // namespace
