// Token rate of the virtual module: compiles a loop-heavy program with the
// kit's library and runs it unthrottled, reporting tokens per second.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "console_runner.h"
#include "kestrel/compiler.h"
#include "token_machine.h"
#include "bench_report.h"

namespace {

// Collects every report line, each followed by a newline, so that a failed compile can print the
// whole report to stderr.
struct Quiet : kestrel::ReportSink {
  std::string text;
  void AddReportLine(const std::string& line, kestrel::LineKind) override { text += line + "\n"; }
};

// The inner statement runs 2,000 × 100 = 200,000 times, each time calling MIX, so the token count
// is dominated by the two loops and the call.
const char* const kProgram = R"(LIBRARY VOLMAR.LIB
GLOBAL WORD I
GLOBAL WORD J
GLOBAL LONG SUM
FUNCTION WORD MIX
PARAMETER WORD A
PARAMETER WORD B
BEGIN
  LET ( EXIT_VALUE XOR ( * ( A 3 ) B ) )
ENDFUNCTION
FUNCTION NONE MAIN
BEGIN
  LET ( SUM 0L )
  LET ( I 0 )
  WHILE < ( I 2000 )
    LET ( J 0 )
    WHILE < ( J 100 )
      LET ( SUM + ( SUM TOLONG ( MIX ( I J ) ) ) )
      INCR ( J )
    LOOP
    INCR ( I )
  LOOP
  PRINT ( SUM )
  NEWLINE ( )
ENDFUNCTION
)";

}  // namespace

int main() {
  // mkdtemp replaces the six X characters in place, so the template has to be a writable array
  // rather than a string literal.
  char tmpl[] = "/tmp/volsim-bench-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(tmpl);
  // Working inside the fresh directory lets the relative primaryPath "bench.bas" name the file
  // written on the next line.
  std::filesystem::current_path(dir);
  std::ofstream("bench.bas") << kProgram;
  ::setenv("VOLMAR_LIBDIR", KIT_LIBRARY_DIR, 1);
  Quiet sink;
  kestrel::CompileOptions options;
  options.primaryPath = "bench.bas";
  const kestrel::CompileResult result = kestrel::CompileRun(options, sink);
  if (result.failed) {
    std::fprintf(stderr, "compile failed:\n%s", sink.text.c_str());
    return 1;
  }
  volsim::TokenMachine machine;
  std::string error;
  if (!machine.LoadTokenFile(result.files.tokenFile, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // Only the fastest of the three rounds is reported, so a single slowed round does not lower the
  // figure.
  double best = 0;
  long tokens = 0;
  for (int round = 0; round < 3; ++round) {
    // Each round starts the program from its beginning, so every round runs the same loops.
    machine.Reset();
    std::istringstream in;
    std::ostringstream out;
    const auto start = std::chrono::steady_clock::now();
    const volsim::MachineState state = volsim::RunWithConsole(machine, in, out, 1'000'000'000L);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Any state other than Halted fails the bench and prints the machine's fault text.
    if (state != volsim::MachineState::Halted) {
      std::fprintf(stderr, "program did not end: %s\n", machine.FaultText().c_str());
      return 1;
    }
    tokens = machine.TokensExecuted();
    const double rate = tokens / seconds;
    if (rate > best) best = rate;
    // Only the output before the first carriage return is printed, which keeps each round's report
    // on one line.
    std::printf("round %d: %ld tokens in %.3f s = %.2f million tokens/s (output %s)\n", round + 1, tokens, seconds,
                rate / 1e6, out.str().substr(0, out.str().find('\r')).c_str());
  }
  std::printf("best: %.2f million tokens/s\n", best / 1e6);
  // The figure passes at 10 million tokens a second or more, but the exit code is 0 either way.
  kit::bench::Figure("token rate: virtual module", kit::bench::Format("%.1f million tokens/s", best / 1e6),
                     "at least 10 million tokens/s", best >= 10e6);
  std::filesystem::remove_all(dir);
  return 0;
}
