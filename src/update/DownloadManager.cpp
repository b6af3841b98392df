/*
 * Brings the resources in the user data folder up to date and then starts the game. RealStart
 * drives it: after copying the packaged files it loops over the flags in DownInfo and starts a
 * step once the one before is over and IsRunning is clear. The steps find a server, load the
 * digest, load the file list, check the files and download what differs; those started as separate
 * routines report back through callbacks. Downloaded lists stay in memory until commitLists writes
 * them. handOver finally loads the start level and informs Lua.
 */
#include "src/update/DownloadManager.h"

#include <cmath>
#include <ctime>

#include "engine/core/Barrier.h"
#include "engine/core/Device.h"
#include "engine/core/Time.h"
#include "engine/platform/Files.h"
#include "engine/platform/Prefs.h"
#include "src/core/GameLogger.h"
#include "src/core/GlobalDefine.h"
#include "src/core/LuaManager.h"
#include "src/core/TimerManager.h"
#include "src/core/Util.h"
#include "src/resources/AssetBundleManager.h"
#include "src/update/FileList.h"
#include "src/update/FileUtil.h"
#include "src/update/MD5Util.h"

namespace tessar {

engine::Handle<DownloadManager> DownloadManager::self;

namespace {
const std::string& word(int i) {
  // A static empty string, so an index outside the word list still yields a valid reference.
  static const std::string none;
  auto& w = GlobalDefine::Words();
  return i >= 0 && i < static_cast<int>(w.size()) ? w[static_cast<size_t>(i)] : none;
}
std::string userFile(const std::string& rel) { return GlobalDefine::UserDataPath() + "/" + rel; }
// A write into the user data folder; false with the reason, a folder that cannot be created included.
bool writeUserFile(const std::function<bool(std::string*)>& write, std::string* why) {
  // Turns an exception into a reason, so callers handle a thrown failure and a returned one alike.
  try {
    return write(why);
  } catch (const std::exception& e) {
    *why = e.what();
    return false;
  }
}
}  // namespace

DownloadManager::Hooks& DownloadManager::hooks() {
  // One shared set, created at first use. Where a hook is empty, the callers take their built-in
  // way or report that there is none.
  static Hooks h;
  return h;
}

DownloadManager::DownloadManager() {
  self = this;
  // Fit the 640 x 1136 layout to the screen's aspect.
  auto& d = engine::device();
  float w = static_cast<float>(d.screenWidth), h = static_cast<float>(d.screenHeight);
  if (w > 0 && h > 0) {
    // 1.775 is 1136 / 640. A taller screen fixes the width: 1080 x 2400 becomes 640 x 1422.
    // Another one fixes the height: 1668 x 2388 becomes 793 x 1136. w and h keep the original
    // size, since the device fields are overwritten here.
    if (h / w > 1.775f) {
      d.screenHeight = static_cast<int>(std::floor(h / (w / 640.f)));
      d.screenWidth = 640;
    } else {
      d.screenWidth = static_cast<int>(std::floor(w / (h / 1136.f)));
      d.screenHeight = 1136;
    }
  }
}

DownloadManager::~DownloadManager() = default;

void DownloadManager::onEnable() {
  // Only the first enabling resets the state; enabling the object again must not wipe the progress
  // of a running update.
  if (!firstActive_) return;
  firstActive_ = false;
  m_IsError = false;
  m_DownInfo = std::make_shared<DownInfo>();
}

bool DownloadManager::JavaActivityObj() {
  if (hooks().hasActivity && hooks().hasActivity()) return true;
  GameLogger::LogError("[DownloadManager] error: m_JavaActivityObj == null");
  return false;
}

const std::vector<engine::Handle<engine::SceneObject>>* DownloadManager::slotsOf(engine::SceneObject* screen) const {
  if (!screen || !hooks().screenSlots) return nullptr;
  return hooks().screenSlots(screen);
}

void DownloadManager::quitApp() {
  if (hooks().quit) return hooks().quit();
  engine::device().quitRequested = true;
}

void DownloadManager::callGlobal(const std::string& name, const engine::ValueArray& args) {
  if (hooks().callGlobal) return hooks().callGlobal(name, args);
  Util::CallGlobalMethod(name, args);
}

void DownloadManager::StartDown() {
  m_UIOKDialog = engine::SceneObject::find("UI Root/Camera/OkCancelDialog");
  m_UILoading = engine::SceneObject::find("UI Root/Camera/Loading4Update");
  if (!m_UILoading) return GameLogger::LogError("[DownloadManager] StartDown() error: can not find m_UILoading");
  if (!m_UIOKDialog) return GameLogger::LogError("[DownloadManager] StartDown() error: can not find m_UIOKDialog");
  // An existing DownInfo is kept, so steps already over are not repeated.
  if (!m_DownInfo) m_DownInfo = std::make_shared<DownInfo>();
  startRoutine(RealStart());
}

void DownloadManager::SetContinueLoad(bool b) {
  m_IsContinueLoad = b;
  // The check step leaves IsRunning set while it asks the player about a large download. Clearing
  // it here lets RealStart's loop enter the download step.
  if (b && m_DownInfo) m_DownInfo->IsRunning = false;
}

std::string DownloadManager::GetBaseUrl() const {
  return m_CurResUrl + "/" + GlobalDefine::AppVersionID() + "/" + GlobalDefine::Platform();
}

// Compares with the version code stored in the preferences; a missing entry reads 0, so a new
// installation counts as a first start too.
bool DownloadManager::isFirstOpenGame() const { return engine::Prefs::getInt("VersionCode", 0) != GlobalDefine::VersionCode(); }

void DownloadManager::ShowLoading(bool isShow) {
  if (m_UILoading) m_UILoading->setActive(isShow);
}

void DownloadManager::HideLaucherTexture() {
  if (auto* t = engine::SceneObject::find("UI Root/Camera/Texture")) engine::destroy(t);
}

// ---- ping ----

namespace {
// The configured address may or may not name the ping file already; both forms lead to the same
// request.
std::string pingAddress(const std::string& url) { return url.ends_with("pingip.txt") ? url : url + "/pingip.txt"; }
std::string withoutPingFile(std::string url) {
  // 11 is the length of "/pingip.txt": "res/pingip.txt" becomes "res", the base that GetBaseUrl
  // builds on.
  if (url.ends_with("/pingip.txt")) url.resize(url.size() - 11);
  return url;
}
}  // namespace

engine::Routine DownloadManager::PingServer2() {
  if (!GlobalDefine::IsNeedUpdate()) {
    // With updates switched off no request is made and the server counts as found.
    m_IsServerOk = true;
    co_return;
  }
  for (const std::string* base : {&GlobalDefine::RequestUrl1(), &GlobalDefine::RequestUrl2()}) {
    std::string url = *base;
    auto req = engine::WebRequest::get(pingAddress(url));
    req->send();
    co_await engine::operation(req);
    // The first address that answers wins and becomes the download base. If both fail,
    // m_IsServerOk ends up false and RealStart counts a failed try.
    if (req->error().empty()) {
      m_IsServerOk = true;
      m_CurResUrl = withoutPingFile(url);
      co_return;
    }
    GameLogger::LogWarning("[DownloadManager] PingServer2() no answer from " + req->url() + ": " + req->error());
    m_IsServerOk = false;
  }
}

bool DownloadManager::PingIP(std::string url) {
  url = pingAddress(url);
  auto req = engine::WebRequest::get(url);
  // A local network address gets 5 seconds to answer, other addresses 60.
  req->setTimeoutMs(url.find("192.168") != std::string::npos ? 5000 : 60000);
  req->setNoProxy(true);
  req->setHttp10(true);
  req->setUserAgent(
      "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/51.0.2704.103 Safari/537.36");
  req->setHeader("Content-Type", "application/x-www-form-urlencoded");
  req->setHeader("Content-Length", "0");
  req->setHeader("Connection", "keep-alive");
  req->send();
  // Blocks the calling thread by design; the flow itself uses PingServer2.
  while (!req->isDone()) {
    // The request advances only when the client is polled, and this loop holds the thread, so it
    // polls by itself and sleeps 1 ms between rounds.
    engine::WebClient::poll();
    struct timespec ts {0, 1000000};
    nanosleep(&ts, nullptr);
  }
  // A transport failure or an error status ("HTTP 404") is a failed ping, logged.
  if (!req->error().empty()) {
    engine::logError("[DownloadManager] PingIP() error : " + req->error() + ", url:" + url);
    return false;
  }
  return req->status() == 200;
}

bool DownloadManager::PingResServer() {
  if (!GlobalDefine::IsNeedUpdate()) return true;
  for (const std::string* base : {&GlobalDefine::RequestUrl1(), &GlobalDefine::RequestUrl2()})
    if (PingIP(*base)) {
      m_CurResUrl = withoutPingFile(*base);
      return true;
    }
  return false;
}

// ---- the routine ----

engine::Routine DownloadManager::RealStart() {
  // The routine and its callbacks share this object, so the flags they exchange outlive the
  // routine that created the callback.
  std::shared_ptr<DownInfo> info = m_DownInfo;
  co_await CopyRes2UserFolder();
  if (m_IsError) co_return;  // the copy could not write: its failure dialog is up
  co_await ClearUserFolder();
  for (;;) {
    if (info->IsFinished) {
      co_await engine::nextFrame();
      co_return;
    }
    ShowLoading(true);
    co_await engine::realSeconds(0.01f);

    // IsRunning is the gate of the loop: a step sets it before it starts work and its completion
    // clears it, so a pass in between starts nothing twice.
    if (!info->Step1Over && !info->IsRunning) {
      SetProgress(0.1f, "check resources server");
      info->IsRunning = true;
      co_await PingServer2();
      if (m_IsServerOk) {
        GameLogger::Log("&& PingResServer() cur ip:" + m_CurResUrl);
        info->Step1Over = true;
        info->IsRunning = false;
      } else {
        ++m_ReconnectNum;
        // Failed tries 1 to 9 each start a new RealStart and end this one. The tenth asks the
        // player and sets the count back to 0, so choosing to retry gives ten more tries.
        if (m_ReconnectNum <= 9) {
          info->IsFinished = false;
          info->IsRunning = false;
          startRoutine(RealStart());
          GameLogger::Log("reconnect time ===" + std::to_string(engine::Time::realtimeSinceStartup()));
          co_return;
        }
        m_ReconnectNum = 0;
        // The dialog may outlive this object, so its buttons hold a handle and check it.
        engine::Handle<DownloadManager> me(this);
        _RealShowDialog(
            word(0),
            [me, info](engine::SceneObject*) {
              if (!me) return;
              if (me->m_UIOKDialog) me->m_UIOKDialog->setActive(false);
              info->IsFinished = false;
              info->IsRunning = false;
              me->startRoutine(me->RealStart());
            },
            [me](engine::SceneObject*) {
              if (me) me->quitApp();
            },
            word(8), word(13));
        info->IsFinished = true;
        co_return;
      }
      co_await engine::realSeconds(0.01f);
    }

    if (info->Step1Over && !info->Step2Over && !info->IsRunning) {
      // The first start of a mini package leaves the step-by-step path: it asks for the size of
      // the archive, offers its download and ends this routine.
      if (GlobalDefine::IsMiniPackage() && isFirstOpenGame()) {
        co_await getZipSize();
        info->IsFinished = true;
        showDownZipDialog();
        co_return;
      }
      SetProgress(0.2f, "load resources list");
      info->IsRunning = true;
      startRoutine(LoadMd5File([this, info] {
        info->Step2Over = true;
        info->IsRunning = false;
        // IsFinished makes the loop leave at its next pass, before a further step can use a failed
        // result.
        if (m_IsError) info->IsFinished = true;
      }));
      co_await engine::realSeconds(0.01f);
    }

    if (info->Step2Over && !info->Step3Over && !info->IsRunning) {
      SetProgress(0.5f, "load resources list");
      info->IsRunning = true;
      AssetPosition& ap = AssetPosition::Instance();
      if (m_PendingMd5Text && GlobalDefine::IsNeedUpdate()) {
        // The digest downloaded this run is not on disk yet; compare it as the list reader would.
        std::optional<std::string> persistent;
        // Reduces the digest to its first line: "abc" followed by a carriage return and a newline
        // compares as "abc". An empty body leaves no value and counts as different.
        if (!m_PendingMd5Text->empty()) {
          std::string line = m_PendingMd5Text->substr(0, m_PendingMd5Text->find('\n'));
          if (!line.empty() && line.back() == '\r') line.pop_back();
          persistent = line;
        }
        ap.m_IsMd5Equal = persistent.has_value() && *persistent == ap.ReadLocalMd5File();
      } else {
        ap.CompareMd5();
      }
      // An equal digest alone is not enough: without a file list on disk the list is loaded as
      // well.
      if (ap.m_IsMd5Equal && engine::fileExists(userFile(GlobalDefine::FileListName()))) {
        info->Step3Over = true;
        info->IsRunning = false;
      } else {
        startRoutine(LoadFilesTxt([this, info] {
          info->Step3Over = true;
          info->IsRunning = false;
          if (m_IsError) info->IsFinished = true;
        }));
      }
      co_await engine::nextFrame();
      co_await engine::realSeconds(0.06f);
    }

    if (info->Step3Over && !m_IsContinueLoad && !info->IsRunning) {
      SetProgress(0.6f, "check load files");
      info->IsRunning = true;
      rebuildLoadList();
      ReadHotConfig();
      if (!info->CurLoadList) info->CurLoadList.emplace();
      // CheckFiles appends to CurLoadList, so the optional has to hold a list before this call.
      co_await CheckFiles(AssetPosition::Instance().m_AssetLoadList);
      info->DownLoadBytes = GetAllFilesSize(*info->CurLoadList);
      // With nothing to fetch the download step still runs, over an empty list, because its
      // callback writes the lists and ends the update.
      if (info->DownLoadBytes < 1) {
        info->IsRunning = false;
        m_IsContinueLoad = true;
      } else if (engine::device().onLocalAreaNetwork) {
        m_bWifi = true;
        // On a local network less than 100000000 bytes is fetched without asking; from that size
        // on, or on another connection, the player decides. IsRunning then stays set until
        // SetContinueLoad(true).
        if (info->DownLoadBytes < 100000000) {
          m_IsContinueLoad = true;
          info->IsRunning = false;
        } else {
          ShowContinueDownDialog();
        }
      } else {
        ShowContinueDownDialog();
      }
      co_await engine::realSeconds(0.01f);
    }

    if (!info->Step4Over && m_IsContinueLoad && !info->IsRunning) {
      SetProgress(0.7f, "load files");
      info->IsRunning = true;
      // Holds the start time during the download; the callback replaces it with the seconds taken,
      // which handOver passes to Lua.
      m_iHotTime = engine::Time::realtimeSinceStartup();
      if (!info->CurLoadList) info->CurLoadList.emplace();
      startRoutine(LoadRes4Save(*info->CurLoadList, [this, info] {
        // Runs only after each listed file is in place. If the lists cannot be written, setting
        // Step4Over together with IsFinished skips the hand-over below.
        if (!commitLists()) {
          info->Step4Over = true;
          info->IsRunning = false;
          info->IsFinished = true;
          return;
        }
        if (auto* abm = AssetBundleManager::Instance()) {
          // The manifest is released for use only here, once the files and their lists match.
          abm->IsCanUseManifest = true;
          engine::guarded("InitDepandList", [abm] { abm->InitDepandList(); });
        }
        info->Step4Over = true;
        info->IsRunning = false;
        m_iHotTime = engine::Time::realtimeSinceStartup() - m_iHotTime;
        if (m_IsError) info->IsFinished = true;
      }));
      co_await engine::realSeconds(0.01f);
    }

    if (info->Step4Over && !info->IsFinished) {
      // Set before handOver, so the level is loaded once and the next pass ends the routine.
      info->IsFinished = true;
      SetProgress(1, "load resources");
      handOver();
      ShowLoading(false);
    }
  }
}

void DownloadManager::handOver() {
  if (hooks().loadLevel) {
    hooks().loadLevel("Start");
  } else if (auto* abm = AssetBundleManager::Instance()) {
    abm->LoadLevelAB("Start", engine::LoadSceneMode::Single);
  }
  // Copied into the callback, which runs later and must not depend on this object still being
  // there.
  float size = m_fHotUpdateSize, seconds = m_iHotTime;
  bool wifi = m_bWifi;
  engine::Handle<DownloadManager> me(this);
  auto comp = [me, size, wifi, seconds](const engine::ValueArray&) {
    if (me) me->m_LuaStarted = true;
    if (hooks().initEffectManager) hooks().initEffectManager();
    if (hooks().initStart) {
      hooks().initStart();
    } else if (LuaManager* lm = LuaManager::Instance()) {
      lm->InitStart();
    }
    engine::ValueArray args{engine::Value(size), engine::Value(wifi), engine::Value(seconds)};
    // Uses the hook directly instead of the member callGlobal, so Lua is told even when the
    // manager is gone.
    if (hooks().callGlobal)
      hooks().callGlobal("OnHotUpdateComp", args);
    else
      Util::CallGlobalMethod("OnHotUpdateComp", args);
  };
  auto hide = [](const engine::ValueArray&) {
    if (auto* t = engine::SceneObject::find("UI Root/Camera/Texture")) engine::destroy(t);
  };
  if (QAV::TimerManager::self) {
    // Lua starts first and the launcher picture goes 0.1 s later, so it covers the start. The
    // branch without timers keeps that order.
    QAV::TimerManager::self->AddOneTimer(0.1f, comp);
    QAV::TimerManager::self->AddOneTimer(0.2f, hide);
  } else {
    GameLogger::LogError("[DownloadManager] no TimerManager: handing over at once");
    comp({});
    hide({});
  }
}

// ---- package copy and lists ----

engine::Routine DownloadManager::CopyRes2UserFolder() {
  if (!GlobalDefine::IsCopy2UserFolder()) co_return;
  // The copy is skipped only if the marks are set, the version matches and both lists are on disk;
  // losing one of these repeats it.
  if (engine::Prefs::hasKey("IS_RES_COPYED") && engine::Prefs::hasKey("GAME_VERSION") &&
      engine::Prefs::getString("GAME_VERSION") == GlobalDefine::AppVersionID() &&
      engine::fileExists(userFile(GlobalDefine::FileListName())) && engine::fileExists(userFile(GlobalDefine::Md5FileName())))
    co_return;
  std::vector<std::string> list;
  if (!ReadFileList(list)) co_return;
  ShowLoading(true);
  SetProgress(0, word(6));
  const std::string user = GlobalDefine::UserDataPath();
  // The two lists are copied last, so they do not describe files that are still to come. `listed`
  // leaves them out of the progress.
  list.push_back(GlobalDefine::FileListName());
  list.push_back(GlobalDefine::Md5FileName());
  const size_t listed = list.size() - 2;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i < listed) {
      // Gives up the frame at files 0, 37, 74 and so on, so the progress can be drawn during a
      // long copy.
      if (i % 37 == 0) co_await engine::nextFrame();
      SetProgress(static_cast<float>(i) / static_cast<float>(listed), word(6));
    }
    // A file the package lacks is skipped; one that cannot be written ends the update, and the
    // copy runs again at the next start since nothing marks it done.
    if (!FileList::IsSafePath(list[i])) {
      GameLogger::LogError("[DownloadManager] CopyRes2UserFolder() unsafe path refused, name:" + list[i]);
      continue;
    }
    std::string why;
    const std::string& name = list[i];
    // A false result without a reason means the package has no such file, and the loop goes on;
    // with a reason it is a write failure and ends the update.
    if (!writeUserFile([&](std::string* w) { return FileUtil::CopyResFile2UserFolder(user, name, w); }, &why) &&
        !why.empty()) {
      ShowWriteFailure(list[i], why);
      co_return;
    }
  }
  engine::Prefs::setInt("IS_RES_COPYED", 1);
  engine::Prefs::setString("GAME_VERSION", GlobalDefine::AppVersionID());
  engine::Prefs::save();
  GameLogger::Log("CopyRes2UserFolder() end");
}

