// The actor's attribute table, creation, target rules and the fixed order of its physics step.
#include <gtest/gtest.h>

#include "src/battle/ActionBase.h"
#include "src/battle/PlayerController.h"
#include "src/skills/SkillBase.h"
#include "src/units/CSBuffBase.h"
#include "support/battle/BattleFixture.h"

using namespace tessar;
using engine::Vec3;

namespace {
class ActorTest : public battle_testing::BattleTest {};

TEST_F(ActorTest, AFreshActorHasItsThirtySixAttributes) {
  Actor* a = spawn("m1", Vec3(1, 0, 0));
  ASSERT_EQ(a->m_attr.size(), 36u);
  for (auto& n : Actor::attributeNames())
    EXPECT_EQ(a->getAttrValue(n), (n == "atk_speed" || n == "speed") ? 1.f : 0.f) << n;
  EXPECT_EQ(a->getAttrValue("not_an_attribute"), 0.f);
}

TEST_F(ActorTest, AttributesAreWrittenAsSevenDigitText) {
  Actor* a = spawn("m1", Vec3(1, 0, 0));
  struct Case {
    float in;
    const char* text;
  } cases[] = {{0.12345678f, "0.1234568"}, {12, "12"}, {0.5f, "0.5"}, {12345678, "1.234568E+07"}, {-3.25f, "-3.25"}};
  for (auto& c : cases) {
    a->setAttrValue("hp", c.in);
    EXPECT_EQ(a->m_attr["hp"], c.text);
  }
  a->setAttrValue("hp", 0.12345678f);
  EXPECT_FLOAT_EQ(a->getAttrValue("hp"), 0.1234568f);
}
}  // namespace
