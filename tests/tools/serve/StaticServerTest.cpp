// The loopback resource server, in-process and as the tessar-serve program.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "support/TestSupport.h"
#include "tools/serve/StaticServer.h"

using tessar::serve::StaticServer;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// secret.txt lies beside the served www folder, so a path that climbs out would reach a real file
// and show its text.
struct Served : ::testing::Test {
  void SetUp() override {
    writeFile(dir / "www/files.txt", "a.txt=3,abc\n");
    // The explicit length keeps the leading zero byte; from the pointer alone the string would be
    // empty. The spaces in the path make the request depend on percent-decoding.
    writeFile(dir / "www/and/sub dir/a b.ab", std::string("\0\1\2", 3));
    writeFile(dir / "secret.txt", "do not serve");
  }
  TempDir dir;
};

TEST_F(Served, ServesFilesOfTheFolderOnLoopback) {
  StaticServer s((dir / "www").string());
  ASSERT_TRUE(s.start());
  EXPECT_GT(s.port(), 0);
  EXPECT_EQ(s.url(), "http://127.0.0.1:" + std::to_string(s.port()));
  httplib::Client c("127.0.0.1", s.port());
  auto r = c.Get("/files.txt");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "a.txt=3,abc\n");
  r = c.Get("/and/sub%20dir/a%20b.ab");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, std::string("\0\1\2", 3));
  EXPECT_EQ(s.requestCount("/files.txt"), 1);
  // Requests are counted under the decoded path, not under the one sent with %20.
  EXPECT_EQ(s.requestCount("/and/sub dir/a b.ab"), 1);
}

TEST_F(Served, MissingFilesAndEscapesAre404) {
  StaticServer s((dir / "www").string());
  ASSERT_TRUE(s.start());
  httplib::Client c("127.0.0.1", s.port());
  // The last path hides its dots: %2e%2e is .. once decoded.
  for (const char* path : {"/nothing.txt", "/../secret.txt", "/and/../../secret.txt", "/%2e%2e/secret.txt"}) {
    auto r = c.Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path;
    EXPECT_EQ(r->body.find("do not serve"), std::string::npos) << path;
  }
}

TEST_F(Served, RefusesAMissingFolderAndStopsCleanly) {
  StaticServer bad((dir / "nope").string());
  EXPECT_FALSE(bad.start());
  StaticServer s((dir / "www").string());
  ASSERT_TRUE(s.start());
  int port = s.port();
  s.stop();
  EXPECT_FALSE(s.running());
  httplib::Client c("127.0.0.1", port);
  // A false result means that no response came at all, unlike a 404, which is a response.
  EXPECT_FALSE(c.Get("/files.txt"));
  // The same port can be taken again on purpose.
  StaticServer again((dir / "www").string());
  EXPECT_TRUE(again.start(port));
  EXPECT_EQ(again.port(), port);
}

TEST_F(Served, ProgramPrintsItsPortLogsEachRequestAndEndsOnSigterm) {
  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  // Nothing is allocated between the fork and the exec: another thread may hold the allocator.
  const std::string root = (dir / "www").string();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    execl(TESSAR_SERVE_EXE, TESSAR_SERVE_EXE, root.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and buffered output copied from
    // the parent.
    _exit(127);
  }
  // The parent must close its write ends, or the reads below would not see end of file once the
  // child is gone.
  close(out[1]);
  close(err[1]);
  std::string line;
  char ch;
  while (read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
  close(out[0]);
  int port = std::atoi(line.c_str());
  ASSERT_GT(port, 0) << "first line: " << line;
  httplib::Client c("127.0.0.1", port);
  auto r = c.Get("/files.txt");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "a.txt=3,abc\n");
  auto missing = c.Get("/none.txt");
  ASSERT_TRUE(missing);
  kill(pid, SIGTERM);
  int status = 0;
  // The child is waited for before its log is read; the two short lines fit in the pipe's buffer,
  // so it cannot block on writing them.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string logged;
  while (read(err[0], &ch, 1) == 1) logged += ch;
  close(err[0]);
  EXPECT_EQ(logged, "GET /files.txt 200\nGET /none.txt 404\n");
}

}  // namespace
