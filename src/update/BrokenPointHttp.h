#pragma once
// A resumable download of an archive into "Zip.zip": the handler gets the body block by block and
// the writer appends each block on a background thread. Until the expected length is on disk the
// bytes live in "Zip.zip.part" in the same folder; the finished file is synced and renamed to
// "Zip.zip", so a broken download never looks complete.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/web/Http.h"

namespace tessar {

class BrokenPointHttp {
 public:
  static constexpr const char* kFileName = "Zip.zip";

  BrokenPointHttp() = default;
  ~BrokenPointHttp();
  BrokenPointHttp(const BrokenPointHttp&) = delete;
  BrokenPointHttp& operator=(const BrokenPointHttp&) = delete;

  // Opens (creating it if needed) the download in `_fileDirectory` and gives the bytes already
  // there; -1 when it cannot be opened.
  int64_t getOriLength(const std::string& _fileDirectory);
  // Queues one block for the writer thread; blocks are written in the order given.
  void Download(std::string data);
  void Close();
  // Waits until every queued block is written (tests, shutdown).
  void Drain();

  float progress() const { return progress_.load(); }
  std::atomic<bool> isStop{false};
  std::atomic<int64_t> m_lAllLength{0};
  std::thread thread;
  int fileStream = -1;
  bool complete() const { return complete_.load(); }

 private:
  void writerLoop();
  void writeBlock(const std::string& block);
  void finishFile();

  std::atomic<float> progress_{0};
  std::atomic<bool> complete_{false};
  std::string partPath_, finalPath_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::string> queue_;
  bool busy_ = false, quit_ = false;
};

class MyDownloadHandler : public engine::ScriptedDownloadHandler {
 public:
  explicit MyDownloadHandler(std::shared_ptr<BrokenPointHttp> http) : m_http(std::move(http)) {}
  bool ReceiveData(const char* data, size_t dataLength) override;
  void ReceiveContentLength(int64_t contentLength) override;
  std::shared_ptr<BrokenPointHttp> m_http;
};

}  // namespace tessar