engine::Routine DownloadManager::ClearUserFolder() {
  // Applies to the full package on iOS. Storing the version code afterwards makes isFirstOpenGame
  // false, so the folder is emptied once per version code.
  if (!GlobalDefine::IsMiniPackage() && GlobalDefine::Platform() == "ios" && isFirstOpenGame()) {
    FileUtil::DeleteChildFloder(GlobalDefine::UserDataPath());
    engine::Prefs::setInt("VersionCode", GlobalDefine::VersionCode());
    engine::Prefs::save();
    GameLogger::Log("ClearUserFolder() end");
  }
  co_return;
}

bool DownloadManager::ReadFileList(std::vector<std::string>& list) {
  const std::string& name = GlobalDefine::FileListName();
  std::optional<std::string> text = AssetPosition::LoadPackageText(name);
  if (!text) {
    GameLogger::LogError("[DownloadManager] ReadFileList() error 3, android load error, name:" + name);
    return false;
  }
  // Entries that cannot be split are logged by the callback; the remaining paths are appended to
  // whatever `list` already holds.
  for (const auto& e : FileList::Parse(*text, [](FileList::SplitError err, const std::string& t) {
         if (err == FileList::SplitError::Equals)
           GameLogger::LogError("[DownloadManager] ReadFileList() error 2, split error, name:" + t);
         else
           GameLogger::LogError("[DownloadManager] ReadFileList() error 1, split error, name:" + t);
       }))
    list.push_back(e.path);
  return true;
}

