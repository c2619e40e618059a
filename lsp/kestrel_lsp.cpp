// kestrel-lsp: the Kestrel language server on standard input and output.
//
//   kestrel-lsp [--console] [--log FILE]
//
// Checks with the full compiler; with --console, or when the client's
// initializationOptions say {"profile": "console"}, with the console
// compiler (kestrelx's).  Both profiles are in the one compiler library.
// --replay-fd N reads the input on descriptor N first, then standard input.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "lsp_server.h"

namespace {

constexpr const char* kUsage =
    "usage: kestrel-lsp [--console] [--log FILE]\n"
    "The Kestrel language server: the Language Server Protocol on standard input and output.\n"
    "  --console   check with the console compiler (kestrelx) instead of the full one\n"
    "  --log FILE  write what the server does to FILE\n";

std::string ReadAll(int fd) {
  std::string out;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a client gone is seen as a failed write
  bool console = false;
  std::string logFile;
  int replayFd = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--console") {
      console = true;
    } else if (arg == "--log" && i + 1 < argc) {
      logFile = argv[++i];
    } else if (arg == "--replay-fd" && i + 1 < argc) {
      replayFd = std::atoi(argv[++i]);
    } else if (arg == "--help" || arg == "--version") {
      std::cout << (arg == "--help" ? kUsage : "kestrel-lsp 1.0\n");
      return 0;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  std::ofstream log;
  if (!logFile.empty()) log.open(logFile, std::ios::app);
  kestrel::lsp::ServerOptions options;
  options.profile = console ? kestrel::Profile::Console : kestrel::Profile::Full;
  if (log.is_open()) {
    options.log = &log;
    log << "kestrel-lsp started, " << kestrel::ProfileName(options.profile) << " profile" << std::endl;
  }
  std::ios::sync_with_stdio(false);
  kestrel::lsp::Server server(std::cout, options);
  if (replayFd >= 0) server.Receive(ReadAll(replayFd), kestrel::lsp::Clock::now());

  char buffer[65536];
  while (!server.Finished()) {
    server.Advance(kestrel::lsp::Clock::now());
    int timeout = -1;
    if (const auto wake = server.NextWakeUp()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*wake - kestrel::lsp::Clock::now());
      timeout = static_cast<int>(std::max<int64_t>(0, left.count() + 1));
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&input, 1, timeout);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
      server.Receive(std::string_view(buffer, static_cast<size_t>(n)), kestrel::lsp::Clock::now());
    } else if (n == 0 || errno != EINTR) {
      server.EndOfInput();
    }
  }
  return server.ExitStatus();
}
