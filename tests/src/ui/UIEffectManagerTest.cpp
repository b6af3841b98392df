/*
 * Exercises effect playback against a live scene: a template under a scaled window is copied, the
 * copies are placed and listed, and entries are then removed or cleared. UIEffectManager::effects
 * is static state shared by the tests, so the fixture empties it on both sides of each one.
 * WakeProbe reports from inside onEnable, which makes the order of placing and waking observable.
 * The last test leaves the manager aside and checks how ResetTweenPos moves the end points of a
 * PositionTween on its own object.
 */
#include "engine/core/Runtime.h"
#include "engine/ui/Button.h"
#include "src/ui/ResetTweenPos.h"
#include "src/ui/UIEffectManager.h"
#include "support/TestSupport.h"

using namespace engine;
using tessar::ResetTweenPos;
using tessar::UIEffectManager;

namespace {

// Records every wake of a copy and where the copy stood at that moment.
class WakeProbe : public Component {
  ENGINE_CLASS(WakeProbe, Component)

 public:
  static void describe(ClassBuilder<WakeProbe>&) {}
  // The probe sits on a child of the effect, so its parent is the copy and the name recorded is
  // that of the copy's parent. A copy woken before it was attached would record "(none)" instead.
  void onEnable() override {
    SceneObject* root = sceneObject()->parent() ? sceneObject()->parent() : sceneObject();
    wakes().push_back(root->parent() ? root->parent()->name() : "(none)");
  }
  // A function-local static gives the list one instance that outlives the objects writing to it,
  // so callers clear it before they measure.
  static std::vector<std::string>& wakes() {
    static std::vector<std::string> w;
    return w;
  }
};

class UIEffectManagerTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    UIEffectManager::effects.clear();
    window = SceneObject::create("Window");
    // A scale of 2 makes local and world positions differ, so a mix-up of the two shows in the
    // expected numbers.
    window->setLocalScale({2, 2, 2});
    tpl = SceneObject::create("Eff", window);
    tpl->setLocalPosition({5, 6, 7});
    SceneObject::create("Part", tpl);
  }
  void TearDown() override {
    UIEffectManager::effects.clear();
    WorldTest::TearDown();
  }
  SceneObject* window = nullptr;
  SceneObject* tpl = nullptr;
};

TEST_F(UIEffectManagerTest, CopiesWakeOnceAfterTheyArePlaced) {
  tpl->findChild("Part")->addComponent<WakeProbe>();
  SceneObject* holder = SceneObject::create("Holder");
  for (int form = 0; form < 3; ++form) {
    // Drops the wakes of the earlier form and, on the first pass, any wake of the probe on the
    // template itself.
    WakeProbe::wakes().clear();
    SceneObject* copy = form == 0   ? UIEffectManager::Play(tpl)
                        : form == 1 ? UIEffectManager::Play(tpl, Vec3(1, 2, 3))
                                    : UIEffectManager::Play(tpl, holder, Vec3(1, 2, 3));
    ASSERT_NE(copy, nullptr);
    // One wake, with the copy already under its parent.
    EXPECT_EQ(WakeProbe::wakes(), (std::vector<std::string>{form == 2 ? "Holder" : "Window"})) << form;
  }
}

TEST_F(UIEffectManagerTest, PlayPlacesCopiesAndListsThem) {
  SceneObject* a = UIEffectManager::Play(tpl);
  EXPECT_EQ(a->parent(), window);
  // Both stand at world (10, 12, 14): the template's local (5, 6, 7) doubled by the window.
  EXPECT_EQ(a->position(), tpl->position());
  EXPECT_EQ(a->childCount(), 1);
  EXPECT_TRUE(a->activeSelf());

  SceneObject* b = UIEffectManager::Play(tpl, Vec3(20, 40, 100));
  EXPECT_EQ(b->localPosition(), Vec3(10, 20, 7));  // world (20, 40) under the scaled parent, template z

  SceneObject* holder = SceneObject::create("Holder");
  holder->setLocalPosition({1, 1, 1});
  SceneObject* c = UIEffectManager::Play(tpl, holder, Vec3(3, 4, 99));
  EXPECT_EQ(c->parent(), holder);
  // With an explicit parent, x and y are taken as local values, so the holder's own offset of (1,
  // 1, 1) does not enter. The z of 99 gives way to the template's 7.
  EXPECT_EQ(c->localPosition(), Vec3(3, 4, 7));

  SceneObject* own = SceneObject::create("Own");
  own->setLocalPosition({0, 0, 9});
  // PlayEff moves and lists the very object it is given, where Play makes a copy.
  EXPECT_EQ(UIEffectManager::PlayEff(own, holder, Vec3(1, 2, 3)), own);
  EXPECT_EQ(own->parent(), holder);
  EXPECT_EQ(own->localPosition().z, 8);  // its world z 9 seen from the holder at z 1
  EXPECT_EQ(own->localPosition().x, 1);

  // Three copies and the object itself; the null template below returns null and adds no entry.
  ASSERT_EQ(UIEffectManager::effects.size(), 4u);
  EXPECT_EQ(UIEffectManager::effects[3].get(), own);
  EXPECT_EQ(UIEffectManager::Play(nullptr), nullptr);
  EXPECT_EQ(UIEffectManager::effects.size(), 4u);
}

