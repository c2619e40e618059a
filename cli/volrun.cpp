// volrun: puts a compiled program on a module and talks to it, without
// the IDE.  It loads PROG.tkn (and PROG.sym beside it), resets the module
// and connects, downloads and verifies, then runs the program and serves
// its console on this terminal: program output on standard output, the
// debugger's log on standard error, input requests from standard input.
// With --plot-csv the numbers of the console's lines go to a CSV file as
// they come, as the debugger window's plot reads them, each row with the
// time it arrived; at the end the file is made one table with one header
// row (see ClosePlotCsv).
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "debug_session.h"
#include "plot_csv.h"
#include "port_choice.h"
#include "settings_store.h"
#include "line_map.h"
#include "symbol_lines.h"
#include "virtual_module_port.h"
#include "watch_break.h"

namespace {

using namespace volmar::debugger;

const char kUsage[] =
    "usage: volrun [OPTIONS] PROG.tkn\n"
    "  --port DEVICE       serial device path, or COMn through the settings (without --port and\n"
    "                      --sim: the port the settings choose, as the IDE's debugger does)\n"
    "  --sim               run the virtual module in this process and use it (no line speed is\n"
    "                      spent: it answers as fast as the machine allows)\n"
    "  --pace BAUD         with --sim: pace the virtual module's line like a real one at BAUD\n"
    "                      (9600 or 19200)\n"
    "  --speed 9600|19200  line speed (default 19200; a #DLSPEED line in the file applies)\n"
    "  --verify            compare only, then stop\n"
    "  --no-run            download and verify, then stop\n"
    "  --trace N           after download and verify, step N tokens (the TRACE command) instead of\n"
    "                      running; print each status line on standard output\n"
    "  --back M            with --sim and --trace: then go back M statements in the run (Step\n"
    "                      Back), printing each status line on standard output\n"
    "  --timeout S         end a free run after S seconds\n"
    "  --plot-csv FILE     write the numbers of the console's lines to FILE as CSV while the\n"
    "                      program runs: a header row naming the series, one row per line with\n"
    "                      numbers (as the debugger window's plot reads them), its number and the\n"
    "                      seconds since the run began first\n"
    "  --help              this text\n"
    "\n"
    "Standard output gets the program's console (its output and the echo of the values\n"
    "entered), standard error the debugger's log, standard input answers the program's\n"
    "input requests (a number: one line; a character: one character).\n"
    "Exit status: 0 the program ran and ended, the time-out elapsed, or --no-run/--verify\n"
    "succeeded; 1 a download or verify failed; 2 bad arguments or a token file that cannot\n"
    "be loaded; 3 no module answered within 5 s of the reset; 4 the link was lost, a byte\n"
    "went without its echo, or input ended; 5 the program stopped on a fault (the virtual\n"
    "module names it); 6 the --plot-csv file could not be written; 130 stopped by Ctrl-C.\n";

enum Exit {
  kOk = 0,
  kTransferFailed = 1,
  kBadArguments = 2,
  kNoModule = 3,
  kLinkLost = 4,
  kProgramFault = 5,
  kPlotCsvFailed = 6,
  kInterrupted = 130
};

constexpr int kAnswerLimitMs = 5000;     // a module must answer this soon after the reset
constexpr int kSilenceLimitMs = 5000;    // a module that says nothing this long during a transfer has gone
constexpr int kTransferLimitMs = 600000; // a download or compare that has not ended by then is lost
constexpr int kTraceStepLimitMs = 20000;

volatile std::sig_atomic_t gInterrupted = 0;
void OnInterrupt(int) { gInterrupted = 1; }

// Standard input read without blocking a stop: poll in 50 ms slices.
class InputReader {
 public:
  enum class Result { Got, End, Stopped };

