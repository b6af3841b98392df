/*
 * Exposes the contents of both assets to Lua as read-only string properties whose setters do
 * nothing.
 */
#include "engine/data/DataAssets.h"

namespace engine {

void TextAsset::describe(ClassBuilder<TextAsset>& b) {
  auto none = [](TextAsset*, const Value&) {};
  b.property("text", FieldKind::String, [](TextAsset* t) { return t->text(); }, none, kLua | kReadOnly);
  b.property("bytes", FieldKind::String, [](TextAsset* t) { return t->bytes(); }, none, kLua | kReadOnly);
}

void DataAsset::describe(ClassBuilder<DataAsset>& b) {
  // Each read serializes the whole document again, so its cost grows with the data.
  b.property("data", FieldKind::String, [](DataAsset* d) { return d->data().dump(); }, [](DataAsset*, const Value&) {},
             kLua | kReadOnly);
}

}  // namespace engine
