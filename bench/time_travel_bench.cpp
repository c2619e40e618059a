// Going back in the virtual module's run: a step back (a statement) in a
// program that has run 10 million tokens, what recording costs the token
// rate, and the memory the history takes per million tokens.  Run by
// "make bench": the goals are a 50 ms median for a step back and at most
// 25% of the token rate.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_report.h"
#include "kestrel/compiler.h"
#include "run_history.h"
#include "token_machine.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using volsim::MachineState;
using volsim::RunHistory;
using volsim::TokenMachine;

struct Quiet : kestrel::ReportSink {
  void AddReportLine(const std::string&, kestrel::LineKind) override {}
};

// Arithmetic, a call and an EEPROM write in a loop that runs on and on.
const char kProgram[] =
    "LIBRARY VOLMAR.LIB\nGLOBAL LONG N\nGLOBAL WORD A\nGLOBAL WORD B\n"
    "FUNCTION WORD MIX\nPARAMETER WORD X\nBEGIN\n  LET ( EXIT_VALUE + ( * ( X 3W ) 1W ) )\nENDFUNCTION\n"
    "FUNCTION NONE MAIN\nBEGIN\n  LET ( N 0L )\n  WHILE < ( N 100000000L )\n    LET ( A MIX ( B ) )\n"
    "    LET ( B + ( A TOWORD ( N ) ) )\n    EEPUT ( 2000W B )\n    INCR ( N )\n  LOOP\nENDFUNCTION\n";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("time-travel-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "prog.bas") << kProgram;
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  ::setenv("VOLMAR_LIBDIR", KIT_SOURCE_DIR "/lib/", 1);
  Quiet quiet;
  kestrel::CompileOptions o;
  o.primaryPath = "prog.bas";
  const kestrel::CompileResult r = kestrel::CompileRun(o, quiet);
  fs::current_path(old);
  std::vector<bool> lineStart(65536, false);
  for (const kestrel::LineOrigin& l : r.lines) lineStart[static_cast<size_t>(l.address & 0xFFFF)] = true;
  std::string error;
  constexpr long kTokens = 10000000;

  // The token rate without and with the recording, the same tokens.
  double plainRate = 0;
  {
    TokenMachine m;
    if (r.failed || !m.LoadTokenFile((dir / "prog.tkn").string(), error)) {
      std::fprintf(stderr, "time_travel_bench: %s\n", error.c_str());
      return 1;
    }
    m.Reset();
    m.StartRunning();
    const auto t0 = Clock::now();
    while (m.TokensExecuted() < kTokens && m.Run(100000) == MachineState::Running) {
    }
    plainRate = m.TokensExecuted() / Seconds(Clock::now() - t0);
  }
  TokenMachine m;
  m.LoadTokenFile((dir / "prog.tkn").string(), error);
  RunHistory h(m);
  h.Reset();
  h.StartRunning();
  const auto t0 = Clock::now();
  while (m.TokensExecuted() < kTokens && h.Run(100000) == MachineState::Running) {
  }
  const double recordedRate = m.TokensExecuted() / Seconds(Clock::now() - t0);
  // Stopped at a statement's start, as a debugger stands.
  h.Stop();
  while (!lineStart[m.Status().pc]) {
    h.Step();
    h.AtRest();
  }
  const RunHistory::Info info = h.Status();

  // Step back, statement by statement.
  RunHistory::Landmarks marks;
  marks.lineStart = lineStart;
  std::vector<double> backs;
  for (int i = 0; i < 25; ++i) {
    const auto b0 = Clock::now();
    const RunHistory::Position to = h.Find(RunHistory::Back::Statement, marks);
    if (to.point < 0 || !h.GoTo(to)) break;
    backs.push_back(Seconds(Clock::now() - b0) * 1000);
  }
  std::sort(backs.begin(), backs.end());
  const double back = backs.empty() ? 1e9 : backs[backs.size() / 2];
  const double cost = 1 - recordedRate / plainRate;
  const double perMillion = info.bytes / (info.present / 1e6) / 1024;
  std::printf("token rate: %.1f million tokens/s plain, %.1f recorded (%.1f%% less)\n", plainRate / 1e6,
              recordedRate / 1e6, cost * 100);
  std::printf("history after %ld tokens: %zu KB (%.0f KB a million tokens), kept from %ld\n", info.present,
              info.bytes / 1024, perMillion, info.oldest);
  std::printf("step back: %zu steps, median %.2f ms, worst %.2f ms\n", backs.size(), back,
              backs.empty() ? 0.0 : backs.back());
  fs::remove_all(dir);
  kit::bench::Figure("step back: after 10 million tokens", kit::bench::Format("%.1f ms median", back),
                     "at most 50 ms", back <= 50);
  kit::bench::Figure("step back: recording cost",
                     kit::bench::Format("%.0f%% of the token rate, %.0f KB a million tokens", cost * 100, perMillion),
                     "at most 25%", cost <= 0.25);
  return 0;
}
