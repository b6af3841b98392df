#pragma once
// Static libraries drop self-registration: the targets that build objects by class name touch a
// few classes with whole-number, enum, float, text and reference fields.
#include "engine/ui/Label.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Sprite.h"

namespace fuzz_support {
inline void touchClasses() {
  engine::Label::staticClass();
  engine::Panel::staticClass();
  engine::Sprite::staticClass();
}
}  // namespace fuzz_support
