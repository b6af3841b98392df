/*
 * Checks bundles from the archive bytes up to the loaded objects. The fixture writes two small
 * bundles to disk and leaves them closed; a test opens what it needs, loads assets by name and
 * then looks at the objects, the log or the list of open bundles. That list is shared by the whole
 * process, so the teardown of the base class must empty it. Damaged archives are made by hand,
 * either through libzip directly or by changing bytes of a good one, and must be refused with a
 * message.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "AssetsTestUtil.h"
#include "engine/assets/BundleManifest.h"
#include "engine/data/DataAssets.h"
#include "engine/data/Template.h"
#include "engine/platform/Files.h"

using namespace engine;
using assets_test::writeOneAssetBundle;

namespace {

class BundleTest : public assets_test::AssetsTest {
 protected:
  std::string texPath() { return (dir / "tex.ab").string(); }
  std::string prefabPath() { return (dir / "hero.ab").string(); }
  void SetUp() override {
    AssetsTest::SetUp();
    writeOneAssetBundle(texPath(), "arts/tex.ab", "Arts/Tex", "data", R"({"kind":"data","data":{"w":4}})");
    writeOneAssetBundle(prefabPath(), "arts/hero.ab", "Arts/Hero", "template",
                        R"({"kind":"template","root":{"name":"Hero"}})");
  }
};

TEST_F(BundleTest, OpensFromFileAndBytesAndLoadsByEitherName) {
  Bundle* a = Bundle::loadFromFile(texPath());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->bundleName(), "arts/tex.ab");
  Object* byObject = a->loadAsset("Tex");
  ASSERT_TRUE(dynamic_cast<DataAsset*>(byObject));
  EXPECT_EQ(a->loadAsset("arts/tex"), byObject);  // full name, any case, the same object
  EXPECT_EQ(a->loadAsset("Missing"), nullptr);
  Bundle* b = Bundle::loadFromMemory(*readFileBytes(prefabPath()));
  ASSERT_TRUE(b);
  EXPECT_TRUE(dynamic_cast<Template*>(b->loadAsset("Hero")));
  EXPECT_EQ(Bundle::loaded().size(), 2u);
}

TEST_F(BundleTest, ASecondOpenOfTheSameBundleIsRefused) {
  ASSERT_TRUE(Bundle::loadFromFile(texPath()));
  // The refusal is a null result and a logged error, so a caller has to test the pointer.
  EXPECT_EQ(Bundle::loadFromFile(texPath()), nullptr);
  EXPECT_TRUE(log.contains(LogKind::Error, "already open"));
}

TEST_F(BundleTest, UnloadWithOrWithoutItsObjects) {
  Bundle* a = Bundle::loadFromFile(texPath());
  Handle<Object> tex(a->loadAsset("Tex"));
  a->unload(false);
  EXPECT_TRUE(tex);  // kept alive without its bundle
  // Opening again works because the unload freed the name, even though an object from the first
  // opening lives on.
  a = Bundle::loadFromFile(texPath());
  ASSERT_TRUE(a);
  Handle<Object> again(a->loadAsset("Tex"));
  Handle<Bundle> hb(a);
  a->unload(true);
  EXPECT_FALSE(again);
  // The unload destroys the bundle itself, so a is no longer usable and only the handle can be
  // asked.
  EXPECT_FALSE(hb);
  EXPECT_TRUE(Bundle::loaded().empty());
}

// A bundle of many assets: either name in any case finds the first asset in index order that has
// it, assets on one entry share the object, and the names of a closed bundle resolve nowhere.
TEST_F(BundleTest, ManyAssetsAreFoundByEitherNameFirstInIndexOrder) {
  BundleData d;
  d.name = "arts/many.ab";
  d.entries["e/first"] = R"({"kind":"data","data":1})";
  d.entries["e/second"] = R"({"kind":"data","data":2})";
  d.entries["e/third"] = "third";
  d.entries["e/unused"] = "never read";
  // An item holds the object name, the full name, the type and the entry. Later items point at
  // e/second and e/third again, so that two assets sharing one object can be seen.
  d.assets = {{"Door", "Arts/Many/Door", "data", "e/first"},
              {"arts/many/door", "Arts/Other/Door", "data", "e/second"},  // its object name is the first's full name
              {"Zed", "Arts/Many/Zed", "text", "e/third"},
              {"Door", "Arts/Many/DoorAgain", "data", "e/second"},
              {"\xc3\x89t\xc3\xa9", "Arts/Many/\xc3\x89t\xc3\xa9", "text", "e/third"}};
  std::string error;
  ASSERT_TRUE(writeBundle((dir / "many.ab").string(), d, &error)) << error;
  Bundle* b = Bundle::loadFromFile((dir / "many.ab").string());
  ASSERT_TRUE(b);
  auto dataOf = [&](const std::string& name) -> int {
    auto* a = dynamic_cast<DataAsset*>(b->loadAsset(name));
    // -1 means that no data asset was found; the stored values are 1 and 2, so the two cannot be
    // confused.
    return a ? a->data().get<int>() : -1;
  };
  const struct {
    const char* name;
    int data;
  } cases[] = {
      {"Door", 1},  {"DOOR", 1},  {"arts/many/door", 1}, {"ARTS/MANY/DOOR", 1}, {"Arts/Other/Door", 2},
      {"arts/many/doorAgain", 2}, {"Doo", -1}, {"Doors", -1}, {"", -1},       {"e/first", -1},
  };
  // arts/many/door is the full name of the first item and the object name of the second, and the
  // lower index wins, giving 1. Doo and Doors show that a name must match as a whole, and e/first
  // that an entry path is not an asset name.
  for (auto& c : cases) EXPECT_EQ(dataOf(c.name), c.data) << c.name;
  EXPECT_EQ(b->loadAsset("Arts/Other/Door"), b->loadAsset("arts/many/dooragain"));  // one entry, one object
  auto* zed = dynamic_cast<TextAsset*>(b->loadAsset("zed"));
  ASSERT_TRUE(zed);
  EXPECT_EQ(zed->text(), "third");
  EXPECT_EQ(b->loadAsset("\xc3\x89t\xc3\xa9"), zed);  // bytes past ASCII are compared as they are
  // The list gives full names in index order and in the case they were written with, although
  // lookups ignore ASCII case.
  EXPECT_EQ(b->assetNames(), (std::vector<std::string>{"Arts/Many/Door", "Arts/Other/Door", "Arts/Many/Zed",
                                                       "Arts/Many/DoorAgain", "Arts/Many/\xc3\x89t\xc3\xa9"}));
  EXPECT_TRUE(b->contains("arts/many/zed"));
  EXPECT_FALSE(b->contains("arts/many/unused"));
  EXPECT_TRUE(Bundle::findAsset("ARTS/OTHER/DOOR"));
  b->unload(true);
  EXPECT_EQ(Bundle::findAsset("Arts/Other/Door"), nullptr);
  EXPECT_EQ(Bundle::findLoaded("arts/many.ab"), nullptr);
  b = Bundle::loadFromFile((dir / "many.ab").string());  // the names are free again
  ASSERT_TRUE(b);
  EXPECT_EQ(dataOf("door"), 1);
}

TEST_F(BundleTest, DamagedArchivesAndEscapingEntriesAreRefused) {
  // Bytes that are no archive and a path that does not exist end the same way, with null.
  testing_support::writeFile(dir / "junk.ab", "not a zip at all");
  EXPECT_EQ(Bundle::loadFromFile((dir / "junk.ab").string()), nullptr);
  EXPECT_EQ(Bundle::loadFromFile((dir / "absent.ab").string()), nullptr);

  std::string evil = (dir / "evil.ab").string();
  int err = 0;
  // Built with libzip directly, so the entry name reaches the reader without passing through
  // writeBundle.
  zip_t* z = zip_open(evil.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_TRUE(z);
  // libzip does not copy a source buffer and reads it when the archive is closed, so the bytes
  // must live until zip_close. The last argument of 0 to zip_source_buffer keeps it from freeing
  // them.
  static const char idx[] = R"({"name":"evil.ab"})";
  static const char body[] = "x";
  zip_file_add(z, "bundle.json", zip_source_buffer(z, idx, sizeof idx - 1, 0), 0);
  zip_file_add(z, "../../outside.txt", zip_source_buffer(z, body, 1, 0), 0);
  ASSERT_EQ(zip_close(z), 0);
  // Clears the errors of the two failed opens above, so that the message checked below comes from
  // this archive.
  log.clear();
  EXPECT_EQ(Bundle::loadFromFile(evil), nullptr);
  EXPECT_TRUE(log.contains(LogKind::Error, "leaves the bundle: ../../outside.txt"));

  BundleData d;
  d.name = "x.ab";
  // The writer checks entry names as well and fails on an absolute one.
  d.entries["/abs"] = "x";
  std::string error;
  EXPECT_FALSE(writeBundle((dir / "x.ab").string(), d, &error));
}

// A real bundle whose entry "assets/Big" (1000 bytes, deflated) then has its declared size rewritten.
std::string bundleClaiming(const testing_support::TempDir& dir, uint32_t claimed) {
  BundleData d;
  d.name = "big.ab";
  d.entries["assets/Big"] = std::string(1000, 'a');
  d.assets.push_back({"Big", "Arts/Big", "text", "assets/Big"});
  std::string path = (dir / "big.ab").string(), error;
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to return
  // a string.
  EXPECT_TRUE(writeBundle(path, d, &error)) << error;
  std::string bytes = *readFileBytes(path);
  // Goes through the places where a record signature occurs and rewrites the size in those whose
  // name is assets/Big, leaving the index entry alone. The offsets count from the signature, and
  // the name length is a 16-bit number with its low byte first.
  auto patch = [&](const char* sig, size_t sizeAt, size_t nameLenAt, size_t nameAt) {
    for (size_t p = bytes.find(sig, 0, 4); p != std::string::npos; p = bytes.find(sig, p + 4, 4)) {
      uint16_t len = static_cast<uint8_t>(bytes[p + nameLenAt]) | static_cast<uint8_t>(bytes[p + nameLenAt + 1]) << 8;
      if (bytes.compare(p + nameAt, len, "assets/Big") != 0) continue;
      // Sizes are stored low byte first: 999 is 0x3E7 and becomes E7 03 00 00.
      for (int i = 0; i < 4; ++i) bytes[p + sizeAt + i] = static_cast<char>(claimed >> (8 * i));
    }
  };
  // The zip format states the uncompressed size twice, at byte 22 of the local header and at byte
  // 24 of the central record. Both are changed, so the archive does not contradict itself.
  patch("PK\3\4", 22, 26, 30);  // local header
  patch("PK\1\2", 24, 28, 46);  // central directory
  return bytes;
}

TEST_F(BundleTest, AnEntrysDeclaredSizeIsBoundedAndReadAgainstWhatArrives) {
  struct Case {
    uint32_t claimed;
    const char* error;  // empty: opens
  };
  // Only 1000 is true. The two claims above the limit are refused for their size alone. 100 MiB is
  // within the limit, but just 1000 bytes arrive; with 999, one byte more arrives than was
  // claimed.
  for (Case c : {Case{1000, ""}, Case{1700000000u, "claims more than a bundle may hold"},
                 Case{static_cast<uint32_t>(kMaxBundleEntryBytes) + 1, "claims more than a bundle may hold"},
                 Case{100u << 20, "cannot read entry assets/Big"}, Case{999, "cannot read entry assets/Big"}}) {
    std::string error;
    auto data = parseBundle(bundleClaiming(dir, c.claimed), &error);
    EXPECT_EQ(data.has_value(), !*c.error) << c.claimed << ": " << error;
    if (*c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.claimed << ": " << error;
    } else if (data) {
      EXPECT_EQ(data->entries["assets/Big"], std::string(1000, 'a'));
    }
  }
}

TEST_F(BundleTest, WrongTypedIndexMembersAreRefusedWithAMessage) {
  // Each text is valid JSON with one value of the wrong type, such as a number as a name or an
  // object where a list belongs. In the last one the index itself is a list.
  for (const char* idx : {R"({"name":1})", R"({"name":"a.ab","assets":{"x":1}})", R"({"name":"a.ab","scenes":"s"})",
                          R"({"name":"a.ab","assets":[{"name":1,"entry":"e"}]})",
                          R"({"name":"a.ab","assets":[{"name":"A","entry":["e"]}]})",
                          R"({"name":"a.ab","scenes":[{"name":"S","entry":2}]})", R"([1,2])"}) {
    std::string path = (dir / "typed.ab").string();
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_TRUE(z);
    zip_file_add(z, "bundle.json", zip_source_buffer(z, idx, strlen(idx), 0), 0);
    // The entry the indexes refer to does exist, so a missing entry cannot be the cause of the
    // failure.
    zip_file_add(z, "e", zip_source_buffer(z, "x", 1, 0), 0);
    ASSERT_EQ(zip_close(z), 0);
    std::string error;
    EXPECT_FALSE(parseBundle(*readFileBytes(path), &error)) << idx;
    EXPECT_NE(error.find("bundle.json"), std::string::npos) << idx << ": " << error;
  }
}

TEST_F(BundleTest, AssetsReferringToEachOtherDoNotRecurse) {
  writeOneAssetBundle((dir / "p.ab").string(), "p.ab", "P", "template",
                      R"({"kind":"template","root":{"name":"P","components":[{"type":"T","fields":{"q":{"asset":"Q"}}}]}})");
  writeOneAssetBundle((dir / "q.ab").string(), "q.ab", "Q", "template",
                      R"({"kind":"template","root":{"name":"Q","components":[{"type":"T","fields":{"p":{"asset":"P"}}}]}})");
  Bundle* p = Bundle::loadFromFile((dir / "p.ab").string());
  // Q's bundle is opened before P is loaded, so the reference to Q can be followed and leads back
  // to P.
  ASSERT_TRUE(Bundle::loadFromFile((dir / "q.ab").string()));
  auto* tp = dynamic_cast<Template*>(p->loadAsset("P"));
  ASSERT_TRUE(tp);
  // The circle is cut with a logged error, not a failed load: P is returned and still knows its
  // asset Q.
  EXPECT_TRUE(log.contains(LogKind::Error, "refers to itself"));
  EXPECT_TRUE(tp->asset("Q"));
}

TEST_F(BundleTest, AsyncOpenIsDoneInALaterFrameOrWhenWaitedFor) {
  auto op = Bundle::loadFromFileAsync(texPath());
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(op->bundle(), nullptr);
  // The opening is done by a worker and takes effect in a frame, so the loop both steps frames and
  // sleeps to give the worker time. The bound of 3000 turns makes a stuck operation fail the test
  // and not hang it.
  for (int i = 0; i < 3000 && !op->isDone(); ++i) {
    testing_support::stepFrames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(op->isDone());
  ASSERT_TRUE(op->bundle());
  auto assetOp = op->bundle()->loadAssetAsync("Tex");
  EXPECT_FALSE(assetOp->isDone());
  // Once the bundle is open, one frame completes an asset load, and it yields the same object as a
  // direct load.
  testing_support::stepFrames(1);
  ASSERT_TRUE(assetOp->isDone());
  EXPECT_EQ(assetOp->asset(), op->bundle()->loadAsset("Tex"));

  auto waited = Bundle::loadFromFileAsync(prefabPath());
  // Waiting completes the operation on the spot, without a frame.
  waited->waitForCompletion();
  EXPECT_TRUE(waited->isDone());
  ASSERT_TRUE(waited->bundle());
  testing_support::stepFrames(1);  // the worker's late notice changes nothing
  // The bundle from the first part and this one; a notice handled twice would show here as another
  // opening or an error.
  EXPECT_EQ(Bundle::loaded().size(), 2u);

  auto failed = Bundle::loadFromFileAsync((dir / "absent.ab").string());
  // A failed opening also counts as done, so isDone alone does not mean that there is a bundle.
  failed->waitForCompletion();
  EXPECT_TRUE(failed->isDone());
  EXPECT_EQ(failed->bundle(), nullptr);
}

TEST_F(BundleTest, TemplatesResolveAssetsOfOtherOpenBundlesAndManifestsRead) {
  writeOneAssetBundle((dir / "user.ab").string(), "arts/user.ab", "Arts/User", "template",
                      R"({"kind":"template","root":{"name":"User","components":[{"type":"Any","fields":{"t":{"asset":"Arts/Tex"}}}]}})");
  Bundle* tex = Bundle::loadFromFile(texPath());
  Bundle* user = Bundle::loadFromFile((dir / "user.ab").string());
  ASSERT_TRUE(tex && user);
  // findAsset looks through the open bundles and ignores case, and it returns the object that its
  // bundle already holds.
  EXPECT_EQ(Bundle::findAsset("ARTS/TEX"), tex->loadAsset("Tex"));
  EXPECT_EQ(Bundle::findAsset("Arts/None"), nullptr);
  auto* tpl = dynamic_cast<Template*>(user->loadAsset("User"));
  ASSERT_TRUE(tpl);
  EXPECT_EQ(tpl->asset("Arts/Tex"), tex->loadAsset("Tex"));

  // The manifest is loaded like other assets. It maps a bundle name to the names of the bundles it
  // depends on.
  writeOneAssetBundle((dir / "m").string(), "tessar", "BundleManifest", "manifest",
                      R"({"bundles":{"arts/user.ab":["arts/tex.ab"],"arts/tex.ab":[]}})");
  Bundle* m = Bundle::loadFromFile((dir / "m").string());
  auto* manifest = dynamic_cast<BundleManifest*>(m->loadAsset(BundleManifest::kObjectName));
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->allDependencies("arts/user.ab"), (std::vector<std::string>{"arts/tex.ab"}));
  // An unknown bundle gives an empty list, just as one without dependencies would.
  EXPECT_TRUE(manifest->allDependencies("arts/none.ab").empty());
}

}  // namespace
