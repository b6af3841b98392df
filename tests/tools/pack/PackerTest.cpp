/*
 * Packs small content folders and examines what lands on disk: bundles, the dependency manifest,
 * the file lists, the server layout with its archive, and the errors that stop a pack. Most tests
 * write content into a temporary folder, call tessar_pack::pack and read the result back through
 * the engine's bundle loader, libzip or plain file reads. The last test runs the packer as a
 * program and looks at its exit codes. Bundles loaded along the way are released by the fixture,
 * not by the tests.
 */
#include <gtest/gtest.h>

#include <zip.h>

#include <cstdlib>
#include <filesystem>

#include "engine/assets/Bundle.h"
#include "engine/assets/BundleManifest.h"
#include "engine/data/Template.h"
#include "engine/platform/Crypto.h"
#include "engine/platform/Files.h"
#include "support/TestSupport.h"
#include "tools/pack/ContentFixture.h"
#include "tools/pack/FileList.h"
#include "tools/pack/Packer.h"

using namespace engine;

namespace {

class PackerTest : public testing_support::WorldTest {
 protected:
  // Runs even when an ASSERT has left the test early, so no loaded bundle is carried into the next
  // test. The bundles go first, while what WorldTest set up still exists.
  void TearDown() override {
    Bundle::unloadAll(true);
    WorldTest::TearDown();
  }
  // Packs dir/content with default options apart from the two folders. The content has to be
  // written first.
  bool packInto(const std::string& out, std::string& error) {
    tessar_pack::PackOptions o;
    o.contentDir = (dir / "content").string();
    o.outDir = out;
    return tessar_pack::pack(o, error);
  }
  // GoogleTest makes a new fixture object for each test, so each one starts with its own folder.
  testing_support::TempDir dir;
};

TEST_F(PackerTest, PacksBundlesManifestAndFileLists) {
  content_fixture::writeContent(dir / "content");
  std::string error;
  std::string out = (dir / "out").string();
  ASSERT_TRUE(packInto(out, error)) << error;
  // Bundle paths are the asset paths in lower case with .ab as extension, while a raw file such as
  // lua/Main.lua keeps its case.
  for (const char* f : {"tessar/arts/prefab/a.ab", "tessar/arts/tex/shared.ab", "tessar/config/hello.ab",
                        "tessar/scenes/start.ab", "tessar/tessar", "lua/Main.lua"})
    EXPECT_TRUE(fileExists(joinPath(out, f))) << f;

  // The manifest is stored as a bundle too, so the same loader opens it before its object is asked
  // for by name.
  Bundle* m = Bundle::loadFromFile(joinPath(out, "tessar/tessar"));
  ASSERT_TRUE(m);
  auto* manifest = dynamic_cast<BundleManifest*>(m->loadAsset(BundleManifest::kObjectName));
  ASSERT_TRUE(manifest);
  // Complete lists: B reaches Shared through Mid.
  auto deps = manifest->allDependencies("arts/prefab/b.ab");
  // Sorted so that the comparison does not depend on the order in which the manifest gives the
  // dependencies.
  std::sort(deps.begin(), deps.end());
  EXPECT_EQ(deps, (std::vector<std::string>{"arts/mat/mid.ab", "arts/tex/other.ab", "arts/tex/shared.ab"}));
  EXPECT_EQ(manifest->allDependencies("arts/prefab/a.ab"), (std::vector<std::string>{"arts/tex/shared.ab"}));
  EXPECT_TRUE(manifest->allDependencies("arts/prefab/c.ab").empty());
  // Scenes have entries in the manifest as well, next to the assets.
  EXPECT_EQ(manifest->allDependencies("scenes/level1.ab"), (std::vector<std::string>{"arts/tex/other.ab"}));

  Bundle* c = Bundle::loadFromFile(joinPath(out, "tessar/arts/prefab/c.ab"));
  ASSERT_TRUE(c);
  // The short name C is enough to load the asset, although the bundle lists it below under its
  // full path, in the case of the source file.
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
    // For "lua/Main.lua=14,<md5>" eq is 12 and comma is 15, so the size is the two characters from
    // 13 on.
    auto eq = line.find('='), comma = line.find(',');
    ASSERT_NE(eq, std::string::npos);
    ASSERT_NE(comma, std::string::npos);
    std::string path = line.substr(0, eq);
    EXPECT_EQ(line.substr(eq + 1, comma - eq - 1), std::to_string(fileSize(joinPath(out, path))));
    EXPECT_EQ(line.substr(comma + 1), *md5HexOfFile(joinPath(out, path)));
    // Rules out files.txt and filesmd5.txt, and also a raw file listed under its source folder
    // "files".
    EXPECT_EQ(path.find("files"), std::string::npos);
  }
  EXPECT_EQ(lines, 12);  // 7 assets, 3 scenes, the manifest and the raw file
  EXPECT_EQ(testing_support::readFile(dir / "out/filesmd5.txt"), md5Hex(list));

