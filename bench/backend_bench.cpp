// Back-end benchmark: how long jump optimisation and linking take on
// jump-heavy programs from 8 KB to 64 KB of code, against the byte-by-byte
// optimiser; and, with --kestrelx PATH, whole kestrelx runs on a generated
// maximal Kestrel program beside the reference assembler gpasm (from PATH,
// or --gpasm) on an assembly file of as many lines, in turns.
//
//   backend_bench [--kestrelx PATH [--gpasm PATH] [--runs N]] [--no-tables] [--write-program FILE]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_report.h"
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

// One run of a program in `dir` with its output to `log`: wall time,
// minor page faults and peak memory of the child.
struct ChildRun {
  double ms = 0;
  double cpuMs = 0;  // user and system time: what the run cost when other programs share the cores
  long minorFaults = 0;
  long maxRssKb = 0;
  int status = -1;
};

ChildRun RunChild(const std::string& dir, const std::vector<std::string>& args, const std::string& log) {
  ChildRun run;
  std::fflush(stdout);
  const auto t0 = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return run;
  run.ms = Ms(Clock::now() - t0);
  run.cpuMs =
      (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  run.minorFaults = usage.ru_minflt;
  run.maxRssKb = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// kestrelx on the generated maximal program and, when it is installed,
// the reference assembler gpasm on an assembly file of as many lines, in
// turns, `runs` times each; the medians side by side.
void BenchKestrelx(const std::string& kestrelx, const std::string& gpasm, int runs) {
  char folder[] = "/tmp/kestrel-bench-XXXXXX";
  if (!::mkdtemp(folder)) return;
  const std::string dir = folder;
  const std::string source = kestrel::bench::MaximalProgram();
  const std::string assembly = kestrel::bench::MaximalAssembly();
  for (const auto& [name, text] : {std::pair{"/maxprog.bas", &source}, std::pair{"/maxprog.asm", &assembly}})
    if (FILE* f = std::fopen((dir + name).c_str(), "w")) {
      std::fputs(text->c_str(), f);
      std::fclose(f);
    }
  const bool withGpasm = !gpasm.empty() && ::access(gpasm.c_str(), X_OK) == 0;
  std::vector<double> kestrelMs, gpasmMs, kestrelCpu, gpasmCpu;
  ChildRun k, g;
  for (int i = 0; i < runs; ++i) {
    k = RunChild(dir, {kestrelx, "maxprog.bas", "-"}, dir + "/report.txt");
    kestrelMs.push_back(k.ms);
    kestrelCpu.push_back(k.cpuMs);
    if (withGpasm) {
      g = RunChild(dir, {gpasm, "-q", "maxprog.asm"}, dir + "/gpasm.txt");
      gpasmMs.push_back(g.ms);
      gpasmCpu.push_back(g.cpuMs);
    }
  }
  // Object bytes: the two-digit groups of the token file.
  long objectBytes = 0;
  if (FILE* t = std::fopen((dir + "/maxprog.tkn").c_str(), "r")) {
    char word[64];
    while (std::fscanf(t, "%63s", word) == 1)
      if (std::strlen(word) == 2) ++objectBytes;
    std::fclose(t);
  }
  const auto lines = std::count(source.begin(), source.end(), '\n');
  std::printf(
      "\nkestrelx on a generated maximal program (%ld lines, %zu source bytes, %ld object and data bytes), "
      "median of %d: %.1f ms (%.1f ms processor), %ld minor faults, %ld KB peak, status %d\n",
      static_cast<long>(lines), source.size(), objectBytes, runs, Median(kestrelMs), Median(kestrelCpu), k.minorFaults,
      k.maxRssKb, k.status);
  if (withGpasm) {
    std::printf(
        "gpasm on %ld lines of PIC18 assembly, median of %d: %.1f ms (%.1f ms processor), %ld minor faults, "
        "%ld KB peak, status %d\n",
        static_cast<long>(std::count(assembly.begin(), assembly.end(), '\n')), runs, Median(gpasmMs), Median(gpasmCpu),
        g.minorFaults, g.maxRssKb, g.status);
    std::printf("kestrelx / gpasm: %.2f (processor time %.2f)\n", Median(kestrelMs) / Median(gpasmMs),
                Median(kestrelCpu) / Median(gpasmCpu));
    const double ratio = Median(kestrelMs) / Median(gpasmMs);
    kit::bench::Figure("compile: kestrelx / gpasm, same lines",
                       kit::bench::Format("%.2f (%.1f / %.1f ms)", ratio, Median(kestrelMs), Median(gpasmMs)),
                       "at most 0.25", ratio <= 0.25);
  } else {
    std::printf("gpasm not found (%s): no reference time\n", gpasm.empty() ? "not given" : gpasm.c_str());
  }
  // The kestrelx of the commit before the compiler became a library took
  // 63.7 ms (947 page faults) here on the team's machine.
  kit::bench::Figure("compile: one-shot kestrelx",
                     kit::bench::Format("%.1f ms, %ld page faults", Median(kestrelMs), k.minorFaults),
                     "no slower than before the library change (63.7 ms)", Median(kestrelMs) <= 63.7);
  std::system(("tail -n 8 " + dir + "/report.txt; rm -rf " + dir).c_str());
}

// The first `name` on PATH, or "".
std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}

}  // namespace

int main(int argc, char** argv) {
  std::string kestrelx;
  std::string gpasm = OnPath("gpasm");
  int runs = 5;
  bool tables = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--kestrelx") == 0 && i + 1 < argc) {
      kestrelx = argv[++i];
    } else if (std::strcmp(argv[i], "--gpasm") == 0 && i + 1 < argc) {
      gpasm = argv[++i];
    } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--no-tables") == 0) {
      tables = false;
    } else if (std::strcmp(argv[i], "--write-program") == 0 && i + 1 < argc) {
      if (FILE* f = std::fopen(argv[++i], "w")) {
        std::fputs(kestrel::bench::MaximalProgram().c_str(), f);
        std::fclose(f);
      }
      return 0;
    }
  }
  if (tables) BenchTables();
  if (!kestrelx.empty()) BenchKestrelx(kestrelx, gpasm, runs);
  return 0;
}
