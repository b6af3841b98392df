#pragma once
// Static libraries drop self-registration: the targets that build objects by class name touch a
// few classes with whole-number, enum, float, text and reference fields.
#include <optional>

#include "FuzzSupport.h"
#include "engine/data/Document.h"
#include "engine/ui/Label.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Sprite.h"

namespace fuzz_support {
inline void touchClasses() {
  engine::Label::staticClass();
  engine::Panel::staticClass();
  engine::Sprite::staticClass();
}

// The input as a JSON document for the targets that build objects, with the classes known.
inline std::optional<nlohmann::json> documentOf(const uint8_t* data, size_t size) {
  init();
  touchClasses();
  std::string error;
  return engine::parseJsonText(text(data, size), &error);
}
}  // namespace fuzz_support
