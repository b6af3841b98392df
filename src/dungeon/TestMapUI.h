#pragma once
// The test screen of the backtracking generator: runs it a given number of times for one map id
// and shows the successes, failures and the success rate.
#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace tessar {

class TestMapUI : public engine::Component {
  ENGINE_CLASS(TestMapUI, engine::Component)

 public:
  static void describe(engine::ClassBuilder<TestMapUI>& b);
  engine::Handle<engine::SceneObject> _input;       // text input: the number of runs
  engine::Handle<engine::SceneObject> _Levelinput;  // text input: the map id
  engine::Handle<engine::SceneObject> _label;       // the result label
  engine::Handle<engine::SceneObject> _button;      // starts a series
  int32_t _succNum = 0;
  int32_t _faNum = 0;
  int32_t _allNums = 0;
  int32_t _curNum = 0;
  int32_t _mapId = 0;

  void start() override;
  // A click: a new series when both inputs hold whole numbers.
  void OnClick();
  engine::Routine loadMap();
  // One run's report; reports beyond the runs asked for are ignored.
  void startLoadMap(bool bSuc);

 private:
  bool listening_ = false;
};

}  // namespace tessar