  Result Byte(char& c, const StopPredicate& stopped) {
    if (pos_ < buffer_.size()) {
      c = buffer_[pos_++];
      return Result::Got;
    }
    if (ended_) return Result::End;
    for (;;) {
      if (stopped() || gInterrupted) return Result::Stopped;
      pollfd p{STDIN_FILENO, POLLIN, 0};
      const int ready = ::poll(&p, 1, 50);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) continue;
      char chunk[256];
      const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ended_ = true;
        return Result::End;
      }
      buffer_.assign(chunk, static_cast<size_t>(n));
      pos_ = 1;
      c = buffer_[0];
      return Result::Got;
    }
  }

  Result Line(std::string& line, const StopPredicate& stopped) {
    line.clear();
    for (;;) {
      char c;
      const Result r = Byte(c, stopped);
      if (r == Result::Stopped) return r;
      if (r == Result::End) return line.empty() ? Result::End : Result::Got;
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return Result::Got;
      }
      line += c;
    }
  }

 private:
  std::string buffer_;
  size_t pos_ = 0;
  bool ended_ = false;
};

// The debugger's windows on a terminal: the session's listener (log on
// standard error, console on standard output) and its prompts (standard
// input).  The link thread calls it.
class TerminalView final : public SessionListener, public SessionPrompts {
 public:
  std::atomic<bool> traceToStdout{false};  // T> status lines go to standard output (--trace)
  std::atomic<bool> inputEnded{false};
  std::FILE* plotCsv = nullptr;            // --plot-csv: where the console's rows go (nullptr: nowhere)
  std::atomic<bool> plotCsvFailed{false};  // a write to it failed
  Clock* plotClock = nullptr;              // the rows' times: from this clock,
  std::atomic<std::int64_t> runStartMs{0};  // counted from when the run began
  DebugSession* session = nullptr;

  TerminalView() : live_(::isatty(STDERR_FILENO)) {}

  // While a file loads, a message already shown is not shown again: a
  // file that is no token file has an illegal character on every line.
  void BeginLoad() {
    std::lock_guard<std::mutex> lock(m_);
    loading_ = true;
    shown_.clear();
  }
  void EndLoad() {
    std::lock_guard<std::mutex> lock(m_);
    loading_ = false;
    shown_.clear();
  }

  // On a terminal a replaced line is rewritten in place; into a file or a
  // pipe every line goes out as it comes, and a replacement once the
  // next line comes (or at the end).
  void LogLine(const std::string& text) override {
    std::lock_guard<std::mutex> lock(m_);
    if (loading_ && !shown_.insert(text).second) return;
    if (traceToStdout && text.size() > 1 && (text[0] == 'T' || text[0] == 'B') && text[1] == '>') {
      std::fprintf(stdout, "%s\n", text.c_str());
      std::fflush(stdout);
      return;
    }
    SettleLocked();
    if (live_) {
      std::fprintf(stderr, "%s", text.c_str());
      havePending_ = true;
    } else {
      std::fprintf(stderr, "%s\n", text.c_str());
    }
    std::fflush(stderr);
  }
  void LogLineReplaced(const std::string& text) override {
    std::lock_guard<std::mutex> lock(m_);
    pending_ = text;
    havePending_ = true;
    if (live_) {
      std::fprintf(stderr, "\r\033[K%s", text.c_str());
      std::fflush(stderr);
    }
  }
  void ConsoleOutput(const std::string& text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    if (plotCsv != nullptr) {
      const double seconds = plotClock ? static_cast<double>(plotClock->NowMs() - runStartMs) / 1000 : 0;
      const std::string rows = plotStream_.Write(text, seconds);
      if (!rows.empty() &&
          (std::fwrite(rows.data(), 1, rows.size(), plotCsv) != rows.size() || std::fflush(plotCsv) != 0))
        plotCsvFailed = true;
    }
  }
  // The program's fault the virtual module told of (on its thread).
  void ProgramFault(const std::string& fault, int address) override {
    std::lock_guard<std::mutex> lock(faultMutex_);
    fault_ = fault;
    faultAddress_ = address;
  }
  bool TakeFault(std::string& fault, int& address) {
    std::lock_guard<std::mutex> lock(faultMutex_);
    if (faultAddress_ < 0 && fault_.empty()) return false;
    fault = fault_;
    address = faultAddress_;
    return true;
  }

