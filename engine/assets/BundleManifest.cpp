/*
 * Keeps a table from bundle name to dependency list, filled from JSON and written back in the same
 * shape. Look-ups return copies and follow no links, so a list has to be complete when it is
 * stored.
 */
#include "engine/assets/BundleManifest.h"

namespace engine {

std::unique_ptr<BundleManifest> BundleManifest::fromJson(const nlohmann::json& j, std::string* errorOut) {
  std::string unused;
  std::string& error = errorOut ? *errorOut : unused;
  if (!j.is_object() || !j.contains("bundles") || !j["bundles"].is_object()) {
    error = "a manifest needs \"bundles\"";
    return nullptr;
  }
  auto m = std::make_unique<BundleManifest>();
  for (auto& [name, deps] : j["bundles"].items()) {
    // One value that is not an array refuses the whole manifest, and the object built so far is
    // freed.
    if (!deps.is_array()) {
      error = "dependencies of " + name + " must be an array";
      return nullptr;
    }
    std::vector<std::string> list;
    // Elements that are not strings are dropped: ["a.ab", 7, "b.ab"] gives two names.
    for (auto& d : deps)
      if (d.is_string()) list.push_back(d.get<std::string>());
    m->deps_[name] = std::move(list);
  }
  return m;
}

nlohmann::json BundleManifest::toJson() const {
  nlohmann::json b = nlohmann::json::object();
  for (auto& [name, deps] : deps_) b[name] = deps;
  return {{"bundles", b}};
}

std::vector<std::string> BundleManifest::allBundles() const {
  std::vector<std::string> out;
  for (auto& [name, d] : deps_) out.push_back(name);
  return out;
}

std::vector<std::string> BundleManifest::allDependencies(const std::string& bundleName) const {
  auto it = deps_.find(bundleName);
  return it == deps_.end() ? std::vector<std::string>{} : it->second;
}

}  // namespace engine
