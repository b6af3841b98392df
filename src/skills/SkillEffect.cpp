#include "src/skills/SkillEffect.h"

#include "engine/lua/LuaBind.h"
#include "src/battle/Actor.h"

namespace tessar {

void SkillEffect::describe(engine::ClassBuilder<SkillEffect>& b) {
  b.ref("m_attacker", &SkillEffect::m_attacker, engine::kLua);
  b.field("m_skillId", &SkillEffect::m_skillId, engine::kLua);
  b.lua("initAttr", engine::lua::method<&SkillEffect::initAttr>);
  b.lua("play", engine::lua::method<&SkillEffect::play>);
}

void SkillEffect::initAttr(Actor* atk, int32_t skillId) {
  m_attacker = atk;
  m_skillId = skillId;
}

}  // namespace tessar
