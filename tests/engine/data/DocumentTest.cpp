#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "engine/data/Document.h"
#include "engine/data/Layers.h"
#include "engine/data/Template.h"
#include "Probe.h"

using namespace engine;
using json = nlohmann::json;

namespace {

TEST(DocumentTest, MalformedObjectTreesNameThePlace) {
  struct Case {
    const char* doc;
    const char* fragment;
  } cases[] = {
      {R"({"name":"A","layer":"NoLayer"})", "A: unknown layer"},
      {R"({"name":"A","position":[1,2]})", "position"},
      {R"({"name":"A","components":[{"fields":{}}]})", "needs a \"type\""},
      {R"({"name":"A","children":[{"name":"B","scale":"big"}]})", "A/B: \"scale\""},
      {R"({"name":"A","active":"yes"})", "active"},
      {R"([1,2])", "JSON object"},
  };
  for (auto& c : cases) {
    ObjectNode n;
    std::string error;
    EXPECT_FALSE(parseObjectNode(json::parse(c.doc), n, error, "A")) << c.doc;
    EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(parseJsonText("{\"kind\": ", error));
  EXPECT_FALSE(createAssetFromDocument(json{{"kind", "poem"}}, "x", nullptr, error));
  EXPECT_FALSE(Template::fromJson(json{{"kind", "data"}}, nullptr, error));
}

TEST(DocumentTest, DataDocumentsGiveTheirClassOrGenericData) {
  data_test::registerClasses();
  std::string error;
  auto typed = createAssetFromDocument(
      json::parse(R"({"kind":"data","class":"Settings","fields":{"mode":2,"names":["a","b"]}})"), "Cfg", nullptr, error);
  ASSERT_TRUE(typed) << error;
  auto* s = dynamic_cast<data_test::Settings*>(typed.get());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->name(), "Cfg");
  EXPECT_EQ(s->mode, 2);
  EXPECT_EQ(s->names, (std::vector<std::string>{"a", "b"}));
  auto plain = createAssetFromDocument(json::parse(R"({"kind":"data","data":{"v":[1,2]}})"), "P", nullptr, error);
  ASSERT_TRUE(dynamic_cast<DataAsset*>(plain.get()));
  EXPECT_EQ(static_cast<DataAsset*>(plain.get())->data()["v"][1], 2);
  EXPECT_FALSE(createAssetFromDocument(json::parse(R"({"kind":"data","class":"Probe"})"), "C", nullptr, error));
}

TEST(DocumentTest, AssetReferencesAreListedInOrder) {
  auto refs = documentAssetRefs(json::parse(
      R"({"kind":"template","root":{"components":[{"type":"T","fields":{"a":{"asset":"X"},"b":[{"asset":"Y"},{"asset":"X"}]}}]}})"));
  EXPECT_EQ(refs, (std::vector<std::string>{"X", "Y", "X"}));
}

TEST(LayersTest, NamesIndicesAndMasks) {
  Layers::reset();
  EXPECT_EQ(Layers::nameToLayer("Default"), 0);
  int monster = Layers::nameToLayer("Monster");
  ASSERT_GE(monster, 0);
  EXPECT_EQ(Layers::layerToName(monster), "Monster");
  EXPECT_EQ(Layers::nameToLayer("nothing"), -1);
  EXPECT_EQ(Layers::nameToLayer(""), -1);
  EXPECT_EQ(Layers::layerToName(32), "");
  EXPECT_EQ(Layers::mask({"Default", "Monster", "nothing"}), 1u | (1u << monster));
  EXPECT_TRUE(Layers::setLayerName(31, "Extra"));
  EXPECT_EQ(Layers::nameToLayer("Extra"), 31);
  EXPECT_EQ(Layers::maskOf(31), 0x80000000u);
  EXPECT_FALSE(Layers::setLayerName(-1, "x"));
  Layers::reset();
  EXPECT_EQ(Layers::nameToLayer("Extra"), -1);
}

}  // namespace
