/*
 * Feeds JSON texts to the parsers for object trees, templates, scenes, data assets and single
 * fields, and checks both the result and the reason given on failure. Structural faults make a
 * parser return failure with the place in the error text, while a bad field inside an asset is
 * logged and the asset is still made. Tests that name classes register them first. The layer names
 * tested at the end are shared state, reset around their use.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "engine/data/Document.h"
#include "engine/data/FieldJson.h"
#include "engine/data/Layers.h"
#include "engine/data/Template.h"
#include "Probe.h"

using namespace engine;
using json = nlohmann::json;

namespace {

TEST(DocumentTest, MalformedObjectTreesNameThePlace) {
  struct Case {
    const char* doc;
    // A part of the message that must appear, so the rest of the wording is free to change.
    const char* fragment;
  } cases[] = {
      {R"({"name":"A","layer":"NoLayer"})", "A: unknown layer"},
      {R"({"name":"A","position":[1,2]})", "position"},
      {R"({"name":"A","components":[{"fields":{}}]})", "needs a \"type\""},
      {R"({"name":"A","children":[{"name":"B","scale":"big"}]})", "A/B: \"scale\""},
      {R"({"name":"A","active":"yes"})", "active"},
      {R"([1,2])", "JSON object"},
      {R"({"name":"A","children":[1]})", "A/GameObject: an object must be a JSON object"},
      {R"({"name":"A","children":[{"name":2}]})", "\"name\" must be a text"},
      {R"({"name":1})", "\"name\" must be a text"},
      {R"({"name":"A","layer":4294967299})", "unknown layer"},          // 2^32 + 3 must not wrap to 3
      {R"({"name":"A","layer":18446744073709551615})", "unknown layer"},
      {R"({"name":"A","layer":1e19})", "unknown layer"},
  };
  for (auto& c : cases) {
    ObjectNode n;
    std::string error;
    // The last argument is the path that messages start from, and children add their names to it,
    // as in "A/B". A child without a usable name appears as "GameObject".
    EXPECT_FALSE(parseObjectNode(json::parse(c.doc), n, &error, "A")) << c.doc;
    EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(parseJsonText("{\"kind\": ", &error));
  EXPECT_FALSE(createAssetFromDocument(json{{"kind", "poem"}}, "x", nullptr, &error));
  // The document is a valid kind but not a template, so it is refused here too.
  EXPECT_FALSE(Template::fromJson(json{{"kind", "data"}}, nullptr, &error));
}

// A caller that does not want the reason passes no error text; the nested failures still stop the parse.
class DocumentWorldTest : public testing_support::WorldTest {};

TEST_F(DocumentWorldTest, ParsersFailAlikeWithoutAnErrorText) {
  ObjectNode n;
  EXPECT_FALSE(parseObjectNode(json::parse(R"({"name":"A","children":[{"name":"B","scale":"big"}]})"), n));
  EXPECT_FALSE(parseJsonText("{\"kind\": "));
  EXPECT_TRUE(parseJsonText("{}"));
  EXPECT_FALSE(createAssetFromDocument(json::parse(R"({"kind":"template","root":{"children":[1]}})"), "x", nullptr));
  EXPECT_FALSE(Template::fromJson(json::parse(R"({"kind":"template","root":5})"), nullptr));
  Value v;
  // One element of the wrong type fails the whole array, even though the first one converts.
  EXPECT_FALSE(jsonToValue(json::parse(R"([1,"x"])"), FieldKind::Array, FieldKind::Float, nullptr, {}, v));
  EXPECT_TRUE(jsonToValue(json::parse("[1,2]"), FieldKind::Array, FieldKind::Float, nullptr, {}, v));
  Scene* s = World::get().createScene("NoErrorText");
  EXPECT_FALSE(buildScene(json::parse(R"({"kind":"scene","objects":[{"name":"A","children":["x"]}]})"), s, nullptr));
  // The fault sits in a child of A, and A itself must not be left behind in the scene.
  EXPECT_TRUE(s->rootObjects().empty());
}

// The range is lopsided: -2^63 fits, but 2^63 is one more than INT64_MAX and is refused. Unlike
// Value::asInt, which saturates, reading a field rejects what does not fit.
TEST(DocumentTest, WholeNumberFieldsRefuseValuesBeyondSixtyFourBits) {
  struct Case {
    const char* json;
    bool ok;
    // Compared only when ok is true; the zeros in the refused rows are filler.
    int64_t value;
  } cases[] = {
      {"7", true, 7},
      {"-3", true, -3},
      {"2.9", true, 2},  // a fraction truncates toward zero
      {"-2.9", true, -2},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"-9.223372036854775808e18", true, INT64_MIN},
      {"9223372036854775808", false, 0},
      {"18446744073709551615", false, 0},
      {"9.223372036854775808e18", false, 0},
      {"1e19", false, 0},
      {"-1e19", false, 0},
      {"1e308", false, 0},
  };
  // Enum fields follow the same range rule as Int fields.
  for (FieldKind kind : {FieldKind::Int, FieldKind::Enum}) {
    for (auto& c : cases) {
      Value v;
      std::string error;
      EXPECT_EQ(jsonToValue(json::parse(c.json), kind, FieldKind::Other, nullptr, {}, v, &error), c.ok) << c.json;
      if (c.ok) {
        EXPECT_EQ(v.asInt(), c.value) << c.json;
      } else {
        EXPECT_NE(error.find("out of range"), std::string::npos) << c.json << ": " << error;
      }
    }
  }
  // In an object's fields the bad value is logged and the field keeps its value.
  testing_support::LogCapture log;
  // A plain object on the stack is enough, since applyFields needs no world.
  data_test::Probe p;
  applyFields(&p, json::parse(R"({"count":1e19,"ids":[1,1e19]})"), {}, "here");
  EXPECT_EQ(p.count, 0);
  // The valid 1 in front of the bad element is not kept either; the array is taken whole or not at
  // all.
  EXPECT_TRUE(p.ids.empty());
  EXPECT_TRUE(log.contains(LogKind::Error, "here: field Probe.count: number out of range 1e+19"));
  // Generic data keeps a huge whole number as a number.
  EXPECT_EQ(jsonToGenericValue(json::parse("18446744073709551615"), {}).asNumber(), 18446744073709551615.0);
}

TEST(DocumentTest, DataDocumentsGiveTheirClassOrGenericData) {
  data_test::registerClasses();
  std::string error;
  auto typed = createAssetFromDocument(
      json::parse(R"({"kind":"data","class":"Settings","fields":{"mode":2,"names":["a","b"]}})"), "Cfg", nullptr, &error);
  ASSERT_TRUE(typed) << error;
  auto* s = dynamic_cast<data_test::Settings*>(typed.get());
  ASSERT_TRUE(s);
  // The name comes from the argument of the call, not from the document.
  EXPECT_EQ(s->name(), "Cfg");
  EXPECT_EQ(s->mode, 2);
  EXPECT_EQ(s->names, (std::vector<std::string>{"a", "b"}));
  // With "data" in place of "class" the content stays as raw JSON inside a DataAsset.
  auto plain = createAssetFromDocument(json::parse(R"({"kind":"data","data":{"v":[1,2]}})"), "P", nullptr, &error);
  ASSERT_TRUE(dynamic_cast<DataAsset*>(plain.get()));
  EXPECT_EQ(static_cast<DataAsset*>(plain.get())->data()["v"][1], 2);
  // Naming a class is not enough: Probe accepts fields, as the test above shows, but cannot be
  // created as a data asset.
  EXPECT_FALSE(createAssetFromDocument(json::parse(R"({"kind":"data","class":"Probe"})"), "C", nullptr, &error));
}

TEST(DocumentTest, RecordFieldsAreWrittenAsObjectsByFieldName) {
  data_test::registerClasses();
  std::string error;
  auto asset = createAssetFromDocument(json::parse(R"({"kind":"data","class":"Layout","fields":{
      "span":{"to":[4,5,6]},
      "main":{"id":7,"at":[1,2,3]},
      "parts":[{"id":1},{"id":2,"at":{"x":9}}]}})"), "L", nullptr, &error);
  ASSERT_TRUE(asset) << error;
  auto* l = dynamic_cast<data_test::Layout*>(asset.get());
  ASSERT_TRUE(l);
  // "from" is absent in the document and keeps its zero default, while "to" beside it is set.
  EXPECT_EQ(l->span.from, Vec3(0));
  EXPECT_EQ(l->span.to, Vec3(4, 5, 6));
  ASSERT_TRUE(l->main);
  EXPECT_EQ(l->main->id, 7);
  EXPECT_EQ(l->main->at, Vec3(1, 2, 3));
  EXPECT_EQ(l->main->shares(), 1) << "the field holds the only share";
  ASSERT_EQ(l->parts.size(), 2u);
  EXPECT_EQ(l->parts[1]->id, 2);
  // A vector may be an array or an object by axis; the axes left out, y and z here, are 0.
  EXPECT_EQ(l->parts[1]->at, Vec3(9, 0, 0));
  EXPECT_EQ(static_cast<SharedObject*>(l)->shares(), 1) << "the asset keeps a share of its own";

  // Bad parts are logged with the place and leave the field as it was.
  testing_support::LogCapture log;
  auto bad = createAssetFromDocument(json::parse(R"({"kind":"data","class":"Layout","fields":{
      "span":{"to":"far"},"main":{"id":"x"},"parts":[{"nope":1}]}})"), "B", nullptr, &error);
  // Faulty fields do not fail the asset, so it is the log that has to be checked for them.
  ASSERT_TRUE(bad);
  auto* b = static_cast<data_test::Layout*>(bad.get());
  EXPECT_EQ(b->span.to, Vec3(0));
  // The two messages differ in form: a fault in span is reported on the Layout field with the
  // inner name behind it, one in main on the field of Part.
  EXPECT_TRUE(log.contains("B: field Layout.span: to:"));
  EXPECT_TRUE(log.contains("B: Layout.main: field Part.id"));
  EXPECT_TRUE(log.contains("Part has no serialised field nope"));
}

TEST(DocumentTest, AssetReferencesAreListedInOrder) {
  auto refs = documentAssetRefs(json::parse(
      R"({"kind":"template","root":{"components":[{"type":"T","fields":{"a":{"asset":"X"},"b":[{"asset":"Y"},{"asset":"X"}]}}]}})"));
  // Repeats are kept, so X is listed twice. Keys in a nlohmann::json object are sorted, so "a"
  // comes before "b" however the text is written.
  EXPECT_EQ(refs, (std::vector<std::string>{"X", "Y", "X"}));
}

TEST(LayersTest, NamesIndicesAndMasks) {
  Layers::reset();
  EXPECT_EQ(Layers::nameToLayer("Default"), 0);
  int monster = Layers::nameToLayer("Monster");
  // The index of Monster is left open; it only has to exist, which also makes the shift further
  // down valid.
  ASSERT_GE(monster, 0);
  EXPECT_EQ(Layers::layerToName(monster), "Monster");
  EXPECT_EQ(Layers::nameToLayer("nothing"), -1);
  EXPECT_EQ(Layers::nameToLayer(""), -1);
  // Layers run from 0 to 31, one for each bit of the mask, so 32 is the first index without a
  // name.
  EXPECT_EQ(Layers::layerToName(32), "");
  // An unknown name adds no bit; its index of -1 must not reach the shift.
  EXPECT_EQ(Layers::mask({"Default", "Monster", "nothing"}), 1u | (1u << monster));
  EXPECT_TRUE(Layers::setLayerName(31, "Extra"));
  EXPECT_EQ(Layers::nameToLayer("Extra"), 31);
  // Layer 31 is the top bit, which is why the mask is compared as an unsigned number.
  EXPECT_EQ(Layers::maskOf(31), 0x80000000u);
  EXPECT_FALSE(Layers::setLayerName(-1, "x"));
  // Drops the name added above, so that later tests see the default layers again.
  Layers::reset();
  EXPECT_EQ(Layers::nameToLayer("Extra"), -1);
}

}  // namespace
