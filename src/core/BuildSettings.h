#pragma once
// Deployment settings read from the settings file the host is given (--settings): the resource
// server endpoints, the expansion file's package id, the save archive's key and the Lua script
// restore constants, and the package kind. Nothing of this lives in the source beyond working loopback defaults.
#include <string>

#include <nlohmann/json.hpp>

namespace tessar {

class BuildSettings {
 public:
  // Reads the file; on any error logs it, keeps every current value and returns false.
  static bool load(const std::string& path);
  // Same checks on a document already parsed.
  static bool loadJson(const nlohmann::json& doc, const std::string& origin);
  static void reset();  // back to the defaults

  static const std::string& requestUrl1();
  static const std::string& requestUrl2();
  static const std::string& obbPackageId();
  static const std::string& archiveKey();  // empty until configured
  static const nlohmann::json& luaRestore();
  // The package kind (true: a small package); GlobalDefine::IsMiniPackage starts from it.
  static bool isMiniPackage();
  // The editor switch; kept in the device profile so the whole system sees one value.
  static bool isEditor();
  static const std::string& loadedFrom();
};

}  // namespace tessar