  bool ShowNumberEntry(NumberEntry kind, long& consoleValue, double& consoleFloat,
                       const StopPredicate& stopped) override {
    std::string text;
    const InputReader::Result r = input_.Line(text, stopped);
    if (r == InputReader::Result::Stopped) return false;
    if (r == InputReader::Result::End) {
      inputEnded = true;
      consoleValue = 0;
      consoleFloat = 0.0;
      return true;
    }
    ApplyNumberEntry(kind, text, consoleValue, consoleFloat);
    return true;
  }
  void BeginCharacterEntry() override {
    char c = 0;
    const InputReader::Result r = input_.Byte(c, [this] { return session->State() == EngineState::STOP; });
    if (r == InputReader::Result::End) inputEnded = true;
    charValue_ = r == InputReader::Result::Got ? static_cast<unsigned char>(c) : 0;
    if (r != InputReader::Result::Stopped) session->EntryKeyPressed();
  }
  int EndCharacterEntry(const StopPredicate& stopped) override { return stopped() ? -1 : charValue_; }
  // The commands wait for IDLE themselves before they start.
  bool ConfirmNotConnected() override { return false; }
  bool ChooseTokenFile(std::string&) override { return false; }

  // The CSV rows written (read once the link thread has ended).
  const ConsoleCsvStream& PlotStream() const { return plotStream_; }

  // The last log line is complete.
  void Settle() {
    std::lock_guard<std::mutex> lock(m_);
    SettleLocked();
  }

 private:
  void SettleLocked() {
    if (!havePending_) return;
    if (live_)
      std::fputc('\n', stderr);
    else
      std::fprintf(stderr, "%s\n", pending_.c_str());
    std::fflush(stderr);
    havePending_ = false;
  }

  std::mutex m_;
  const bool live_;
  bool loading_ = false;
  std::set<std::string> shown_;  // the messages of the load in progress
  std::string pending_;
  bool havePending_ = false;
  InputReader input_;
  int charValue_ = 0;
  volmar::debugger::ConsoleCsvStream plotStream_{true};  // the console text as CSV rows, with their times
  std::mutex faultMutex_;
  std::string fault_;      // guarded by faultMutex_
  int faultAddress_ = -1;  // guarded by faultMutex_
};

struct Options {
  std::string program;
  std::string port;
  bool sim = false;
  volmar::LineSpeed speed = volmar::LineSpeed::Unset;  // Unset: the default, the file decides
  bool verify = false;
  bool noRun = false;
  long trace = -1;
  double timeout = -1;
  std::string plotCsv;  // --plot-csv FILE; empty: none
  int pace = 0;         // --pace BAUD; 0: none
  long back = -1;       // --back M; -1: none
};

int Usage(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "volrun: %s\n", problem);
  std::fputs(kUsage, stderr);
  return kBadArguments;
}

bool ParseArguments(int argc, char** argv, Options& o, int& exitCode) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      exitCode = kOk;
      return false;
    } else if (arg == "--port") {
      const char* v = value();
      if (v == nullptr || *v == '\0') return exitCode = Usage("--port takes a device path or COMn"), false;
      o.port = v;
    } else if (arg == "--sim") {
      o.sim = true;
    } else if (arg == "--speed") {
      const char* v = value();
      const std::string s = v ? v : "";
      if (s == "9600")
        o.speed = volmar::LineSpeed::Baud9600;
      else if (s == "19200")
        o.speed = volmar::LineSpeed::Baud19200;
      else
        return exitCode = Usage("--speed takes 9600 or 19200"), false;
    } else if (arg == "--pace") {
      const char* v = value();
      const std::string s = v ? v : "";
      if (s != "9600" && s != "19200") return exitCode = Usage("--pace takes 9600 or 19200"), false;
      o.pace = std::atoi(s.c_str());
    } else if (arg == "--plot-csv") {
      const char* v = value();
      if (v == nullptr || *v == '\0') return exitCode = Usage("--plot-csv takes a file name"), false;
      o.plotCsv = v;
    } else if (arg == "--verify") {
      o.verify = true;
    } else if (arg == "--no-run") {
      o.noRun = true;
    } else if (arg == "--back") {
      const char* v = value();
      char* end = nullptr;
      const long n = v ? std::strtol(v, &end, 10) : -1;
      if (v == nullptr || *end != '\0' || n < 0 || n > 1000000000L)
        return exitCode = Usage("--back takes a number of statements"), false;
      o.back = n;
    } else if (arg == "--trace" || arg == "--timeout") {
      const char* v = value();
      char* end = nullptr;
      const double n = v ? std::strtod(v, &end) : -1;
      if (v == nullptr || *end != '\0' || n < 0 || (arg == "--trace" && (n != static_cast<long>(n) || n > 1e9)))
        return exitCode = Usage((arg + (arg == "--trace" ? " takes a number of steps" : " takes seconds")).c_str()),
               false;
      if (arg == "--trace")
        o.trace = static_cast<long>(n);
      else
        o.timeout = n;
    } else if (!arg.empty() && arg[0] == '-') {
      return exitCode = Usage(("unknown option " + arg).c_str()), false;
    } else if (o.program.empty()) {
      o.program = arg;
    } else {
      return exitCode = Usage("more than one token file"), false;
    }
  }
  if (o.program.empty()) return exitCode = Usage("no token file given"), false;
  if (o.sim && !o.port.empty()) return exitCode = Usage("give either --port DEVICE or --sim"), false;
  if (o.pace != 0 && !o.sim) return exitCode = Usage("--pace goes with --sim"), false;
  if (o.back >= 0 && (!o.sim || o.trace < 0))
    return exitCode = Usage("--back goes with --sim and --trace (only the virtual module records its run)"), false;
  if (o.verify && (o.noRun || o.trace >= 0)) return exitCode = Usage("--verify goes alone"), false;
  return true;
}

