/*
 * Checks that a download written to disk in blocks can stop half way, resume later and take its
 * final name only when it is whole. A test first asks getOriLength for the bytes already on disk,
 * then has the full length in m_lAllLength and passes blocks to Download. Drain has to come before
 * progress or files are looked at, because blocks may still be waiting to be written. The last
 * case sends a body from a local server through MyDownloadHandler instead of calling Download by
 * hand.
 */
#include "src/update/BrokenPointHttp.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "UpdateTestSupport.h"
#include "engine/web/Http.h"
#include "support/TestSupport.h"

using tessar::BrokenPointHttp;
using tessar::MyDownloadHandler;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

class BrokenPoint : public testing_support::WorldTest {
 protected:
  TempDir dir;
  std::string p(const std::string& rel) const { return (dir / rel).string(); }
};

TEST_F(BrokenPoint, HalfABlockGivesFiftyPercentAndNoFinishedFile) {
  BrokenPointHttp http;
  EXPECT_EQ(http.getOriLength(p("dl")), 0);
  http.m_lAllLength = 2048;
  http.Download(std::string(1024, 'a'));
  http.Drain();
  EXPECT_EQ(http.progress(), 50.f);
  EXPECT_FALSE(fs::exists(dir / "dl/Zip.zip")) << "only a finished download carries the final name";
  EXPECT_EQ(fs::file_size(dir / "dl/Zip.zip.part"), 1024u);
  // Lets go of the part file before a second writer opens the same path.
  http.Close();

  // A new run resumes from what is on disk and finishes under the final name.
  BrokenPointHttp again;
  EXPECT_EQ(again.getOriLength(p("dl")), 1024);
  // The full length again, not the rest: 1024 bytes on disk + 512 + 512 = 2048, which makes 100
  // percent.
  again.m_lAllLength = 2048;
  again.Download(std::string(512, 'b'));
  again.Download(std::string(512, 'c'));
  again.Drain();
  EXPECT_EQ(again.progress(), 100.f);
  EXPECT_TRUE(again.complete());
  std::string data = readFile(dir / "dl/Zip.zip");
  EXPECT_EQ(data, std::string(1024, 'a') + std::string(512, 'b') + std::string(512, 'c')) << "blocks keep their order";
  EXPECT_FALSE(fs::exists(dir / "dl/Zip.zip.part"));
}

TEST_F(BrokenPoint, AFullFileWritesNothingMore) {
  writeFile(dir / "dl/Zip.zip", std::string(2048, 'x'));
  BrokenPointHttp http;
  EXPECT_EQ(http.getOriLength(p("dl")), 2048);
  http.m_lAllLength = 2048;
  http.Download(std::string(100, 'y'));
  http.Drain();
  EXPECT_EQ(http.progress(), 100.f);
  EXPECT_EQ(readFile(dir / "dl/Zip.zip"), std::string(2048, 'x'));
}

TEST_F(BrokenPoint, HandlerFeedsTheWriterFromARealTransfer) {
  update_test::Loopback server;
  std::string body(200000, '\0');
  // The pattern repeats every 251 bytes, so blocks lost or swapped on the way would show in the
  // comparison.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i % 251);
  server.srv().Get("/Zip.zip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/zip");
  });
  server.start();
  auto http = std::make_shared<BrokenPointHttp>();
  ASSERT_EQ(http->getOriLength(p("dl")), 0);
  auto req = engine::WebRequest::get(server.url("/Zip.zip"));
  req->setDownloadHandler(std::make_shared<MyDownloadHandler>(http));
  req->send();
  ASSERT_TRUE(update_test::stepUntil([&] { return req->isDone(); }));
  EXPECT_EQ(req->error(), "");
  EXPECT_EQ(http->m_lAllLength.load(), 200000);
  http->Drain();
  EXPECT_EQ(http->progress(), 100.f);
  EXPECT_EQ(readFile(dir / "dl/Zip.zip"), body);
  engine::WebClient::abortAll();
}

}  // namespace
