#include <gtest/gtest.h>

#include <string>

#include "engine/data/ParseArena.h"

using namespace engine;

namespace {
// Misplaced blocks show under the sanitizer build: a value whose blocks came from an arena that is
// gone reads freed memory, a heap block nobody frees leaks.
TEST(ParseArenaTest, ScopesNestAndWhatIsBuiltOutsideOutlivesTheArena) {
  const std::string longText(100, 'x');
  const std::string doc = R"({"a":[1,2,3],"k":")" + longText + R"("})";
  ArenaJson heapValue, copied;
  {
    ParseArena outer;
    ArenaJson inOuter;
    {
      ParseArena::Scope outerScope(outer);
      {
        ParseArena inner;
        ParseArena::Scope innerScope(inner);
        ArenaJson gone = ArenaJson::parse(doc);
        EXPECT_EQ(gone["k"].get<std::string>(), longText);
      }  // the inner arena is gone and the outer scope is the open one again
      inOuter = ArenaJson::parse(doc);
    }
    heapValue = ArenaJson::parse(doc);  // no scope open: from the heap
    copied = inOuter;                   // a copy made outside any scope is the heap's too
    EXPECT_EQ(inOuter["a"].size(), 3u);
    ArenaJson heapTemp = ArenaJson::parse(doc);
    {
      ParseArena::Scope again(outer);
      heapTemp = nullptr;  // a heap value freed while a scope is open goes back to the heap
    }
  }
  EXPECT_EQ(heapValue["k"].get<std::string>(), longText);
  EXPECT_EQ(copied["k"].get<std::string>(), longText);
  heapValue["more"] = longText;  // and grows on the heap
  EXPECT_EQ(heapValue.size(), 3u);
}

}  // namespace