// Loads either list, the digest or the file list. Both arguments are taken by value because the
// routine still needs them after it has been suspended.
engine::Routine DownloadManager::loadList(std::string name, std::function<void()> callback) {
  std::string local = userFile(name);
  if (!GlobalDefine::IsNeedUpdate()) {
    // Without updates an empty file stands in for a missing list, so later reads find one.
    if (!engine::fileExists(local)) FileUtil::SaveFileData(local, "");
    callback();
    co_return;
  }
  auto req = engine::WebRequest::get(GetBaseUrl() + "/" + name);
  req->send();
  co_await engine::operation(req);
  bool isList = name == GlobalDefine::FileListName();
  if (!req->error().empty()) {
    ShowDialog("Load  " + name + " fail!");
    GameLogger::LogError(isList ? "[DownloadManager] LoadFilesTxt() files.txt is not exist!"
                                : "[DownloadManager] LoadMd5File() " + name + " is not exist!");
    // The callback is not called on this path, so IsRunning stays set and RealStart's loop starts
    // no further step by itself.
    m_IsError = true;
    co_return;
  }
  // Kept in memory: the lists replace the local ones only after every listed file is in place.
  (isList ? m_PendingFilesText : m_PendingMd5Text) = req->takeBody();
  callback();
}

engine::Routine DownloadManager::LoadMd5File(std::function<void()> callback) {
  return loadList(GlobalDefine::Md5FileName(), std::move(callback));
}
engine::Routine DownloadManager::LoadFilesTxt(std::function<void()> callback) {
  return loadList(GlobalDefine::FileListName(), std::move(callback));
}

