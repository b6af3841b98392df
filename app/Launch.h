#pragma once
// What the host program does around the frame loop: builds the launcher scene from the package,
// prints the loading screen's progress and the update's dialogs, echoes the log, and tells at
// the end whether the road reached Lua.
#include <string>

namespace tessar::app {

// Builds "<package>/scenes/<name>.json" into the active scene; false with a message on failure.
bool buildLauncherScene(const std::string& name, std::string& error);

// Prints the log's main-thread lines to standard error, and to standard output the loading
// screen's information line and percentage (on a terminal one line rewritten in place, else a
// plain line per change) and the text and buttons of each dialog the update shows.
class ConsoleReporter {
 public:
  ConsoleReporter();
  ~ConsoleReporter();
  void poll();  // once a frame
  void finish();

  // The text of the dialog open now, on one line; empty when none is open.
  std::string openDialog() const;
  const std::string& lastError() const { return lastError_; }

 private:
  void endLine();
  int logId_ = 0;
  bool tty_ = false;
  bool lineOpen_ = false;
  std::string last_, lastDialog_, lastError_;
};

// The exit status and, unless 0, its one-line reason, from the state the run ended in.
int outcome(const ConsoleReporter& reporter, float seconds, std::string& reason);

}  // namespace tessar::app
