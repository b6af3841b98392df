#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/core/NameTable.h"

using engine::NameTable;

// Many inserts and erases in a mixed order, checked against std::map after each step: slots
// reused after erases and rebuilds still find every name and only those.
TEST(NameTableTest, AgreesWithAMapThroughGrowthErasesAndRebuilds) {
  NameTable<int> t;
  std::map<std::string, int> ref;
  uint32_t x = 12345;
  auto next = [&] { return x = x * 1103515245u + 12345u; };
  for (int step = 0; step < 20000; ++step) {
    // Long names (past any short-string buffer) and short ones, from a small set so they repeat.
    std::string name = (next() % 2 ? "props/furniture/prop" : "p") + std::to_string(next() % 700);
    if (next() % 3) {
      auto [it, fresh] = t.try_emplace(name, step);
      EXPECT_EQ(fresh, ref.emplace(name, step).second) << name;
      EXPECT_EQ(it->first, name);
      EXPECT_EQ(it->second, ref[name]);
    } else {
      EXPECT_EQ(t.erase(name), ref.erase(name)) << name;
    }
    ASSERT_EQ(t.size(), ref.size());
  }
  std::map<std::string, int> walked;
  for (auto& e : t) walked.emplace(std::string(e.first), e.second);
  EXPECT_EQ(walked, ref);
  for (auto& [name, v] : ref) {
    ASSERT_EQ(t.count(name), 1u) << name;
    EXPECT_EQ(t.find(name)->second, v);
  }
  EXPECT_EQ(t.find("absent"), t.end());
}

TEST(NameTableTest, ADetachedEntryLivesOnAndItsNameCanBeTakenAgain) {
  NameTable<std::string> t;
  t["Shared/Tex.ab"] = "old";
  auto* old = t.entry("Shared/Tex.ab");
  t.detach(old);
  EXPECT_TRUE(decltype(t)::detached(old));
  EXPECT_EQ(t.count("Shared/Tex.ab"), 0u);
  EXPECT_TRUE(t.empty());
  t["Shared/Tex.ab"] = "new";
  EXPECT_EQ(old->second, "old");
  EXPECT_EQ(old->first, "Shared/Tex.ab");
  EXPECT_EQ(t.find("Shared/Tex.ab")->second, "new");
  decltype(t)::destroy(old);
  // Erasing through an iterator, and an empty name as a key like any other.
  t[""] = "empty";
  t.erase(t.find("Shared/Tex.ab"));
  EXPECT_EQ(t.size(), 1u);
  EXPECT_EQ(t.find("")->second, "empty");
  t.clear();
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(t.begin(), t.end());
}

TEST(NameTableTest, FoldedNamesMatchWithoutCaseOnlyForAsciiLetters) {
  NameTable<int, engine::FoldedName> t;
  t["Arts/Prefab/A.ab"] = 1;
  struct Case {
    const char* name;
    bool found;
  } cases[] = {{"arts/prefab/a.ab", true}, {"ARTS/PREFAB/A.AB", true}, {"Arts/Prefab/A.ab", true},
               {"arts/prefab/a.a", false}, {"arts_prefab/a.ab", false}, {"\xC3\x84rts/prefab/a.ab", false}};
  for (auto& c : cases) EXPECT_EQ(t.count(c.name), c.found ? 1u : 0u) << c.name;
  // '@' and '[' sit beside the letters and stay themselves.
  t["@["] = 2;
  EXPECT_EQ(t.count("`{"), 0u);
  EXPECT_EQ(t.count("@["), 1u);
}
