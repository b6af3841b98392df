// The sample battle end to end: the sample content packed into a package and a resource server
// folder, served on 127.0.0.1, and `tessar --battle 3` run with input scripts on a fresh user data
// folder. Outcomes are read from the battle's log lines and the exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "tools/pack/Packer.h"
#include "tools/serve/StaticServer.h"

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::sourceDir;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// The bundled sample script up to the walk into the second fight room (1003): into the first
// fight room (1002), the attack button and the three skills there, then on through its door.
std::string sampleScript() {
  std::istringstream in(readFile(sourceDir() / "scripts/sample-battle.input"));
  std::string out;
  for (std::string l; std::getline(in, l);) {
    out += l + "\n";
    if (l.find("move 30 0 7") != std::string::npos) break;
  }
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

class SampleBattle : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(sourceDir() / "content", dir / "content", fs::copy_options::recursive);
  }
  void TearDown() override { server.stop(); }

  // Changes one line of the sample's unit table before packing (a weaker hero, less mana).
  void patchUnits(const std::string& from, const std::string& to) {
    fs::path p = dir / "content/files/lua/Battle/Units.lua";
    std::string text = readFile(p);
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    writeFile(p, text.replace(at, from.size(), to));
  }
  void pack() {
    for (bool srv : {false, true}) {
      tessar_pack::PackOptions o;
      o.contentDir = (dir / "content").string();
      o.outDir = (dir / (srv ? "server" : "package")).string();
      if (srv) o.server = true;
      else o.settingsFile = (sourceDir() / "content/settings.json").string();
      std::string error;
      if (!tessar_pack::pack(o, error)) {
        ADD_FAILURE() << error;
        return;
      }
    }
    packed = true;
    ASSERT_TRUE(server.start());
  }
  // Runs the battle on a fresh user data folder; gives the exit status.
  int run(const std::string& input, double seconds, const std::string& extra = "") {
    if (!packed) pack();
    if (!packed) return -1;
    fs::remove_all(dir / "user");
    writeFile(dir / "input.txt", input);
    std::ostringstream cmd;
    cmd << TESSAR_EXE << " --package " << (dir / "package").string() << " --user-data " << (dir / "user").string()
        << " --server '" << server.url() << "' --battle 3 --seconds " << seconds << " --input " << (dir / "input.txt").string()
        << extra << " > " << (dir / "out.txt").string() << " 2> " << (dir / "err.txt").string();
    int rc = std::system(cmd.str().c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::string err() const { return readFile(dir / "err.txt"); }
  // The battle's own lines, without the log kind in front: "[battle] room 1002 entered".
  std::vector<std::string> battleLines(bool withState = true) const {
    std::vector<std::string> out;
    for (auto& l : lines(err())) {
      size_t at = l.find("] [battle] ");
      if (at == std::string::npos) continue;
      std::string line = l.substr(at + 2);
      if (withState || line.find("state at") == std::string::npos) out.push_back(line);
    }
    return out;
  }
  // The index of the first battle line holding `text`, or -1.
  int lineOf(const std::string& text) const {
    auto l = battleLines(false);
    for (size_t i = 0; i < l.size(); ++i)
      if (l[i].find(text) != std::string::npos) return int(i);
    return -1;
  }
  bool has(const std::string& text) const { return lineOf(text) >= 0; }
  std::string lastOut() const {
    auto l = lines(readFile(dir / "out.txt"));
    return l.empty() ? "" : l.back();
  }
  std::string battleLog() const {
    std::string s;
    for (auto& l : battleLines(false)) s += l + "\n";
    return s;
  }
  void expectCleanRun() const {
    EXPECT_EQ(err().find("[Exception]"), std::string::npos) << err();
    EXPECT_EQ(lastOut().rfind("[battle] ended: rooms cleared ", 0), 0u) << lastOut();
  }

  TempDir dir;
  tessar::serve::StaticServer server{(dir / "server").string()};
  bool packed = false;
};

TEST_F(SampleBattle, ARoomIsClearedItsDropsPickedUpItsDoorOpenedAndTheNextRoomEntered) {
  ASSERT_EQ(run(sampleScript() + "19.5 move 36 0 8\n", 22), 0) << err();
  std::string log = battleLog();
  for (const char* l : {"map 3 built: 4 rooms", "hero enters at", "pet follows the hero", "room 1001 entered",
                        "room 1002 entered", "room 1002 holds 2 foes", "Mon_01 killed by", "Mon_02 killed by",
                        "drops coin x", "picked up fang x1", "room 1002 cleared, 1 doors open", "room 1003 entered"})
    EXPECT_TRUE(has(l)) << l << "\n" << log;
  EXPECT_LT(lineOf("room 1002 entered"), lineOf("room 1002 cleared"));
  EXPECT_LT(lineOf("room 1002 cleared"), lineOf("room 1003 entered")) << log;
  EXPECT_TRUE(has("hero stunned")) << "the monsters hit back\n" << log;
  expectCleanRun();
  EXPECT_NE(lastOut().find("hero alive"), std::string::npos) << lastOut();
  EXPECT_NE(lastOut().find("entered 3"), std::string::npos) << lastOut();
}

TEST_F(SampleBattle, TheHeroDiesAndRelivesAndTheRunStillEndsWell) {
  // A frail hero, a pet that barely bites, and two monsters waiting in the ready room.
  patchUnits("hero = { template = \"Actor/Human\", hp = 500", "hero = { template = \"Actor/Human\", hp = 45");
  patchUnits("hp = 200, atk = 20", "hp = 200, atk = 1");
  patchUnits("hp = 120, atk = 30", "hp = 900, atk = 300");
  patchUnits("hp = 180, atk = 40", "hp = 900, atk = 300");
  patchUnits("Units.roomExtras = {", "Units.roomExtras = {\n  [20301] = { { 101, 3, 1 }, { 102, -2, 3 } },");
  ASSERT_EQ(run("# the hero stands where it came in\n", 14), 0) << err();
  EXPECT_TRUE(has("hero died")) << battleLog();
  EXPECT_LT(lineOf("hero died"), lineOf("hero relived, hp 45/45")) << battleLog();
  expectCleanRun();
  EXPECT_EQ(lastOut().find("deaths 0"), std::string::npos) << lastOut();
}

// Each fault leaves its own line, and the run goes on to its end without an exception.
TEST_F(SampleBattle, FaultsOfTheRoadAreReportedAndTheRunGoesOn) {
  patchUnits("hero = { template = \"Actor/Human\", hp = 500, mp = 100", "hero = { template = \"Actor/Human\", hp = 500, mp = 30");
  std::string input =
      "1.0 move 500 0 500\n"     // a point off every floor
      "1.5 skill 1003\n"          // a bolt with nobody in reach
      "2.0 skill 1004\n"          // the shield: 25 of the 30 mana
      "2.5 skill 1002\n"          // 20 more: refused
      "3.0 attack-nearest\n"      // nobody in this room
      "4.0 move 8 0 1\n6.0 move 18 0 4\n" +
      [] {
        std::ostringstream s;
        for (double t = 9.0; t < 15; t += 0.8) s << t << " attack-nearest\n";
        return s.str();
      }() +
      "15.5 move 30 0 7\n";  // on, with what was dropped left lying
  ASSERT_EQ(run(input, 19), 0) << err();
  for (const char* l : {"skill refused: no target in reach (54)", "hero casts guard", "hero shielded",
                        "skill refused: not enough mana (8)", "attack: no foe in reach", "room 1002 entered"})
    EXPECT_TRUE(has(l)) << l << "\n" << battleLog();
  expectCleanRun();
}

// The hero shoots and walks back out of the room as soon as the cast lets him: the bolt flies on
// and hits, and the run goes on without him in the room.
TEST_F(SampleBattle, ABoltInFlightLandsAfterItsShooterLeftTheRoom) {
  ASSERT_EQ(run("1.0 move 8 0 1\n3.0 move 18 0 4\n6.0 attack-nearest\n6.6 skill 1003\n6.7 move 8 0 1\n"
                "8.0 move 18 0 4\n9.0 skill 1003\n9.1 move 8 0 1\n", 13), 0) << err();
  EXPECT_TRUE(has("hero casts bolt")) << battleLog();
  EXPECT_LT(lineOf("hero casts bolt"), lineOf("hero's bolt hits Mon_")) << battleLog();
  EXPECT_TRUE(has("room 1001 entered again")) << battleLog();
  expectCleanRun();
}

TEST_F(SampleBattle, FrameTimesMarkTheMapBuildsFramesAsLoadFrames) {
  fs::path frames = dir / "frames.txt";
  ASSERT_EQ(run("", 2, " --fps 30 --frame-times " + frames.string()), 0) << err();
  auto l = lines(readFile(frames));
  ASSERT_EQ(l.size(), 60u) << "one line per battle frame";
  size_t load = 0;
  while (load < l.size() && l[load].size() > 5 && l[load].compare(l[load].size() - 5, 5, " load") == 0) ++load;
  EXPECT_GE(load, 1u) << "the map is built in the battle's first frames";
  EXPECT_LT(load, 30u);
  for (size_t i = load; i < l.size(); ++i) {
    EXPECT_EQ(l[i].find("load"), std::string::npos) << "line " << i << ": the hero stands in the map from then on";
    EXPECT_GT(std::atof(l[i].c_str()), 0) << l[i];
  }
  EXPECT_TRUE(has("hero enters at")) << battleLog();
}

TEST_F(SampleBattle, TwoRunsGiveTheSameBattleLinesAndStateHashes) {
  std::string input = sampleScript();
  ASSERT_EQ(run(input, 14), 0) << err();
  auto first = battleLines();
  ASSERT_EQ(run(input, 14), 0) << err();
  auto second = battleLines();
  EXPECT_GE(std::count_if(first.begin(), first.end(), [](auto& l) { return l.find("state at") != std::string::npos; }), 11);
  EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](auto& l) { return l.find("killed by") != std::string::npos; }));
  EXPECT_EQ(first, second);
}

// Taps given as world points: who died, what was picked up and which rooms were entered do not
// depend on the frame rate. Hp, hashes and the moment of each line may (see docs/architecture.md).
TEST_F(SampleBattle, ThirtyAndSixtyFramesASecondGiveTheSameOutcome) {
  auto outcome = [this] {
    std::vector<std::string> out;
    for (auto& l : battleLines(false))
      for (const char* key : {" entered", "picked up ", " killed by ", "hero died", " cleared,"})
        if (l.find(key) != std::string::npos && l.find("ended:") == std::string::npos) {
          // Who landed the last blow is timing; who died is the outcome.
          std::string line = l.substr(0, l.find(" killed by ") == std::string::npos ? l.size() : l.find(" killed by ") + 7);
          out.push_back(line);
        }
    std::sort(out.begin(), out.end());
    return out;
  };
  std::string input = sampleScript();
  ASSERT_EQ(run(input, 20, " --fps 30"), 0) << err();
  auto at30 = outcome();
  ASSERT_EQ(run(input, 20, " --fps 60"), 0) << err();
  auto at60 = outcome();
  EXPECT_FALSE(at30.empty());
  EXPECT_EQ(at30, at60);
}

}  // namespace
