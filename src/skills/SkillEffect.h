#pragma once
// The damage component of a spawned skill object: it learns its caster and skill id when spawned.
// Its contact damage grows from here.
#include "engine/core/Component.h"

namespace tessar {

class Actor;

class SkillEffect : public engine::Component {
  ENGINE_CLASS(SkillEffect, engine::Component)

 public:
  static void describe(engine::ClassBuilder<SkillEffect>& b);
  engine::Handle<Actor> m_attacker;
  int32_t m_skillId = 0;
  bool m_playing = false;
  virtual void initAttr(Actor* atk, int32_t skillId);
  virtual void play() { m_playing = true; }
};

}  // namespace tessar