// The port of the command line: --sim, or --port with a device path or
// "COMn" (n 1 to 12, through the settings' section "Ports"); without
// either, the settings choose, as for the IDE.
PortChoice PortOf(const Options& o) {
  const volide::SettingsStore store;
  const volide::PortSettings ports = volide::ReadPortSettings(store);
  if (o.sim) return PortChoice{true, std::string()};
  if (o.port.empty()) return volmar::host::PortChoiceOf(ports, volide::ReadShellSettings(store).comPort);
  const std::string& p = o.port;
  if (p.size() > 3 && (p[0] == 'C' || p[0] == 'c') && (p[1] == 'O' || p[1] == 'o') && (p[2] == 'M' || p[2] == 'm')) {
    char* end = nullptr;
    const long n = std::strtol(p.c_str() + 3, &end, 10);
    if (*end == '\0' && n >= 1 && n <= volide::kPortCount)
      return PortChoice{false, volide::PortDevicePath(ports, static_cast<int>(n))};
  }
  return PortChoice{false, p};
}

volmar::host::VirtualModulePort::Options VirtualModuleOptions(const Options& o) {
  volmar::host::VirtualModulePort::Options v;
  v.paceBaud = o.pace;
  return v;
}

class Session {
 public:
  Session(const Options& o)
      : o_(o), virtualModule_(VirtualModuleOptions(o)), session_(view_, clock_, &virtualModule_) {
    view_.session = &session_;
    session_.AddListener(view_);
  }
  ~Session() {
    if (plotCsv_ != nullptr) std::fclose(plotCsv_);  // a run that ended before it started
  }

  int Run() {
    // The settings a user of the IDE would have left automatic: the
    // file's directives decide, unless a speed was given.
    DebuggerSettings settings;
    settings.comSpeed = o_.speed == volmar::LineSpeed::Unset ? 0 : volmar::NumberOf(o_.speed) + 1;
    session_.SetSpeedIndex(volmar::OrDefault(o_.speed));
    session_.SetRegisterFormat(volmar::kDefaultRegisterFormat);
    view_.BeginLoad();
    const bool loaded = session_.LoadProgram(o_.program, settings);
    view_.EndLoad();
    if (!loaded) {
      view_.Settle();
      std::fprintf(stderr, "volrun: cannot load the token file %s\n", o_.program.c_str());
      return kBadArguments;
    }
    LogLineSpeed();
    if (!o_.plotCsv.empty()) {
      plotCsv_ = std::fopen(o_.plotCsv.c_str(), "w");
      if (plotCsv_ == nullptr) {
        view_.Settle();
        std::fprintf(stderr, "volrun: cannot write %s: %s\n", o_.plotCsv.c_str(), std::strerror(errno));
        return kBadArguments;
      }
      view_.plotCsv = plotCsv_;
      view_.plotClock = &clock_;
    }
    session_.SetPortChoice(PortOf(o_));
    std::string error;
    if (!session_.Open(error)) {
      view_.Settle();
      std::fprintf(stderr, "Comm Port Specified in Options Can't be Opened\nvolrun: %s\n", error.c_str());
      return kNoModule;
    }
    // The reset pulse comes before the link thread starts, so that no
    // exchange of a module still running meets it half way.
    session_.Reset();
    session_.StartLink();
    const int status = Work();
    Close();
    return ClosePlotCsv(status);
  }

