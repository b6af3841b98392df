// The worked examples of docs/lua-api.md, read from the document and run as "Main.lua" through
// the host, so that the guide and the system cannot drift apart.
#include <gtest/gtest.h>

#include <regex>

#include "HostFixture.h"
#include "engine/core/World.h"
#include "src/platform/PlatformClasses.h"
#include "tests/src/update/UpdateTestSupport.h"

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
  EXPECT_EQ(names, (std::vector<std::string>{"modules", "codecs", "objects", "routines", "http"}));
  for (const Example& e : all) {
    if (e.name == "http") continue;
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
// The HTTP example against a loopback server; the script reaches it through ExampleUrl.
TEST_F(LuaGuide, HttpExampleTalksToALoopbackServer) {
  tessar::resetPlatformState();
  tessar::registerPlatformClasses();
  update_test::Loopback server;
  server.srv().set_keep_alive_max_count(1);  // no idle connection for stop() to wait out
  server.srv().Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("hello " + req.get_param_value("name"), "text/plain");
  });
  server.start();
  std::string code;
  for (const Example& e : examples())
    if (e.name == "http") code = e.code;
  ASSERT_FALSE(code.empty());
  startHost("ExampleUrl = \"" + server.url() + "\"\n" + code);
  EXPECT_TRUE(update_test::stepUntil([&] { return run("return ExampleDone == true")[0].asBool(); }));
  for (auto& l : log.lines()) EXPECT_NE(l.kind, engine::LogKind::Exception) << l.text;
  tessar::resetPlatformState();
}
}  // namespace
