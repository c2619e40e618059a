// volsim: the virtual module.
//   volsim [options] [PROG.tkn]   serve a module on a pseudo-terminal
//   volsim --exec PROG.tkn        run a program with its console here
#include <atomic>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "console_runner.h"
#include "line_depth_file.h"
#include "module_link.h"
#include "pty_server.h"
#include "line_map.h"
#include "symbol_lines.h"
#include "token_machine.h"

namespace {

// A program fault as volsim reports it: "FILE:LINE: fault: TEXT" when the
// program's line map (BASE.map beside its token file) holds the address,
// else with the symbol file's line, or the address alone.
std::string FaultLine(const std::string& fault, int address, const std::string& tokenPath) {
  // Without a token path there is no line map or symbol file to look in, so only the fault text is
  // shown.
  if (tokenPath.empty()) return "volsim: fault: " + fault;
  // An empty result means the line map beside the token file does not hold the address; the symbol
  // file of the same base name is tried next.
  const std::string atLine = volmar::FaultAtSourceLine(fault, address, tokenPath);
  if (!atLine.empty()) return atLine;
  return "volsim: fault: " + volmar::DescribeFault(fault, address, volmar::SymbolFileOf(tokenPath));
}

// Printed on standard output for --help, with exit status 0, and on standard error after a usage
// problem, with status 2.
const char kUsage[] =
    "usage: volsim [--format N] [--pace none|9600|19200|line] [--query-ms MS] [--fault LIST]\n"
    "              [--check-stack PROG.stk] [PROG.tkn]\n"
    "       volsim --exec PROG.tkn [--format N] [--check-stack PROG.stk]\n"
    "\n"
    "Serves one virtual module on a pseudo-terminal and prints the device path\n"
    "to connect to on the first line of standard output.  Runs until SIGINT or\n"
    "SIGTERM.  SIGUSR1, or the host setting the line speed to 0 and back,\n"
    "resets the module as a DTR pulse would.\n"
    "\n"
    "  --format N       register format 0-5 (default 3)\n"
    "  --pace SPEED     send no faster than a 9600 or 19200 baud line would,\n"
    "                   'line' for the speed the host sets, 'none' (default)\n"
    "  --query-ms MS    interval of the QUERY repeat while waiting (default 250)\n"
    "  --fault LIST     a faulty line, any of drop:P,corrupt:P,delay:MS,silent-after:N,seed:S\n"
    "                   (P a chance 0-1: module bytes lost; bytes either way garbled;\n"
    "                   module bytes late; the module silent after N bytes sent)\n"
    "  --check-stack PROG.stk\n"
    "                   check the stack depths at every line start against the\n"
    "                   line depth file of the same compile (volide --compile\n"
    "                   --stack-depths); a difference is a fault\n"
    "  PROG.tkn         token file loaded into the module before it starts\n"
    "  --exec PROG.tkn  load the token file, reset and run it with the console on\n"
    "                   this terminal; exit status 0 when the program ends, 1 on a\n"
    "                   fault, 2 on a bad token file\n"
    "\n"
    "A program that stops on a fault is reported on standard error, with its\n"
    "source line when PROG.sym lies beside PROG.tkn.\n"
    "  --help           this text\n";

// Set by the signal handlers (a lock-free atomic is safe there).
std::atomic<int> gStop{0};
// Polled by PtyServer::Serve: gStop ends serving, gReset resets the module as a DTR pulse would.
std::atomic<int> gReset{0};
// Lock-freedom is what makes storing to these from a signal handler well defined, so a platform
// without it fails to build.
static_assert(std::atomic<int>::is_always_lock_free);

// Both handlers only store a flag; the serving loop does the work outside signal context.
void OnStop(int) { gStop = 1; }
void OnReset(int) { gReset = 1; }

// Every usage error exits with 2, the same status as a token file that cannot be loaded.
int Usage(const char* problem) {
  if (problem != nullptr) std::cerr << "volsim: " << problem << "\n";
  std::cerr << kUsage;
  return 2;
}

// Parses the whole of text as a decimal number within [low, high]: "12x", "" and "-3" for a low of
// 0 all fail. The range check runs on the long before narrowing, so a huge value cannot wrap into
// range. value is left alone on failure.
bool ParseInt(const char* text, int low, int high, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < low || v > high) return false;
  value = static_cast<int>(v);
  return true;
}

// Turns the stack check on with the expected depths of `path` (none: off).
bool LoadLineDepths(volsim::TokenMachine& machine, const std::string& path) {
  // An empty path leaves the stack check off and is not an error.
  if (path.empty()) return true;
  std::vector<volsim::ExpectedDepth> lines;
  std::string error;
  if (!volsim::LoadLineDepthFile(path, lines, error)) {
    std::cerr << "volsim: " << error << "\n";
    return false;
  }
  machine.SetLineDepths(lines);
  return true;
}