TEST_F(UIEffectManagerTest, CopiesKeepFieldsAndPointInsideReferencesAtTheCopy) {
  auto* part = tpl->child(0);
  auto* btn = tpl->addComponent<Button>();
  btn->tweenTarget = part;
  btn->duration = 0.7f;
  btn->setEnabled(false);
  auto* outside = SceneObject::create("Outside");
  auto* other = part->addComponent<Button>();
  other->tweenTarget = outside;
  SceneObject* copy = UIEffectManager::Play(tpl);
  auto* cb = copy->getComponent<Button>();
  ASSERT_NE(cb, nullptr);
  // A reference to something inside the template is redirected to the matching object of the copy,
  // while the one to Outside further down stays as it was.
  EXPECT_EQ(cb->tweenTarget.get(), copy->child(0));
  EXPECT_FLOAT_EQ(cb->duration, 0.7f);
  EXPECT_FALSE(cb->enabled());
  EXPECT_EQ(copy->child(0)->getComponent<Button>()->tweenTarget.get(), outside);
}

TEST_F(UIEffectManagerTest, RemoveTakesTheFirstEntryOnlyAndClearToleratesDestroyed) {
  SceneObject* own = SceneObject::create("Own");
  Handle<SceneObject> ownHandle(own);
  // Listing the same object twice gives duplicate entries, which lets the removal below show that
  // it drops a single one.
  UIEffectManager::PlayEff(own, nullptr, Vec3(0));
  UIEffectManager::PlayEff(own, nullptr, Vec3(0));
  SceneObject* copy = UIEffectManager::Play(tpl);
  UIEffectManager::RemoveEffect(own);
  ASSERT_EQ(UIEffectManager::effects.size(), 2u);
  EXPECT_EQ(UIEffectManager::effects[0].get(), own);
  UIEffectManager::RemoveEffect(SceneObject::create("Stranger"));
  EXPECT_EQ(UIEffectManager::effects.size(), 2u);

  destroy(copy);
  Runtime::step(1.f / 30);
  EXPECT_EQ(UIEffectManager::effects.size(), 2u);  // still listed, reading null
  UIEffectManager::Clear();
  Runtime::step(1.f / 30);
  EXPECT_TRUE(UIEffectManager::effects.empty());
  // Clear destroys the listed objects as well as emptying the list. The template survives because
  // its copy was listed, not the template.
  EXPECT_FALSE(ownHandle);
  EXPECT_TRUE(Handle<SceneObject>(tpl));
}

TEST_F(UIEffectManagerTest, ResetTweenPosReanchorsWithoutReplaying) {
  auto* label = SceneObject::create("critLabel");
  auto* tp = label->addComponent<PositionTween>();
  tp->setEnabled(false);
  auto* r = label->addComponent<ResetTweenPos>();
  r->_offsetY = 40;
  label->setLocalPosition({10, 20, 5});
  r->resetPos();
  EXPECT_EQ(r->_tp.get(), tp);
  // The tween starts at the label's x and y with z set to 0. The end adds the offset, here 20 + 40
  // = 60, and the label itself keeps its z of 5.
  EXPECT_EQ(tp->from, Vec3(10, 20, 0));
  EXPECT_EQ(tp->to, Vec3(10, 60, 0));
  EXPECT_FALSE(tp->enabled());
  EXPECT_EQ(label->localPosition(), Vec3(10, 20, 5));

  // Once more when it starts; without a tween it does nothing.
  label->setLocalPosition({0, 0, 0});
  // The first frame starts the component, which anchors again at the label's new place: (0, 0)
  // plus 40 gives the end (0, 40, 0).
  Runtime::step(1.f / 30);
  EXPECT_EQ(tp->to, Vec3(0, 40, 0));
  auto* bare = SceneObject::create("Bare")->addComponent<ResetTweenPos>();
  bare->resetPos();
  Runtime::step(1.f / 30);
  EXPECT_FALSE(log.contains(LogKind::Exception, ""));
}

}  // namespace
