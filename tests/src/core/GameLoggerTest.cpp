/*
 * Runs GameLogger through simulated frames and checks what ends up in Log.txt. Captured lines go
 * into a save queue and into a bounded queue for the on-screen view. The save queue is written
 * after five seconds of physics time, at shutdown, or by a direct call of writeQueue. Tests that
 * look at the file usually step one frame first, because the logger's start deletes the file of
 * the previous run.
 */
#include "src/core/GameLogger.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "engine/core/Runtime.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/platform/Paths.h"
#include "support/TestSupport.h"

using tessar::GameLogger;
using testing_support::readFile;

namespace {
class GameLoggerTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::Paths::setUserData(dir.str());
  }
  GameLogger* makeLogger() {
    auto* o = engine::SceneObject::create("GameApp");
    return o->addComponent<GameLogger>();
  }
  std::string logFile() const { return (dir / "Log.txt").string(); }
  // Splits the file at line feeds. The number of entries equals the number of log lines only while
  // no error with a stack is in the file, since a stack adds lines of its own.
  std::vector<std::string> fileLines() const {
    std::vector<std::string> out;
    std::istringstream in(readFile(logFile()));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  testing_support::TempDir dir;
};
}  // namespace

TEST_F(GameLoggerTest, StartDeletesTheOldFileAndASilentRunLeavesNone) {
  testing_support::writeFile(dir / "Log.txt", "previous run\n");
  makeLogger();
  // 300 steps of 0.02 s make 6 s, past the write interval, and quit gives a further chance to
  // write. With an empty queue neither may create a file.
  testing_support::stepFrames(300, 0.02f);
  engine::Runtime::quit();
  EXPECT_FALSE(std::filesystem::exists(logFile()));
}

TEST_F(GameLoggerTest, LinesAreWrittenInOrderAfterFiveSecondsOfPhysicsTime) {
  testing_support::writeFile(dir / "Log.txt", "previous run\n");
  auto* logger = makeLogger();
  engine::logInfo("before start");  // captured between activation and start: goes into the new file
  testing_support::stepFrames(1, 0.02f);
  for (int i = 0; i < 200; ++i) GameLogger::Log("line " + std::to_string(i));
  // With the frame above this makes 241 steps, or 4.82 s, just short of the interval. The 20 steps
  // after the check bring it to 5.22 s.
  testing_support::stepFrames(240, 0.02f);
  EXPECT_FALSE(std::filesystem::exists(logFile())) << "no write before 5 s of physics steps";
  testing_support::stepFrames(20, 0.02f);
  auto lines = fileLines();
  // The 200 numbered lines and the one logged before the start.
  ASSERT_EQ(lines.size(), 201u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\[Log\]\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\]before start)"))) << lines[0];
  for (int i = 0; i < 200; ++i) EXPECT_TRUE(lines[i + 1].ends_with("]line " + std::to_string(i))) << lines[i + 1];
  EXPECT_EQ(logger->m_LogQueueForGUI.size(), GameLogger::kGuiQueueSize);
  // The view keeps the newest lines: 72 to 199 are 128 entries, so 73 of the 201 have left at the
  // front, "before start" among them.
  EXPECT_EQ(logger->m_LogQueueForGUI.front().text, "line 72");
  EXPECT_EQ(logger->m_LogQueueForGUI.back().text, "line 199");
  EXPECT_TRUE(logger->m_LogQueueForSave.empty());
}

TEST_F(GameLoggerTest, ErrorsCarryTheirStackAndOtherKindsDoNot) {
  makeLogger();
  testing_support::stepFrames(1, 0.02f);
  engine::LogHub::write(engine::LogKind::Error, "bad thing", "  at frame one\n");
  engine::LogHub::write(engine::LogKind::Exception, "thrown thing", "  at frame two\n");
  GameLogger::LogWarning("careful");
  engine::Runtime::quit();
  std::string text = readFile(logFile());
  // The stack follows its message directly, on lines without a prefix of their own.
  EXPECT_NE(text.find("]bad thing\n  at frame one\n"), std::string::npos) << text;
  EXPECT_NE(text.find("]thrown thing\n"), std::string::npos);
  EXPECT_EQ(text.find("at frame two"), std::string::npos);
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n\[Warning\]\[[^\]]+\]careful\n)"))) << text;
  EXPECT_TRUE(text.starts_with("[Error]["));
}

