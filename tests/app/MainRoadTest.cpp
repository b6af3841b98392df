// The whole road through the host program: the sample content packed into a package and a
// resource server folder, served on 127.0.0.1, and `tessar` run on a fresh user data folder.
#include <gtest/gtest.h>

#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/TestSupport.h"
#include "tools/pack/Packer.h"
#include "tools/serve/StaticServer.h"

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::sourceDir;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

class MainRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(sourceDir() / "content", dir / "server-content", fs::copy_options::recursive);
    writeFile(dir / "server-content/files/notice.txt", "server only\n");
    packPackage(sourceDir() / "content/settings.json");
    packServer();
    ASSERT_TRUE(server.start());
  }
  void TearDown() override { server.stop(); }

  // The package with its settings file, and the server folder, as the packer lays them out.
  void packPackage(const fs::path& settings) {
    tessar_pack::PackOptions o;
    o.contentDir = (sourceDir() / "content").string();
    o.outDir = (dir / "package").string();
    o.settingsFile = settings.string();
    std::string error;
    ASSERT_TRUE(tessar_pack::pack(o, error)) << error;
  }
  void packServer(bool baseArchive = false) {
    fs::remove_all(dir / "server/qtrandroid_12");
    tessar_pack::PackOptions o;
    o.contentDir = (dir / "server-content").string();
    o.outDir = (dir / "server").string();
    o.server = true;
    o.baseArchive = baseArchive;
    std::string error;
    ASSERT_TRUE(tessar_pack::pack(o, error)) << error;
  }
  std::string command(const std::string& serverUrl, const std::string& seconds, const std::string& extra) const {
    return std::string(TESSAR_EXE) + " --package " + (dir / "package").string() + " --user-data " +
           (dir / "user").string() + " --server '" + (serverUrl.empty() ? server.url() : serverUrl) + "' --seconds " +
           seconds + extra + " > " + (dir / "out.txt").string() + " 2> " + (dir / "err.txt").string();
  }
  // Runs the host; gives its exit code. Its log file is read back by the caller.
  int run(const std::string& serverUrl = "", const std::string& seconds = "5", const std::string& extra = "") {
    int rc = std::system(command(serverUrl, seconds, extra).c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::vector<fs::path> leftovers() const {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir / "user", ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename().string().find(".download") != std::string::npos) out.push_back(it->path());
    return out;
  }
  std::string logText() const { return readFile(dir / "user/Log.txt"); }
  // The last line the host wrote to standard error: its one-line reason.
  std::string reason() const {
    std::string err = readFile(dir / "err.txt");
    if (!err.empty() && err.back() == '\n') err.pop_back();
    return err.substr(err.rfind('\n') + 1);
  }
  int asked(const std::string& rel) const { return server.requestCount("/qtrandroid_12/and/" + rel); }
  std::vector<std::string> downloads() const {
    std::vector<std::string> out;
    for (auto& p : server.requests())
      if (p.find("/qtrandroid_12/and/") == 0 && p.find("files") == std::string::npos) out.push_back(p);
    return out;
  }

  TempDir dir;
  tessar::serve::StaticServer server{(dir / "server").string()};
};

