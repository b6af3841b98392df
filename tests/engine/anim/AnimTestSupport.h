/*
 * Lets animation tests see which clip events arrive, in what order and in which frame. An
 * EventSink sits on the same object as the player under test, and the names bound in describe lead
 * an event to its method. The entries pile up in one list until a test clears it. makeController
 * supplies clips with round lengths, so expected times can be worked out by hand.
 */
#pragma once
// A component that records the animation events it receives, and a small controller.
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Time.h"

namespace anim_test {

struct Heard {
  std::string method;
  std::string text;
  int frame;
};

class EventSink : public engine::Component {
  ENGINE_CLASS(EventSink, engine::Component)

 public:
  static void describe(engine::ClassBuilder<EventSink>& b) {
    b.method("OnStart", &EventSink::onStart);
    b.method("OnHit", &EventSink::onHit);
    b.method("OnEnd", &EventSink::onEnd);
  }
  void onStart() { heard.push_back({"OnStart", "", engine::Time::frameCount()}); }
  // The hit is stored before the hook runs, so a test that switches state inside the hook still
  // counts it.
  void onHit(const std::string& s) {
    heard.push_back({"OnHit", s, engine::Time::frameCount()});
    if (onHitDo) onHitDo();
  }
  void onEnd() { heard.push_back({"OnEnd", "", engine::Time::frameCount()}); }
  int count(const std::string& m) const {
    int n = 0;
    for (auto& h : heard) n += h.method == m;
    return n;
  }
  std::vector<Heard> heard;
  std::function<void()> onHitDo;
};

// Layer 0: idle (1 s, loops), run (0.5 s, loops), attack (1 s, once, events at 0, 0.5 and 1).
// Layer 1 "Upper": wave (2 s, loops).
inline std::unique_ptr<engine::AnimatorController> makeController() {
  auto c = std::make_unique<engine::AnimatorController>();
  c->setName("hero");
  c->addClip("idle", 1, true);
  c->addClip("run", 0.5f, true);
  auto* attack = c->addClip("attack", 1, false);
  attack->addEvent({0, "OnStart", ""});
  attack->addEvent({0.5f, "OnHit", "blade"});
  attack->addEvent({1, "OnEnd", ""});
  c->addClip("wave", 2, true);
  c->addState(0, "idle", "idle");
  c->addState(0, "run", "run");
  c->addState(0, "attack", "attack");
  c->addState(1, "wave", "wave");
  c->setLayerName(1, "Upper");
  return c;
}

}  // namespace anim_test
