/*
 * Runs the map generator repeatedly and counts the outcomes. OnClick reads the inputs, zeroes the
 * counters and starts loadMap, which replaces the map maker, passes the map id to Lua and starts
 * generating. The generator's callback leads to startLoadMap, which updates the label and starts
 * loadMap again until the counted results reach _allNums. The runs of a series are thus chained,
 * each started by the report of the one before.
 */
#include "src/dungeon/TestMapUI.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/TextInput.h"
#include "src/battle/LevelBattle.h"
#include "src/core/MyPlayerPrefs.h"
#include "src/core/Util.h"
#include "src/dungeon/MapMaker.h"
#include "src/resources/AssetLoader.h"

namespace tessar {

using engine::SceneObject;

namespace {
// An empty result covers a missing object, a missing text input and text that ParseInt rejects, so
// OnClick can tell these from an entered 0.
std::optional<int32_t> inputNumber(const engine::Handle<SceneObject>& o) {
  auto* input = o ? o->getComponent<engine::TextInput>() : nullptr;
  return input ? MyPlayerPrefs::ParseInt(input->value()) : std::nullopt;
}
}  // namespace

void TestMapUI::describe(engine::ClassBuilder<TestMapUI>& b) {
  using T = TestMapUI;
  b.ref("_input", &T::_input);
  b.ref("_Levelinput", &T::_Levelinput);
  b.ref("_label", &T::_label);
  b.ref("_button", &T::_button);
  b.field("_succNum", &T::_succNum);
  b.field("_faNum", &T::_faNum);
  b.field("_allNums", &T::_allNums);
  b.field("_curNum", &T::_curNum);
  b.field("_mapId", &T::_mapId);
}

void TestMapUI::start() {
  if (auto* label = _label ? _label->getComponent<engine::Label>() : nullptr) label->setText("");
  auto* button = _button ? _button->getComponent<engine::Button>() : nullptr;
  // listening_ prevents a second listener, with which one click would start two series.
  if (button && !listening_) {
    engine::Handle<TestMapUI> self(this);
    button->onClick.add([self] {
      if (TestMapUI* t = self.get()) t->OnClick();
    });
    listening_ = true;
  }
}

void TestMapUI::OnClick() {
  // The counters are cleared before the inputs are checked, so a rejected click resets them too.
  _curNum = _succNum = _faNum = 0;
  auto runs = inputNumber(_input), map = inputNumber(_Levelinput);
  if (!runs || !map) return;
  _allNums = *runs;
  _mapId = *map;
  startRoutine(loadMap());
}

engine::Routine TestMapUI::loadMap() {
  SceneObject* holder = SceneObject::find("MapMaker");
  LevelBattle* battle = LevelBattle::getInstance();
  if (!holder || !battle) {
    engine::logError("[TestMapUI] loadMap() error: no scene object \"MapMaker\" or no battle");
    co_return;
  }
  // A fresh map maker and loader per run; destroying the old ones at once is safe even inside the
  // old map maker's own report.
  if (auto* old = holder->getComponent<MapMaker2>()) {
    if (auto* oldLoader = holder->getComponent<AssetLoader>()) engine::destroyImmediate(oldLoader);
    engine::destroyImmediate(old);
  }
  auto* fresh = holder->addComponent<MapMaker2>();
  // A loader is still present if the holder had one but no MapMaker2, and it is then reused.
  if (!holder->getComponent<AssetLoader>()) holder->addComponent<AssetLoader>();
  battle->m_mapMaker2 = fresh;
  co_await engine::endOfFrame();

  // The maker is read again through the battle after the wait, because it may have been destroyed
  // or replaced meanwhile.
  MapMaker2* mm = battle->m_mapMaker2.get();
  if (!mm) co_return;
  // Cleared before InitMapMakeInfo, since clearing afterwards would discard anything that call
  // puts into these lists.
  mm->m_GeneraterPointDirctory.clear();
  mm->m_GeneraterRoomStyleIdList.clear();
  mm->m_RoomTableIdList.clear();
  Util::CallMethod("Battle", "InitMapMakeInfo", {engine::Value(_mapId)});
  engine::Handle<TestMapUI> self(this);
  mm->LoadMap(MapMaker2::LoadMapDelegate2([self](bool ok) {
    if (TestMapUI* t = self.get()) t->startLoadMap(ok);
  }));
}

void TestMapUI::startLoadMap(bool bSuc) {
  if (_succNum + _faNum >= _allNums) return;  // a run that reports twice counts once
  ++(bSuc ? _succNum : _faNum);
  ++_curNum;
  // _curNum was just incremented, so the divisor is at least 1. Three successes in four runs give
  // 75.
  float rate = float(_succNum) / float(_curNum) * 100.0f;
  if (auto* label = _label ? _label->getComponent<engine::Label>() : nullptr)
    label->setText("成功：" + std::to_string(_succNum) + " 失败：" + std::to_string(_faNum) + " 成功率:" + engine::floatText(rate) + "%");
  if (_succNum + _faNum < _allNums) startRoutine(loadMap());
}

}  // namespace tessar
