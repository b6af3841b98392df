/*
 * Gives asset tests a temporary directory and a quick way to put a bundle file into it. Bundles
 * left open are closed after each test, so that the next one can open the same names.
 */
#pragma once
#include <string>

#include "support/TestSupport.h"
#include "engine/assets/Bundle.h"
#include "engine/assets/BundleFormat.h"

namespace assets_test {

// A one-asset bundle archive written to `path`.
inline void writeOneAssetBundle(const std::string& path, const std::string& bundleName, const std::string& assetPath,
                                const std::string& type, const std::string& bytes) {
  engine::BundleData d;
  d.name = bundleName;
  // The object name is the part after the last slash: Arts/Tex gives Tex, stored in the entry
  // assets/Tex.
  auto slash = assetPath.find_last_of('/');
  std::string obj = slash == std::string::npos ? assetPath : assetPath.substr(slash + 1);
  d.entries["assets/" + obj] = bytes;
  d.assets.push_back({obj, assetPath, type, "assets/" + obj});
  std::string error;
  ASSERT_TRUE(engine::writeBundle(path, d, &error)) << error;
}

class AssetsTest : public testing_support::WorldTest {
 protected:
  void TearDown() override {
    engine::Bundle::unloadAll(true);
    testing_support::WorldTest::TearDown();
  }
  testing_support::TempDir dir;
};

}  // namespace assets_test
