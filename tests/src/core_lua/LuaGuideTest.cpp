// The worked examples of docs/lua-api.md, read from the document and run as "Main.lua" through
// the host, so that the guide and the system cannot drift apart.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/text_format.h>
#include <lua.hpp>

#include <functional>
#include <thread>

#include "HostFixture.h"
#include "engine/core/World.h"
#include "engine/data/DataAssets.h"
#include "engine/lua/LuaValue.h"
#include "src/core/CoreUiClasses.h"
#include "src/platform/PlatformClasses.h"
#include "tests/src/core_ui/WindowFixture.h"
#include "tests/src/platform/LoopbackPeer.h"
#include "tests/src/update/UpdateTestSupport.h"

namespace {
using Example = testing_support::GuideExample;
std::vector<Example> examples() { return testing_support::luaGuideExamples(); }
std::string example(const std::string& name) { return testing_support::luaGuideExample(name); }

// The examples that need something from the test (a server, a peer, a window loader, an asset);
// "maps" runs in the battle fixture over the sample dungeon (tests/src/dungeon/MapGuideTest.cpp).
const std::vector<std::string> kWithFixture{"http", "sockets", "windows", "pb", "maps"};

class LuaGuide : public core_lua_testing::HostTest {
 protected:
  // Runs one example after `prelude` (and `setup`, once the state is up and before Main.lua runs);
  // it passes once it set ExampleDone with no exception logged.
  void runExample(const std::string& code, const std::string& prelude = "",
                  const std::function<void(lua_State*)>& setup = nullptr) {
    log.clear();
    addFile("lua/bootstrap.lua", testing_support::readFile(testing_support::sourceDir() / "content/files/lua/bootstrap.lua"));
    addFile("lua/main.lua", prelude + code);
    listFiles();
    tessar::LuaManager* m = startManager();
    if (setup) setup(m->Lua()->L());
    m->InitStart();
    EXPECT_TRUE(update_test::stepUntil([&] { return run("return ExampleDone == true")[0].asBool(); }));
    for (auto& l : log.lines()) EXPECT_NE(l.kind, engine::LogKind::Exception) << l.text;
    engine::destroy(m->sceneObject());
    testing_support::stepFrames(1);
  }
};

TEST_F(LuaGuide, EveryWorkedExampleRuns) {
  std::vector<Example> all = examples();
  std::vector<std::string> names;
  for (auto& e : all) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"modules", "codecs", "objects", "routines", "components", "timers",
                                             "windows", "sockets", "http", "pb", "maps"}));
  tessar::resetPlatformState();
  tessar::registerPlatformClasses();  // the timers example reads CustomApi's clock
  for (const Example& e : all) {
    if (std::find(kWithFixture.begin(), kWithFixture.end(), e.name) != kWithFixture.end()) continue;
    SCOPED_TRACE(e.name);
    runExample(e.code);
  }
  tessar::resetPlatformState();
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
  runExample(example("http"), "ExampleUrl = \"" + server.url() + "\"\n");
  tessar::resetPlatformState();
}

// The socket example against a peer that sends back what it receives, until the client closes.
TEST_F(LuaGuide, SocketExampleTalksToAnEchoPeer) {
  tessar::resetPlatformState();
  tessar::registerPlatformClasses();
  net_test::Listener listener;
  std::string echoed;
  std::thread peer([&] {
    net_test::Fd c = listener.accept();
    char buf[4096];
    while (c && net_test::waitReadable(c.get())) {
      ssize_t n = ::recv(c.get(), buf, sizeof buf, 0);
      if (n <= 0) break;
      echoed.append(buf, size_t(n));
      net_test::sendAll(c.get(), std::string(buf, size_t(n)));
    }
  });
  runExample(example("sockets"), "ExamplePort = " + std::to_string(listener.port()) + "\n");
  peer.join();
  EXPECT_EQ(echoed, std::string("ping\0\1", 6));
  tessar::resetPlatformState();
}

// The window example: the window manager's object with a loader serving the "Bag" window, whose
// template carries its Lua controller.
TEST_F(LuaGuide, WindowExampleOpensAndClosesATemplatedWindow) {
  tessar::registerCoreUiClasses();
  engine::SceneObject* manager = engine::SceneObject::create("UIController");
  auto* loader = manager->addComponent<core_ui_test::TemplateLoader>();
  engine::SceneObject* camera = engine::SceneObject::create("Camera", manager);
  camera->addComponent<engine::EventCamera>();
  camera->addComponent<engine::Camera>();
  loader->addWindow("UI/Bag", R"({"kind": "template", "root": {"name": "Bag",
      "components": [{"type": "UILuaController", "fields": {"m_LuaFileName": "UI.Bag"}}]}})");
  manager->addComponent<tessar::UIController>();
  runExample(example("windows"));
  EXPECT_EQ(loader->unloaded, std::vector<std::string>{"UI/Bag"}) << "Close lets the asset go";
  EXPECT_TRUE(log.contains("can not load window asset:UI/Missing"));
  tessar::resetCoreUiState();
}

// The pb example: the descriptor set of the guide's game.proto, as protoc writes it, in a text asset.
TEST_F(LuaGuide, PbExampleLoadsItsDescriptorsFromATextAsset) {
  google::protobuf::FileDescriptorSet set;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(R"(file {
      name: "game.proto" package: "game" syntax: "proto2"
      enum_type { name: "Kind" value { name: "HERO" number: 1 } value { name: "PET" number: 2 } }
      message_type { name: "Unit"
        field { name: "id" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32 }
        field { name: "name" number: 2 label: LABEL_OPTIONAL type: TYPE_STRING }
        field { name: "kind" number: 3 label: LABEL_OPTIONAL type: TYPE_ENUM type_name: ".game.Kind" }
        field { name: "skills" number: 4 label: LABEL_REPEATED type: TYPE_UINT32 }
        field { name: "gold" number: 5 label: LABEL_OPTIONAL type: TYPE_INT64 } } })",
                                                            &set));
  engine::TextAsset asset(set.SerializeAsString());
  runExample(example("pb"), "", [&](lua_State* L) {
    engine::lua::pushObject(L, &asset);
    lua_setglobal(L, "ExampleProto");
  });
}
}  // namespace
