#pragma once
// The system's log. The static functions write to the engine's log; the component captures every
// line of the engine's log and appends it to "Log.txt" in the user data folder every 5 s of
// physics-step time and at shutdown.
#include <deque>
#include <exception>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"

namespace tessar {

class GameLogger : public engine::Component {
  ENGINE_CLASS(GameLogger, engine::Component)

 public:
  struct LogText {
    engine::LogKind type;
    std::string text;
    std::string cur_time;
  };

  static constexpr size_t kGuiQueueSize = 128;
  static constexpr size_t kDefaultSaveQueueLimit = 10000;

  static bool m_ShowDebugLog;
  static void Log(const std::string& str);
  static void LogWarning(const std::string& str);
  static void LogError(const std::string& str);
  static void LogException(const std::exception& e);

  static void describe(engine::ClassBuilder<GameLogger>& b);

  GameLogger() = default;
  ~GameLogger() override;

  void onEnable() override;
  void onDisable() override;
  void start() override;
  void fixedUpdate() override;
  void onApplicationQuit() override;
  void onDestroy() override;

  // Appends the save queue to the file; false (queue kept) when the file cannot be written.
  bool writeQueue();
  static constexpr const char* kFileName = "Log.txt";
  static std::string logFilePath();

  bool m_ShowDebugLogGUI = false;
  bool m_IsWriteLog = true;
  float m_CurTime = 0;
  float m_UpdateTotal = 5;
  std::deque<LogText> m_LogQueueForGUI;
  std::deque<LogText> m_LogQueueForSave;
  engine::Vec2 _scrollPos{0, 0};
  // The save queue keeps at most this many lines; older ones are dropped and counted, so a paused
  // game or a failing disk cannot grow it without end.
  size_t m_SaveQueueLimit = kDefaultSaveQueueLimit;
  size_t droppedLines() const { return dropped_; }

 private:
  void capture(const engine::LogLine& line);
  int subscription_ = 0;
  size_t dropped_ = 0;
};

}  // namespace tessar
