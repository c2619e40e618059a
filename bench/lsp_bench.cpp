// kestrel-lsp's answers on a 5,000-line program, the server driven in
// this process as a client drives it: how long the diagnostics take to be
// published once the debounce time after an edit has passed, how long
// hover and definition take, and whether the memory stays flat over 1,000
// edits.  Run by "make bench"; the budgets are 100 ms and 20 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "lsp_server.h"
#include "message_reader.h"
#include "bench_report.h"

namespace {

using kestrel::lsp::Clock;
using nlohmann::json;

constexpr int kLines = 5000;
constexpr int kEdits = 1000;
constexpr double kPublishBudgetMs = 100;
constexpr double kAnswerBudgetMs = 20;
constexpr long kRssSlackKb = 4096;  // what the heap may still settle by

// Functions with parameters, locals, IF blocks and calls of each other.
std::string Program() {
  std::string out = "LIBRARY VOLMAR.LIB\nGLOBAL WORD A\nGLOBAL WORD B\n";
  int lines = 3, f = 0;
  while (lines + 127 <= kLines - 4) {
    const std::string name = "F" + std::to_string(f);
    out += "; Function " + std::to_string(f) + ".\nFUNCTION WORD " + name + "\nPARAMETER WORD P\nLOCAL WORD L\nBEGIN\n";
    for (int i = 0; i < 30; ++i)
      out += "  LET ( L + ( P " + std::to_string(i) + " ) )\n  IF > ( L 100 )\n    LET ( A " +
             (f > 0 ? "F" + std::to_string(f - 1) + " ( L )" : std::string("L")) + " )\n  ENDIF\n";
    out += "  LET ( EXIT_VALUE L )\nENDFUNCTION\n";
    lines += 127;
    ++f;
  }
  return out + "FUNCTION NONE MAIN\nBEGIN\n  LET ( B F0 ( 1 ) )\nENDFUNCTION\n";
}

long RssKb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * 4;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Stats {
  double median, worst;
};
Stats Of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.back()};
}

std::string Framed(const json& j) { return kestrel::lsp::MessageReader::Framed(j.dump()); }

}  // namespace

int main() {
  const std::string uri = "file:///tmp/kestrel-lsp-bench/bench.bas";
  const std::string text = Program();
  std::ostringstream out;
  kestrel::lsp::Server server(out);
  Clock::time_point now = Clock::now();
  server.Receive(
      Framed({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", {{"capabilities", json::object()}}}}),
      now);
  server.Receive(Framed({{"jsonrpc", "2.0"},
                         {"method", "textDocument/didOpen"},
                         {"params", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", text}}}}}}),
                 now);
  server.Advance(now);
  if (out.str().find("publishDiagnostics") == std::string::npos) {
    std::fprintf(stderr, "lsp_bench: no diagnostics after opening\n");
    return 1;
  }

  // Edits: a word at fault put into line 10 and taken out again, in turn,
  // each checked once the debounce time has passed.
  std::vector<double> publish;
  long rssWarm = 0;
  int published = 0;
  for (int edit = 1; edit <= kEdits; ++edit) {
    const bool fault = edit % 2 == 1;
    const json range = {{"start", {{"line", 9}, {"character", 2}}},
                        {"end", {{"line", 9}, {"character", fault ? 2 : 9}}}};
    server.Receive(Framed({{"jsonrpc", "2.0"},
                           {"method", "textDocument/didChange"},
                           {"params",
                            {{"textDocument", {{"uri", uri}, {"version", edit + 1}}},
                             {"contentChanges", {{{"range", range}, {"text", fault ? "NOSUCH " : ""}}}}}}}),
                   now);
    now += std::chrono::milliseconds(300);
    out.str("");
    const auto t0 = Clock::now();
    server.Advance(now);
    publish.push_back(Ms(Clock::now() - t0));
    if (out.str().find("publishDiagnostics") != std::string::npos) ++published;
    if (edit == 100) rssWarm = RssKb();
  }
  const long rssEnd = RssKb();

  // Hover and definition on the calls and the locals.
  std::vector<double> hover, definition;
  for (int i = 0; i < 200; ++i) {
    const int line = 10 + 127 * (i / 30) + 4 * (i % 30);  // "    LET ( A F<n> ( L ) )" of function i / 30
    for (const char* method : {"textDocument/hover", "textDocument/definition"}) {
      out.str("");
      const auto t0 = Clock::now();
      server.Receive(
          Framed({{"jsonrpc", "2.0"},
                  {"id", i + 1},
                  {"method", method},
                  {"params", {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", 13}}}}}}),
          now);
      (std::string(method) == "textDocument/hover" ? hover : definition).push_back(Ms(Clock::now() - t0));
      const bool hovering = std::string(method) == "textDocument/hover";
      if (out.str().find(hovering ? "\"contents\"" : "\"uri\"") == std::string::npos) {
        std::fprintf(stderr, "lsp_bench: %s gave no result: %s\n", method, out.str().c_str());
        return 1;
      }
    }
  }

  const Stats p = Of(publish), h = Of(hover), d = Of(definition);
  const bool publishOk = p.median < kPublishBudgetMs,
             answersOk = h.median < kAnswerBudgetMs && d.median < kAnswerBudgetMs;
  const bool memoryOk = rssEnd - rssWarm < kRssSlackKb;
  std::printf("kestrel-lsp, %d lines, %d edits (%d published)\n",
              static_cast<int>(std::count(text.begin(), text.end(), '\n')), kEdits, published);
  std::printf("  diagnostics after the debounce  median %6.2f ms  worst %6.2f ms  budget %.0f ms  %s\n", p.median,
              p.worst, kPublishBudgetMs, publishOk ? "ok" : "OVER BUDGET");
  kit::bench::Figure("language server: diagnostics", kit::bench::Format("%.1f ms median after the debounce", p.median),
                     kit::bench::Format("under %.0f ms", kPublishBudgetMs), publishOk);
  std::printf("  hover                           median %6.2f ms  worst %6.2f ms  budget %.0f ms\n", h.median, h.worst,
              kAnswerBudgetMs);
  std::printf("  definition                      median %6.2f ms  worst %6.2f ms  budget %.0f ms  %s\n", d.median,
              d.worst, kAnswerBudgetMs, answersOk ? "ok" : "OVER BUDGET");
  std::printf("  RSS after 100 edits %ld KB, after %d: %ld KB  %s\n", rssWarm, kEdits, rssEnd,
              memoryOk ? "flat" : "GROWING");
  return publishOk && answersOk && memoryOk && published == kEdits ? 0 : 1;
}
