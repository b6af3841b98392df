// The worked examples of docs/lua-api.md, read from the document and run as "Main.lua" through
// the host, so that the guide and the system cannot drift apart.
#include <gtest/gtest.h>

#include <regex>

#include "HostFixture.h"
#include "engine/core/World.h"

using testing_support::stepFrames;

namespace {
struct Example {
  std::string name;
  std::string code;
};

std::vector<Example> examples() {
  std::string doc = testing_support::readFile(testing_support::sourceDir() / "docs/lua-api.md");
  std::regex block(R"(<!-- example: ([a-z-]+) -->\n```lua\n([\s\S]*?)```)");
  std::vector<Example> out;
  for (std::sregex_iterator it(doc.begin(), doc.end(), block), end; it != end; ++it)
    out.push_back({(*it)[1].str(), (*it)[2].str()});
  return out;
}

class LuaGuide : public core_lua_testing::HostTest {};

TEST_F(LuaGuide, EveryWorkedExampleRuns) {
  std::vector<Example> all = examples();
  std::vector<std::string> names;
  for (auto& e : all) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"modules", "codecs", "objects", "routines"}));
  for (const Example& e : all) {
    SCOPED_TRACE(e.name);
    log.clear();
    tessar::LuaManager* m = startHost(e.code);
    stepFrames(10, 1.f / 30);
    EXPECT_TRUE(run("return ExampleDone == true")[0].asBool());
    for (auto& l : log.lines()) EXPECT_NE(l.kind, engine::LogKind::Exception) << l.text;
    engine::destroy(m->sceneObject());
    stepFrames(1);
  }
}
}  // namespace
