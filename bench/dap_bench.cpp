// kestrel-dap's answers as an editor sees them, over pipes on the
// in-process virtual module: from a `next` request to its `stopped` event
// (examples/loop.bas, stepped to its end), and a setBreakpoints of 50 lines
// on a 5,000-line program.  Run by "make bench": the goals are a 20 ms
// median for both.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_report.h"
#include "dap_client.h"
#include "program_gen.h"

namespace {

namespace fs = std::filesystem;
using kit::dap::test::DapClient;
using kit::dap::test::json;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
// Sorts its own copy and takes the upper middle for an even count (4 times give index 2); an empty
// list gives 0, which the figures at the end have to guard against.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Runs the handshake in order (initialize, the initialized event, launch stopped on entry,
// configurationDone) and returns true only when the first stopped event gives "entry" as its
// reason. The launch gets a far longer wait than the other calls.
bool Launch(DapClient& dap, const fs::path& program) {
  dap.Call("initialize", {{"adapterID", "kestrel"}});
  dap.Event("initialized");
  const json launched = dap.Call("launch", {{"program", program.string()}, {"stopOnEntry", true}}, 120000);
  if (!launched["success"].get<bool>()) {
    std::fprintf(stderr, "dap_bench: launch failed: %s\n", launched.dump().c_str());
    return false;
  }
  dap.Call("configurationDone");
  return dap.Event("stopped", 30000)["body"]["reason"] == "entry";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: dap_bench PATH-OF-kestrel-dap\n");
    return 2;
  }
  const std::string adapter = argv[1];
  // The process id in the folder name keeps two benchmarks running at once apart.
  const fs::path dir = fs::temp_directory_path() / ("dap-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::copy_file(fs::path(KIT_SOURCE_DIR) / "examples/loop.bas", dir / "loop.bas");
  std::ofstream(dir / "big.bas") << kestrel::bench::CleanProgram(5000);

  // next -> stopped, step by step through the loop.
  std::vector<double> steps;
  {
    DapClient dap(adapter);
    if (!Launch(dap, dir / "loop.bas")) return 1;
    // At most 150 steps; the loop ends early when a next fails or its stopped event does not come
    // (the event holds "timeout"). Only steps that completed are timed.
    for (int i = 0; i < 150; ++i) {
      const auto t0 = Clock::now();
      const json answer = dap.Call("next", {{"threadId", 1}});
      if (!answer["success"].get<bool>()) break;
      const json stopped = dap.Event("stopped");
      if (stopped.contains("timeout")) break;
      steps.push_back(Ms(Clock::now() - t0));
    }
    // Each measurement uses an adapter process of its own, ended here before the next one starts.
    dap.Call("disconnect");
  }
  const double step = Median(steps);
  std::printf("next to stopped on the virtual module: %zu steps, median %.2f ms, worst %.2f ms\n", steps.size(), step,
              steps.empty() ? 0.0 : *std::max_element(steps.begin(), steps.end()));

  // setBreakpoints of 50 lines on a 5,000-line program.
  std::vector<double> sets;
  {
    DapClient dap(adapter);
    if (!Launch(dap, dir / "big.bas")) return 1;
    // 21 rounds make the median the 11th time (index 10).
    for (int round = 0; round < 21; ++round) {
      json lines = json::array();
      // The lines are 10 + 97·i + round: round 0 asks for 10, 107, … 4763, and round 20 ends at
      // 4783, all within the 5,000 lines. Each round moves every line by one, so no request
      // repeats the one before it.
      for (int i = 0; i < 50; ++i) lines.push_back(json{{"line", 10 + 97 * i + round}});
      const auto t0 = Clock::now();
      const json answer =
          dap.Call("setBreakpoints", {{"source", {{"path", (dir / "big.bas").string()}}}, {"breakpoints", lines}});
      if (!answer["success"].get<bool>()) break;
      sets.push_back(Ms(Clock::now() - t0));
    }
    dap.Call("disconnect");
  }
  const double set = Median(sets);
  std::printf("setBreakpoints of 50 lines on 5,000 lines: median %.2f ms\n", set);
  fs::remove_all(dir);
  // An empty list has a median of 0, which would pass the 20 ms goal, so no measured step means
  // "over".
  kit::bench::Figure("debug adapter: next to stopped", kit::bench::Format("%.1f ms median", step), "at most 20 ms",
                     !steps.empty() && step <= 20);
  kit::bench::Figure("debug adapter: setBreakpoints, 50 lines", kit::bench::Format("%.1f ms median", set),
                     "at most 20 ms", !sets.empty() && set <= 20);
  return 0;
}
