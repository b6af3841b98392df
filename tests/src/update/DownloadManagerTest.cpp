// The update flow against a real loopback resource server, with real files in temporary folders.
#include "src/update/DownloadManager.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <map>

#include "UpdateTestSupport.h"
#include "engine/core/Device.h"
#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaState.h"
#include "engine/platform/Crypto.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Prefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/ProgressBar.h"
#include "engine/web/Http.h"
#include "src/core/CoreClasses.h"
#include "src/core/GlobalDefine.h"
#include "src/core/TimerManager.h"
#include "src/update/FileList.h"
#include "src/update/UpdateClasses.h"
#include "support/TestSupport.h"
#include "tools/serve/StaticServer.h"

using tessar::DownloadManager;
using tessar::GlobalDefine;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
namespace fs = std::filesystem;
using Handles = std::vector<engine::Handle<engine::SceneObject>>;

namespace {

// Builds the list text the updater reads, one line a file in the order given: path=size,md5.
// {"lua/Main.lua", "v1"} becomes lua/Main.lua=2, followed by the digest of v1. The size is taken
// from the data, so a test that wants a false size writes its own list.
std::string listOf(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string out;
  for (auto& [path, data] : files) out += path + "=" + std::to_string(data.size()) + "," + engine::md5Hex(data) + "\n";
  return out;
}

// Runs the updater in a scene of its own: package, user folder and server are folders under one
// temporary directory, and the hooks record level loads, global calls, hand-overs and quits
// instead of carrying them out. A test fills the folders with package() and serve(), calls
// startUpdate() and steps until handedOver() or waitDialog(). Cases that stop at a question go on
// with click().
class UpdateFlow : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    GlobalDefine::reset();
    GlobalDefine::IsMiniPackage() = false;
    GlobalDefine::IsNeedUpdate() = true;
    engine::Paths::setUserData((dir / "user").string());
    engine::Paths::setPackage((dir / "pkg").string());
    fs::create_directories(dir / "user");
    // Read again only now that the user folder points into this test's directory, so that no value
    // kept by an earlier test is carried over.
    engine::Prefs::reload();
    engine::device() = engine::DeviceProfile{};
    timers = std::make_unique<QAV::TimerManager>();
    // Timers run only through this hook. Runtime::reset() drops it, so a test that resets the
    // runtime has to add it again.
    engine::Runtime::addHook(engine::Phase::Update, [this] { timers->Update(); });

    auto& h = DownloadManager::hooks();
    h = {};
    h.screenSlots = [this](engine::SceneObject* s) -> const Handles* {
      auto it = slots.find(s);
      return it == slots.end() ? nullptr : &it->second;
    };
    h.loadLevel = [this](const std::string& scene) { loaded.push_back(scene); };
    h.initStart = [this] { ++initStarts; };
    h.callGlobal = [this](const std::string& name, const engine::ValueArray& args) { calls.emplace_back(name, args); };
    h.quit = [this] { ++quits; };

    loaded.clear();
    calls.clear();
    initStarts = quits = 0;
    buildScreens();
    server = std::make_unique<tessar::serve::StaticServer>((dir / "server").string());
    // The version folder exists but stays empty until serve() fills it, while the ping file is
    // there from the start; a test can so have a server that answers and yet has no list.
    fs::create_directories(dir / "server" / "qtrandroid_12" / "and");
    writeFile(dir / "server/pingip.txt", "ok");
    ASSERT_TRUE(server->start());
    GlobalDefine::RequestUrl1() = server->url();
    // The second endpoint refuses connections by default, so a test that passes on the first
    // cannot have been helped by the fallback.
    GlobalDefine::RequestUrl2() = deadUrl();
  }
  void TearDown() override {
    // Running transfers are ended before their server stops. The timers go after the world, whose
    // Update hook still points at them.
    engine::WebClient::abortAll();
    server->stop();
    tessar::resetUpdateState();
    WorldTest::TearDown();
    timers.reset();
    tessar::resetCoreState();
  }
  // Held for the whole test, so no other test's server can take the port meanwhile.
  std::string deadUrl() const { return dead.url(); }
  testing_support::RefusingPort dead;

  void buildScreens() {
    auto* root = engine::SceneObject::create("UI Root");
    auto* cam = engine::SceneObject::create("Camera", root);
    auto* loadingObj = engine::SceneObject::create("Loading4Update", cam);
    loading = loadingObj;
    // The index of a slot is what the updater goes by: 1 the info line, 2 the percentage, 3 the
    // bar, with 0 left empty. The dialog below has its two buttons at 0 and 1 and its text at 2.
    Handles ls(4);
    for (int i = 1; i <= 2; ++i) {
      auto* o = engine::SceneObject::create("label" + std::to_string(i), loadingObj);
      o->addComponent<engine::Label>();
      ls[static_cast<size_t>(i)] = o;
    }
    auto* bar = engine::SceneObject::create("bar", loadingObj);
    bar->addComponent<engine::ProgressBar>()->setValue(0);
    ls[3] = bar;
    slots[loadingObj] = ls;

    auto* dialogObj = engine::SceneObject::create("OkCancelDialog", cam);
    dialog = dialogObj;
    Handles ds(3);
    for (int i = 0; i < 2; ++i) {
      auto* b = engine::SceneObject::create("button" + std::to_string(i), dialogObj);
      b->addComponent<engine::Button>();
      engine::SceneObject::create("Label", b)->addComponent<engine::Label>();
      ds[static_cast<size_t>(i)] = b;
    }
    auto* text = engine::SceneObject::create("text", dialogObj);
    text->addComponent<engine::Label>();
    ds[2] = text;
    slots[dialogObj] = ds;
  }

  // Package and server contents.
  void package(const std::vector<std::pair<std::string, std::string>>& files) {
    for (auto& [p, d] : files) writeFile(dir / "pkg" / p, d);
    writeFile(dir / "pkg/files.txt", listOf(files));
    writeFile(dir / "pkg/filesmd5.txt", "");
  }
  void serve(const std::vector<std::pair<std::string, std::string>>& files, const std::string& list = "") {
    fs::path base = dir / "server/qtrandroid_12/and";
    for (auto& [p, d] : files) writeFile(base / p, d);
    // A list passed in replaces the one made from the files, so a test can list a wrong size or an
    // extra path. The digest is taken from the text really served and therefore matches in both
    // cases.
    std::string text = list.empty() ? listOf(files) : list;
    writeFile(base / "files.txt", text);
    writeFile(base / "filesmd5.txt", engine::md5Hex(text));
  }
  std::string served(const std::string& rel) const { return "/qtrandroid_12/and/" + rel; }

  DownloadManager* startUpdate() {
    auto* o = engine::SceneObject::create("launcher");
    auto* dm = o->addComponent<DownloadManager>();
    engine::Runtime::step(1.f / 30);
    dm->StartDown();
    return dm;
  }
  // Waits for the hand-over or a dialog, so that a failed run ends the wait at once; the second
  // check then makes a dialog count as failure.
  bool handedOver() {
    return update_test::stepUntil([&] { return initStarts > 0 || dialogShown(); }) && initStarts > 0;
  }
  // The dialog object starts out active with an empty text, so being active is not enough to count
  // as shown.
  bool dialogShown() const { return dialog && dialog->activeSelf() && !dialogText().empty(); }
  std::string dialogText() const { return slots.at(dialog.get())[2]->getComponent<engine::Label>()->text(); }
  std::string buttonText(size_t i) const {
    return slots.at(dialog.get())[i]->findChild("Label")->getComponent<engine::Label>()->text();
  }
  void click(size_t i) { slots.at(dialog.get())[i]->getComponent<engine::Button>()->onClick.fire("test"); }
  const engine::ValueArray* call(const std::string& name) const {
    for (auto& [n, a] : calls)
      if (n == name) return &a;
    return nullptr;
  }
  bool waitDialog() {
    return update_test::stepUntil([&] { return dialogShown(); });
  }

  TempDir dir;
  std::unique_ptr<QAV::TimerManager> timers;
  std::unique_ptr<tessar::serve::StaticServer> server;
  std::map<engine::SceneObject*, Handles> slots;
  engine::Handle<engine::SceneObject> loading, dialog;
  std::vector<std::string> loaded;
  std::vector<std::pair<std::string, engine::ValueArray>> calls;
  int initStarts = 0, quits = 0;
};

