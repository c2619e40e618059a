// kestrel-lsp: the Kestrel language server on standard input and output.
//
//   kestrel-lsp [--console] [--log FILE]
//
// Checks with the full compiler; with --console, or when the client's
// initializationOptions say {"profile": "console"}, with the console
// compiler.  Each compiler is a library of its own, so each profile is a
// program of its own: kestrel-lsp and kestrel-lsp-console, side by side
// in one folder, and the one hands the session over to the other (the
// input it already read goes along through --replay-fd).
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "lsp_server.h"

namespace {

constexpr const char* kUsage =
    "usage: kestrel-lsp [--console] [--log FILE]\n"
    "The Kestrel language server: the Language Server Protocol on standard input and output.\n"
    "  --console   check with the console compiler (kestrelx) instead of the full one\n"
    "  --log FILE  write what the server does to FILE\n";

// kestrel-lsp-console's: it checks with the console compiler anyway.
constexpr const char* kConsoleUsage =
    "usage: kestrel-lsp-console [--log FILE]\n"
    "The Kestrel language server with the console compiler (kestrelx): the Language Server\n"
    "Protocol on standard input and output.  kestrel-lsp --console runs it.\n"
    "  --log FILE  write what the server does to FILE\n";

const char* Usage() {
  return std::string(kestrel::language::LanguageService::Profile()) == "console" ? kConsoleUsage : kUsage;
}

// The folder of the running program, with a trailing "/".
std::string ProgramFolder() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  std::string p(path, static_cast<size_t>(n));
  return p.substr(0, p.find_last_of('/') + 1);
}

std::string ProgramOf(const std::string& profile) {
  return ProgramFolder() + (profile == "console" ? "kestrel-lsp-console" : "kestrel-lsp");
}

// Runs the server of `profile` in place of this one, with `input` as the
// first input it reads.  Returns only when it cannot.
void HandOver(const std::string& profile, const std::string& input, const std::string& logFile) {
  const std::string program = ProgramOf(profile);
  std::vector<std::string> args = {program};
  if (!input.empty()) {
    const int fd = ::memfd_create("kestrel-lsp-input", 0);
    if (fd < 0) return;
    size_t written = 0;
    while (written < input.size()) {
      const ssize_t n = ::write(fd, input.data() + written, input.size() - written);
      if (n <= 0) {
        ::close(fd);
        return;
      }
      written += static_cast<size_t>(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    args.insert(args.end(), {"--replay-fd", std::to_string(fd)});
  }
  if (!logFile.empty()) args.insert(args.end(), {"--log", logFile});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::cout.flush();
  ::execv(program.c_str(), argv.data());
  std::cerr << "kestrel-lsp: cannot run " << program << ": " << std::strerror(errno) << "\n";
  if (args.size() > 2 && args[1] == "--replay-fd") ::close(std::stoi(args[2]));
}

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
      std::cout << (arg == "--help" ? Usage() : "kestrel-lsp 1.0\n");
      return 0;
    } else {
      std::cerr << Usage();
      return 2;
    }
  }
  const std::string profile = kestrel::language::LanguageService::Profile();
  if (console && profile != "console") {
    HandOver("console", std::string(), logFile);
    return 2;
  }

  std::ofstream log;
  if (!logFile.empty()) log.open(logFile, std::ios::app);
  kestrel::lsp::ServerOptions options;
  if (log.is_open()) {
    options.log = &log;
    log << "kestrel-lsp started, " << profile << " profile" << std::endl;
  }
  options.switchProfile = [&](const std::string& wanted, const std::string& input) {
    HandOver(wanted, input, logFile);
  };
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
