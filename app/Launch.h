#pragma once
// What the host program does around the frame loop: builds the launcher scene from the package,
// prints the loading screen's progress as one line that updates in place, and echoes the log.
#include <string>

namespace tessar::app {

// Builds "<package>/scenes/<name>.json" into the active scene; false with a message on failure.
bool buildLauncherScene(const std::string& name, std::string& error);

// Prints the log's main-thread lines to standard error and the loading screen's information line
// and percentage to standard output, as one line rewritten in place while they change.
class ConsoleReporter {
 public:
  ConsoleReporter();
  ~ConsoleReporter();
  void poll();  // once a frame
  void finish();

 private:
  int logId_ = 0;
  bool lineOpen_ = false;
  std::string last_;
};

}  // namespace tessar::app