const std::vector<std::pair<std::string, std::string>> kPackage = {{"tessar/ui.ab", "ui v1"}, {"lua/Main.lua", "v1"}};
// Against the package one file is equal, one differs and one is new. The blank in the last name
// makes its address need encoding.
const std::vector<std::pair<std::string, std::string>> kServer = {
    {"tessar/ui.ab", "ui v1"}, {"lua/Main.lua", "print('v2')"}, {"tessar/new one.ab", std::string(3000, 'n')}};

TEST_F(UpdateFlow, FirstRunCopiesPingsDownloadsTheDifferenceAndHandsOver) {
  package(kPackage);
  serve(kServer);
  startUpdate();
  ASSERT_TRUE(handedOver()) << dialogText();
  EXPECT_EQ(loaded, (std::vector<std::string>{"Start"}));
  EXPECT_EQ(readFile(dir / "user/tessar/ui.ab"), "ui v1");
  EXPECT_EQ(readFile(dir / "user/lua/Main.lua"), "print('v2')");
  EXPECT_EQ(readFile(dir / "user/tessar/new one.ab"), std::string(3000, 'n'));
  EXPECT_EQ(readFile(dir / "user/files.txt"), listOf(kServer)) << "the server's list replaces the copy at the end";
  EXPECT_EQ(readFile(dir / "user/filesmd5.txt"), engine::md5Hex(listOf(kServer)));
  EXPECT_EQ(server->requestCount(served("tessar/ui.ab")), 0) << "an unchanged file is not downloaded";
  EXPECT_EQ(server->requestCount(served("lua/Main.lua")), 1);
  EXPECT_EQ(server->requestCount(served("tessar/new one.ab")), 1) << "requested with %20, written with its blank";
  EXPECT_EQ(engine::Prefs::getInt("IS_RES_COPYED"), 1);
  EXPECT_EQ(engine::Prefs::getString("GAME_VERSION"), "qtrandroid_12");
  ASSERT_TRUE(call("OnHotUpdateStart"));
  const auto* comp = call("OnHotUpdateComp");
  ASSERT_TRUE(comp);
  ASSERT_EQ(comp->size(), 3u);
  // Megabytes of 1,000,000 bytes: the 11 and 3000 bytes of the two files fetched give 0.003011,
  // and the unchanged ui.ab is not counted.
  EXPECT_NEAR((*comp)[0].asNumber(), 3011 / 1e6, 1e-6);
  EXPECT_EQ((*comp)[1].asBool(), true) << "on the local network below 100 MB: no question";
  EXPECT_TRUE(log.contains("&& PingResServer() cur ip:" + server->url()));
  for (auto& e : fs::recursive_directory_iterator(dir / "user"))
    EXPECT_EQ(e.path().filename().string().find(".download"), std::string::npos) << e.path();
}

