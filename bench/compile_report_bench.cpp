// How long the compile dialog takes from being shown to a painted report,
// for a 5,000-line program: once compiling cleanly, once with an error
// report on almost every line.  Run on the offscreen platform by
// "make bench"; the budget is 200 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "compile_dlg.h"
#include "program_gen.h"
#include "bench_report.h"

namespace {

constexpr int kLines = 5000;
constexpr double kBudgetMs = 200;

void Measure(const char* name, const std::string& source, const QTemporaryDir& dir) {
  const std::string path = dir.filePath(QStringLiteral("bench.bas")).toStdString();
  std::ofstream(path) << source;
  volide::TCompileDlg dialog;
  volide::CompileRequest request;
  request.primaryPath = path;
  std::vector<double> times;
  // The first run pays for loading fonts and the library file once.
  for (int run = -1; run < 10; ++run) {
    QElapsedTimer timer;
    timer.start();
    dialog.Start(request);  // the compile runs as the dialog is shown
    QApplication::processEvents();
    dialog.grab();  // lays out and paints the report
    if (run >= 0) times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2], worst = times.back();
  std::printf("compile report, %s: %zu report lines, median %.1f ms, worst %.1f ms (budget %.0f ms): %s\n", name,
              dialog.ReportLines().size(), median, worst, kBudgetMs, worst <= kBudgetMs ? "ok" : "OVER BUDGET");
  if (std::string(name).find("error") != std::string::npos)
    kit::bench::Figure("compile report: largest program", kit::bench::Format("%.0f ms worst (%s)", worst, name),
                       kit::bench::Format("at most %.0f ms", kBudgetMs), worst <= kBudgetMs);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir dir;
  Measure("5000 lines, clean", kestrel::bench::CleanProgram(kLines), dir);
  Measure("5000 lines, an error on each", kestrel::bench::FaultyProgram(kLines), dir);
  return 0;
}