void DownloadManager::rebuildLoadList() {
  AssetPosition& ap = AssetPosition::Instance();
  if (!m_PendingFilesText) return ap.Init();
  // As Init, with the file list downloaded this run in place of the local one.
  ap.m_AssetLoadList.clear();
  AssetPosition::FileDict local, persistent, onDisk;
  ap.ReadLocalFileTxt(local);
  ap.DoReadFile(*m_PendingFilesText, persistent);
  ap.CompareFileData(local, persistent);
  // A file the server lists as the package has it is left at its package place, which is the
  // user data folder once the package was copied there; a later download may have replaced it
  // there. The folder's own list says what it holds: any such entry it lists otherwise, or not
  // at all, is checked on disk like a downloaded one.
  if (local.empty() || ap.m_IsMd5Equal) return;
  ap.ReadPersistentFileTxt(onDisk);
  for (const auto& [path, e] : persistent) {
    auto pkg = local.find(path);
    if (pkg == local.end() || pkg->second.md5 != e.md5) continue;  // already on the load list
    auto held = onDisk.find(path);
    // Example: package and server both list a file with md5 "aa". If the folder's list says "bb"
    // or lacks the file, it goes on the load list; if it says "aa", it is left alone.
    if (held == onDisk.end() || held->second.md5 != e.md5) ap.AddLoadAssetList(e);
  }
}

