#pragma once
// A text input: it holds the text typed into it (cut to its character limit when one is set),
// shows it on its label and runs its change list when the text changes.
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Callbacks.h"

namespace engine {

class Label;

class TextInput : public Component {
  ENGINE_CLASS(TextInput, Component)

 public:
  static void describe(ClassBuilder<TextInput>& b);

  Handle<Label> label;     // shows the value; the label on this object when unset
  int characterLimit = 0;  // 0: no limit (in bytes of UTF-8, never cutting a character)
  UiCallbackList onChange;

  const std::string& value() const { return value_; }
  void setValue(const std::string& text);
  void awake() override;

 private:
  void show();
  std::string value_;
};

}  // namespace engine
