#pragma once
// A peer written in python3, run as a child process with its standard input and output on pipes:
// the test reads the lines it prints (its port first) and writes lines to steer it. Reads wait
// for the line with a cap, so a fault shows as a failure, not a hang.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace net_test {

class PythonPeer {
 public:
  explicit PythonPeer(const std::string& script) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::execlp("python3", "python3", "-u", "-c", script.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toPeer_ = in[1];
    fromPeer_ = out[0];
  }
  ~PythonPeer() {
    if (toPeer_ >= 0) ::close(toPeer_);
    if (fromPeer_ >= 0) ::close(fromPeer_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  PythonPeer(const PythonPeer&) = delete;
  PythonPeer& operator=(const PythonPeer&) = delete;

  // The next line the peer prints, without its line feed; empty after the cap or at its end.
  std::string readLine(int capMs = 20000) {
    std::string line;
    char c = 0;
    for (;;) {
      pollfd p{fromPeer_, POLLIN, 0};
      if (::poll(&p, 1, capMs) != 1 || ::read(fromPeer_, &c, 1) != 1) return {};
      if (c == '\n') return line;
      line += c;
    }
  }
  bool writeLine(const std::string& line) {
    std::string s = line + "\n";
    return ::write(toPeer_, s.data(), s.size()) == static_cast<ssize_t>(s.size());
  }

 private:
  pid_t pid_ = -1;
  int toPeer_ = -1, fromPeer_ = -1;
};

}  // namespace net_test