bool DownloadManager::commitLists() {
  // The file list first, its digest last: a digest on disk always describes a list on disk.
  bool ok = true;
  for (auto entry : {std::pair{&GlobalDefine::FileListName(), &m_PendingFilesText},
                     std::pair{&GlobalDefine::Md5FileName(), &m_PendingMd5Text}}) {
    auto name = entry.first;  // plain names: lambdas cannot capture structured bindings before clang 16
    auto text = entry.second;
    std::string why;
    // Once a write fails, `ok` keeps the next one from running, so a new digest is never written
    // after a file list that failed.
    if (ok && *text &&
        !writeUserFile([&](std::string* w) { return FileUtil::SaveFileData(userFile(*name), **text, w); }, &why)) {
      ShowWriteFailure(*name, why.empty() ? "cannot write" : why);
      ok = false;
    }
  }
  // Dropped after a failure too, so a later pass does not mistake them for lists still waiting to
  // be written.
  m_PendingFilesText.reset();
  m_PendingMd5Text.reset();
  return ok;
}

void DownloadManager::ShowWriteFailure(const std::string& name, const std::string& why) {
  GameLogger::LogError("[DownloadManager] cannot write " + name + ": " + why);
  // The flag is what stops the update: RealStart tests it after the copy, and a failed commit ends
  // the download step.
  m_IsError = true;
  ShowDialog("Write  " + name + " fail!");
}

