// How long a check run takes (no output file, sources from memory, the
// compiler kept from run to run, as a language service checks a file
// while it is typed): a 5,000-line program, once compiling cleanly, once
// with an error on almost every line.  Run by "make bench"; the budget is
// 30 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/compiler.h"

#include "program_gen.h"
#include "bench_report.h"

namespace {

constexpr int kLines = 5000;
constexpr double kBudgetMs = 30;

bool Measure(const char* name, const std::string& source, const std::string& library) {
  kestrel::SourceOverlay sources;
  sources.Set("bench.bas", source);
  sources.Set("VOLMAR.LIB", library);
  kestrel::NoOutputs none;
  kestrel::QuietSink sink;
  kestrel::CompileOptions options;
  options.primaryPath = "bench.bas";
  options.sources = &sources;
  options.outputs = &none;
  options.recordReferences = true;  // all a language service asks for
  kestrel::Compiler compiler;
  std::vector<double> times;
  size_t diagnostics = 0, definitions = 0;
  for (int run = -1; run < 20; ++run) {  // the first run pays for the first touch of the tables
    const auto t0 = std::chrono::steady_clock::now();
    const kestrel::CompileResult r = compiler.Run(options, sink);
    const auto t1 = std::chrono::steady_clock::now();
    diagnostics = r.diagnostics.size();
    definitions = r.definitions.size();
    if (run >= 0) times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2], worst = times.back();
  std::printf("%-8s %5d lines  %6zu diagnostics %5zu definitions  median %6.2f ms  worst %6.2f ms  %s\n", name, kLines,
              diagnostics, definitions, median, worst, median < kBudgetMs ? "ok" : "OVER BUDGET");
  if (std::string(name) == "faulty")
    kit::bench::Figure("check run: 10,000 lines", kit::bench::Format("%.1f ms median (an error a line)", median),
                       kit::bench::Format("under %.0f ms", kBudgetMs), median < kBudgetMs);
  return median < kBudgetMs;
}

}  // namespace

int main() {
  std::ifstream in(kestrel::KitLibraryDir() + "volmar.lib", std::ios::binary);
  std::stringstream library;
  library << in.rdbuf();
  if (library.str().empty()) {
    std::fprintf(stderr, "check_run_bench: no volmar.lib in %s\n", kestrel::KitLibraryDir().c_str());
    return 1;
  }
  std::printf("check run (no output files, sources in memory), budget %.0f ms\n", kBudgetMs);
  const bool clean = Measure("clean", kestrel::bench::CleanProgram(kLines), library.str());
  const bool faulty = Measure("faulty", kestrel::bench::FaultyProgram(kLines), library.str());
  return clean && faulty ? 0 : 1;
}
