#pragma once
// The launcher's update component: brings the user data folder up to date with the resource
// server (package copy, ping, list digest, file list, MD5 check, question, checked downloads),
// then loads the scene "Start" and hands over to Lua. On the first run of a small package it
// unpacks the expansion file or the base archive first. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/web/Http.h"
#include "src/resources/AssetPosition.h"
#include "src/update/MyZip.h"

namespace tessar {

class DownloadManager : public engine::Component {
  ENGINE_CLASS(DownloadManager, engine::Component)

 public:
  struct DownInfo {
    bool IsFinished = false;
    bool IsRunning = false;
    bool Step1Over = false, Step2Over = false, Step3Over = false, Step4Over = false, Step5Over = false,
         Step6Over = false;
    int64_t DownLoadBytes = 0;  // summed in 64 bits
    std::string DownZipSize = "240";
    std::optional<std::vector<AssetPosition::AssetStateEx>> CurLoadList;
  };
  using ClickHandler = std::function<void(engine::SceneObject*)>;

  // What the launcher wires in: the screens' ordered slots (their UILuaController's list), the
  // hand-over calls and the activity. Tests fill them with their own.
  struct Hooks {
    // Null result: the screen has no UILuaController.
    std::function<const std::vector<engine::Handle<engine::SceneObject>>*(engine::SceneObject* screen)> screenSlots;
    std::function<void(const std::string& scene)> loadLevel;  // default: the bundle manager's LoadLevelAB
    std::function<void()> initEffectManager;                 // GameApp::InitEffectManager on GameApp::self
    std::function<void()> initStart;                         // default: LuaManager::InitStart
    std::function<void(const std::string&, const engine::ValueArray&)> callGlobal;  // default: Util
    std::function<void()> quit;                              // default: asks the engine to end
    std::function<std::string()> obbPath;                    // PlatformMrg::getObbPath; "" without activity
    std::function<bool()> hasActivity;                       // the activity object exists
  };
  static Hooks& hooks();

  static engine::Handle<DownloadManager> self;  // reads null once the component is gone
  static void describe(engine::ClassBuilder<DownloadManager>& b);

  DownloadManager();
  ~DownloadManager() override;
  void onEnable() override;
  void update() override;

  // Public operations.
  void StartDown();
  void SetContinueLoad(bool b);
  std::string GetBaseUrl() const;
  bool PingResServer();
  static bool PingIP(std::string url);
  engine::Routine PingServer2();
  engine::Routine getZipSize();
  bool JavaActivityObj();

  // The flow.
  engine::Routine RealStart();
  bool isFirstOpenGame() const;
  engine::Routine CopyRes2UserFolder();
  engine::Routine ClearUserFolder();
  bool ReadFileList(std::vector<std::string>& list);
  engine::Routine LoadMd5File(std::function<void()> callback);
  engine::Routine LoadFilesTxt(std::function<void()> callback);
  engine::Routine CheckFiles(std::vector<AssetPosition::AssetStateEx> list);
  static int64_t GetAllFilesSize(const std::vector<AssetPosition::AssetStateEx>& list);
  engine::Routine LoadRes4Save(std::vector<AssetPosition::AssetStateEx> list, std::function<void()> callback);
  void HideLaucherTexture();
  void ShowLoading(bool isShow);

  // Dialogs, progress and texts.
  void SetProgress(float num, const std::string& info);
  void RealSetProgress(float num, const std::string& info);
  void _RealShowDialog(const std::string& info, ClickHandler okFunc, ClickHandler cancelFunc, const std::string& strOk,
                       const std::string& strCancel);
  void _RealShowOneBtnDialog(const std::string& info, const std::string& strBtn, ClickHandler okFunc);
  void ShowDialog(const std::string& info);
  // A file of the user data folder that cannot be written: logged, m_IsError, the failure dialog.
  void ShowWriteFailure(const std::string& name, const std::string& why);
  void ShowContinueDownDialog();
  bool ReadHotConfig();
  std::string GetHotConfig(int id) const;
  static std::string SizeText(int64_t bytes);

  // Base archive and expansion file.
  void showDownZipDialog();
  engine::Routine startDownZip();

  // Fields.
  std::string m_CurResUrl;
  bool m_IsServerOk = false;
  bool m_IsError = false;
  std::shared_ptr<DownInfo> m_DownInfo;
  bool m_IsContinueLoad = false;
  engine::Handle<engine::SceneObject> m_UILoading;
  engine::Handle<engine::SceneObject> m_UIOKDialog;
  std::map<int32_t, std::string> m_HotConfig_Dict;
  int32_t m_ReconnectNum = 0;
  std::shared_ptr<engine::WebRequest> m_uDownZipWWW;
  std::shared_ptr<MyZip> m_uMyZip;
  bool m_bDownZipComp = false;
  bool m_bDownZip = false;
  float m_fHotUpdateSize = 0;
  bool m_bWifi = false;
  float m_iHotTime = 0;
  bool m_LuaStarted = false;  // the hand-over to Lua has begun (whether or not the scripts ran)

  // The lists downloaded this run, written to the user data folder only once every listed file
  // is in place, so an interrupted update checks again at the next start.
  std::optional<std::string> m_PendingMd5Text;
  std::optional<std::string> m_PendingFilesText;

 private:
  const std::vector<engine::Handle<engine::SceneObject>>* slotsOf(engine::SceneObject* screen) const;
  void quitApp();
  void callGlobal(const std::string& name, const engine::ValueArray& args);
  void handOver();
  void rebuildLoadList();
  // Writes the lists downloaded this run; false (failure dialog shown) when one cannot be written.
  bool commitLists();
  engine::Routine loadList(std::string name, std::function<void()> callback);
  // One checked download: temp file, size and MD5 check, rename; false leaves the old file.
  // `transferred` tells whether a body arrived (only then is a failed check worth a retry).
  engine::Routine downloadChecked(AssetPosition::AssetStateEx entry, bool* ok, std::string* why, bool* transferred);
  float progressValue() const;
  bool firstActive_ = true;
};

}  // namespace tessar
