#pragma once
// Small holders: the results of an asynchronous load, and a data asset holding a list of texts.
#include <string>
#include <vector>

#include "engine/core/ClassDesc.h"
#include "engine/core/Object.h"

namespace tessar {

// Handed by an asynchronous bundle, asset or scene load to its waiting routine; both read null
// until the load delivers.
struct YieldArg {
  engine::Handle<engine::Object> m_Obj;  // the loaded asset
  engine::Handle<engine::Object> m_AB;   // the loaded bundle
};

class StringHolder : public engine::Object {
  ENGINE_CLASS(StringHolder, engine::Object)

 public:
  std::vector<std::string> content;
  static void describe(engine::ClassBuilder<StringHolder>& b) { b.field("content", &StringHolder::content); }
};

}  // namespace tessar