TEST_F(UpdateFlow, SecondRunDownloadsNothingAndAChangedFileAlone) {
  package(kPackage);
  serve(kServer);
  startUpdate();
  ASSERT_TRUE(handedOver());

  // A second start of the same version.
  engine::Runtime::reset();
  // The reset took the hook and the old scene away. slots is keyed by the old objects and is
  // emptied before the screens are rebuilt. The user folder and the preferences stay, which is
  // what makes this a second start.
  engine::Runtime::addHook(engine::Phase::Update, [this] { timers->Update(); });
  slots.clear();
  buildScreens();
  server->clearRequests();
  calls.clear();
  initStarts = 0;
  startUpdate();
  ASSERT_TRUE(handedOver());
  for (const auto& r : server->requests())
    EXPECT_TRUE(r == "/pingip.txt" || r == served("filesmd5.txt") || r == served("files.txt")) << r;
  const auto* comp = call("OnHotUpdateComp");
  ASSERT_TRUE(comp);
  EXPECT_EQ((*comp)[0].asNumber(), 0.f);

  // One file changes on the server: only it is fetched.
  auto changed = kServer;
  changed[0].second = "ui v3";
  serve(changed);
  engine::Runtime::reset();
  engine::Runtime::addHook(engine::Phase::Update, [this] { timers->Update(); });
  slots.clear();
  buildScreens();
  server->clearRequests();
  initStarts = 0;
  startUpdate();
  ASSERT_TRUE(handedOver());
  EXPECT_EQ(readFile(dir / "user/tessar/ui.ab"), "ui v3");
  int files = 0;
  // Counts bodies alone and leaves out the ping and the two lists, which are requested as well.
  for (const auto& r : server->requests()) files += r.ends_with(".ab") || r.ends_with(".lua");
  EXPECT_EQ(files, 1);
}

struct BadBodyCase {
  const char* name;
  bool missing;
};
class UpdateFlowBadBody : public UpdateFlow, public ::testing::WithParamInterface<BadBodyCase> {};

TEST_P(UpdateFlowBadBody, ShowsTheFailureDialogAndKeepsTheOldOne) {
  const BadBodyCase c = GetParam();
  package(kPackage);
  serve(kServer);
  // Touched only after serve() has written the list, so the list still promises the 11 bytes and
  // the digest of print('v2').
  fs::path body = dir / "server/qtrandroid_12/and/lua/Main.lua";
  if (c.missing)
    fs::remove(body);
  else
    writeFile(body, "print('v9')");  // same size, other digest
  startUpdate();
  ASSERT_TRUE(waitDialog());
  EXPECT_EQ(initStarts, 0);
  EXPECT_NE(dialogText().find(GlobalDefine::Words()[12] + "\nname:lua/Main.lua\n" + GlobalDefine::Words()[14]),
            std::string::npos)
      << dialogText();
  EXPECT_EQ(buttonText(0), GlobalDefine::Words()[13]);
  EXPECT_EQ(readFile(dir / "user/lua/Main.lua"), "v1") << "the old file stays";
  EXPECT_EQ(readFile(dir / "user/files.txt"), listOf(kPackage)) << "lists are not replaced";
  EXPECT_TRUE(log.contains("[DownloadManager] LoadRes4Save() file is not exist:lua/Main.lua"));
  // A body that fails its check is fetched once more; a 404 is not.
  EXPECT_EQ(server->requestCount(served("lua/Main.lua")), c.missing ? 1 : 2);
  click(0);
  EXPECT_EQ(quits, 1);
}