 private:
  bool Idle() const { return session_.State() == EngineState::IDLE; }
  // Waits until `done`; false on a time-out, Ctrl-C or a lost device.
  template <class Pred>
  bool WaitFor(Pred done, double limitMs) {
    const std::int64_t end = clock_.NowMs() + static_cast<std::int64_t>(limitMs);
    while (!done()) {
      if (gInterrupted || session_.PortLost() || (limitMs >= 0 && clock_.NowMs() >= end)) return false;
      clock_.SleepMs(5);
    }
    return true;
  }
  int Lost() {
    view_.Settle();
    if (gInterrupted) return kInterrupted;
    std::fprintf(stderr, "volrun: the link to the module was lost\n");
    return kLinkLost;
  }

  // Which line speed the link uses, and why.
  void LogLineSpeed() {
    const char* why = o_.speed != volmar::LineSpeed::Unset ? "--speed"
                      : session_.SpeedFromTokenFile() ? "the token file's #DLSPEED"
                                                       : "the default";
    char text[96];
    std::snprintf(text, sizeof text, "Line speed %d baud (%s)", volmar::BaudOf(session_.SpeedIndex()), why);
    view_.LogLine(text);
  }

  int Work() {
    if (!WaitFor([&] { return Idle(); }, kAnswerLimitMs)) {
      if (gInterrupted || session_.PortLost()) return Lost();
      view_.Settle();
      std::fprintf(stderr, "volrun: no module answered within 5 s of the reset\n");
      return kNoModule;
    }
    const int transfer = Transfer();
    if (transfer != kOk) return transfer;
    if (o_.verify || o_.noRun) return Finish(kOk);
    view_.runStartMs = clock_.NowMs();  // the CSV's times count from here
    return Finish(o_.trace >= 0 ? Trace() : Execute());
  }

  // The run's status, once more what the link and the module said: a
  // program fault on the virtual module, a byte without its echo.
  int Finish(int status) {
    if (status != kOk && status != kLinkLost) return status;
    std::string fault;
    int address = -1;
    if (view_.TakeFault(fault, address)) {
      // FILE:LINE first where the line map tells it, as editors read a
      // compiler's messages.
      const std::string atLine = volmar::FaultAtSourceLine(fault, address, session_.Program()->TokenPath());
      view_.LogLine(atLine.empty() ? "Program fault on the virtual module: " +
                                         volmar::DescribeFault(fault, address, session_.Program()->SymbolPath())
                                   : atLine);
      view_.Settle();
      std::fprintf(stderr, "volrun: the program stopped on a fault\n");
      return kProgramFault;
    }
    if (status == kOk && session_.LinkFaults() > 0) {
      view_.Settle();
      std::fprintf(stderr, "volrun: %d byte(s) went without their echo; the run may be incomplete\n",
                   session_.LinkFaults());
      return kLinkLost;
    }
    return status;
  }

  // Download and verify (or verify only).  A failed transfer ends at once;
  // a module that falls silent meanwhile ends it too.
  int Transfer() {
    const bool started = o_.verify ? session_.CompareCurrent() : session_.DownloadCurrentAsm();
    if (!started) return kTransferFailed;
    const auto silent = [&] { return clock_.NowMs() - session_.LastQueryTime() > kSilenceLimitMs; };
    const bool decided =
        WaitFor([&] { return session_.LastTransfer() != TransferOutcome::Running || silent(); }, kTransferLimitMs);
    if (!decided) return gInterrupted || session_.PortLost() ? Lost() : kTransferFailed;
    if (session_.LastTransfer() != TransferOutcome::Succeeded) {
      view_.Settle();
      if (silent()) std::fprintf(stderr, "volrun: the module fell silent during the transfer\n");
      return kTransferFailed;
    }
    // The verify ends with a status read at the module's next QUERY.
    if (!WaitFor([&] { return Idle(); }, kStatusRetryMs + kAnswerLimitMs)) return Lost();
    return kOk;
  }

