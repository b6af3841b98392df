#pragma once
// Plain assets: raw text or bytes, and generic JSON data.
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/ClassDesc.h"
#include "engine/core/Object.h"

namespace engine {

class TextAsset : public Object {
  ENGINE_CLASS(TextAsset, Object)

 public:
  TextAsset() = default;
  explicit TextAsset(std::string bytes) : bytes_(std::move(bytes)) {}
  // Lua reads `text` and `bytes` (the same bytes, as a Lua string).
  static void describe(ClassBuilder<TextAsset>& b);
  const std::string& bytes() const { return bytes_; }
  const std::string& text() const { return bytes_; }

 private:
  std::string bytes_;
};

// A data document without a registered class of its own.
class DataAsset : public Object {
  ENGINE_CLASS(DataAsset, Object)

 public:
  DataAsset() = default;
  explicit DataAsset(nlohmann::json data) : data_(std::move(data)) {}
  // Lua reads `data`: the document as JSON text (cjson.decode gives the table).
  static void describe(ClassBuilder<DataAsset>& b);
  const nlohmann::json& data() const { return data_; }

 private:
  nlohmann::json data_;
};

}  // namespace engine
