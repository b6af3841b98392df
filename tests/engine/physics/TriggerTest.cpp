/*
 * Checks which trigger callbacks are delivered, to whom, in what order and when. A Recorder on
 * each side writes callbacks as strings into one shared list; a test moves or changes an object,
 * runs physicsStep and compares what take returns, which also empties the list for the next check.
 * Overlaps are found in physics steps, so a move alone sends nothing, while deactivating an object
 * or disabling its collider sends the exit at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "engine/core/World.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"

using namespace engine;

namespace {

// Shared by all recorders so that the order between objects shows as well. It outlives a single
// test, hence the clear in SetUp.
std::vector<std::string> g_events;

// Writes "<own object>:<kind>:<other object>".
class Recorder : public Component {
  ENGINE_CLASS(Recorder, Component)
 public:
  void onTriggerEnter(Collider* c) override { note("enter", c); }
  void onTriggerStay(Collider* c) override { note("stay", c); }
  void onTriggerExit(Collider* c) override { note("exit", c); }

 private:
  // Reads the other object's name during the callback, so an exit sent because of a destruction
  // still needs a collider whose object can be read.
  void note(const char* kind, Collider* c) {
    g_events.push_back(sceneObject()->name() + ":" + kind + ":" + (c ? c->sceneObject()->name() : "null"));
  }
};

// Destroys whatever enters.
class Crusher : public Component {
  ENGINE_CLASS(Crusher, Component)
 public:
  void onTriggerEnter(Collider* c) override { destroy(c->sceneObject()); }
};

class TriggerTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    g_events.clear();
    // The zone is made before the hero, and its events are expected first in each pair. It spans
    // -1 to 1 on each axis, and the hero at x = 10 starts well outside.
    zone = SceneObject::create("zone");
    auto* z = zone->addComponent<BoxCollider>();
    z->setSize(Vec3(2));
    z->setIsTrigger(true);
    zone->addComponent<Recorder>();
    hero = SceneObject::create("hero");
    hero->setPosition({10, 0, 0});
    hero->addComponent<SphereCollider>()->setRadius(0.5f);
    hero->addComponent<Recorder>();
  }
  // One frame of 0.02 s: exactly one physics step.
  static void physicsStep() { Runtime::step(0.02f); }
  std::vector<std::string> take() {
    auto out = g_events;
    g_events.clear();
    return out;
  }
  using V = std::vector<std::string>;
  SceneObject* zone = nullptr;
  SceneObject* hero = nullptr;
};

TEST_F(TriggerTest, EnterStayExitOnTransformMovesToBothSides) {
  physicsStep();
  EXPECT_EQ(take(), V{});
  hero->setPosition({0.5f, 0, 0});
  EXPECT_EQ(take(), V{});  // nothing until the physics step
  physicsStep();
  EXPECT_EQ(take(), (V{"zone:enter:hero", "hero:enter:zone"}));
  physicsStep();
  physicsStep();
  EXPECT_EQ(take(), (V{"zone:stay:hero", "hero:stay:zone", "zone:stay:hero", "hero:stay:zone"}));
  hero->setPosition({1.45f, 0, 0});  // still reaching past the face at 1
  physicsStep();
  EXPECT_EQ(take(), (V{"zone:stay:hero", "hero:stay:zone"}));
  hero->setPosition({5, 0, 0});
  physicsStep();
  EXPECT_EQ(take(), (V{"zone:exit:hero", "hero:exit:zone"}));
  physicsStep();
  EXPECT_EQ(take(), V{});
}

TEST_F(TriggerTest, EveryPhysicsStepOfAFrameDeliversStay) {
  hero->setPosition({0, 0, 0});
  physicsStep();
  take();
  // Three steps with two recorders give 3 * 2 = 6 stay events.
  Runtime::step(0.06f);  // three steps
  EXPECT_EQ(take().size(), 6u);
}

TEST_F(TriggerTest, DeactivationAndDisablingSendExitAtOnce) {
  hero->setPosition({0, 0, 0});
  physicsStep();
  take();
  // The exit arrives inside this call, before any physics step. The next step must not send it a
  // second time.
  hero->setActive(false);
  EXPECT_EQ(take(), (V{"zone:exit:hero"}));  // the inactive side hears nothing
  physicsStep();
  EXPECT_EQ(take(), V{});
  hero->setActive(true);
  physicsStep();
  EXPECT_EQ(take(), (V{"zone:enter:hero", "hero:enter:zone"}));

  // Only the collider is disabled here, so both objects stay active and both recorders hear the
  // exit, unlike the deactivation above.
  zone->getComponent<BoxCollider>()->setEnabled(false);
  EXPECT_EQ(take(), (V{"zone:exit:hero", "hero:exit:zone"}));
  physicsStep();
  EXPECT_EQ(take(), V{});
}

TEST_F(TriggerTest, DestroyedObjectSendsExit) {
  hero->setPosition({0, 0, 0});
  physicsStep();
  take();
  destroy(hero);
  EXPECT_EQ(take(), V{});  // destruction waits for the end of the frame
  // 0.01 s is half a physics step, so the exit seen next comes from the end-of-frame destruction
  // and not from a new overlap test.
  Runtime::step(0.01f);    // no physics step in this frame
  EXPECT_EQ(take(), (V{"zone:exit:hero"}));
  physicsStep();
  EXPECT_EQ(take(), V{});
}

TEST_F(TriggerTest, SolidPairsAndOwnCollidersMakeNoContacts) {
  zone->getComponent<BoxCollider>()->setIsTrigger(false);
  hero->setPosition({0, 0, 0});
  physicsStep();
  EXPECT_EQ(take(), V{});
  // A trigger on the hero's own object does not touch the hero's sphere.
  zone->setPosition({50, 0, 0});
  auto* own = hero->addComponent<SphereCollider>();
  own->setIsTrigger(true);
  own->setRadius(3);
  physicsStep();
  EXPECT_EQ(take(), V{});
  // Contacts are per pair of colliders: the zone now meets both of the hero's.
  zone->getComponent<BoxCollider>()->setIsTrigger(true);
  zone->setPosition({0, 0, 0});
  physicsStep();
  // The zone meets the hero's solid sphere and its trigger sphere, so two triggers make a contact
  // too. Both pairs carry the same names, hence the repeated events.
  EXPECT_EQ(take(), (V{"zone:enter:hero", "hero:enter:zone", "zone:enter:hero", "hero:enter:zone"}));
}

TEST_F(TriggerTest, TriggerTurnedSolidEndsItsContacts) {
  hero->setPosition({0, 0, 0});
  physicsStep();
  take();
  zone->getComponent<BoxCollider>()->setIsTrigger(false);
  // Both objects stay active and in place; the pair ends because neither collider is a trigger any
  // more.
  physicsStep();
  EXPECT_EQ(take(), (V{"zone:exit:hero", "hero:exit:zone"}));
}

TEST_F(TriggerTest, CallbackThatDestroysTheVisitorIsSafe) {
  zone->addComponent<Crusher>();
  auto* other = SceneObject::create("other");
  other->addComponent<SphereCollider>();
  other->addComponent<Recorder>();
  other->setPosition({0, 0.5f, 0});
  hero->setPosition({0, 0, 0});
  Handle<SceneObject> heroHandle(hero);
  physicsStep();  // both enter; the crusher has both go at the end of the frame, which sends the exits
  auto first = take();
  // Counts are used because the exact interleaving is not the point: each visitor must enter once
  // and exit once, even though the enter callback asked for its destruction while the contacts
  // were being delivered.
  EXPECT_EQ(std::count(first.begin(), first.end(), "zone:enter:hero"), 1);
  EXPECT_EQ(std::count(first.begin(), first.end(), "zone:enter:other"), 1);
  EXPECT_EQ(std::count(first.begin(), first.end(), "zone:exit:hero"), 1);
  EXPECT_EQ(std::count(first.begin(), first.end(), "zone:exit:other"), 1);
  EXPECT_FALSE(heroHandle);
  physicsStep();
  EXPECT_EQ(take(), V{});
  // Ignoring triggers leaves out the zone itself, so any result would be a collider that outlived
  // its object.
  EXPECT_TRUE(Physics::overlapSphere({0, 0, 0}, 1, kAllLayers, TriggerQuery::Ignore).empty());
}

TEST_F(TriggerTest, DisabledComponentsHearNothing) {
  hero->getComponent<Recorder>()->setEnabled(false);
  hero->setPosition({0, 0, 0});
  physicsStep();
  EXPECT_EQ(take(), (V{"zone:enter:hero"}));
}

TEST_F(TriggerTest, SolidTurnedTriggerMeetsSolids) {
  zone->getComponent<BoxCollider>()->setIsTrigger(false);
  hero->setPosition({0, 0, 0});
  physicsStep();
  EXPECT_EQ(take(), V{});
  // The two already overlap. Becoming a trigger starts the contact, so the first event is an enter
  // and not a stay.
  hero->getComponent<SphereCollider>()->setIsTrigger(true);
  physicsStep();
  EXPECT_EQ(take(), (V{"zone:enter:hero", "hero:enter:zone"}));
}

// Contacts come in the order the colliders were made, whatever order they moved in, and a run
// repeated from the same start hears the same events.
TEST_F(TriggerTest, ContactsFollowCreationOrderAndReplayTheSame) {
  // Builds its objects, plays two steps of movement and removes them again, leaving the zone and
  // hero as they were so that it can be called twice.
  auto run = [&] {
    std::vector<SceneObject*> made;
    for (const char* n : {"a", "b", "c", "d"}) {
      auto* o = SceneObject::create(n);
      o->setPosition({20, 0, 0});
      o->addComponent<SphereCollider>()->setRadius(0.3f);
      o->addComponent<Recorder>();
      made.push_back(o);
    }
    auto* child = SceneObject::create("child", made[3]);
    child->addComponent<SphereCollider>()->setRadius(0.3f);
    physicsStep();
    // Also throws away events that an earlier run's clean-up left in the list.
    take();
    // Moved in the order c, a, d, yet the expected events run a, c, d. The sphere b stays at x =
    // 20 and never appears.
    made[2]->setPosition({0, 0, 0});
    made[0]->setPosition({0, 0.5f, 0});
    made[3]->setPosition({0.5f, 0, 0});  // its child comes along
    physicsStep();
    made[0]->setPosition({30, 0, 0});
    physicsStep();
    auto events = take();
    // The events were taken before this, so exits caused by the clean-up do not get into the
    // result. The child is not in the list and goes with its parent d.
    for (auto* o : made) destroyImmediate(o);
    return events;
  };
  // The child has no recorder, so only the zone's side of its contact is heard. In the second step
  // the exit of a precedes the stays of c and d: events follow the colliders' order and are not
  // grouped by kind.
  const V expected = {"zone:enter:a", "a:enter:zone", "zone:enter:c", "c:enter:zone", "zone:enter:d",
                      "d:enter:zone", "zone:enter:child",
                      "zone:exit:a", "a:exit:zone", "zone:stay:c", "c:stay:zone", "zone:stay:d",
                      "d:stay:zone", "zone:stay:child"};
  EXPECT_EQ(run(), expected);
  EXPECT_EQ(run(), expected);
}

}  // namespace