  int Trace() {
    view_.traceToStdout = true;
    for (long i = 0; i < o_.trace; ++i) {
      const int timeOuts = session_.TimeOuts();
      session_.Trace();
      if (!WaitFor([&] { return Idle(); }, kTraceStepLimitMs) || session_.TimeOuts() != timeOuts) return Lost();
      if (view_.inputEnded) return kLinkLost;
    }
    return o_.back > 0 ? Back() : kOk;
  }

  // Step Back M times: each earlier statement's status line ("B>...") on
  // standard output.  At the start of the history it stops, and says so.
  int Back() {
    for (long i = 0; i < o_.back; ++i) {
      if (!session_.StepBack()) {
        view_.Settle();
        std::fprintf(stderr, "volrun: went back %ld of %ld statements: the history holds no earlier one\n", i,
                     o_.back);
        return kOk;
      }
      if (!WaitFor([&] { return Idle(); }, kTraceStepLimitMs)) return Lost();
    }
    return kOk;
  }

  // Runs until the module is back at command level (the program ended),
  // the time-out, or the link or the input ends.
  int Execute() {
    const int timeOuts = session_.TimeOuts();
    session_.Execute();
    const double limit = o_.timeout >= 0 ? o_.timeout * 1000 : -1;
    const bool ended = WaitFor([&] { return Idle() || view_.inputEnded; }, limit);
    if (view_.inputEnded) {
      // The request was served with 0; the run ends here.
      view_.Settle();
      std::fprintf(stderr, "volrun: end of input\n");
      return kLinkLost;
    }
    if (!ended) return gInterrupted || session_.PortLost() ? Lost() : kOk;  // the time-out elapsed
    if (session_.TimeOuts() != timeOuts) return Lost();
    return kOk;
  }

  // The CSV file is complete once the link thread has ended.  Streamed,
  // a series that came after the first row brought a header row of its
  // own mid-file: the file is then written again as one table, through a
  // file beside it that takes its place.  (A run that ends without
  // getting here, a crash or a kill, leaves the streamed form; so does a
  // FILE that is no regular file, a pipe or a terminal.)
  int ClosePlotCsv(int status) {
    if (plotCsv_ == nullptr) return status;
    view_.plotCsv = nullptr;
    const bool closed = std::fclose(plotCsv_) == 0;
    plotCsv_ = nullptr;
    std::string problem;
    if (!closed || view_.plotCsvFailed)
      problem = "writing " + o_.plotCsv + " failed";
    else if (view_.PlotStream().HeaderRows() > 1 && !SettlePlotCsv(problem))
      problem =
          "writing " + o_.plotCsv + " with one header row failed (it keeps a header row per new series): " + problem;
    if (problem.empty()) return status;
    std::fprintf(stderr, "volrun: %s\n", problem.c_str());
    return status == kOk ? kPlotCsvFailed : status;
  }

  bool SettlePlotCsv(std::string& problem) {
    struct stat file {};
    if (::stat(o_.plotCsv.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return true;  // left as streamed
    const std::string settled = o_.plotCsv + ".volrun-tmp";
    std::ifstream in(o_.plotCsv, std::ios::binary);
    std::ofstream out(settled, std::ios::binary | std::ios::trunc);
    bool ok = in && out && view_.PlotStream().Settle(in, out);
    out.close();
    ok = ok && !out.fail();
    if (!ok) {
      problem = "cannot read it back or write " + settled;
    } else if (std::rename(settled.c_str(), o_.plotCsv.c_str()) != 0) {
      problem = std::strerror(errno);
    } else {
      return true;
    }
    std::remove(settled.c_str());
    return false;
  }

  void Close() {
    session_.Close();
    view_.Settle();
  }

  const Options& o_;
  SteadyClock clock_;
  TerminalView view_;
  volmar::host::VirtualModulePort virtualModule_;
  DebugSession session_;
  std::FILE* plotCsv_ = nullptr;  // --plot-csv's file while it is open
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int exitCode = kOk;
  if (!ParseArguments(argc, argv, options, exitCode)) return exitCode;
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  Session session(options);
  return session.Run();
}
