#pragma once
// Unpacks an archive on a worker thread while the main thread keeps drawing; the caller polls a
// whole-number percentage and the done and failure flags once a frame. Every entry path is
// checked to stay inside the output folder. One MyZip per unzip; always held by shared_ptr, so
// the worker keeps it alive until it ends.
#include <atomic>
#include <memory>
#include <string>

namespace tessar {

class MyZip : public std::enable_shared_from_this<MyZip> {
 public:
  static constexpr int kEntryEstimate = 5038;

  static std::shared_ptr<MyZip> create() { return std::shared_ptr<MyZip>(new MyZip); }

  float progressUpdateTime = 0.2f;
  std::atomic<float> progress{0};
  std::atomic<float> progressOverall{0};
  std::atomic<bool> m_bUnZipCom{false};
  // Set instead of m_bUnZipCom when the archive cannot be opened or an entry cannot be written,
  // so a caller never waits for ever.
  std::atomic<bool> m_bUnZipFailed{false};

  void UnZipFile(const std::string& _zipFile, const std::string& _outForlder);
  // The finished download of an archive, held in memory until the worker ends.
  void UnZipFile(std::string wwwZip, int maxCount, const std::string& _outForlder);
  void UnZipStream(std::string stream, const std::string& _outForlder);
  void ZipFolder(const std::string& _fileFolder, const std::string& _outZip);
  static int FileCount(const std::string& path);

  // Entries refused because their path would leave the output folder.
  int refusedEntries() const { return refused_.load(); }
  // The reason of the last failure, readable once m_bUnZipFailed is set.
  std::string failure() const;

 private:
  MyZip() = default;
  void runEntries(void* archive, const std::string& out, int maxCount);
  void runStream(void* archive, const std::string& out);
  void fail(const std::string& why);

  std::atomic<int> refused_{0};
  std::string failure_;  // written before m_bUnZipFailed is released
};

}  // namespace tessar
