// tessar-serve FOLDER [--port N]: serves FOLDER on 127.0.0.1, prints the port on the first line of
// its output, logs each request (method, path, status) to standard error and runs until SIGINT
// or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/serve/StaticServer.h"

int main(int argc, char** argv) {
  std::string root;
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (root.empty() && a.rfind("--", 0) != 0) {
      root = a;
    } else {
      std::fprintf(stderr, "usage: tessar-serve FOLDER [--port N]\n");
      return 2;
    }
  }
  if (root.empty()) {
    std::fprintf(stderr, "usage: tessar-serve FOLDER [--port N]\n");
    return 2;
  }
  // Wait for the stop signals synchronously, so no handler runs on the server's threads.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  tessar::serve::StaticServer server(root);
  // One line per request on standard error: method, path, status.
  server.setRequestLog([](const std::string& method, const std::string& path, int status) {
    std::fprintf(stderr, "%s %s %d\n", method.c_str(), path.c_str(), status);
  });
  if (!server.start(port)) {
    std::fprintf(stderr, "tessar-serve: cannot serve %s on 127.0.0.1:%d\n", root.c_str(), port);
    return 1;
  }
  std::printf("%d\n", server.port());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&set, &sig);
  server.stop();
  return 0;
}
