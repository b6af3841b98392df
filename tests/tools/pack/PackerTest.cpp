#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/assets/Bundle.h"
#include "engine/assets/BundleManifest.h"
#include "engine/data/Template.h"
#include "engine/platform/Crypto.h"
#include "engine/platform/Files.h"
#include "support/TestSupport.h"
#include "tools/pack/ContentFixture.h"
#include "tools/pack/Packer.h"

using namespace engine;

namespace {

class PackerTest : public testing_support::WorldTest {
 protected:
  void TearDown() override {
    Bundle::unloadAll(true);
    WorldTest::TearDown();
  }
  bool packInto(const std::string& out, std::string& error) {
    tessar_pack::PackOptions o;
    o.contentDir = (dir / "content").string();
    o.outDir = out;
    return tessar_pack::pack(o, error);
  }
  testing_support::TempDir dir;
};

TEST_F(PackerTest, PacksBundlesManifestAndFileLists) {
  content_fixture::writeContent(dir / "content");
  std::string error;
  std::string out = (dir / "out").string();
  ASSERT_TRUE(packInto(out, error)) << error;
  for (const char* f : {"tessar/arts/prefab/a.ab", "tessar/arts/tex/shared.ab", "tessar/config/hello.ab",
                        "tessar/scenes/start.ab", "tessar/tessar", "lua/Main.lua"})
    EXPECT_TRUE(fileExists(joinPath(out, f))) << f;

  Bundle* m = Bundle::loadFromFile(joinPath(out, "tessar/tessar"));
  ASSERT_TRUE(m);
  auto* manifest = dynamic_cast<BundleManifest*>(m->loadAsset(BundleManifest::kObjectName));
  ASSERT_TRUE(manifest);
  // Complete lists: B reaches Shared through Mid.
  auto deps = manifest->allDependencies("arts/prefab/b.ab");
  std::sort(deps.begin(), deps.end());
  EXPECT_EQ(deps, (std::vector<std::string>{"arts/mat/mid.ab", "arts/tex/other.ab", "arts/tex/shared.ab"}));
  EXPECT_EQ(manifest->allDependencies("arts/prefab/a.ab"), (std::vector<std::string>{"arts/tex/shared.ab"}));
  EXPECT_TRUE(manifest->allDependencies("arts/prefab/c.ab").empty());
  EXPECT_EQ(manifest->allDependencies("scenes/level1.ab"), (std::vector<std::string>{"arts/tex/other.ab"}));

  Bundle* c = Bundle::loadFromFile(joinPath(out, "tessar/arts/prefab/c.ab"));
  ASSERT_TRUE(c);
  auto* tpl = dynamic_cast<Template*>(c->loadAsset("C"));
  ASSERT_TRUE(tpl);
  EXPECT_EQ(tpl->root().children.at(0).name, "Part");
  EXPECT_EQ(c->assetNames(), (std::vector<std::string>{"Arts/Prefab/C"}));

  // files.txt: one "path=size,md5" line per file, the lists themselves left out.
  std::string list = testing_support::readFile(dir / "out/files.txt");
  std::istringstream in(list);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    auto eq = line.find('='), comma = line.find(',');
    ASSERT_NE(eq, std::string::npos);
    ASSERT_NE(comma, std::string::npos);
    std::string path = line.substr(0, eq);
    EXPECT_EQ(line.substr(eq + 1, comma - eq - 1), std::to_string(fileSize(joinPath(out, path))));
    EXPECT_EQ(line.substr(comma + 1), *md5HexOfFile(joinPath(out, path)));
    EXPECT_EQ(path.find("files"), std::string::npos);
  }
  EXPECT_EQ(lines, 12);  // 7 assets, 3 scenes, the manifest and the raw file
  EXPECT_EQ(testing_support::readFile(dir / "out/filesmd5.txt"), md5Hex(list));