INSTANTIATE_TEST_SUITE_P(TamperedOrMissing, UpdateFlowBadBody,
                         ::testing::Values(BadBodyCase{"tampered", false}, BadBodyCase{"missing", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateFlow, WithoutUpdatesNothingIsRequested) {
  GlobalDefine::IsNeedUpdate() = false;
  package(kPackage);
  serve(kServer);
  startUpdate();
  ASSERT_TRUE(handedOver());
  EXPECT_TRUE(server->requests().empty());
  // The copy from the package is made all the same: v1 is the package's text, where the server has
  // print('v2').
  EXPECT_EQ(readFile(dir / "user/lua/Main.lua"), "v1");
  EXPECT_EQ(loaded, (std::vector<std::string>{"Start"}));
}

TEST_F(UpdateFlow, DeadFirstEndpointFallsBackToTheSecond) {
  package(kPackage);
  serve(kServer);
  // The two endpoints change places: the dead one is tried first, and m_CurResUrl must end up as
  // the one that answered.
  GlobalDefine::RequestUrl2() = server->url();
  GlobalDefine::RequestUrl1() = deadUrl();
  auto* dm = startUpdate();
  ASSERT_TRUE(handedOver());
  EXPECT_EQ(dm->m_CurResUrl, server->url());
}

TEST_F(UpdateFlow, APathThatEscapesIsRefusedAndNothingIsWrittenOutside) {
  package(kPackage);
  // Seen from the user folder this path leads to dir/escaped.ab, and on the server to the folder
  // above and. A real file is put there, so that zero requests mean a refusal and not a missing
  // file.
  std::string list = listOf(kServer) + "../escaped.ab=3," + engine::md5Hex("abc") + "\n";
  serve(kServer, list);
  writeFile(dir / "server/qtrandroid_12/escaped.ab", "abc");
  auto* dm = startUpdate();
  ASSERT_TRUE(handedOver()) << "the list reader drops the line; the rest is updated";
  EXPECT_TRUE(log.contains("unsafe path refused"));
  EXPECT_FALSE(fs::exists(dir / "escaped.ab"));
  EXPECT_EQ(server->requestCount("/qtrandroid_12/escaped.ab"), 0);

  // The download step refuses such an entry by itself too, with the failure dialog.
  bool called = false;
  dm->m_IsError = false;
  // Handed straight to the download step, past the list reader. The error flag was cleared first,
  // so that finding it set, with the callback never run, belongs to this call.
  dm->startRoutine(dm->LoadRes4Save({tessar::AssetPosition::AssetStateEx("../escaped.ab", engine::md5Hex("abc"), 3)},
                                    [&] { called = true; }));
  ASSERT_TRUE(waitDialog());
  EXPECT_FALSE(called);
  EXPECT_TRUE(dm->m_IsError);
  EXPECT_TRUE(log.contains("[DownloadManager] LoadRes4Save() refused a path outside the user data folder:../escaped.ab"));
  EXPECT_FALSE(fs::exists(dir / "escaped.ab"));
  EXPECT_EQ(server->requestCount("/qtrandroid_12/escaped.ab"), 0);
}

TEST_F(UpdateFlow, NamesWithReservedCharactersAreRequestedPercentEncoded) {
  package(kPackage);
  // In an address # would start a fragment, ? a query and % an escape, and + may be read as a
  // blank. A count of 1 under the plain name shows that the server decoded the request back to it.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"tessar/hash#1.ab", "hash"}, {"tessar/q?x.ab", "query"}, {"tessar/100%.ab", "percent"}, {"tessar/a+b.ab", "plus"}};
  serve(files);
  startUpdate();
  ASSERT_TRUE(handedOver()) << dialogText();
  for (auto& [path, data] : files) {
    EXPECT_EQ(readFile(dir / "user" / path), data) << path;
    EXPECT_EQ(server->requestCount(served(path)), 1) << path;
  }
}

TEST_F(UpdateFlow, TheSystemsOwnFilesAreNeverReplaced) {
  package(kPackage);
  writeFile(dir / "user/Save/dungeonData.json", "the save");
  // Three of these would overwrite the preferences, the log and the save; the last has a leading
  // ./ and is refused for that form, although lua/x.lua would be an ordinary name.
  const std::vector<std::pair<std::string, std::string>> hostile = {
      {"prefs.json", "{}"}, {"Log.txt", "forged log"}, {"Save/dungeonData.json", "forged save"}, {"./lua/x.lua", "x"}};
  auto files = kServer;
  files.insert(files.end(), hostile.begin(), hostile.end());
  serve(files);
  auto* dm = startUpdate();
  ASSERT_TRUE(handedOver()) << "the list reader drops those lines; the rest is updated";
  EXPECT_EQ(readFile(dir / "user/lua/Main.lua"), "print('v2')");
  for (auto& [path, data] : hostile) {
    EXPECT_EQ(server->requestCount(served(path)), 0) << path;
    EXPECT_TRUE(log.contains("unsafe path refused, name:" + path)) << path;
  }
  EXPECT_EQ(engine::Prefs::getInt("IS_RES_COPYED"), 1) << "the preference store is the engine's own";
  EXPECT_EQ(readFile(dir / "user/Save/dungeonData.json"), "the save");

  // The download step refuses such an entry by itself too.
  for (const char* path : {"prefs.json", "log.TXT", "acc/1.2.3.4_80/PlayerPrefs.txt", "./prefs.json"}) {
    // log.TXT differs from Log.txt in its letter case and ./prefs.json from prefs.json in its
    // prefix; both spellings have to be refused as well.
    SCOPED_TRACE(path);
    // The dialog keeps its text from the round before, so it is hidden and the flag cleared: each
    // path has to raise the dialog by itself.
    dialog->setActive(false);
    dm->m_IsError = false;
    dm->startRoutine(dm->LoadRes4Save({tessar::AssetPosition::AssetStateEx(path, engine::md5Hex("{}"), 2)}, [] {}));
    ASSERT_TRUE(waitDialog());
    EXPECT_TRUE(log.contains(std::string("refused a path outside the user data folder:") + path));
    EXPECT_EQ(server->requestCount(served(path)), 0);
  }
}

TEST_F(UpdateFlow, LeftoversOfAnInterruptedRunAreRemovedBeforeDownloading) {
  package(kPackage);
  serve(kServer);
  writeFile(dir / "user/lua/Main.lua.download4242_0", "half of it");
  writeFile(dir / "user/tessar/new one.ab.download4242_1", "half");
  startUpdate();
  ASSERT_TRUE(handedOver());
  for (auto& e : fs::recursive_directory_iterator(dir / "user"))
    EXPECT_FALSE(tessar::FileList::IsTempName(e.path().filename().string())) << e.path();
  EXPECT_TRUE(log.contains("removed 2 unfinished downloads"));
}

struct UnwritableCase {
  const char* name;
  const char* file;  // the write that fails
};
class UpdateFlowUnwritable : public UpdateFlow, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UpdateFlowUnwritable, AFileThatCannotBeWrittenShowsTheFailureDialog) {
  const UnwritableCase c = GetParam();
  package(kPackage);
  serve(kServer);
  if (std::string(c.name) == "copy") {
    writeFile(dir / "user/lua", "a file where the folder should be");
    startUpdate();
  } else {
    startUpdate();
    // The block may be set up only after the copy, which writes filesmd5.txt itself; the
    // preference turning 1 marks that moment.
    ASSERT_TRUE(update_test::stepUntil([] { return engine::Prefs::getInt("IS_RES_COPYED", 0) == 1; }));
    // After the copy, a folder stands where the list digest is to be written.
    fs::remove(dir / "user/filesmd5.txt");
    // Writing a file below this name makes filesmd5.txt a folder, and with something in it a plain
    // remove or rename does not replace it.
    writeFile(dir / "user/filesmd5.txt/blocker", "x");
  }
  ASSERT_TRUE(waitDialog());
  EXPECT_EQ(dialogText(), std::string("Write  ") + c.file + " fail!\n" + GlobalDefine::Words()[14]);
  EXPECT_TRUE(log.contains(std::string("[DownloadManager] cannot write ") + c.file));
  // Ten more frames, so that a hand-over coming after the dialog would still be noticed.
  testing_support::stepFrames(10);
  EXPECT_EQ(initStarts, 0) << "no hand-over";
  EXPECT_TRUE(loaded.empty());
  if (std::string(c.name) == "commit") {
    EXPECT_EQ(readFile(dir / "user/files.txt"), listOf(kServer)) << "the list is written before its digest";
  }
  click(0);
  EXPECT_EQ(quits, 1);
}

INSTANTIATE_TEST_SUITE_P(CopyOrCommit, UpdateFlowUnwritable,
                         ::testing::Values(UnwritableCase{"copy", "lua/Main.lua"},
                                           UnwritableCase{"commit", "filesmd5.txt"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateFlow, UnreachableServerRetriesNineTimesThenAsks) {
  package(kPackage);
  GlobalDefine::RequestUrl1() = deadUrl();
  startUpdate();
  ASSERT_TRUE(waitDialog());
  EXPECT_EQ(dialogText(), GlobalDefine::Words()[0]);
  // Nine attempts go by with a log line each before the player is asked.
  EXPECT_EQ(log.count("reconnect time ==="), 9);
  EXPECT_EQ(buttonText(0), GlobalDefine::Words()[8]);
  EXPECT_EQ(buttonText(1), GlobalDefine::Words()[13]);
  // Retry once the server is back.
  serve(kServer);
  GlobalDefine::RequestUrl1() = server->url();
  click(0);
  ASSERT_TRUE(handedOver());
}

TEST_F(UpdateFlow, BlockingPingAnswersOnlyTo200AndLogsEveryFailure) {
  EXPECT_TRUE(DownloadManager::PingIP(server->url()));
  EXPECT_TRUE(DownloadManager::PingIP(server->url() + "/pingip.txt"));
  EXPECT_EQ(server->requestCount("/pingip.txt"), 2) << "the file name is not appended twice";
  EXPECT_FALSE(log.contains("PingIP() error"));

  // The folder exists on the server but has no ping file in it, so this is an answer with 404. The
  // dead address gives no answer at all; both count as failures, hence the 2 log lines.
  EXPECT_FALSE(DownloadManager::PingIP(server->url() + "/qtrandroid_12"));
  EXPECT_TRUE(log.contains("[DownloadManager] PingIP() error : HTTP 404"));
  EXPECT_FALSE(DownloadManager::PingIP(deadUrl()));
  EXPECT_EQ(log.count("[DownloadManager] PingIP() error : "), 2);
}

TEST_F(UpdateFlow, MissingListShowsItsDialog) {
  package(kPackage);
  startUpdate();  // the server has no version folder content
  ASSERT_TRUE(waitDialog());
  // The ping file is served, so the run gets past the connection and fails at the digest, the file
  // the dialog names.
  EXPECT_EQ(dialogText(), "Load  filesmd5.txt fail!\n" + GlobalDefine::Words()[14]);
}

TEST_F(UpdateFlow, MissingScreensStopAtStartDown) {
  engine::destroy(dialog.get());
  engine::Runtime::step(1.f / 30);
  auto* dm = engine::SceneObject::create("launcher")->addComponent<DownloadManager>();
  dm->StartDown();
  EXPECT_TRUE(log.contains("[DownloadManager] StartDown() error: can not find m_UIOKDialog"));
}

// The loading screen's eased progress and the download question.
class UpdateScreens : public UpdateFlow {
 protected:
  DownloadManager* dm = nullptr;
  void SetUp() override {
    UpdateFlow::SetUp();
    dm = engine::SceneObject::create("launcher")->addComponent<DownloadManager>();
    dm->StartDown();  // finds the screens; the flow itself is not needed here
    dm->stopAllRoutines();
  }
  float bar() const { return slots.at(loading.get())[3]->getComponent<engine::ProgressBar>()->value(); }
  std::string percent() const { return slots.at(loading.get())[2]->getComponent<engine::Label>()->text(); }
  std::string infoLine() const { return slots.at(loading.get())[1]->getComponent<engine::Label>()->text(); }
};

TEST_F(UpdateScreens, ProgressMovesInTwoEasedSteps) {
  dm->RealSetProgress(0.2f, "");
  // The figures show the target held to 1 and a tenth of the way taken per step: (1 - 0.2) / 10 =
  // 0.08, so 0.2 becomes 0.28 and then 0.36. There are two such steps, and the bar rests short of
  // its target.
  dm->SetProgress(1.5f, "t");
  EXPECT_FLOAT_EQ(bar(), 0.2f) << "nothing moves before the first 0.01 s";
  // Just over the 0.01 s between two steps, so one frame makes one step.
  engine::Runtime::step(0.011f);
  EXPECT_NEAR(bar(), 0.28f, 1e-5);
  EXPECT_EQ(percent(), "28.00%");
  EXPECT_EQ(infoLine(), "t");
  engine::Runtime::step(0.011f);
  EXPECT_NEAR(bar(), 0.36f, 1e-5);
  EXPECT_EQ(percent(), "36.00%");
  testing_support::stepFrames(5, 0.011f);
  EXPECT_NEAR(bar(), 0.36f, 1e-5) << "two steps, not ten";

  dm->RealSetProgress(0.6f, "");
  dm->SetProgress(0.1f, "back");
  EXPECT_FLOAT_EQ(bar(), 0.1f) << "a lower target is shown at once";

  dm->SetProgress(0.1f, "same");
  engine::Runtime::step(0.011f);
  EXPECT_FLOAT_EQ(bar(), 0.1f);
  EXPECT_EQ(infoLine(), "same");
}

TEST_F(UpdateScreens, SizeTextsAndTheQuestion) {
  struct Case {
    int64_t bytes;
    const char* text;
  };
  // Units are decimal, a value has to lie above 1000 or 1,000,000 to move up a unit, and the
  // fraction is cut: 1000000 stays 1000KB, 1000001 is 1MB and 2999999 is 2MB.
  for (Case c : {Case{1000000, "1000KB"}, Case{1000001, "1MB"}, Case{1000, "1000B"}, Case{1001, "1KB"},
                 Case{2999999, "2MB"}, Case{6442450941LL, "6442MB"}})
    EXPECT_EQ(DownloadManager::SizeText(c.bytes), c.text) << c.bytes;
  // Three times 2147483647, the largest signed 32-bit value, is 6442450941 and would not fit in 32
  // bits.
  std::vector<tessar::AssetPosition::AssetStateEx> big(3, tessar::AssetPosition::AssetStateEx("f", "d", 2147483647));
  EXPECT_EQ(DownloadManager::GetAllFilesSize(big), 6442450941LL) << "summed in 64 bits";
  dm->ReadHotConfig();
  dm->m_DownInfo->DownLoadBytes = 12345678;
  dm->m_DownInfo->IsRunning = true;
  dm->ShowContinueDownDialog();
  EXPECT_EQ(dialogText(), "The total amount of this update is 12MB , Continue?");
  click(0);
  EXPECT_TRUE(dm->m_IsContinueLoad);
  EXPECT_FALSE(dm->m_DownInfo->IsRunning);
  EXPECT_FALSE(dialog->activeSelf());
}

TEST_F(UpdateScreens, ChineseQuestion) {
  // Stored before reset(), so that the texts are chosen anew by language.
  engine::Prefs::setString("Language", "chinese");
  GlobalDefine::reset();
  dm->ReadHotConfig();
  dm->m_DownInfo->DownLoadBytes = 12345678;
  dm->ShowContinueDownDialog();
  EXPECT_EQ(dialogText(), "总共需要更新 12MB , 继续?");
}

TEST_F(UpdateScreens, OneButtonLayoutAndScreensWithoutController) {
  // With one button the first moves to the middle, x 0, and the second is hidden. The click, which
  // has no callback here, puts back x 113 and the second button, so that the next dialog finds the
  // two-button layout.
  dm->_RealShowOneBtnDialog("info", "Only", nullptr);
  auto& ds = slots.at(dialog.get());
  EXPECT_FALSE(ds[1]->activeSelf());
  EXPECT_EQ(ds[0]->localPosition(), engine::Vec3(0, -98.8f, 0));
  click(0);
  EXPECT_EQ(ds[0]->localPosition(), engine::Vec3(113, -98.8f, 0));
  EXPECT_TRUE(ds[1]->activeSelf());
  // Without slots the hook answers null, and both calls are to log that and return.
  slots.clear();
  dm->SetProgress(0.5f, "x");
  dm->_RealShowDialog("x", nullptr, nullptr, "a", "b");
  EXPECT_TRUE(log.contains("[DownloadManager] SetProgress() error: can not find UILuaController"));
  EXPECT_TRUE(log.contains("_InitDialog() error : UILuaController == null"));
}

TEST_F(UpdateScreens, LuaReachesTheComponent) {
  // A bare Lua state with this one class registered. The script reaches the live component through
  // DownloadManager.self, so the flag it sets can be checked on dm.
  engine::lua::State lua;
  engine::lua::registerClass<DownloadManager>(lua.L());
  dm->m_CurResUrl = "http://127.0.0.1:1";
  auto r = lua.doString("local d = DownloadManager.self d:SetContinueLoad(true) return d:GetBaseUrl()");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].asString(), "http://127.0.0.1:1/qtrandroid_12/and");
  EXPECT_TRUE(dm->m_IsContinueLoad);
}

struct AskCase {
  const char* name;
  bool lan;
  int64_t bytes;
  bool asks;
};
class UpdateFlowAsks : public UpdateFlow, public ::testing::WithParamInterface<AskCase> {};

TEST_P(UpdateFlowAsks, LargeDownloadOrMobileDataAsksFirst) {
  const AskCase c = GetParam();
  package(kPackage);
  // The listed size decides; the body is small, so the answer is taken before any transfer.
  std::string list = "lua/Main.lua=" + std::to_string(c.bytes) + "," + engine::md5Hex("x") + "\n";
  serve({{"lua/Main.lua", "x"}}, list);
  engine::device().onLocalAreaNetwork = c.lan;
  auto* dm = startUpdate();
  // Either sign ends the wait: the question, or a request for the file, which means that nothing
  // was asked. The next line tells the two apart.
  ASSERT_TRUE(update_test::stepUntil([&] { return dialogShown() || server->requestCount(served("lua/Main.lua")) > 0; }));
  EXPECT_EQ(dialogShown(), c.asks);
  EXPECT_EQ(dm->m_bWifi, c.lan);
  if (c.asks) {
    EXPECT_EQ(server->requestCount(served("lua/Main.lua")), 0);
    click(1);
    EXPECT_EQ(quits, 1);
  }
}

// The limit itself, 100,000,000 bytes, asks and one byte less does not. On mobile data even a
// single byte asks.
INSTANTIATE_TEST_SUITE_P(SizeAndNetwork, UpdateFlowAsks,
                         ::testing::Values(AskCase{"HundredMegabytesOnWifi", true, 100000000, true},
                                           AskCase{"JustBelowOnWifi", true, 99999999, false},
                                           AskCase{"AnyOnMobileData", false, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateFlow, TheUserFolderIsNotClearedOnThisPlatform) {
  // Clearing belongs to the other platform's first open of a version; here nothing goes and the
  // version code is not recorded.
  ASSERT_EQ(GlobalDefine::Platform(), "and");
  writeFile(dir / "user/keep/own.txt", "mine");
  package(kPackage);
  serve(kServer);
  startUpdate();
  ASSERT_TRUE(handedOver()) << dialogText();
  EXPECT_EQ(readFile(dir / "user/keep/own.txt"), "mine");
  EXPECT_FALSE(engine::Prefs::hasKey("VersionCode"));
  EXPECT_FALSE(log.contains("ClearUserFolder() end"));
}

struct CopyCase {
  const char* name;
  const char* recorded;  // "GAME_VERSION" before the run
  bool copies;
};
class UpdateFlowCopy : public UpdateFlow, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(UpdateFlowCopy, APackageIsCopiedAgainAfterAVersionChangeOnly) {
  const CopyCase& c = GetParam();
  // An earlier copy: its lists and a file the package no longer matches.
  writeFile(dir / "user/files.txt", listOf({{"lua/Main.lua", "v0"}}));
  writeFile(dir / "user/filesmd5.txt", "");
  // v0 and v1 are equally long, so size says nothing here and the digest alone tells them apart.
  writeFile(dir / "user/lua/Main.lua", "v0");
  engine::Prefs::setInt("IS_RES_COPYED", 1);
  engine::Prefs::setString("GAME_VERSION", c.recorded);
  engine::Prefs::save();
  package(kPackage);
  serve(kPackage);  // the server has what the package has
  startUpdate();
  ASSERT_TRUE(handedOver()) << dialogText();
  EXPECT_EQ(log.contains("CopyRes2UserFolder() end"), c.copies);
  EXPECT_EQ(engine::Prefs::getString("GAME_VERSION"), "qtrandroid_12");
  EXPECT_EQ(readFile(dir / "user/lua/Main.lua"), "v1");
  if (c.copies) {
    EXPECT_EQ(server->requestCount(served("lua/Main.lua")), 0) << "the copy left nothing to download";
  } else {
    // Not copied again: the folder's list shows its Main.lua is not the package's, so it is fetched.
    EXPECT_EQ(server->requestCount(served("lua/Main.lua")), 1);
    EXPECT_EQ(readFile(dir / "user/files.txt"), listOf(kPackage));
  }
}

INSTANTIATE_TEST_SUITE_P(Version, UpdateFlowCopy,
                         ::testing::Values(CopyCase{"Changed", "qtrandroid_11", true}, CopyCase{"Same", "qtrandroid_12", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateFlow, TheReconnectCounterStartsAgainAfterItsDialog) {
  package(kPackage);
  GlobalDefine::RequestUrl1() = deadUrl();
  auto* dm = startUpdate();
  ASSERT_TRUE(waitDialog());
  EXPECT_EQ(log.count("reconnect time ==="), 9);
  // A counter left standing would cut the next round short; from 0 it has nine attempts again, and
  // 9 + 9 = 18 log lines in all.
  EXPECT_EQ(dm->m_ReconnectNum, 0);
  // Retried with the server still away: nine more quiet attempts before the dialog comes back.
  click(0);
  // The old dialog has to be seen closed first, or the next wait would be met by it at once.
  ASSERT_TRUE(update_test::stepUntil([&] { return !dialogShown(); }));
  ASSERT_TRUE(waitDialog());
  EXPECT_EQ(log.count("reconnect time ==="), 18);
  EXPECT_EQ(dialogText(), GlobalDefine::Words()[0]);
}

struct PollCase {
  const char* name;
  size_t size;
  bool polled;
};
class UpdateFlowPoll : public UpdateFlow, public ::testing::WithParamInterface<PollCase> {};

TEST_P(UpdateFlowPoll, FilesAboveFiveMillionBytesShowTheirOwnProgressWhileTheyDownload) {
  const PollCase& c = GetParam();
  package(kPackage);
  const std::string big(c.size, 'b');
  const std::vector<std::pair<std::string, std::string>> files = {{"tessar/big.ab", big}};
  const std::string list = listOf(files);
  // The body's first byte goes out, the rest only once the test lets it.
  std::mutex mu;
  std::condition_variable cv;
  // holding tells the test that the first byte is out, release tells the server thread to go on.
  // Both are guarded by mu, since the handler runs on a server thread. They are declared before
  // held and so outlive it.
  bool holding = false, release = false;
  update_test::Loopback held;
  held.srv().Get("/pingip.txt", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  held.srv().Get(served("files.txt"), [&](const httplib::Request&, httplib::Response& res) { res.set_content(list, "text/plain"); });
  held.srv().Get(served("filesmd5.txt"),
                 [&](const httplib::Request&, httplib::Response& res) { res.set_content(engine::md5Hex(list), "text/plain"); });
  held.srv().Get(served("tessar/big.ab"), [&](const httplib::Request&, httplib::Response& res) {
    // Called again and again with the offset reached so far. The first call sends one byte and
    // waits, so the transfer stays open and unfinished; later calls send up to 65536 bytes each.
    res.set_content_provider(big.size(), "application/octet-stream", [&](size_t offset, size_t length, httplib::DataSink& sink) {
      if (offset == 0) {
        sink.write(big.data(), 1);
        std::unique_lock lock(mu);
        holding = true;
        cv.notify_all();
        // The stopping flag is watched too, so that a server being stopped does not hang on this
        // wait.
        cv.wait(lock, [&] { return release || held.stopping; });
        return true;
      }
      sink.write(big.data() + offset, std::min<size_t>(length, 1 << 16));
      return true;
    });
  });
  held.start();
  GlobalDefine::RequestUrl1() = held.url();
  auto letGo = [&] {
    // Changed under the lock, so that the change cannot fall between the waiter's check and its
    // sleep and be missed.
    std::lock_guard lock(mu);
    release = true;
    cv.notify_all();
  };
  struct LetGoAtEnd {  // before the server stops, also when an assertion ends the case early
    std::function<void()> f;
    ~LetGoAtEnd() { f(); }
  } guard{letGo};
  startUpdate();
  auto* info = slots.at(loading.get())[1]->getComponent<engine::Label>();
  const std::string own = GlobalDefine::Words()[5];
  bool shown = false;
  // The text may stand for a few frames only, so it is looked at in each LateUpdate and once seen
  // stays seen. The hook refers to locals of this test and is removed after the hand-over.
  int hook = engine::Runtime::addHook(engine::Phase::LateUpdate, [&] { shown |= info->text() == own; });
  bool sent = update_test::stepUntil([&] {
    std::lock_guard lock(mu);
    return holding;
  });
  ASSERT_TRUE(sent);
  if (c.polled) {
    EXPECT_TRUE(update_test::stepUntil([&] { return shown; }));
  } else {
    // Nothing can be waited for when the text is not to appear, so 30 frames with the transfer
    // held give it the chance.
    testing_support::stepFrames(30);
  }
  letGo();
  ASSERT_TRUE(handedOver()) << dialogText();
  engine::Runtime::removeHook(hook);
  EXPECT_EQ(shown, c.polled);
  EXPECT_EQ(readFile(dir / "user/tessar/big.ab"), big);
  held.stop();
}

// 5,000,001 bytes are polled and exactly 5,000,000 are not: the limit has to be exceeded.
INSTANTIATE_TEST_SUITE_P(Size, UpdateFlowPoll,
                         ::testing::Values(PollCase{"AboveFiveMillion", 5000001, true}, PollCase{"FiveMillion", 5000000, false}),
                         [](const auto& info) { return std::string(info.param.name); });


class MiniPackage : public UpdateFlow {
 protected:
  void SetUp() override {
    UpdateFlow::SetUp();
    GlobalDefine::IsMiniPackage() = true;
  }
  void archive(const std::vector<std::pair<std::string, std::string>>& entries) {
    ASSERT_TRUE(update_test::makeZip((dir / "server/qtrandroid_12/and/qtrandroid_12.zip").string(), entries));
    // The size text is put into the question as it stands, so the dialog begins with 12.
    writeFile(dir / "server/qtrandroid_12/and/zipSize.txt", "12");
  }
};

TEST_F(MiniPackage, AsksThenDownloadsAndUnpacksTheBaseArchive) {
  serve(kServer);
  // Folders are entries of their own, ending in / and without data. The archive has the server's
  // Main.lua but not new one.ab, so the update that follows fetches that file alone. Nothing comes
  // from package() here.
  archive({{"tessar/", ""}, {"tessar/ui.ab", "ui v1"}, {"lua/", ""}, {"lua/Main.lua", "print('v2')"}});
  startUpdate();
  ASSERT_TRUE(waitDialog());
  EXPECT_EQ(dialogText(), "12" + GlobalDefine::Words()[10]);
  click(0);
  ASSERT_TRUE(handedOver()) << dialogText();
  EXPECT_EQ(engine::Prefs::getInt("VersionCode"), GlobalDefine::VersionCode());
  EXPECT_EQ(readFile(dir / "user/lua/Main.lua"), "print('v2')");
  EXPECT_EQ(server->requestCount(served("lua/Main.lua")), 0) << "the archive already held it";
  EXPECT_EQ(server->requestCount(served("tessar/new one.ab")), 1);
}

TEST_F(MiniPackage, ExpansionFileIsUnpackedWithoutAQuestion) {
  serve(kServer);
  fs::create_directories(dir / "obb");
  // No archive is served, so the base files must come from here. Main.lua is not among them and is
  // the one body left to download.
  ASSERT_TRUE(update_test::makeZip((dir / "obb" / GlobalDefine::AndroidObbName()).string(),
                                   {{"tessar/", ""}, {"tessar/ui.ab", "ui v1"}, {"tessar/new one.ab", std::string(3000, 'n')}}));
  DownloadManager::hooks().obbPath = [this] { return (dir / "obb").string(); };
  startUpdate();
  ASSERT_TRUE(handedOver()) << dialogText();
  EXPECT_EQ(server->requestCount(served("qtrandroid_12.zip")), 0);
  EXPECT_EQ(server->requestCount(served("tessar/new one.ab")), 0) << "the expansion file held it";
  EXPECT_EQ(server->requestCount(served("lua/Main.lua")), 1);
  EXPECT_EQ(readFile(dir / "user/tessar/ui.ab"), "ui v1");
}

TEST_F(MiniPackage, DamagedArchiveEndsInTheFailureDialog) {
  serve(kServer);
  // Starts with the four bytes of a zip entry but has no directory to read, so it downloads
  // normally and fails at unpacking.
  writeFile(dir / "server/qtrandroid_12/and/qtrandroid_12.zip", "PK\3\4 this is no archive");
  startUpdate();
  ASSERT_TRUE(waitDialog());
  click(0);
  // The question is a dialog too and may still be up, so the wait goes by the opening text of the
  // failure.
  ASSERT_TRUE(update_test::stepUntil([&] { return dialogShown() && dialogText().find(GlobalDefine::Words()[11]) == 0; }));
  EXPECT_NE(engine::Prefs::getInt("VersionCode", 0), GlobalDefine::VersionCode()) << "the next start tries again";
  EXPECT_EQ(initStarts, 0);
}

}  // namespace