// ---- check and download ----

int64_t DownloadManager::GetAllFilesSize(const std::vector<AssetPosition::AssetStateEx>& list) {
  // Summed in 64 bits, since the total of many files can pass the range of a 32-bit integer.
  int64_t sum = 0;
  for (const auto& e : list) sum += e.len;
  return sum;
}

// Takes the list by value, because the routine gives up frames while it walks over it and the
// shared load list could change meanwhile.
engine::Routine DownloadManager::CheckFiles(std::vector<AssetPosition::AssetStateEx> list) {
  co_await engine::nextFrame();
  int64_t sinceWait = 0, total = 0;
  std::shared_ptr<DownInfo> info = m_DownInfo;
  for (const auto& e : list) {
    sinceWait += e.len;
    total += e.len;
    // Hashing blocks the thread, so a frame is given up whenever more than 3000000 listed bytes
    // have gathered. With two files of 2000000 bytes that happens before the second is hashed.
    if (sinceWait > 3000000) {
      sinceWait = 0;
      // Progress is measured against a fixed 220000000 bytes, not against this list: 55000000
      // bytes checked show as 0.25.
      SetProgress(static_cast<float>(static_cast<double>(total) / 220000000.0), word(4) + "...");
      co_await engine::nextFrame();
    }
    if (!FileList::IsSafePath(e.AssetPath)) {
      info->CurLoadList->push_back(e);  // refused, with a log line, when its download comes
      continue;
    }
    std::string full = userFile(e.AssetPath);
    // A missing file is put on the list without hashing; one that exists is fetched again only if
    // its MD5 differs from the list.
    if (!engine::fileExists(full) || MD5Util::md5file(full) != e.md5) info->CurLoadList->push_back(e);
  }
}

