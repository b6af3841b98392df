// The guide's worked example on dungeon maps (docs/lua-api.md, "maps"), run in the battle fixture
// over the sample dungeon as the game's battle script would run it.
#include <gtest/gtest.h>

#include "DungeonFixture.h"

namespace {
class MapGuideTest : public dungeon_testing::DungeonTest {};
}  // namespace

TEST_F(MapGuideTest, TheMapsExampleBuildsAsksSavesAndRestores) {
  std::string code = testing_support::luaGuideExample("maps");
  ASSERT_FALSE(code.empty());
  lua(code);
  EXPECT_TRUE(stepUntil([&] { return lua("return ExampleDone == true")[0].asBool(); }, 800));
  for (auto& l : log.lines()) {
    EXPECT_NE(l.kind, engine::LogKind::Exception) << l.text;
    EXPECT_NE(l.kind, engine::LogKind::Error) << l.text;
  }
}