  // The same content packs to the same bytes.
  std::string again = (dir / "again").string();
  ASSERT_TRUE(packInto(again, error)) << error;
  // filesmd5.txt is the digest of files.txt, which holds the size and digest of each listed file,
  // so comparing these two short files compares the whole packs.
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
    // A folder for each case, or the bad file of one case would still be there to fail the next.
    testing_support::TempDir d;
    testing_support::writeFile(d / "content/assets/Arts/Ok.json", R"({"kind":"data","data":1})");
    testing_support::writeFile(d / "content" / c.file, c.text);
    tessar_pack::PackOptions o{(d / "content").string(), (d / "out").string()};
    std::string error;
    EXPECT_FALSE(tessar_pack::pack(o, error)) << c.file;
    EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    // The reason alone is not enough: the message must also carry the file's own name, such as
    // X.json.
    EXPECT_NE(error.find(std::filesystem::path(c.file).filename().string()), std::string::npos) << error;
  }
}

TEST_F(PackerTest, CyclesAndDuplicateNamesStopThePack) {
  using testing_support::writeFile;
  // References inside plain data count as well. A needs B, B needs C and C needs A, so there is no
  // order in which each asset comes after what it needs.
  writeFile(dir / "c1/assets/A.json", R"({"kind":"data","data":{"b":{"asset":"B"}}})");
  writeFile(dir / "c1/assets/B.json", R"({"kind":"data","data":{"c":{"asset":"C"}}})");
  writeFile(dir / "c1/assets/C.json", R"({"kind":"data","data":{"a":{"asset":"A"}}})");
  std::string error;
  EXPECT_FALSE(tessar_pack::pack({(dir / "c1").string(), (dir / "o1").string()}, error));
  EXPECT_NE(error.find("cycle of dependencies: A -> B -> C -> A"), std::string::npos) << error;
  // The chain gives asset names without extension, so this needs the source file to be named too.
  EXPECT_NE(error.find("A.json"), std::string::npos) << error;

  // The extension is not part of an asset's name, so both files claim the name Same.
  writeFile(dir / "c2/assets/Same.json", R"({"kind":"data","data":1})");
  writeFile(dir / "c2/assets/Same.txt", "x");
  error.clear();
  EXPECT_FALSE(tessar_pack::pack({(dir / "c2").string(), (dir / "o2").string()}, error));
  EXPECT_NE(error.find("another asset has the name Same"), std::string::npos) << error;
}

TEST_F(PackerTest, AFileThatCannotBeReadStopsTheListNamingIt) {
  using testing_support::writeFile;
  writeFile(dir / "out/ok.txt", "ok");
  // As root every file opens; a link to this process's memory opens and fails to read.
  std::filesystem::create_symlink("/proc/self/mem", dir / "out/unreadable.bin");
  for (const char* bad : {"unreadable.bin", "missing.bin"}) {
    std::string error;
    // The readable ok.txt comes first, so a list written line by line would already exist when the
    // second file fails.
    EXPECT_FALSE(tessar_pack::writeFileLists((dir / "out").string(), {"ok.txt", bad}, error)) << bad;
    EXPECT_NE(error.find(std::string(bad) + ": cannot read"), std::string::npos) << error;
    EXPECT_FALSE(fileExists((dir / "out/files.txt").string())) << "no list with an empty digest";
  }
}

TEST_F(PackerTest, TheListsNameOnlyWhatThePackWrote) {
  content_fixture::writeContent(dir / "content");
  // Both files are in the output folder before the pack runs; a list made by walking that folder
  // would include them.
  testing_support::writeFile(dir / "out/qtrandroid_12.zip", "an archive left from before");
  testing_support::writeFile(dir / "out/stray/old.txt", "old");
  std::string error;
  ASSERT_TRUE(packInto((dir / "out").string(), error)) << error;
  std::string list = testing_support::readFile(dir / "out/files.txt");
  EXPECT_EQ(list.find("qtrandroid_12.zip"), std::string::npos) << list;
  EXPECT_EQ(list.find("stray/"), std::string::npos) << list;
  // The real output must still be listed, or an empty list would pass the two checks above.
  EXPECT_NE(list.find("lua/Main.lua=14,"), std::string::npos) << list;
  EXPECT_NE(list.find("tessar/tessar="), std::string::npos) << list;
}