TEST_F(MainRoad, FirstRunCopiesChecksDownloadsAndHandsOverToLua) {
  ASSERT_EQ(run(), 0) << readFile(dir / "err.txt");
  std::string log = logText();
  for (const char* line : {"CopyRes2UserFolder() end", "&& PingResServer() cur ip:", "&& OnSceneWasLoaded : Start",
                           "main.lua: Init", "main.lua: Main",
                           // 12 bytes over a local-area network, in some seconds
                           "main.lua: OnHotUpdateComp 0.000012 MB, local network true",
                           "main.lua: GameMain.OnLoadMainAwake, the main scene is up"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(server.requestCount("/pingip.txt"), 1);
  EXPECT_EQ(asked("filesmd5.txt"), 1);
  EXPECT_EQ(asked("files.txt"), 1);
  EXPECT_EQ(downloads(), std::vector<std::string>{"/qtrandroid_12/and/notice.txt"}) << "only what the package lacks";
  EXPECT_EQ(readFile(dir / "user/notice.txt"), "server only\n");
  EXPECT_EQ(readFile(dir / "user/files.txt"), readFile(dir / "server/qtrandroid_12/and/files.txt"));
  EXPECT_NE(readFile(dir / "out.txt").find("load resources list"), std::string::npos) << "the progress line";
}

TEST_F(MainRoad, SecondRunDownloadsNothingAndAChangedFileAlone) {
  ASSERT_EQ(run(), 0) << readFile(dir / "err.txt");
  server.clearRequests();
  ASSERT_EQ(run(), 0) << readFile(dir / "err.txt");
  EXPECT_TRUE(downloads().empty());
  EXPECT_NE(logText().find("main.lua: OnHotUpdateComp 0.000000 MB, local network false"), std::string::npos) << logText();
  EXPECT_EQ(logText().find("CopyRes2UserFolder() end"), std::string::npos) << "the package is copied once per version";

  writeFile(dir / "server-content/files/notice.txt", "changed on the server\n");
  packServer();
  server.clearRequests();
  ASSERT_EQ(run(), 0) << readFile(dir / "err.txt");
  EXPECT_EQ(downloads(), std::vector<std::string>{"/qtrandroid_12/and/notice.txt"});
  EXPECT_EQ(readFile(dir / "user/notice.txt"), "changed on the server\n");
}

TEST_F(MainRoad, TamperedDownloadKeepsTheOldFileAndShowsTheFailure) {
  ASSERT_EQ(run(), 0) << readFile(dir / "err.txt");
  // The list promises one body, the server sends another of the same size.
  writeFile(dir / "server-content/files/notice.txt", "changed on the server\n");
  packServer();
  writeFile(dir / "server/qtrandroid_12/and/notice.txt", "CHANGED ON THE SERVER\n");
  EXPECT_EQ(run(), 1) << "the update failed";
  EXPECT_EQ(readFile(dir / "user/notice.txt"), "server only\n") << "nothing unchecked replaces a file";
  EXPECT_EQ(logText().find("main.lua: Init"), std::string::npos) << "no hand-over after a failed download";
  EXPECT_NE(logText().find("LoadRes4Save()"), std::string::npos) << logText();
  EXPECT_EQ(reason(), "tessar: the update stopped at a dialog: Download file failure.please quit and restart the "
                      "game. / name:notice.txt / Please check the network connection and restart the game  [Quit]");
  EXPECT_NE(readFile(dir / "out.txt").find("[dialog] Download file failure"), std::string::npos)
      << "the dialog is printed where the loading line is";
}

TEST_F(MainRoad, ExitStatusSaysHowFarTheRoadCame) {
  // Scripts that raise in Init: the hand-over came, the scripts failed.
  writeFile(dir / "server-content/files/lua/main.lua", "function Init() error('broken on purpose') end\nfunction Main() end\n");
  packServer();
  EXPECT_EQ(run(), 3);
  EXPECT_EQ(reason().rfind("tessar: the scripts failed: ", 0), 0u) << reason();
  EXPECT_NE(reason().find("broken on purpose"), std::string::npos) << reason();

  // Too little time for the road.
  EXPECT_EQ(run("", "0.05"), 4);
  EXPECT_EQ(reason().rfind("tessar: no hand-over to Lua within 0.05 s", 0), 0u) << reason();

  // A bad address is refused before anything runs.
  EXPECT_EQ(run("ftp://127.0.0.1/x"), 2);
  EXPECT_NE(readFile(dir / "err.txt").find("--server needs an http:// or https:// address, got 'ftp://127.0.0.1/x'"),
            std::string::npos);
}

TEST_F(MainRoad, BattleInputWithoutABattleIsSkippedAndABadLineStopsTheStart) {
  writeFile(dir / "input.txt", "0.5 joy 1 0\n1 skill 3\n1.5 move 1 0 1\n2 joy-end\n2.5 button Nothing Here\n");
  ASSERT_EQ(run("", "5", " --input " + (dir / "input.txt").string()), 0) << readFile(dir / "err.txt");
  std::string log = logText();
  EXPECT_NE(log.find("main.lua: Main"), std::string::npos) << log;
  EXPECT_NE(log.find("line 1: no touch input in the scene"), std::string::npos) << log;
  EXPECT_EQ(log.find("line 3: no touch input"), std::string::npos) << "logged once";
  EXPECT_NE(log.find("line 5: no active object 'Nothing Here'"), std::string::npos) << log;
  EXPECT_EQ(log.find("[battle] state at"), std::string::npos) << "no battle, no state lines";

  writeFile(dir / "input.txt", "0.5 tap 1 1\n1 skill fire\n");
  EXPECT_EQ(run("", "5", " --input " + (dir / "input.txt").string()), 2);
  EXPECT_NE(readFile(dir / "err.txt").find("input.txt: line 2: skill needs a whole skill id"), std::string::npos)
      << readFile(dir / "err.txt");
}

// A Main that never returns ends the run: interrupted while the hook can reach it, ended by the
// watchdog when the script took the hook away. `timeout` only bounds a host that would hang.
TEST_F(MainRoad, AnEndlessMainEndsTheRunWithItsReason) {
  struct Case {
    const char* main;
    int status;
    const char* said;
  } cases[] = {
      {"function Main() while true do end end", 3, "interrupted: Main ran longer than 1 s"},
      {"function Main() debug.sethook() while true do end end", 5,
       "Lua watchdog: Main has not returned after 2 s and cannot be interrupted; ending the run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.main);
    writeFile(dir / "server-content/files/lua/main.lua", std::string("function Init() end\n") + c.main + "\n");
    packServer();
    auto started = std::chrono::steady_clock::now();
    int rc = std::system(("timeout -s KILL 120 " + command("", "600", " --lua-timeout 1")).c_str());
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(WIFEXITED(rc)) << "killed after " << took << " s";
    EXPECT_EQ(WEXITSTATUS(rc), c.status) << readFile(dir / "err.txt");
    EXPECT_NE(readFile(dir / "err.txt").find(c.said), std::string::npos) << readFile(dir / "err.txt");
    EXPECT_LT(took, 100) << "the run ended on its own, long before --seconds";
  }
}

TEST_F(MainRoad, SmallPackageRoadUnpacksThePackersBaseArchive) {
  std::string settings = readFile(sourceDir() / "content/settings.json");
  settings.replace(settings.find("\"isMiniPackage\": false"), 22, "\"isMiniPackage\": true");
  writeFile(dir / "mini.json", settings);
  fs::remove_all(dir / "package");
  packPackage(dir / "mini.json");
  packServer(true);
  // The question about the archive's size comes first; a tap where its first button stands answers
  // it, whenever it comes (taps elsewhere in the run land on nothing). Simulated time runs ahead
  // of the unzip's worker, so the run is given plenty of it.
  std::string taps;
  for (int i = 1; i <= 40; ++i) taps += std::to_string(i * 0.5) + " tap 207 469\n";
  writeFile(dir / "input.txt", taps);
  ASSERT_EQ(run("", "60", " --input " + (dir / "input.txt").string()), 0) << readFile(dir / "err.txt");
  EXPECT_NE(readFile(dir / "out.txt").find("[dialog] 1MB resources need to be downloaded."), std::string::npos)
      << readFile(dir / "out.txt");
  EXPECT_EQ(downloads(), (std::vector<std::string>{"/qtrandroid_12/and/zipSize.txt", "/qtrandroid_12/and/qtrandroid_12.zip"}))
      << "the archive held every listed file";
  EXPECT_EQ(readFile(dir / "user/notice.txt"), "server only\n");
  EXPECT_NE(logText().find("main.lua: Main"), std::string::npos);
}

TEST_F(MainRoad, ARunKilledMidTransferLeavesNothingAfterTheNextRun) {
  writeFile(dir / "server-content/files/big.bin", std::string(1 << 20, 'b'));
  packServer();
  // The big file is served by hand: half of it, then nothing until released.
  std::string body = readFile(dir / "server/qtrandroid_12/and/big.bin");
  fs::remove(dir / "server/qtrandroid_12/and/big.bin");
  std::atomic<bool> release{false}, stopping{false};
  httplib::Server slow;
  ASSERT_TRUE(slow.set_mount_point("/", (dir / "server").string()));
  slow.Get("/qtrandroid_12/and/big.bin", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body.size(), "application/octet-stream", [&](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset == 0) return sink.write(body.data(), body.size() / 2);
      while (!release && !stopping) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return !stopping && sink.write(body.data() + offset, body.size() - offset);
    });
  });
  int port = slow.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { slow.listen_after_bind(); });
  testing_support::OnExit stop([&] {
    stopping = true;
    slow.stop();
    serving.join();
  });
  while (!slow.is_running()) std::this_thread::yield();
  std::string url = "http://127.0.0.1:" + std::to_string(port);

  // Simulated time passes fast; the run must outlast the wait for the file. The command is built
  // before the fork: the server's threads may hold the allocator's lock at that moment, and a child
  // that allocates would wait on it for ever.
  const std::string shell = "exec " + command(url, "3000", "");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", shell.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Killed once a good part of the file stands in its temporary file (the writer's buffer may
  // still hold the last bytes of the half that was sent).
  // The deadline only bounds a broken run; a loaded machine may take long to reach the file. A run
  // that ends on its own before it gets there fails at once, with what it printed.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  bool half = false, ended = false;
  while (!half && !ended && std::chrono::steady_clock::now() < until) {
    for (auto& p : leftovers()) {
      std::error_code ec;
      auto size = fs::file_size(p, ec);
      half |= !ec && size >= body.size() / 4;
    }
    if (!half) {
      ended = waitpid(pid, nullptr, WNOHANG) == pid;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  ASSERT_TRUE(half) << "the run was not killed mid-transfer; it printed:\n"
                    << readFile(dir / "out.txt") << readFile(dir / "err.txt") << "\nits log:\n" << logText();
  EXPECT_EQ(leftovers().size(), 1u);

  release = true;
  EXPECT_EQ(run(url, "60"), 0) << readFile(dir / "err.txt");
  EXPECT_TRUE(leftovers().empty()) << leftovers().front();
  EXPECT_EQ(readFile(dir / "user/big.bin"), body);
  EXPECT_NE(logText().find("removed 1 unfinished downloads"), std::string::npos);
}

TEST_F(MainRoad, UnreachableServerEndsInItsDialogAndNamesTheAddress) {
  testing_support::RefusingPort dead;
  std::string url = dead.url();
  EXPECT_EQ(run(url), 1);
  EXPECT_NE(logText().find("[DownloadManager] PingServer2() no answer from " + url + "/pingip.txt: "), std::string::npos)
      << logText();
  EXPECT_NE(reason().find("the update stopped at a dialog: "), std::string::npos) << reason();
  std::string out = readFile(dir / "out.txt");
  EXPECT_EQ(out.find_first_of("\r\033"), std::string::npos) << "no terminal codes when the output is not a terminal";
  EXPECT_NE(out.find("check resources server  "), std::string::npos) << out;
}

}  // namespace
