// kestrel-dap: a Debug Adapter Protocol server for Kestrel programs on
// standard input and output, for editors that debug through the protocol
// (Visual Studio Code, Neovim's nvim-dap, Emacs' dape).
//
//   kestrel-dap [--log FILE]
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iostream>
#include <string>

#include "dap_server.h"

namespace {

constexpr const char* kUsage =
    "usage: kestrel-dap [--log FILE]\n"
    "The Kestrel debug adapter: the Debug Adapter Protocol on standard input and output.\n"
    "  --log FILE  write what the adapter does to FILE\n"
    "  --help      this text\n"
    "  --version   the adapter's version\n"
    "Exit status: 0 the client disconnected or its input ended; 2 bad arguments.\n";

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a client gone is seen as a failed write
  std::string logFile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--log" && i + 1 < argc) {
      logFile = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--version") {
      std::cout << "kestrel-dap 1.0\n";
      return 0;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  std::ofstream log;
  kit::dap::ServerOptions options;
  if (!logFile.empty()) {
    log.open(logFile, std::ios::app);
    if (log.is_open()) options.log = &log;
  }
  std::ios::sync_with_stdio(false);
  kit::dap::Server server(std::cout, options);
  char buffer[65536];
  while (!server.Finished()) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {server.WakeFd(), POLLIN, 0}};
    const int ready = ::poll(fds, server.WakeFd() >= 0 ? 2 : 1, 100);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        server.EndOfInput();
        break;
      }
      server.Receive(std::string_view(buffer, static_cast<size_t>(n)));
    }
    server.Pump();
  }
  return 0;
}