// Runs one program to its end with the console on this terminal, returning 0 when it ends, 1 on a
// fault and 2 for a token file or depth file that cannot be loaded.
int Exec(const std::string& path, volmar::RegisterFormat format, const std::string& depthPath) {
  volsim::TokenMachine machine(format);
  std::string error;
  if (!machine.LoadTokenFile(path, error)) {
    std::cerr << "volsim: " << error << "\n";
    return 2;
  }
  if (!LoadLineDepths(machine, depthPath)) return 2;
  // The reset starts the loaded program from its entry point.
  machine.Reset();
  volsim::MachineState state;
  do {
    // Input that does not come from a terminal is shown as if typed.
    state = volsim::RunWithConsole(machine, std::cin, std::cout, LONG_MAX, !::isatty(STDIN_FILENO));
  } while (state == volsim::MachineState::Running);
  // Flushed before the fault line so the program's output appears ahead of it even when both
  // streams go to one place.
  std::cout.flush();
  if (state == volsim::MachineState::Faulted) {
    std::cerr << FaultLine(machine.FaultText(), machine.FaultAddress(), path) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Kept as the number 0-5 while parsing and turned into a RegisterFormat only once the options
  // are read.
  int format = volmar::NumberOf(volmar::kLibraryRegisterFormat);
  volsim::ServeOptions serve;
  volsim::LinkTiming timing;
  std::string program;
  std::string depthFile;
  bool exec = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as this option's value and moves past it; at the end of the list it
    // gives nullptr, which each option reports as a usage error.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--format") {
      const char* v = value();
      if (v == nullptr || !ParseInt(v, 0, 5, format)) return Usage("--format takes a register format 0-5");
    } else if (arg == "--pace") {
      const char* v = value();
      const std::string s = v ? v : "";
      if (s == "none") {
        // Baud 0 turns pacing off.
        serve.baud = 0;
      } else if (s == "9600" || s == "19200") {
        // atoi is safe here because s is known to be one of the two digit strings.
        serve.baud = std::atoi(s.c_str());
      } else if (s == "line") {
        // The line-speed pacing flag is set without touching baud.
        serve.paceAtLineSpeed = true;
      } else {
        return Usage("--pace takes none, 9600, 19200 or line");
      }
    } else if (arg == "--query-ms") {
      const char* v = value();
      if (v == nullptr || !ParseInt(v, 60, 1400, timing.queryPeriodMs))
        return Usage("--query-ms takes 60 to 1400 milliseconds");
    } else if (arg == "--fault") {
      const char* v = value();
      std::string error;
      // A present but malformed list is reported with the parser's own message; a missing one gets
      // the generic message.
      if (v == nullptr || !volsim::ParseFaultOptions(v, serve.faults, error)) return Usage(v ? error.c_str() : "--fault takes a list");
    } else if (arg == "--check-stack") {
      const char* v = value();
      if (v == nullptr) return Usage("--check-stack takes a line depth file");
      depthFile = v;
    } else if (arg == "--exec") {
      const char* v = value();
      if (v == nullptr) return Usage("--exec takes a token file");
      exec = true;
      program = v;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage(("unknown option " + arg).c_str());
    } else if (program.empty()) {
      program = arg;
    } else {
      return Usage("more than one token file");
    }
  }
  // --exec wins over serving, and only the format and stack check apply to it; pace, fault and
  // query options are parsed but go unused.
  if (exec) return Exec(program, volmar::RegisterFormatOf(format), depthFile);

  volsim::TokenMachine machine(volmar::RegisterFormatOf(format));
  // A module may be served with no program loaded.
  if (!program.empty()) {
    std::string error;
    if (!machine.LoadTokenFile(program, error)) {
      std::cerr << "volsim: " << error << "\n";
      return 2;
    }
  }
  if (!LoadLineDepths(machine, depthFile)) return 2;
  volsim::PtyServer server;
  std::string error;
  if (!server.Open(error)) {
    std::cerr << "volsim: " << error << "\n";
    return 1;
  }

  // Handlers are installed only after the terminal opened, so a failure before this exits with the
  // default signal behaviour.
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sa.sa_handler = OnReset;
  sigaction(SIGUSR1, &sa, nullptr);

  // std::endl flushes the path at once, so a parent reading standard output through a pipe can
  // connect before any further output.
  std::cout << server.DevicePath() << std::endl;
  std::cerr << "volsim: module with register format " << volmar::NumberOf(machine.RegisterFormat()) << " on "
            << server.DevicePath() << " (pid " << getpid() << "); SIGUSR1 resets it, Ctrl-C ends\n";

  // program outlives Serve, so capturing it by reference is enough; the fault is written from the
  // serving loop.
  serve.onFault = [&program](const std::string& fault, int address) {
    std::cerr << FaultLine(fault, address, program) << std::endl;
  };
  volsim::MachineAdapter<volsim::TokenMachine> adapter(machine);
  volsim::ModuleLink link(adapter, timing);
  // Blocks until a signal sets gStop.
  server.Serve(link, serve, &gStop, &gReset);
  std::cerr << "volsim: stopped\n";
  return 0;
}
