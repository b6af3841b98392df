/*
 * Runs AssetLoader against the asset and bundle managers set up by the shared fixture and judges
 * it by callback order, the manager's reference counts and the log. Names are either queued and
 * sent together with LoadingAsset, or loaded singly through the LoadAssetSub calls, which need no
 * separate send. By either route a loader ends up with one manager reference per held name, and
 * the release tests check how that reference goes back. Tests with async loads step frames until a
 * condition holds and only then look at the counts.
 */
#include <gtest/gtest.h>

#include "ResourcesFixture.h"
#include "src/resources/AssetLoader.h"

#include <stdexcept>

using namespace engine;
using namespace tessar;

namespace {

// Collects events from different callbacks in one list, so a single vector comparison checks both
// what ran and in which order.
class AssetLoaderTest : public resources_test::ResourcesTest {
 protected:
  // Each call creates a new scene object, so two loaders in one test are separate owners with
  // separate references, even for the same asset.
  AssetLoader* makeLoader(const char* name = "Owner") { return SceneObject::create(name)->addComponent<AssetLoader>(); }
  std::vector<std::string> events;
};

const std::string kA = "Arts/Prefab/A", kB = "Arts/Prefab/B", kC = "Arts/Prefab/C";

TEST_F(AssetLoaderTest, BatchCallbackFiresAfterTheLastArrivalAndBeforeItsOwnCallbacks) {
  AssetLoader* l = makeLoader();
  l->SetMyCallBack(kA, [&](const std::string& n, Object*) { events.push_back("sub " + n); }, nullptr, {});
  l->SetMyCallBack(kB, [&](const std::string& n, Object*) { events.push_back("sub " + n); }, nullptr, {});
  l->LoadAsset(kA);
  l->LoadAsset(kB);
  l->RegisterCallBack([&] { events.push_back(std::string("batch, B held: ") + (l->HasAsset(kB) ? "yes" : "no")); });
  l->LoadingAsset();
  // kA arrives first and only its own callback runs. kB is the last of the two arrivals, so the
  // batch callback comes next, sees kB already held, and kB's own callback follows.
  EXPECT_EQ(events, (std::vector<std::string>{"sub " + kA, "batch, B held: yes", "sub " + kB}));
  EXPECT_TRUE(l->m_LACallback.empty());  // fired once, disarmed
  EXPECT_EQ(am->RefCount(kA), 1);
}

TEST_F(AssetLoaderTest, AnEmptySendFiresTheBatchAtOnceAndTokensRemoveCallbacks) {
  AssetLoader* l = makeLoader();
  int first = 0, second = 0;
  l->RegisterCallBack([&] { ++first; });
  int token = l->RegisterCallBack([&] { ++second; });
  l->UnRegisterCallBack(token);
  // Nothing is queued, so no arrival could trigger the batch; the send itself has to fire it. The
  // callback removed by its token stays silent.
  l->LoadingAsset();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  // The first send used up the batch callback, so this one finds nothing to fire and the count
  // stays at 1.
  l->LoadingAsset();
  EXPECT_EQ(first, 1);
}

TEST_F(AssetLoaderTest, AsyncBatchFiresWhenTheLastNameArrives) {
  AssetLoader* l = makeLoader();
  l->LoadAssetAsync(kA);
  l->LoadAssetAsync(kC);
  l->LoadAsset(kA);  // in the queue already; a duplicate counts as one arrival
  bool batch = false;
  l->RegisterCallBack([&] { batch = l->HasAsset(kA) && l->HasAsset(kC); });
  l->LoadingAsset();
  // At least kC is still being read when the send returns. Three queued calls make two distinct
  // names, and the batch waits for both.
  EXPECT_FALSE(batch);
  stepUntil([&] { return batch; });
  EXPECT_TRUE(batch);
  EXPECT_TRUE(l->m_WaitLoaded_List.empty());
}

TEST_F(AssetLoaderTest, ANameQueuedTwiceHoldsOneReference) {
  // Queued for a batch and then asked for singly: the name goes out twice in one send.
  for (bool async : {false, true}) {
    AssetLoader* l = makeLoader();
    // The async pass puts kA in the queue twice before the single load; the other pass queues it
    // once.
    if (async) l->AddAssetInfo(kA, true);
    l->LoadAsset(kA);
    bool answered = false;
    l->LoadAssetSub(kA, [&](const std::string&, Object* o) { answered = o != nullptr; });
    // The answer alone is not enough to wait for: a second completion for the same name could
    // still be under way. The pending check and the two extra frames give a surplus reference time
    // to show up in the count.
    stepUntil([&] { return answered && !am->IsPending(kA); });
    testing_support::stepFrames(2);
    ASSERT_TRUE(answered) << async;
    EXPECT_EQ(am->RefCount(kA), 1) << async;
    l->Clear();
    // One Clear takes the count from 1 to 0, and the bundle manager's entry goes with it.
    EXPECT_EQ(am->RefCount(kA), 0) << async;
    EXPECT_FALSE(abm->m_AssetBundle_Dict.count(kA + ".ab")) << async;
  }
}

TEST_F(AssetLoaderTest, SingleLoadsAnswerHeldNamesAtOnceAndQueueTheRest) {
  AssetLoader* l = makeLoader();
  l->LoadAssetSubAsync(kA, [&](const std::string&, Object* o) { events.push_back(o ? "one" : "null"); });
  l->LoadAssetSub(kA, [&](const std::string&, Object*) { events.push_back("two"); });  // in flight: registers only
  l->LoadAssetSubArgs(kA, [&](const std::string&, Object*, const ValueArray& args) {
    events.push_back("three " + args.at(0).toText());
  }, ValueArray{Value(7)});
  // The async load came first and its read is still running. The two later calls join it instead
  // of forcing a result, so no callback has run yet.
  EXPECT_TRUE(events.empty());
  stepUntil([&] { return events.size() == 3; });
  EXPECT_EQ(events, (std::vector<std::string>{"one", "two", "three 7"}));
  EXPECT_EQ(am->RefCount(kA), 1);  // one reference for the loader
  bool atOnce = false;
  // kA is held by now, so the callback runs inside the call, without a frame step, and gets the
  // same object that GetAsset returns.
  l->LoadAssetSub(kA, [&](const std::string&, Object* o) { atOnce = o == l->GetAsset(kA); });
  EXPECT_TRUE(atOnce);
  l->LoadAssetSub(kA, nullptr);  // held, no callback: nothing
}

TEST_F(AssetLoaderTest, AFailedLoadIsGivenBackAndALaterLoadTriesAgain) {
  AssetLoader* l = makeLoader();
  auto& table = AssetPosition::Instance().m_AssetPath_Dict;
  // Extracting the map node makes the path impossible to resolve but keeps key and value intact,
  // so the same node can be put back later. The check below proves that the key was there, without
  // which the failure would not be staged.
  auto location = table.extract("tessar/arts/prefab/a.ab");
  ASSERT_FALSE(location.empty());
  std::vector<bool> answers;
  auto answer = [&](const std::string&, Object* o) { answers.push_back(o != nullptr); };
  l->LoadAssetSub(kA, answer);
  // A failed load still answers its callback, with null, so a caller waiting on it is not left
  // hanging.
  EXPECT_EQ(answers, (std::vector<bool>{false}));
  EXPECT_FALSE(l->HasAsset(kA));
  EXPECT_EQ(am->RefCount(kA), 0);  // nothing cached for the failure
  table.insert(std::move(location));
  // The failure left no entry behind, so this call reads again and succeeds now that the path is
  // back in the table.
  l->LoadAssetSub(kA, answer);
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
  EXPECT_TRUE(l->HasAsset(kA));
  EXPECT_EQ(am->RefCount(kA), 1);
  // Clearing the log ties the message checked below to this GetAsset call.
  log.clear();
  EXPECT_EQ(l->GetAsset("Arts/Other"), nullptr);
  EXPECT_TRUE(log.contains("[AssetLoader] GetAsset() error: can not find asset:Arts/Other"));
}

TEST_F(AssetLoaderTest, AThrowingCallbackLeavesTheOthersToRunAndNothingRegistered) {
  AssetLoader* l = makeLoader();
  // Shadows the fixture's list of the same name; the callbacks in this test write to this one.
  std::vector<std::string> events;
  l->RegisterCallBack([&] { events.push_back("batch 1"); throw std::runtime_error("batch boom"); });
  l->RegisterCallBack([&] { events.push_back("batch 2"); });
  l->SetMyCallBack(kA, [&](const std::string&, Object*) { events.push_back("sub 1"); throw std::runtime_error("sub boom"); },
                   nullptr, {});
  l->SetMyCallBack(kA, [&](const std::string&, Object* o) { events.push_back(o ? "sub 2" : "sub 2 null"); }, nullptr, {});
  l->LoadAsset(kA);
  l->LoadingAsset();
  // kA is the only name sent and therefore the last arrival, so both batch callbacks precede its
  // own. Each throw is caught separately, which lets the next callback in either group run.
  EXPECT_EQ(events, (std::vector<std::string>{"batch 1", "batch 2", "sub 1", "sub 2"}));
  EXPECT_TRUE(l->m_LACallback.empty());
  // Callbacks are unregistered even when they throw; one left behind would run again on a later
  // arrival.
  EXPECT_TRUE(l->m_CallBack_Dict.empty());
  EXPECT_EQ(log.count("batch boom"), 1);
  EXPECT_EQ(log.count("sub boom"), 1);
  // A held name answers at once, behind the barrier too.
  events.clear();
  EXPECT_NO_THROW(l->LoadAssetSub(kA, [&](const std::string&, Object*) { throw std::runtime_error("held boom"); }));
  EXPECT_NO_THROW(l->LoadAssetSubArgs(kA, [&](const std::string&, Object*, const ValueArray&) { events.push_back("args"); },
                                      {}));
  EXPECT_EQ(events, (std::vector<std::string>{"args"}));
}

TEST_F(AssetLoaderTest, ReleasingGivesReferencesBackOnlyForHeldNames) {
  AssetLoader* one = makeLoader("One");
  AssetLoader* two = makeLoader("Two");
  // A null callback still takes a reference, so the two loaders together bring kA to 2.
  one->LoadAssetSub(kA, nullptr);
  two->LoadAssetSub(kA, nullptr);
  two->LoadAssetSub(kB, nullptr);
  EXPECT_EQ(am->RefCount(kA), 2);
  // `one` never asked for B: giving back "its" reference would free two's asset.
  one->UnloadAsset(kB);
  one->UnloadAssetSub(kB);
  EXPECT_EQ(am->RefCount(kB), 1);
  EXPECT_TRUE(log.contains(LogKind::Error, "[AssetLoader] UnloadAsset() error: can not find asset:" + kB));
  EXPECT_TRUE(log.contains(LogKind::Error, "[AssetLoader] UnloadAssetSub() error: can not find asset:" + kB));
  one->UnloadAsset(kA);
  EXPECT_EQ(am->RefCount(kA), 1);
  EXPECT_FALSE(one->HasAsset(kA));
  // Held only in the asset manager's cache after UnloadAssetInLoader.
  two->UnloadAssetInLoader(kA);
  // This loader no longer knows kA, so Clear returns only kB: kB drops from 1 to 0 while kA keeps
  // its count of 1 in the manager.
  two->Clear();
  EXPECT_EQ(am->RefCount(kA), 1);
  EXPECT_EQ(am->RefCount(kB), 0);
}

TEST_F(AssetLoaderTest, DestroyingALoaderGivesItsReferencesBack) {
  AssetLoader* l = makeLoader();
  l->LoadAssetSub(kA, nullptr);
  // The handle reads null once its object is gone, which shows that the asset itself was freed and
  // not merely uncounted.
  Handle<Object> a(l->GetAsset(kA));
  engine::destroy(l->sceneObject());
  testing_support::stepFrames(1);
  EXPECT_EQ(am->RefCount(kA), 0);
  EXPECT_FALSE(a);
}

TEST_F(AssetLoaderTest, ALoaderDestroyedWhileLoadingIsNotCalledBack) {
  AssetLoader* l = makeLoader();
  bool called = false;
  l->LoadAssetSubAsync(kA, [&](const std::string&, Object*) { called = true; });
  engine::destroy(l->sceneObject());
  // The read carries on without its loader. Waiting for it to end, plus two frames, gives a late
  // callback every chance to show itself.
  stepUntil([&] { return !am->IsPending(kA); });
  testing_support::stepFrames(2);
  EXPECT_FALSE(called);
  EXPECT_EQ(am->RefCount(kA), 0);  // the late reference went straight back
  EXPECT_FALSE(abm->m_AssetBundle_Dict.count(kA + ".ab"));
}

TEST_F(AssetLoaderTest, ForceClearDropsAssetsOthersHold) {
  AssetLoader* one = makeLoader("One");
  AssetLoader* two = makeLoader("Two");
  one->LoadAssetSub(kC, nullptr);
  two->LoadAssetSub(kC, nullptr);
  one->ForceClear();
  // Two loaders held kC, yet one call takes the count from 2 to 0 instead of to 1.
  EXPECT_EQ(am->RefCount(kC), 0);
  EXPECT_FALSE(two->GetAsset(kC));  // its handle reads null now
}

TEST_F(AssetLoaderTest, MainCityLoaderIsReachable) {
  SceneObject* city = SceneObject::create("MainCity");
  AssetLoader* l = city->addComponent<AssetLoader>();
  city->addComponent<MainCityAssetLoader>();
  ASSERT_TRUE(MainCityAssetLoader::getInstance());
  EXPECT_EQ(MainCityAssetLoader::getInstance()->getAssetLoader(), l);
  engine::destroyImmediate(city);
  // Destroying the object clears the static instance within the call, so no frame is stepped
  // before this check.
  EXPECT_EQ(MainCityAssetLoader::getInstance(), nullptr);
}

}  // namespace