TEST_F(PackerTest, ServerLayoutBaseArchiveAndSettings) {
  using testing_support::readFile;
  content_fixture::writeContent(dir / "content");
  tessar_pack::PackOptions o;
  o.contentDir = (dir / "content").string();
  o.outDir = (dir / "srv").string();
  o.server = o.baseArchive = true;
  std::string error;
  ASSERT_TRUE(tessar_pack::pack(o, error)) << error;
  // Neither version nor platform is set above, so both folder names come from the defaults of the
  // options.
  EXPECT_EQ(tessar_pack::packFolder(o), (dir / "srv/qtrandroid_12/and").string());
  EXPECT_EQ(readFile(dir / "srv/pingip.txt"), "ok");
  std::string base = (dir / "srv/qtrandroid_12/and").string();
  std::string list = readFile(base + "/files.txt");
  EXPECT_EQ(readFile(base + "/zipSize.txt"), "1");
  EXPECT_EQ(list.find("zip"), std::string::npos) << "neither the archive nor its size file is listed: " << list;
  // The archive holds exactly the listed files, byte for byte.
  int err = 0;
  zip_t* z = zip_open((base + "/qtrandroid_12.zip").c_str(), ZIP_RDONLY, &err);
  ASSERT_TRUE(z);
  // Rebuilds files.txt from the archive in entry order. The final comparison therefore also needs
  // the archive to hold its files in the same order as the list.
  std::string listed;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    std::string name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    // st.size is the uncompressed size, so one read has to fill the buffer exactly.
    std::string bytes(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    ASSERT_TRUE(f);
    ASSERT_EQ(zip_fread(f, bytes.data(), st.size), static_cast<zip_int64_t>(st.size));
    zip_fclose(f);
    listed += name + "=" + std::to_string(bytes.size()) + "," + md5Hex(bytes) + "\n";
  }
  zip_close(z);
  EXPECT_EQ(listed, list);

  // The package side: the settings file goes in; in a server folder everyone could read it.
  testing_support::writeFile(dir / "settings.json", R"({"requestUrl1": "http://127.0.0.1:1"})");
  testing_support::writeFile(dir / "bad.json", "[1,");
  struct Case {
    const char* settings;
    bool server;
    const char* error;  // empty: packs
  };
  for (Case c : {Case{"settings.json", false, ""}, Case{"bad.json", false, "bad.json"},
                 Case{"none.json", false, "none.json: cannot read"}, Case{"settings.json", true, "not to the server"}}) {
    SCOPED_TRACE(std::string(c.settings) + (c.server ? " server" : ""));
    tessar_pack::PackOptions p;
    p.contentDir = (dir / "content").string();
    // The cases share this folder. Only the first is expected to pack, and its files are checked
    // before the next case runs.
    p.outDir = (dir / "pkg").string();
    p.settingsFile = (dir / c.settings).string();
    p.server = c.server;
    error.clear();
    // `!*c.error` is true for an empty string, so one line expects success or failure as the case
    // says.
    EXPECT_EQ(tessar_pack::pack(p, error), !*c.error) << error;
    if (*c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    } else {
      EXPECT_EQ(readFile(dir / "pkg/settings.json"), readFile(dir / "settings.json"));
      EXPECT_EQ(readFile(dir / "pkg/files.txt").find("settings.json"), std::string::npos) << "not a listed resource";
    }
  }
}

TEST_F(PackerTest, TheProgramReportsFailureThroughItsExitCode) {
  std::string exe = TESSAR_PACK_EXE;
  ASSERT_TRUE(fileExists(exe)) << exe;
  content_fixture::writeContent(dir / "content");
  // std::system runs the line through the shell, which passes on the program's exit status; the
  // redirect keeps its messages out of the test output.
  std::string ok = exe + " " + (dir / "content").string() + " " + (dir / "out").string() + " 2>/dev/null";
  EXPECT_EQ(std::system(ok.c_str()), 0);
  EXPECT_TRUE(fileExists((dir / "out/files.txt").string()));
  // The version names both the folder and the archive (v1 and v1.zip), and the platform names the
  // folder below it.
  std::string server = exe + " " + (dir / "content").string() + " " + (dir / "srv").string() +
                       " --server --version v1 --platform ios --base-archive 2>/dev/null";
  EXPECT_EQ(std::system(server.c_str()), 0);
  for (const char* f : {"srv/pingip.txt", "srv/v1/ios/files.txt", "srv/v1/ios/v1.zip", "srv/v1/ios/zipSize.txt"})
    EXPECT_TRUE(fileExists((dir / f).string())) << f;
  std::string usage = exe + " " + (dir / "content").string() + " " + (dir / "o3").string() + " --bogus 2>/dev/null";
  // A usage error has its own exit code. std::system returns a wait status, in which code 2
  // appears as 512 on Linux, so WEXITSTATUS has to extract it.
  EXPECT_EQ(WEXITSTATUS(std::system(usage.c_str())), 2);
  // From here on the content folder no longer packs, so this case has to come last.
  testing_support::writeFile(dir / "content/assets/Broken.json", "{");
  // The order of the redirects matters: 2>&1 after the file sends both streams to err.txt.
  std::string bad = exe + " " + (dir / "content").string() + " " + (dir / "out2").string() + " > " +
                    (dir / "err.txt").string() + " 2>&1";
  EXPECT_NE(std::system(bad.c_str()), 0);
  EXPECT_NE(testing_support::readFile(dir / "err.txt").find("Broken.json"), std::string::npos);
}

}  // namespace
