/*
 * Copies engine log lines into two bounded queues and appends the save queue to a file in batches.
 * The static functions only write to the engine's log; their lines come back through the
 * subscription made in onEnable, together with lines from other sources. capture fills the queues,
 * and writeQueue empties the save queue on a timer, at quit and on destruction.
 */
#include "src/core/GameLogger.h"

#include <ctime>

#include "engine/core/Time.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"

namespace tessar {
namespace {
std::string localDateTime() {
  std::time_t t = static_cast<std::time_t>(engine::Time::epochMillis() / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}
}  // namespace

bool GameLogger::m_ShowDebugLog = true;

void GameLogger::Log(const std::string& str) {
  if (m_ShowDebugLog) engine::LogHub::write(engine::LogKind::Log, str);
}
void GameLogger::LogWarning(const std::string& str) {
  if (m_ShowDebugLog) engine::LogHub::write(engine::LogKind::Warning, str);
}
void GameLogger::LogError(const std::string& str) {
  if (m_ShowDebugLog) engine::LogHub::write(engine::LogKind::Error, str);
}
void GameLogger::LogException(const std::exception& e) {
  if (m_ShowDebugLog) engine::LogHub::write(engine::LogKind::Error, e.what());
}

void GameLogger::describe(engine::ClassBuilder<GameLogger>& b) {
  b.field("m_ShowDebugLogGUI", &GameLogger::m_ShowDebugLogGUI, engine::kSerialized)
      .field("m_IsWriteLog", &GameLogger::m_IsWriteLog, engine::kSerialized)
      .field("m_UpdateTotal", &GameLogger::m_UpdateTotal, engine::kSerialized)
      .hiddenFromLua();
}

// The subscribed lambda holds a bare this, so the subscription must not outlive the object.
// onDisable zeroes the id, which keeps this from unsubscribing twice.
GameLogger::~GameLogger() {
  if (subscription_) engine::LogHub::unsubscribe(subscription_);
}

std::string GameLogger::logFilePath() { return engine::Paths::userData() + "//" + kFileName; }

void GameLogger::onEnable() {
  if (!subscription_) subscription_ = engine::LogHub::subscribe([this](const engine::LogLine& l) { capture(l); });
}

void GameLogger::onDisable() {
  if (subscription_) engine::LogHub::unsubscribe(subscription_);
  subscription_ = 0;
}

void GameLogger::start() {
  // One run per file; lines captured before start stay queued for the new file.
  auto path = logFilePath();
  if (engine::fileExists(path)) engine::removeFile(path);
}

void GameLogger::capture(const engine::LogLine& line) {
  if (!m_IsWriteLog) return;
  std::string text = line.kind == engine::LogKind::Error ? line.text + "\n" + line.stack : line.text;
  while (m_LogQueueForGUI.size() >= kGuiQueueSize) m_LogQueueForGUI.pop_front();
  // The time is taken at capture, so a line keeps its own time even if written seconds later.
  LogText entry{line.kind, std::move(text), localDateTime()};
  m_LogQueueForGUI.push_back(entry);
  // A limit of 0 counts as 1; otherwise the loop below would pop from an empty deque. With limit 3
  // and a, b, c queued, a new d drops a and raises dropped_ by one.
  size_t limit = m_SaveQueueLimit ? m_SaveQueueLimit : 1;
  while (m_LogQueueForSave.size() >= limit) {
    m_LogQueueForSave.pop_front();
    ++dropped_;
  }
  m_LogQueueForSave.push_back(std::move(entry));
}

void GameLogger::fixedUpdate() {
  m_CurTime += engine::Time::fixedDeltaTime();
  // Strictly greater: with 1 s steps and a total of 5, the sixth step writes. A failed write is
  // retried after the next full interval.
  if (m_CurTime > m_UpdateTotal) {
    m_CurTime = 0;
    writeQueue();
  }
}

void GameLogger::onApplicationQuit() { writeQueue(); }
void GameLogger::onDestroy() { writeQueue(); }

bool GameLogger::writeQueue() {
  if (!m_IsWriteLog || (m_LogQueueForSave.empty() && dropped_ == 0)) return true;
  std::string batch;
  // The note goes first because the dropped lines were older than those still queued.
  if (dropped_ > 0)
    batch += std::string("[") + engine::logKindName(engine::LogKind::Warning) + "][" + localDateTime() +
             "]GameLogger: " + std::to_string(dropped_) + " older log lines were dropped\n";
  for (auto& e : m_LogQueueForSave)
    batch += std::string("[") + engine::logKindName(e.type) + "][" + e.cur_time + "]" + e.text + "\n";
  std::string err;
  auto path = logFilePath();
  engine::createDirs(engine::Paths::userData());
  if (!engine::appendFile(path, batch, &err)) {
    engine::logError("GameLogger: cannot write " + path + ": " + err);
    return false;
  }
  // Queue and count are cleared only after the append succeeds, so a failure loses neither.
  m_LogQueueForSave.clear();
  dropped_ = 0;
  return true;
}

}  // namespace tessar
