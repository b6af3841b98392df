/*
 * Checks how the host program reads its command line and its input scripts. The parsers give back
 * an empty result and a reason on bad input, so the tests look at both. The tap test also steps
 * the engine, because a script works by injecting input before a frame.
 */
#include <gtest/gtest.h>

#include "app/InputScript.h"
#include "app/Options.h"
#include "engine/core/Device.h"
#include "engine/core/Runtime.h"
#include "support/TestSupport.h"

using namespace tessar::app;

TEST(HostOptions, ParsesFoldersServersAndTiming) {
  std::string err;
  auto o = parseOptions({"--package", "p", "--user-data", "u", "--settings", "s.json", "--server", "http://127.0.0.1:1/",
                         "--server", "http://127.0.0.1:2/", "--seconds", "2.5", "--fps", "60", "--lua-timeout", "0"},
                        err);
  ASSERT_TRUE(o) << err;
  EXPECT_EQ(o->packageDir, "p");
  EXPECT_EQ(o->userDataDir, "u");
  EXPECT_EQ(o->settingsFile, "s.json");
  EXPECT_EQ(o->servers.size(), 2u);
  EXPECT_FLOAT_EQ(o->seconds, 2.5f);
  EXPECT_FLOAT_EQ(o->fps, 60);
  EXPECT_EQ(o->luaTimeout, 0);
  EXPECT_EQ(parseOptions({"--package", "p"}, err)->luaTimeout, 30) << "generous enough for sanitizer builds and long native loads";
  EXPECT_EQ(parseOptions({"--package", "p"}, err)->seed, engine::Random::kDefaultSeed);
  // The largest unsigned 32-bit number is still a valid seed; the next test refuses the number one
  // above it.
  EXPECT_EQ(parseOptions({"--package", "p", "--seed", "4294967295"}, err)->seed, 4294967295u);
  EXPECT_EQ(parseOptions({"--package", "p", "--seed", "0"}, err)->seed, 0u);
  EXPECT_EQ(parseOptions({"--package", "p"}, err)->battleMap, 0) << "the scripts decide";
  auto b = parseOptions({"--package", "p", "--battle", "3", "--frame-times", "f.txt"}, err);
  ASSERT_TRUE(b) << err;
  EXPECT_EQ(b->battleMap, 3);
  EXPECT_EQ(b->frameTimesFile, "f.txt");
}

TEST(HostOptions, RejectsBadArguments) {
  // The refused lists have a missing or empty value, text left after a number as in 12x, a value
  // out of range, an unknown option or a third --server. A Lua timeout of 0 is accepted above, so
  // -1 is the nearest whole number refused.
  const std::vector<std::vector<std::string>> bad = {
      {"--seconds"}, {"--seconds", "abc"}, {"--fps", "0"}, {"--bogus"}, {"--package", "p", "--lua-timeout", "-1"},
      {"--package", "p", "--server", "http://a", "--server", "http://b", "--server", "http://c"},
      {"--package", "p", "--seed"}, {"--package", "p", "--seed", "-1"}, {"--package", "p", "--seed", "4294967296"},
      {"--package", "p", "--seed", "12x"}, {"--package", "p", "--seed", "1.5"}, {"--package", "p", "--seed", ""},
      {"--package", "p", "--battle"}, {"--package", "p", "--battle", "0"}, {"--package", "p", "--battle", "-2"},
      {"--package", "p", "--battle", "2x"}, {"--package", "p", "--frame-times"}};
  for (auto& args : bad) {
    // A new string for each case, so that a reason left by the case before cannot satisfy the
    // second check.
    std::string err;
    EXPECT_FALSE(parseOptions(args, err)) << args[0];
    EXPECT_FALSE(err.empty());
  }
}

TEST(HostInputScript, ParsesAndInjectsInTimeOrder) {
  std::string err;
  // The comment and the blank line give no events, a line may end in \r\n, and the tap at 0.1
  // comes before the key at 0.5 written above it.
  auto s = InputScript::parse("# comment\n0.5 key escape\n0.1 tap 10 20\n\n1 down 1 2\r\n", err);
  ASSERT_TRUE(s) << err;
  ASSERT_EQ(s->events().size(), 3u);
  EXPECT_EQ(s->events()[0].kind, InputEvent::Tap);
  EXPECT_FALSE(InputScript::parse("0.1 tap 10", err));
  EXPECT_NE(err.find("line 1"), std::string::npos);
  EXPECT_FALSE(InputScript::parse("x key escape", err));
}

TEST(HostInputScript, TapPressesThenReleasesNextFrame) {
  engine::Runtime::reset();
  std::string err;
  auto s = InputScript::parse("0 tap 10 20\n", err);
  ASSERT_TRUE(s);
  s->inject(0);
  engine::Runtime::step(0.03f);
  EXPECT_TRUE(engine::Input::getMouseButtonDown(0));
  EXPECT_EQ(engine::Input::mousePosition(), engine::Vec2(10, 20));
  // One tap line takes two frames: the first inject presses and the next one releases, after which
  // the script has finished.
  s->inject(0.03f);
  engine::Runtime::step(0.03f);
  EXPECT_TRUE(engine::Input::getMouseButtonUp(0));
  EXPECT_TRUE(s->finished());
}

TEST(HostOptions, PackageIsRequiredAndServersMustBeHttpAddresses) {
  std::string err;
  EXPECT_FALSE(parseOptions({}, err));
  EXPECT_NE(err.find("--package"), std::string::npos) << err;
  EXPECT_TRUE(parseOptions({"--help"}, err)) << "help needs no package";
  for (const char* url : {"http://127.0.0.1:8080", "https://res.example.com/base/", "http://h"})
    EXPECT_TRUE(isServerAddress(url)) << url;
  // Refused are addresses with no proper scheme, another scheme, no host, or a space. parseOptions
  // must refuse them too, and gets a package so that the address is the sole reason.
  for (const char* url : {"127.0.0.1:8080", "ftp://h/x", "file:///etc", "http://", "http:///x", "https://:80", "http://a b",
                          "HTTP//h", ""}) {
    EXPECT_FALSE(isServerAddress(url)) << url;
    EXPECT_FALSE(parseOptions({"--package", "p", "--server", url}, err)) << url;
  }
  std::string help = usage();
  // The help must name exit statuses 0 to 4 and the battle input lines, so a change to that text
  // means a change to this list.
  for (const char* line : {"exit status:", "  0  the road reached Lua", "  1  the update ended", "  2  bad command line",
                           "  3  the hand-over came", "  4  the time given by --seconds", "joy DX DZ", "move X Y Z",
                           "attack-nearest", "skill ID", "button PATH", "[battle] state at N s"})
    EXPECT_NE(help.find(line), std::string::npos) << line;
}