  // The same content packs to the same bytes.
  std::string again = (dir / "again").string();
  ASSERT_TRUE(packInto(again, error)) << error;
  EXPECT_EQ(testing_support::readFile(dir / "again/filesmd5.txt"), testing_support::readFile(dir / "out/filesmd5.txt"));
}

TEST_F(PackerTest, BadContentStopsWithAMessageNamingTheFile) {
  struct Case {
    const char* file;
    const char* text;
    const char* fragment;
  } cases[] = {
      {"assets/Arts/X.json", R"({"kind":"template","root":{"name":"X","components":[{"type":"T","fields":{"a":{"asset":"Arts/Gone"}}}]}})",
       "reference to missing asset Arts/Gone"},
      {"assets/Arts/X.json", R"({"kind":"template","root":{"name":"X",)", "malformed JSON"},
      {"assets/Arts/X.json", R"({"kind":"poem"})", "needs \"kind\""},
      {"assets/Arts/X.json", R"({"kind":"template","root":{"name":"X","position":"here"}})", "position"},
      {"assets/Arts/X.png", "PNG", "unknown asset file type"},
      {"scenes/Bad.json", R"({"kind":"template","root":{}})", "kind\": \"scene\""},
  };
  for (auto& c : cases) {
    testing_support::TempDir d;
    testing_support::writeFile(d / "content/assets/Arts/Ok.json", R"({"kind":"data","data":1})");
    testing_support::writeFile(d / "content" / c.file, c.text);
    tessar_pack::PackOptions o{(d / "content").string(), (d / "out").string()};
    std::string error;
    EXPECT_FALSE(tessar_pack::pack(o, error)) << c.file;
    EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    EXPECT_NE(error.find(std::filesystem::path(c.file).filename().string()), std::string::npos) << error;
  }
}

TEST_F(PackerTest, CyclesAndDuplicateNamesStopThePack) {
  using testing_support::writeFile;
  writeFile(dir / "c1/assets/A.json", R"({"kind":"data","data":{"b":{"asset":"B"}}})");
  writeFile(dir / "c1/assets/B.json", R"({"kind":"data","data":{"c":{"asset":"C"}}})");
  writeFile(dir / "c1/assets/C.json", R"({"kind":"data","data":{"a":{"asset":"A"}}})");
  std::string error;
  EXPECT_FALSE(tessar_pack::pack({(dir / "c1").string(), (dir / "o1").string()}, error));
  EXPECT_NE(error.find("cycle of dependencies: A -> B -> C -> A"), std::string::npos) << error;
  EXPECT_NE(error.find("A.json"), std::string::npos) << error;

  writeFile(dir / "c2/assets/Same.json", R"({"kind":"data","data":1})");
  writeFile(dir / "c2/assets/Same.txt", "x");
  error.clear();
  EXPECT_FALSE(tessar_pack::pack({(dir / "c2").string(), (dir / "o2").string()}, error));
  EXPECT_NE(error.find("another asset has the name Same"), std::string::npos) << error;
}

TEST_F(PackerTest, TheProgramReportsFailureThroughItsExitCode) {
  std::string exe = TESSAR_PACK_EXE;
  ASSERT_TRUE(fileExists(exe)) << exe;
  content_fixture::writeContent(dir / "content");
  std::string ok = exe + " " + (dir / "content").string() + " " + (dir / "out").string() + " 2>/dev/null";
  EXPECT_EQ(std::system(ok.c_str()), 0);
  EXPECT_TRUE(fileExists((dir / "out/files.txt").string()));
  testing_support::writeFile(dir / "content/assets/Broken.json", "{");
  std::string bad = exe + " " + (dir / "content").string() + " " + (dir / "out2").string() + " > " +
                    (dir / "err.txt").string() + " 2>&1";
  EXPECT_NE(std::system(bad.c_str()), 0);
  EXPECT_NE(testing_support::readFile(dir / "err.txt").find("Broken.json"), std::string::npos);
}

}  // namespace
