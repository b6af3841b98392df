#pragma once
// The manifest bundle's object: every bundle's dependency list, complete (dependencies of
// dependencies included).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/ClassDesc.h"

namespace engine {

class BundleManifest : public Object {
  ENGINE_CLASS(BundleManifest, Object)

 public:
  // The name the manifest object has inside the manifest bundle.
  static constexpr const char* kObjectName = "BundleManifest";

  BundleManifest() = default;
  // {"bundles": {"arts/a.ab": ["shared/b.ab", ...], ...}}
  static std::unique_ptr<BundleManifest> fromJson(const nlohmann::json& j, std::string* error = nullptr);
  nlohmann::json toJson() const;

  std::vector<std::string> allBundles() const;
  std::vector<std::string> allDependencies(const std::string& bundleName) const;  // empty when unknown
  void set(const std::string& bundleName, std::vector<std::string> deps) { deps_[bundleName] = std::move(deps); }

 private:
  std::map<std::string, std::vector<std::string>> deps_;
};

}  // namespace engine