// The results go through pointers into the caller's frame, so the caller has to await this
// routine. `transferred` with `ok` false means the body arrived but failed its check; both false
// means that no complete body came.
engine::Routine DownloadManager::downloadChecked(AssetPosition::AssetStateEx entry, bool* ok, std::string* why,
                                                 bool* transferred) {
  *ok = false;
  *transferred = false;
  std::string target = userFile(entry.AssetPath);
  try {
    // The folder has to exist before the request writes its temporary file there.
    FileUtil::checkFileDir(target);
  } catch (const std::exception& e) {
    *why = e.what();
    co_return;
  }
  auto req = engine::WebRequest::get(GetBaseUrl() + "/" + FileUtil::EncodeUrlPath(entry.AssetPath));
  // The body goes to a temporary file, so the file in place stays untouched until size and MD5
  // have been checked.
  std::string temp = FileList::TempPathFor(target);
  req->setDownloadFile(temp);
  req->send();
  // Files above 5000000 bytes report their own progress every 0.2 s; for smaller ones the update
  // per file in LoadRes4Save is enough.
  if (entry.len > 5000000) {
    while (!req->isDone()) {
      SetProgress(req->progress(), word(5));
      co_await engine::realSeconds(0.2f);
    }
  }
  co_await engine::operation(req);
  if (!req->error().empty()) {
    *why = req->error();
    co_return;
  }
  *transferred = true;
  *ok = FileList::InstallChecked(temp, target, entry.len, entry.md5, why);
}

