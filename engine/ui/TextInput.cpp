/*
 * Cuts incoming text to the byte limit, stores it, shows it on the label and then fires the change
 * list. awake() only shows the stored value and fires nothing.
 */
#include "engine/ui/TextInput.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Label.h"

namespace engine {

void TextInput::describe(ClassBuilder<TextInput>& b) {
  b.ref("label", &TextInput::label);
  b.field("characterLimit", &TextInput::characterLimit);
  b.property("value", FieldKind::String, [](TextInput* t) { return t->value(); },
             [](TextInput* t, const Value& v) { t->setValue(v.isString() ? v.asString() : v.toText()); }, kDefault);
}

void TextInput::awake() { show(); }

void TextInput::setValue(const std::string& text) {
  std::string v = text;
  if (characterLimit > 0 && v.size() > size_t(characterLimit)) {
    // With limit 4, "abcé" has 5 bytes and v[4] is the second byte of é, so the cut moves back to
    // 3 and leaves "abc".
    size_t cut = size_t(characterLimit);
    while (cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    v.resize(cut);
  }
  // Compared after the cut, so text that differs only past the limit fires nothing.
  if (v == value_) return;
  value_ = std::move(v);
  show();
  onChange.fire("TextInput change");
}

void TextInput::show() {
  Label* l = label.get();
  if (!l && sceneObject()) l = sceneObject()->getComponent<Label>();
  if (l) l->setText(value_);
}

}  // namespace engine
