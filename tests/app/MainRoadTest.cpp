// The whole road through the host program: the sample content packed into a package and a
// resource server folder, served on 127.0.0.1, and `tessar` run on a fresh user data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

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
    pack(sourceDir() / "content", dir / "package");
    fs::copy_file(sourceDir() / "content/settings.json", dir / "package/settings.json");
    packServer();
    writeFile(dir / "server/pingip.txt", "ok");
    ASSERT_TRUE(server.start());
  }
  void TearDown() override { server.stop(); }

  static void pack(const fs::path& content, const fs::path& out) {
    std::string error;
    ASSERT_TRUE(tessar_pack::pack({content.string(), out.string(), "tessar"}, error)) << error;
  }
  void packServer() {
    fs::remove_all(dir / "server/qtrandroid_12");
    pack(dir / "server-content", dir / "server/qtrandroid_12/and");
  }
  // Runs the host; gives its exit code. Its log file is read back by the caller.
  int run(const std::string& serverUrl = "", const std::string& seconds = "5") {
    std::string cmd = std::string(TESSAR_EXE) + " --package " + (dir / "package").string() +
                      " --user-data " + (dir / "user").string() + " --server '" +
                      (serverUrl.empty() ? server.url() : serverUrl) + "' --seconds " + seconds + " > " +
                      (dir / "out.txt").string() + " 2> " + (dir / "err.txt").string();
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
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

TEST_F(MainRoad, UnreachableServerEndsInItsDialogAndNamesTheAddress) {
  tessar::serve::StaticServer dead{(dir / "server").string()};
  ASSERT_TRUE(dead.start());
  std::string url = dead.url();
  dead.stop();
  EXPECT_EQ(run(url), 1);
  EXPECT_NE(logText().find("[DownloadManager] PingServer2() no answer from " + url + "/pingip.txt: "), std::string::npos)
      << logText();
  EXPECT_NE(reason().find("the update stopped at a dialog: "), std::string::npos) << reason();
  std::string out = readFile(dir / "out.txt");
  EXPECT_EQ(out.find_first_of("\r\033"), std::string::npos) << "no terminal codes when the output is not a terminal";
  EXPECT_NE(out.find("check resources server  "), std::string::npos) << out;
}

}  // namespace
