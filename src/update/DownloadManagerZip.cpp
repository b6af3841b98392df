// The first run of a small package: the expansion file or the base archive is unpacked into the
// user data folder before the update flow runs again.
#include "engine/platform/Files.h"
#include "engine/platform/Prefs.h"
#include "src/core/GameLogger.h"
#include "src/core/GlobalDefine.h"
#include "src/core/TimerManager.h"
#include "src/core/Util.h"
#include "src/update/DownloadManager.h"
#include "src/update/FileUtil.h"

namespace tessar {
namespace {
// An index outside the table gives an empty string, so a missing text shows as blank instead of
// reading past the end. `none` is static because the function returns a reference.
const std::string& word(int i) {
  static const std::string none;
  auto& w = GlobalDefine::Words();
  return i >= 0 && i < static_cast<int>(w.size()) ? w[static_cast<size_t>(i)] : none;
}
}  // namespace

engine::Routine DownloadManager::getZipSize() {
  auto req = engine::WebRequest::get(GlobalDefine::RequestUrl1() + "/" + GlobalDefine::AppVersionID() + "/" +
                                     GlobalDefine::Platform() + "/zipSize.txt");
  req->send();
  co_await engine::operation(req);
  // A failed request leaves DownZipSize as it was. The body is stored as text, since the dialog
  // only puts word(10) behind it.
  if (req->error().empty() && m_DownInfo) m_DownInfo->DownZipSize = req->body();
}

// An expansion file on disk is unpacked at once, with no question asked. Only without one is the
// player offered the download, and refusing it quits the app.
void DownloadManager::showDownZipDialog() {
  std::string folder = hooks().obbPath ? hooks().obbPath() : std::string();
  std::string path = FileUtil::replaceAll(folder + "/" + GlobalDefine::AndroidObbName(), "\\", "/");
  if (!folder.empty() && engine::fileExists(path)) {
    SetProgress(0, word(6));
    // Nothing is downloaded here, so both flags are set together: update() then skips its download
    // branch and goes straight to polling m_uMyZip.
    m_bDownZipComp = true;
    m_bDownZip = true;
    m_uMyZip = MyZip::create();
    m_uMyZip->UnZipFile(path, GlobalDefine::UserDataPath());
    return;
  }
  // The buttons may be pressed after this object is gone, so the callbacks hold a handle and test
  // it instead of capturing `this`.
  engine::Handle<DownloadManager> me(this);
  _RealShowDialog(
      (m_DownInfo ? m_DownInfo->DownZipSize : std::string("240")) + word(10),
      [me](engine::SceneObject*) {
        if (!me) return;
        me->startRoutine(me->startDownZip());
        if (me->m_UIOKDialog) me->m_UIOKDialog->setActive(false);
      },
      [me](engine::SceneObject*) {
        if (!me) return;
        if (me->m_UIOKDialog) me->m_UIOKDialog->setActive(false);
        me->quitApp();
      },
      word(8), word(13));
}

engine::Routine DownloadManager::startDownZip() {
  m_uDownZipWWW = engine::WebRequest::get(GetBaseUrl() + "/" + GlobalDefine::AppVersionID() + ".zip");
  m_uDownZipWWW->send();
  // From here update() shows the download's progress, which it reads from m_uDownZipWWW. The local
  // `req` keeps this routine on the same request whatever happens to the member during the wait.
  m_bDownZip = true;
  auto req = m_uDownZipWWW;
  co_await engine::operation(req);
  if (req->error().empty()) {
    SetProgress(0, word(6));
    m_bDownZipComp = true;
    m_uMyZip = MyZip::create();
    m_uMyZip->UnZipFile(req->takeBody(), MyZip::kEntryEstimate, GlobalDefine::UserDataPath());
    co_return;
  }
  // Cleared before the dialog opens, so update() stops reporting progress for a download that has
  // ended.
  m_bDownZip = false;
  m_uDownZipWWW.reset();
  engine::Handle<DownloadManager> me(this);
  _RealShowOneBtnDialog(word(11) + "\n" + word(14), word(13), [me](engine::SceneObject*) {
    if (!me) return;
    if (me->m_UIOKDialog) me->m_UIOKDialog->setActive(false);
    me->quitApp();
  });
}

// Polls the state set by the two starters: idle while m_bDownZip is false, downloading until
// m_bDownZipComp, then unpacking until the unpacker reports failure or completion. Both of those
// ends clear m_bDownZip, so their steps run once.
void DownloadManager::update() {
  if (!m_bDownZip) return;
  if (!m_bDownZipComp) {
    SetProgress(m_uDownZipWWW ? m_uDownZipWWW->progress() : 0.f, word(5));
    return;
  }
  if (!m_uMyZip) return;
  if (m_uMyZip->m_bUnZipFailed.load(std::memory_order_acquire)) {
    // A failed unpack ends the step with the failure dialog; "VersionCode" stays, so the next
    // start runs this step again.
    m_bDownZip = false;
    GameLogger::LogError("[DownloadManager] unzip failed: " + m_uMyZip->failure());
    engine::Handle<DownloadManager> me(this);
    _RealShowOneBtnDialog(word(11) + "\n" + word(14), word(13), [me](engine::SceneObject*) {
      if (!me) return;
      if (me->m_UIOKDialog) me->m_UIOKDialog->setActive(false);
      me->quitApp();
    });
    return;
  }
  if (!m_uMyZip->m_bUnZipCom.load(std::memory_order_acquire)) {
    // progressOverall counts in percent while SetProgress takes a fraction: 45 becomes 0.45.
    SetProgress(m_uMyZip->progressOverall.load() / 100.f, word(6));
    return;
  }
  SetProgress(1, word(6));
  m_bDownZip = false;
  m_uDownZipWWW.reset();
  // Saved only after a complete unpack, so a run that is killed halfway keeps the old value.
  engine::Prefs::setInt("VersionCode", GlobalDefine::VersionCode());
  engine::Prefs::save();
  if (m_DownInfo) {
    m_DownInfo->IsFinished = false;
    m_DownInfo->IsRunning = false;
    m_DownInfo->Step1Over = false;
  }
  engine::Handle<DownloadManager> me(this);
  // The routine starts only if the manager still exists when the timer fires. Without a timer
  // manager the same steps run immediately.
  auto restart = [me](const engine::ValueArray&) {
    Util::ClearMemory();
    if (me) me->startRoutine(me->RealStart());
  };
  if (QAV::TimerManager::self)
    QAV::TimerManager::self->AddOneTimer(0.2f, restart);
  else
    restart({});
}

}  // namespace tessar
