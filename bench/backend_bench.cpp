// Back-end benchmark: how long jump optimisation and linking take on
// jump-heavy programs from 8 KB to 64 KB of code, against the byte-by-byte
// optimiser; and, with --kestrelx PATH, a whole kestrelx run on a generated
// maximal Kestrel program.
//
//   backend_bench [--kestrelx PATH] [--write-program FILE]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "object_tables.h"
#include "program_gen.h"

namespace {

using Clock = std::chrono::steady_clock;

struct NullSink : kestrel::ReportSink {
  void AddReportLine(const std::string&, kestrel::LineKind) override {}
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BenchTables() {
  using namespace kestrel;
  NullSink sink;
  const auto context = std::make_unique<CompileContext>();
  CompileContext& cx = *context;
  SetReportSink(cx, &sink);
  std::printf("%-8s %7s %7s %9s %12s %12s %12s\n", "code", "jumps", "short", "segments", "optimise ms", "link ms",
              "literal ms");
  for (int kb : {8, 16, 32, 48, 64}) {
    bench::ProgramShape shape;
    shape.codeBytes = std::min(kb * 1024, 65000);
    shape.seed = static_cast<unsigned>(kb);
    std::vector<double> opt, link;
    int shortened = 0, jumps = 0;
    for (int rep = 0; rep < 7; ++rep) {
      bench::BuildJumpProgram(cx, shape);
      jumps = 0;
      for (int i = 0; i < cx.RefCount; ++i) jumps += cx.Refs[i].Kind == RefLabel ? 1 : 0;
      const auto t0 = Clock::now();
      shortened = OptimizePhase(cx);
      const auto t1 = Clock::now();
      LinkPhase(cx);
      const auto t2 = Clock::now();
      opt.push_back(Ms(t1 - t0));
      link.push_back(Ms(t2 - t1));
    }
    std::sort(opt.begin(), opt.end());
    std::sort(link.begin(), link.end());
    bench::BuildJumpProgram(cx, shape);
    const auto t0 = Clock::now();
    bench::LiteralOptimize(cx);
    const double literal = Ms(Clock::now() - t0);
    std::printf("%5d KB %7d %7d %9d %12.2f %12.2f %12.1f\n", kb, jumps, shortened, shape.segments, opt[3], link[3],
                literal);
  }
  SetReportSink(cx, nullptr);
}

void BenchKestrelx(const std::string& kestrelx) {
  char folder[] = "/tmp/kestrel-bench-XXXXXX";
  if (!::mkdtemp(folder)) return;
  const std::string dir = folder;
  const std::string source = kestrel::bench::MaximalProgram();
  if (FILE* f = std::fopen((dir + "/maxprog.bas").c_str(), "w")) {
    std::fputs(source.c_str(), f);
    std::fclose(f);
  }
  const std::string command = "cd " + dir + " && " + kestrelx + " maxprog.bas - > report.txt";
  std::fflush(stdout);
  const auto t0 = Clock::now();
  const int status = std::system(command.c_str());
  const double ms = Ms(Clock::now() - t0);
  // Object bytes: the two-digit groups of the token file.
  long objectBytes = 0;
  if (FILE* t = std::fopen((dir + "/maxprog.tkn").c_str(), "r")) {
    char word[64];
    while (std::fscanf(t, "%63s", word) == 1)
      if (std::strlen(word) == 2) ++objectBytes;
    std::fclose(t);
  }
  std::printf("\nkestrelx on a generated maximal program (%zu source bytes, %ld object and data bytes): %.1f ms, "
              "status %d\n",
              source.size(), objectBytes, ms, WEXITSTATUS(status));
  std::system(("tail -n 8 " + dir + "/report.txt; rm -rf " + dir).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string kestrelx;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--kestrelx") == 0 && i + 1 < argc) {
      kestrelx = argv[++i];
    } else if (std::strcmp(argv[i], "--write-program") == 0 && i + 1 < argc) {
      if (FILE* f = std::fopen(argv[++i], "w")) {
        std::fputs(kestrel::bench::MaximalProgram().c_str(), f);
        std::fclose(f);
      }
      return 0;
    }
  }
  BenchTables();
  if (!kestrelx.empty()) BenchKestrelx(kestrelx);
  return 0;
}
