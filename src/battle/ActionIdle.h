#pragma once
// The resting state every actor starts in and returns to.
#include "src/battle/ActionBase.h"

namespace tessar {

class ActionIdle : public ActionBase {
  ENGINE_CLASS(ActionIdle, ActionBase)

 public:
  using ActionBase::ActionBase;
  void doStart(const engine::ValueArray& param) override;
  void playAnim() override;
  void doUpdate(float tk) override;
};

}  // namespace tessar
