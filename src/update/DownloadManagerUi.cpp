// The update's two screens: the loading screen (information line, percentage, bar) and the
// dialog with one or two buttons, reached through their ordered slots.
#include <algorithm>
#include <cstdio>

#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/ProgressBar.h"
#include "src/core/GameLogger.h"
#include "src/core/GlobalDefine.h"
#include "src/core/TimerManager.h"
#include "src/update/DownloadManager.h"
#include "src/update/FileUtil.h"

namespace tessar {
namespace {

// An index past the end of the list gives null, the same as an empty slot. The helpers below
// accept null, so a screen with fewer slots loses that one element and nothing else.
engine::SceneObject* slot(const std::vector<engine::Handle<engine::SceneObject>>& slots, size_t i) {
  return i < slots.size() ? slots[i].get() : nullptr;
}
template <class T>
T* slotComponent(const std::vector<engine::Handle<engine::SceneObject>>& slots, size_t i) {
  engine::SceneObject* o = slot(slots, i);
  return o ? o->getComponent<T>() : nullptr;
}
void setLabel(engine::SceneObject* o, const std::string& text) {
  if (auto* l = o ? o->getComponent<engine::Label>() : nullptr) l->setText(text);
}
void setButtonLabel(engine::SceneObject* button, const std::string& text) {
  if (button) setLabel(button->findChild("Label"), text);
}
// The dialog's buttons are reused by every question, so earlier handlers are cleared first;
// otherwise one click would also run the answer to a previous dialog. The handler receives the
// button through a handle, which reads null if the button is gone by then.
void setClick(engine::SceneObject* button, std::function<void(engine::SceneObject*)> fn) {
  if (!button) return;
  auto* b = button->getOrAddComponent<engine::Button>();
  b->onClick.clear();
  engine::Handle<engine::SceneObject> h(button);
  b->onClick.add([fn = std::move(fn), h] { fn(h.get()); });
}
// An index outside the word list gives an empty string. It is static because the function returns
// a reference.
const std::string& word(int i) {
  static const std::string none;
  auto& w = GlobalDefine::Words();
  return i >= 0 && i < static_cast<int>(w.size()) ? w[static_cast<size_t>(i)] : none;
}
const engine::Vec3 kFirstButtonAlone{0, -98.8f, 0};
const engine::Vec3 kFirstButtonBeside{113, -98.8f, 0};

}  // namespace

float DownloadManager::progressValue() const {
  const auto* slots = slotsOf(m_UILoading.get());
  auto* bar = slots ? slotComponent<engine::ProgressBar>(*slots, 3) : nullptr;
  return bar ? bar->value() : 0.f;
}

// Moves the bar part of the way towards num in two small timed steps, each a tenth of the
// distance. With the bar at 0.2 and num 0.7, step is 0.05, so it shows 0.25 and then 0.30. The
// next call starts from wherever the bar stands. num is capped at 1.
void DownloadManager::SetProgress(float num, const std::string& info) {
  if (!slotsOf(m_UILoading.get())) {
    GameLogger::LogError("[DownloadManager] SetProgress() error: can not find UILuaController");
    return;
  }
  float cur = progressValue();
  float target = std::min(num, 1.f);
  // Backward moves are not animated: the bar jumps straight to the lower value.
  if (cur > target) return RealSetProgress(target, info);
  float step = (target - cur) / 10;
  // The timers fire after this call has returned, so they hold a handle and do nothing once the
  // component is gone.
  engine::Handle<DownloadManager> me(this);
  auto second = [me, cur, step, info](const engine::ValueArray&) {
    if (!me) return;
    float next = cur + 2 * step;
    me->RealSetProgress(next, info);
  };
  auto first = [me, cur, step, target, info, second](const engine::ValueArray&) {
    if (!me) return;
    float next = cur + step;
    me->RealSetProgress(next, info);
    // False when the bar already stands at the target (step is 0); the first step then only
    // refreshes the texts.
    if (target > next) {
      // Without a timer manager both steps run at once, inside the call.
      if (QAV::TimerManager::self)
        QAV::TimerManager::self->AddOneTimer(0.01f, second);
      else
        second({});
    }
  };
  if (QAV::TimerManager::self)
    QAV::TimerManager::self->AddOneTimer(0.01f, first);
  else
    first({});
}

// Sets bar, percentage and information line together without animation; 0.256 is shown as
// "25.60%".
void DownloadManager::RealSetProgress(float num, const std::string& info) {
  if (!m_UILoading) return;
  const auto* slots = slotsOf(m_UILoading.get());
  if (!slots) {
    GameLogger::LogError("[DownloadManager] SetProgress() error: can not find UILuaController");
    return;
  }
  if (auto* bar = slotComponent<engine::ProgressBar>(*slots, 3)) bar->setValue(num);
  char pct[64];
  std::snprintf(pct, sizeof pct, "%.2f%%", static_cast<double>(num) * 100.0);
  setLabel(slot(*slots, 2), pct);
  setLabel(slot(*slots, 1), info);
}

// A null handler falls back to one that just hides the dialog. A handler that is passed replaces
// this fallback, so it has to hide the dialog itself.
void DownloadManager::_RealShowDialog(const std::string& info, ClickHandler okFunc, ClickHandler cancelFunc,
                                      const std::string& strOk, const std::string& strCancel) {
  if (m_UIOKDialog) m_UIOKDialog->setActive(true);
  const auto* slots = slotsOf(m_UIOKDialog.get());
  if (!slots) {
    GameLogger::LogError("_InitDialog() error : UILuaController == null");
    return;
  }
  setLabel(slot(*slots, 2), info);
  setButtonLabel(slot(*slots, 0), strOk);
  setButtonLabel(slot(*slots, 1), strCancel);
  engine::Handle<engine::SceneObject> dialog = m_UIOKDialog;
  auto hide = [dialog](engine::SceneObject*) {
    if (dialog) dialog->setActive(false);
  };
  setClick(slot(*slots, 0), okFunc ? okFunc : ClickHandler(hide));
  setClick(slot(*slots, 1), cancelFunc ? cancelFunc : ClickHandler(hide));
}

// Shares the dialog object with the two-button form: the second button is hidden and the first is
// moved to x = 0. The default handler undoes both after the click, so the next two-button question
// finds its layout again.
void DownloadManager::_RealShowOneBtnDialog(const std::string& info, const std::string& strBtn, ClickHandler okFunc) {
  if (m_UIOKDialog) m_UIOKDialog->setActive(true);
  const auto* slots = slotsOf(m_UIOKDialog.get());
  if (!slots) {
    GameLogger::LogError("_InitDialog() error : UILuaController == null");
    return;
  }
  setLabel(slot(*slots, 2), info);
  engine::SceneObject* first = slot(*slots, 0);
  engine::Handle<engine::SceneObject> second(slot(*slots, 1));
  if (second) second->setActive(false);
  setButtonLabel(first, strBtn);
  if (first) first->setLocalPosition(kFirstButtonAlone);
  engine::Handle<engine::SceneObject> dialog = m_UIOKDialog;
  auto restore = [dialog, second](engine::SceneObject* clicked) {
    if (dialog) dialog->setActive(false);
    if (clicked) clicked->setLocalPosition(kFirstButtonBeside);
    if (second) second->setActive(true);
  };
  setClick(first, okFunc ? okFunc : ClickHandler(restore));
}

// For failures that end the run: the only button closes the dialog and quits.
void DownloadManager::ShowDialog(const std::string& info) {
  engine::Handle<DownloadManager> me(this);
  _RealShowOneBtnDialog(info + "\n" + word(14), word(13), [me](engine::SceneObject*) {
    if (!me) return;
    if (me->m_UIOKDialog) me->m_UIOKDialog->setActive(false);
    me->quitApp();
  });
}

// Decimal units, rounded down: 1500000 gives "1MB". The comparisons are strict, so exactly 1000000
// gives "1000KB" and 1000 gives "1000B".
std::string DownloadManager::SizeText(int64_t b) {
  if (b > 1000000) return std::to_string(b / 1000000) + "MB";
  if (b > 1000) return std::to_string(b / 1000) + "KB";
  return std::to_string(b) + "B";
}

// Needs entry 1 of m_HotConfig_Dict, which ReadHotConfig fills; without it the message is empty. A
// missing m_DownInfo counts as 0 bytes.
void DownloadManager::ShowContinueDownDialog() {
  std::string text = FileUtil::replaceAll(GetHotConfig(1), "{0}", SizeText(m_DownInfo ? m_DownInfo->DownLoadBytes : 0));
  engine::Handle<DownloadManager> me(this);
  _RealShowDialog(
      text,
      [me](engine::SceneObject*) {
        if (!me) return;
        // Agreeing starts no download from here; the answer is left in m_IsContinueLoad and
        // IsRunning.
        me->m_IsContinueLoad = true;
        if (me->m_DownInfo) me->m_DownInfo->IsRunning = false;
        if (me->m_UIOKDialog) me->m_UIOKDialog->setActive(false);
      },
      [me](engine::SceneObject*) {
        if (!me) return;
        if (me->m_UIOKDialog) me->m_UIOKDialog->setActive(false);
        me->m_IsContinueLoad = false;
        me->quitApp();
      },
      word(8), word(13));
}

bool DownloadManager::ReadHotConfig() {
  std::string name = "Config/Design/HotUpdate/HotConfig";
  // The unsigned char parameter matters: std::tolower is undefined for negative char values.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  AssetPosition::Instance().ForceVerifyAsset(name + GlobalDefine::AssetBundleExt());
  // The question is built from the word list, with {0} kept as the place for the size, so the
  // words must be loaded before this runs.
  m_HotConfig_Dict[1] = word(1) + " {0} , " + word(2) + "?";
  return true;
}

// An unknown id gives an empty string and adds no entry.
std::string DownloadManager::GetHotConfig(int id) const {
  auto it = m_HotConfig_Dict.find(id);
  return it == m_HotConfig_Dict.end() ? std::string() : it->second;
}

}  // namespace tessar
