#pragma once
// The engine's log: every line has a kind, a text and (for errors) a stack.
// Lines raised on the main thread reach the subscribers; every line is echoed to stderr.
#include <functional>
#include <string>

namespace engine {

enum class LogKind { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

const char* logKindName(LogKind kind);

struct LogLine {
  LogKind kind;
  std::string text;
  std::string stack;
};

class LogHub {
 public:
  using Listener = std::function<void(const LogLine&)>;
  static int subscribe(Listener listener);
  static void unsubscribe(int id);
  static void write(LogKind kind, std::string text, std::string stack = {});
  static void setEcho(bool on);
  static bool echo();
};

std::string captureStack(int skipFrames = 1);

inline void logInfo(std::string text) { LogHub::write(LogKind::Log, std::move(text)); }
inline void logWarning(std::string text) { LogHub::write(LogKind::Warning, std::move(text)); }
inline void logError(std::string text) { LogHub::write(LogKind::Error, std::move(text)); }
inline void logException(std::string text, std::string stack = {}) {
  LogHub::write(LogKind::Exception, std::move(text), std::move(stack));
}

}  // namespace engine
