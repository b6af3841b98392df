/*
 * Loads templates and scenes from JSON and checks the live objects built from them.
 * Template::fromJson() turns a document into a reusable template, asking a resolver callback for
 * each asset it names, and instantiate() then makes separate object trees from it. buildScene()
 * goes straight from a document to the root objects of a scene. The tests follow values and
 * references through both steps, and check that malformed structure is refused with a message
 * while a bad field is only logged.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "engine/data/Template.h"
#include "Probe.h"

using namespace engine;
using data_test::Probe;
using json = nlohmann::json;

namespace {
// Reference paths start at the template's root, not at the object that holds the component:
// "Body/Hand" is written on the root, and the empty path on Body's probe leads back to the root's
// own probe. The reference inside "records" sits within a nested array, so resolving has to reach
// into array values too. "tint" has three numbers and leaves alpha to its default of 1.
const char* kTemplate = R"({
  "kind": "template",
  "root": {
    "name": "Hero", "layer": "Monster", "tag": "Player", "position": [1, 2, 3], "scale": [2, 2, 2],
    "components": [{"type": "Probe", "fields": {
      "count": 7, "speed": 1.5, "label": "hi", "on": true, "offset": [1, 0, -1],
      "turn": {"euler": [0, 90, 0]}, "tint": [0.5, 0.25, 1], "ids": [3, 4],
      "records": [[{"ref": "Body/Hand"}, 2.5]],
      "target": {"ref": "Body/Hand"}, "peer": {"ref": "Body", "component": "Probe"}, "data": {"asset": "Arts/Data/D"}}}],
    "children": [
      {"name": "Body", "components": [{"type": "Probe", "fields": {"peer": {"ref": "", "component": "Probe"}}}],
       "children": [{"name": "Hand"}, {"name": "Off", "active": false}]}
    ]
  }
})";

// Every test starts with the Hero template loaded and one data asset ready. The fixture owns both,
// and the objects made from the template refer to that same asset.
class TemplateTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    data_test::registerClasses();
    asset = std::make_unique<DataAsset>(json{{"v", 1}});
    std::string error;
    // The resolver knows a single name and returns null for others. It notes each request in
    // asked, which lets a test count how often assets are looked up. The asset is created before
    // this call because the resolver is run during loading.
    tpl = Template::fromJson(json::parse(kTemplate), [this](const std::string& n) -> Object* {
      asked.push_back(n);
      return n == "Arts/Data/D" ? asset.get() : nullptr;
    }, &error);
    ASSERT_TRUE(tpl) << error;
  }
  std::unique_ptr<DataAsset> asset;
  std::unique_ptr<Template> tpl;
  std::vector<std::string> asked;
};

// Two copies are made from one template before anything is checked, so a reference that leaked
// from one copy into the other would show.
TEST_F(TemplateTest, CopyCarriesEveryFieldAndPointsInsideItself) {
  SceneObject* a = instantiate(*tpl);
  SceneObject* b = instantiate(*tpl);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->name(), "Hero(Clone)");
  EXPECT_EQ(a->tag(), "Player");
  auto* p = a->getComponent<Probe>();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->countAtAwake, 7);  // fields are in place before the first callback
  EXPECT_FLOAT_EQ(p->speed, 1.5f);
  EXPECT_EQ(p->label, "hi");
  EXPECT_TRUE(p->on);
  EXPECT_EQ(p->offset, Vec3(1, 0, -1));
  // The dot product of two unit quaternions is 1 when they hold the same rotation, which allows
  // for rounding in the conversion from 90 degrees about y.
  EXPECT_NEAR(glm::dot(p->turn, eulerToQuat(Vec3(0, 90, 0))), 1.f, 1e-5f);
  EXPECT_EQ(p->tint, (Color{0.5f, 0.25f, 1, 1}));
  EXPECT_EQ(p->ids, (std::vector<int>{3, 4}));
  SceneObject* hand = a->findChild("Body/Hand");
  EXPECT_EQ(p->target.get(), hand);
  EXPECT_EQ(p->peer.get(), a->findChild("Body")->getComponent<Probe>());
  EXPECT_EQ(a->findChild("Body")->getComponent<Probe>()->peer.get(), p);
  ASSERT_EQ(p->records.size(), 1u);
  // The outer array holds one record and the record's first entry is the reference, already turned
  // into the live Hand of this copy.
  EXPECT_EQ(p->records[0].asArray()[0].asObject(), hand);
  EXPECT_EQ(p->data.get(), asset.get());
  // The second copy points into itself, not into the first.
  EXPECT_EQ(b->getComponent<Probe>()->target.get(), b->findChild("Body/Hand"));
  EXPECT_FALSE(a->findChild("Body/Off")->activeSelf());
  EXPECT_TRUE(a->findChild("Body/Hand")->activeInHierarchy());
  EXPECT_EQ(asked.size(), 1u);  // each asset is resolved once, on load
}

// Texts past the short-string size (names, labels, asset names) live in the template's arena and
// stay readable for as long as the template lives; dropping it walks nothing and leaks nothing.
TEST_F(TemplateTest, LongTextsLiveAsLongAsTheTemplate) {
  const std::string name(40, 'N'), label(300, 'L'), child(50, 'C'), assetName = "Arts/Data/" + std::string(30, 'D');
  const std::string doc = R"({"kind":"template","root":{"name":")" + name +
                          R"(","components":[{"type":"Probe","fields":{"label":")" + label + R"(","data":{"asset":")" +
                          assetName + R"("}}}],"children":[{"name":")" + child + R"(","children":[{"name":"Hand"}]}]}})";
  std::unique_ptr<Template> t;
  {
    std::string error;
    // The parsed document is a temporary that is gone after this statement, and error goes with
    // the block, so the texts checked below have to be held by the template itself.
    t = Template::fromJson(json::parse(doc), [this](const std::string&) -> Object* { return asset.get(); }, &error);
    ASSERT_TRUE(t) << error;
  }
  SceneObject* a = instantiate(*t);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name(), name + "(Clone)");
  ASSERT_TRUE(a->getComponent<Probe>());
  EXPECT_EQ(a->getComponent<Probe>()->label, label);
  EXPECT_TRUE(a->findChild(child + "/Hand"));
  // An asset stays reachable by the name the document used, here one of 40 characters.
  EXPECT_EQ(t->asset(assetName), asset.get());
  EXPECT_EQ(t->root().children.at(0).name, child);
  t.reset();
  EXPECT_EQ(a->getComponent<Probe>()->label, label);  // the copy holds its own
}

TEST_F(TemplateTest, PlacementUnderAParent) {
  SceneObject* parent = SceneObject::create("Parent");
  parent->setPosition(Vec3(10, 0, 0));
  parent->setLocalScale(Vec3(2, 2, 2));
  // With false the template's position and scale are taken as local values under the parent, so
  // they read back unchanged as (1, 2, 3) and (2, 2, 2).
  SceneObject* local = instantiate(*tpl, parent, false);
  EXPECT_EQ(local->parent(), parent);
  EXPECT_EQ(local->localPosition(), Vec3(1, 2, 3));
  EXPECT_EQ(local->localScale(), Vec3(2, 2, 2));
  // With true they are world values and the local ones are worked out from the parent. Under a
  // parent at (10, 0, 0) with scale 2, the local position has to be (-4.5, 1, 1.5) and the local
  // scale 1 to give the same world placement.
  SceneObject* world = instantiate(*tpl, parent, true);
  EXPECT_EQ(world->parent(), parent);
  EXPECT_NEAR(glm::length(world->position() - Vec3(1, 2, 3)), 0, 1e-4f);
  EXPECT_NEAR(glm::length(world->lossyScale() - Vec3(2, 2, 2)), 0, 1e-4f);
}

TEST_F(TemplateTest, MissingAssetAndBadFieldAreLoggedAndTheRestLoads) {
  std::string error;
  // The document mixes one good field with a missing asset, a text where a number belongs, an
  // unknown field and an unknown component type. None of them stops the load or the copy: count
  // still arrives as 3 and data stays empty.
  auto t = Template::fromJson(json::parse(R"({"kind":"template","root":{"name":"X","components":[
      {"type":"Probe","fields":{"count":3,"data":{"asset":"Nope"},"speed":"fast","bogus":1}},
      {"type":"NoSuchComponent"}]}})"),
                              [](const std::string&) { return nullptr; }, &error);
  ASSERT_TRUE(t) << error;
  EXPECT_TRUE(log.contains(LogKind::Error, "missing asset Nope"));
  SceneObject* o = instantiate(*t);
  auto* p = o->getComponent<Probe>();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->count, 3);
  EXPECT_FALSE(p->data);
  EXPECT_TRUE(log.contains(LogKind::Error, "Probe.speed"));
  EXPECT_TRUE(log.contains(LogKind::Error, "no serialised field bogus"));
  EXPECT_TRUE(log.contains(LogKind::Error, "NoSuchComponent"));
}

TEST_F(TemplateTest, SceneDocumentBuildsRootsWithCrossReferences) {
  Scene* s = World::get().createScene("Level");
  std::string error;
  // Camera refers to Map/Room before Map appears in the list, so references can be resolved only
  // once the roots exist. In a scene the path begins with a root's name, and an inactive root is
  // still found.
  ASSERT_TRUE(buildScene(json::parse(R"({"kind":"scene","objects":[
      {"name":"Camera","components":[{"type":"Probe","fields":{"target":{"ref":"Map/Room"}}}]},
      {"name":"Map","active":false,"children":[{"name":"Room"}]}]})"),
                         s, nullptr, &error))
      << error;
  ASSERT_EQ(s->rootObjects().size(), 2u);
  SceneObject* cam = s->rootObjects()[0];
  EXPECT_EQ(cam->getComponent<Probe>()->target.get(), s->rootObjects()[1]->findChild("Room"));
  EXPECT_FALSE(s->rootObjects()[1]->activeSelf());
}

TEST_F(TemplateTest, WrongTypedMembersGiveNullOrFalseWithAMessage) {
  struct Case {
    const char* doc;
    const char* fragment;
  } cases[] = {
      {R"({"kind":"template","root":{"name":1}})", "\"name\" must be a text"},
      {R"({"kind":"template","root":{"name":"T","children":[1]}})", "an object must be a JSON object"},
      {R"({"kind":"template","root":{"name":"T","children":[{"name":"C","components":[1]}]}})", "needs a \"type\""},
      {R"({"kind":"template","root":5})", "an object must be a JSON object"},
  };
  // Each document is valid JSON with a wrong type at a different depth. The result must be a null
  // template and a message holding the fragment, without an exception from the JSON library
  // getting out.
  for (auto& c : cases) {
    std::string error;
    std::unique_ptr<Template> t;
    EXPECT_NO_THROW(t = Template::fromJson(json::parse(c.doc), nullptr, &error)) << c.doc;
    EXPECT_FALSE(t) << c.doc;
    EXPECT_NE(error.find(c.fragment), std::string::npos) << c.doc << ": " << error;
  }
  Scene* s = World::get().createScene("Typed");
  for (const char* doc : {R"({"kind":"scene","objects":[1]})", R"({"kind":"scene","objects":{"a":1}})",
                          R"({"kind":"scene","objects":[{"name":"A","children":["x"]}]})",
                          R"({"kind":"scene","objects":[{"name":["A"]}]})"}) {
    std::string error;
    // Starts as true so that the false checked below has to come from buildScene() itself.
    bool built = true;
    EXPECT_NO_THROW(built = buildScene(json::parse(doc), s, nullptr, &error)) << doc;
    EXPECT_FALSE(built) << doc;
    EXPECT_FALSE(error.empty()) << doc;
  }
  // The third document has a well-formed root A with a bad child, so an empty scene here shows
  // that a refused document leaves no partial tree behind.
  EXPECT_TRUE(s->rootObjects().empty());
  // A reference whose component is not a text is a field error, not an exception.
  std::string error;
  auto t = Template::fromJson(json::parse(R"({"kind":"template","root":{"name":"R","components":[
      {"type":"Probe","fields":{"peer":{"ref":"","component":5}}}]}})"), nullptr, &error);
  ASSERT_TRUE(t) << error;
  EXPECT_NO_THROW(instantiate(*t));
  EXPECT_TRUE(log.contains(LogKind::Error, "\"component\" must be a text"));
}

}  // namespace
