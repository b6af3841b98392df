/*
 * Appends a download to disk on a background thread so that it can be resumed. getOriLength opens
 * the file and must come before the first Download, as blocks without an open file are dropped.
 * The handler stores the expected length and queues each block; writerLoop takes them out in
 * order. mutex_ guards the queue, busy_ and quit_.
 */
#include "src/update/BrokenPointHttp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "src/core/GameLogger.h"

namespace tessar {

BrokenPointHttp::~BrokenPointHttp() { Close(); }

// Swaps the descriptor and the paths without the lock, so call it only while the writer has
// nothing to do.
int64_t BrokenPointHttp::getOriLength(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  finalPath_ = dir + "/" + kFileName;
  partPath_ = finalPath_ + ".part";
  if (fileStream >= 0) ::close(fileStream);
  bool done = std::filesystem::is_regular_file(finalPath_, ec);
  complete_ = done;
  // Opened without O_TRUNC, so bytes from an earlier run stay and their count is returned.
  fileStream = ::open((done ? finalPath_ : partPath_).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fileStream < 0) {
    GameLogger::LogError("[BrokenPointHttp] cannot open " + partPath_ + ": " + std::strerror(errno));
    return -1;
  }
  struct stat st {};
  return ::fstat(fileStream, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

void BrokenPointHttp::Download(std::string data) {
  isStop = false;
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(data));
  if (!thread.joinable()) {
    quit_ = false;
    thread = std::thread([this] { writerLoop(); });
  }
  cv_.notify_all();
}

void BrokenPointHttp::writerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return quit_ || !queue_.empty(); });
    // Woken with an empty queue means quit_ is set.
    if (queue_.empty()) return;
    std::string block = std::move(queue_.front());
    queue_.pop_front();
    // Marks the block that has left the queue but is not written yet; without it Drain would
    // return too early. The lock is released during the write so that Download does not wait for
    // the disk.
    busy_ = true;
    lock.unlock();
    writeBlock(block);
    lock.lock();
    busy_ = false;
    cv_.notify_all();
  }
}

void BrokenPointHttp::writeBlock(const std::string& block) {
  if (fileStream < 0) return;
  struct stat st {};
  if (::fstat(fileStream, &st) != 0) return;
  // The current file size is the write position, so blocks append to whatever an earlier run left.
  int64_t offset = st.st_size;
  int64_t all = m_lAllLength.load();
  if (all > 0 && offset >= all) {
    progress_ = static_cast<float>(offset * 100 / all);
    return;
  }
  size_t pos = 0;
  while (pos < block.size()) {
    if (isStop) return;
    // Small pieces let isStop take effect mid-block: 2500 bytes go out as 1024, 1024 and 452.
    size_t piece = std::min<size_t>(1024, block.size() - pos);
    ssize_t w = ::pwrite(fileStream, block.data() + pos, piece, offset);
    if (w < 0) {
      if (errno == EINTR) continue;
      GameLogger::LogError(std::string("[BrokenPointHttp] write failed: ") + std::strerror(errno));
      return;
    }
    pos += static_cast<size_t>(w);
    offset += w;
    if (all > 0) progress_ = static_cast<float>(offset * 100 / all);
  }
  if (all > 0 && offset >= all) finishFile();
}

void BrokenPointHttp::finishFile() {
  if (complete_) return;
  // Synced before the rename, so the final name never appears ahead of the contents.
  if (::fsync(fileStream) != 0 || ::rename(partPath_.c_str(), finalPath_.c_str()) != 0) {
    GameLogger::LogError("[BrokenPointHttp] cannot finish " + finalPath_ + ": " + std::strerror(errno));
    return;
  }
  complete_ = true;
}

void BrokenPointHttp::Drain() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void BrokenPointHttp::Close() {
  // Set before taking the lock, so a write in progress stops after its current piece. The thread
  // is joined before the descriptor it uses is closed.
  isStop = true;
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    queue_.clear();
    cv_.notify_all();
  }
  if (thread.joinable()) thread.join();
  if (fileStream >= 0) ::close(fileStream);
  fileStream = -1;
}

bool MyDownloadHandler::ReceiveData(const char* data, size_t dataLength) {
  // The writer uses the block after this call has returned, so it gets its own copy.
  m_http->Download(std::string(data, dataLength));
  return ScriptedDownloadHandler::ReceiveData(data, dataLength);
}

void MyDownloadHandler::ReceiveContentLength(int64_t contentLength) {
  ScriptedDownloadHandler::ReceiveContentLength(contentLength);
  m_http->m_lAllLength = contentLength;
}

}  // namespace tessar
