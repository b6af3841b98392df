/*
 * Checks loading by name from the package directory, where a file's ending and content decide
 * which type of object comes back. The fixture points the package path at a temporary directory
 * and fills it with one file for each case. Loaded resources are kept and shared, so they, like
 * the path, have to be reset after each test.
 */
#include <gtest/gtest.h>

#include "AssetsTestUtil.h"
#include "engine/assets/Resources.h"
#include "engine/data/Template.h"
#include "engine/platform/Paths.h"

using namespace engine;

namespace {

class ResourcesTest : public assets_test::AssetsTest {
 protected:
  void SetUp() override {
    AssetsTest::SetUp();
    // The package path is global; the old value is kept so that TearDown can put it back for other
    // tests.
    oldPackage = Paths::package();
    Paths::setPackage(dir.str());
    testing_support::writeFile(dir / "files.txt", "a=1,x\n");
    testing_support::writeFile(dir / "tessar/arts/a.ab.bytes", "BUNDLE");
    testing_support::writeFile(dir / "Prefabs/Box.json", R"({"kind":"template","root":{"name":"Box"}})");
    testing_support::writeFile(dir / "Config/Table.json", R"({"kind":"data","data":[1,2]})");
    testing_support::writeFile(dir / "Notes.json", R"({"just": "json"})");
  }
  void TearDown() override {
    // Without this, a later test asking for files.txt could get the object kept from this
    // directory.
    Resources::unloadAll();
    Paths::setPackage(oldPackage);
    AssetsTest::TearDown();
  }
  std::string oldPackage;
};

TEST_F(ResourcesTest, PackageResourcesByName) {
  TextAsset* list = Resources::loadText("files.txt");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->text(), "a=1,x\n");
  TextAsset* bytes = Resources::loadText("tessar/arts/a.ab");  // the ".bytes" form
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->bytes(), "BUNDLE");
  EXPECT_EQ(Resources::loadText("files.txt"), list);  // loaded once
  EXPECT_TRUE(dynamic_cast<Template*>(Resources::load("Prefabs/Box")));
  EXPECT_TRUE(dynamic_cast<DataAsset*>(Resources::load("Config/Table")));
  EXPECT_TRUE(dynamic_cast<TextAsset*>(Resources::load("Notes")));  // JSON without a kind is text
  EXPECT_EQ(Resources::load("Nothing/Here"), nullptr);
}

TEST_F(ResourcesTest, NamesThatLeaveThePackageAreRefused) {
  // The file really exists next to the package, so the null below comes from the refusal and not
  // from a missing file.
  testing_support::writeFile(dir.path().parent_path() / "outside.txt", "secret");
  EXPECT_EQ(Resources::loadText("../outside.txt"), nullptr);
  EXPECT_EQ(Resources::loadText("/etc/passwd"), nullptr);
  EXPECT_TRUE(log.contains(LogKind::Error, "refused resource name"));
}

TEST_F(ResourcesTest, AsyncLoadsAreDoneNextFrameAndUnloadClearsHandles) {
  auto op = Resources::loadAsync("Prefabs/Box");
  auto text = Resources::loadTextAsync("files.txt");
  EXPECT_FALSE(op->isDone());
  testing_support::stepFrames(1);
  // One frame completes both operations.
  ASSERT_TRUE(op->isDone() && text->isDone());
  Handle<Object> box(op->asset());
  EXPECT_TRUE(box);
  Resources::unloadAll();
  // unloadAll destroys the loaded objects, so the handle turns empty and a raw pointer kept from
  // before would dangle.
  EXPECT_FALSE(box);
}

}  // namespace