TEST_F(GameLoggerTest, SwitchedOffCapturesAndWritesNothing) {
  auto* logger = makeLogger();
  // Cleared before the first frame, so capture, timed write and the write at quit are all covered
  // by the missing file.
  logger->m_IsWriteLog = false;
  engine::logInfo("ignored");
  testing_support::stepFrames(300, 0.02f);
  engine::Runtime::quit();
  EXPECT_FALSE(std::filesystem::exists(logFile()));
}

TEST_F(GameLoggerTest, PausedGameWaitsUntilShutdown) {
  makeLogger();
  testing_support::stepFrames(1, 0.02f);
  engine::logInfo("while paused");
  // At time scale 0 physics time stands still, so 600 frames do not bring the interval any closer
  // and the line waits in the queue until quit.
  engine::Time::setTimeScale(0);
  testing_support::stepFrames(600, 0.02f);
  EXPECT_FALSE(std::filesystem::exists(logFile()));
  engine::Runtime::quit();
  EXPECT_NE(readFile(logFile()).find("]while paused\n"), std::string::npos);
}

TEST_F(GameLoggerTest, SaveQueueIsBoundedAndSaysHowManyLinesWentMissing) {
  auto* logger = makeLogger();
  logger->m_SaveQueueLimit = 10;
  testing_support::stepFrames(1, 0.02f);
  for (int i = 0; i < 25; ++i) GameLogger::Log("n" + std::to_string(i));
  // 25 lines went into a queue for 10, so the oldest 15, n0 to n14, were dropped and n15 to n24
  // remain.
  EXPECT_EQ(logger->m_LogQueueForSave.size(), 10u);
  EXPECT_TRUE(logger->writeQueue());
  auto lines = fileLines();
  // Ten kept lines plus the notice, which is written ahead of them, where the gap is.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_TRUE(lines[0].starts_with("[Warning]["));
  EXPECT_NE(lines[0].find("15 older log lines were dropped"), std::string::npos) << lines[0];
  EXPECT_TRUE(lines[1].ends_with("]n15"));
  EXPECT_TRUE(lines[10].ends_with("]n24"));
  GameLogger::Log("after");
  EXPECT_TRUE(logger->writeQueue());
  // 11 lines plus "after". The second write appends, and a repeated notice would make it 13.
  EXPECT_EQ(fileLines().size(), 12u) << "the count is reported once";
}

TEST_F(GameLoggerTest, FailedWriteKeepsTheQueueForTheNextTry) {
  auto* logger = makeLogger();
  testing_support::stepFrames(1, 0.02f);
  // No folder or file can be created below a regular file, so using this one as the user data
  // folder makes the write fail whatever rights the test runs with.
  testing_support::writeFile(dir / "blocker", "a file where a folder should be");
  engine::Paths::setUserData((dir / "blocker").string());
  GameLogger::Log("kept");
  EXPECT_FALSE(logger->writeQueue());
  // The logger captures its own error message too, so the queue now holds "kept" and the failure,
  // and both reach the file at the next try.
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "GameLogger: cannot write"));
  engine::Paths::setUserData(dir.str());
  EXPECT_TRUE(logger->writeQueue());
  std::string text = readFile(logFile());
  EXPECT_NE(text.find("]kept\n"), std::string::npos);
  EXPECT_NE(text.find("GameLogger: cannot write"), std::string::npos) << "the failure itself is logged too";
}

TEST_F(GameLoggerTest, StaticFunctionsPassTextOnlyWhileShowDebugLogIsSet) {
  GameLogger::m_ShowDebugLog = false;
  GameLogger::Log("hidden");
  GameLogger::LogError("hidden error");
  // The flag is static and outlives the test. It has to be on again for the exception below and
  // for the tests that run afterwards.
  GameLogger::m_ShowDebugLog = true;
  GameLogger::LogException(std::runtime_error("shown"));
  EXPECT_FALSE(log.contains("hidden"));
  // A logged exception arrives as kind Error, with its what() text.
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "shown"));
}