engine::Routine DownloadManager::LoadRes4Save(std::vector<AssetPosition::AssetStateEx> list,
                                              std::function<void()> callback) {
  ShowLoading(true);
  // Temporary files of a run that was killed mid-transfer.
  if (int left = FileList::RemoveLeftovers(GlobalDefine::UserDataPath()))
    GameLogger::Log("[DownloadManager] LoadRes4Save() removed " + std::to_string(left) + " unfinished downloads");
  std::shared_ptr<DownInfo> info = m_DownInfo;
  const int64_t total = info->DownLoadBytes;
  int64_t done = 0, sinceCleanup = 0;
  // Bytes to megabytes for Lua: 12500000 becomes 12.5. With nothing to fetch the member keeps its
  // value.
  if (total > 0) m_fHotUpdateSize = static_cast<float>(static_cast<double>(total) / 1000000.0);
  callGlobal("OnHotUpdateStart", {engine::Value(m_fHotUpdateSize), engine::Value(m_bWifi)});
  for (const auto& e : list) {
    bool ok = false;
    std::string why;
    if (!FileList::IsSafePath(e.AssetPath)) {
      GameLogger::LogError("[DownloadManager] LoadRes4Save() refused a path outside the user data folder:" + e.AssetPath);
    } else {
      // A body that fails its size or MD5 check is fetched once more before giving up.
      // A transfer that failed is not retried.
      bool transferred = true;
      // `transferred` starts true to admit the first attempt. A body that fails its check twice
      // costs two attempts; a failed transfer clears the flag and ends the loop after one.
      for (int attempt = 0; attempt < 2 && !ok && transferred; ++attempt) {
        co_await downloadChecked(e, &ok, &why, &transferred);
        if (!ok)
          GameLogger::LogError(std::string("[DownloadManager] LoadRes4Save() ") +
                               (transferred ? "check failed:" : "download failed:") + e.AssetPath + " " + why);
      }
    }
    if (!ok) {
      GameLogger::LogError("[DownloadManager] LoadRes4Save() file is not exist:" + e.AssetPath);
      engine::Handle<DownloadManager> me(this);
      _RealShowOneBtnDialog(word(12) + "\nname:" + e.AssetPath + "\n" + word(14), word(13), [me](engine::SceneObject*) {
        if (!me) return;
        if (me->m_UIOKDialog) me->m_UIOKDialog->setActive(false);
        me->quitApp();
      });
      m_IsError = true;
      // Ends without the callback, so the lists on disk stay the old ones. Files already installed
      // match their MD5 at the next start and are not fetched again.
      co_return;
    }
    done += e.len;
    sinceCleanup += e.len;
    // A total of 0 shows as complete instead of dividing by zero.
    SetProgress(total > 0 ? static_cast<float>(static_cast<double>(done) / static_cast<double>(total)) : 1.f,
                word(5) + "   " + std::to_string(done) + "B/" + std::to_string(total) + "B");
    // Every 3000000 bytes or more, memory is cleared and a frame given up, so a long download
    // neither piles up memory nor freezes the screen.
    if (sinceCleanup >= 3000000) {
      sinceCleanup = 0;
      Util::ClearMemory();
      co_await engine::nextFrame();
    }
  }
  co_await engine::nextFrame();
  if (info->DownLoadBytes > 0) ShowLoading(false);
  // Reached only when no entry failed; RealStart's callback relies on that when it writes the
  // lists.
  callback();
}

}  // namespace tessar
