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

namespace {

constexpr int kLines = 5000;
constexpr double kBudgetMs = 200;

// Functions of IF blocks and assignments over two globals.
std::string CleanProgram() {
  std::string out = "LIBRARY VOLMAR.LIB\nGLOBAL WORD A\nGLOBAL WORD B\n";
  int lines = 3, f = 0;
  while (lines < kLines - 4) {
    out += "FUNCTION NONE F" + std::to_string(f++) + "\nBEGIN\n";
    for (int i = 0; i < 40; ++i)
      out += "  LET ( A + ( A " + std::to_string(i) + " ) )\n  IF > ( A 100 )\n    LET ( B A )\n  ENDIF\n";
    out += "ENDFUNCTION\n";
    lines += 163;
  }
  return out + "FUNCTION NONE MAIN\nBEGIN\n  F0 ( )\nENDFUNCTION\n";
}

// Every statement names an unknown item: three report lines each.
std::string FaultyProgram() {
  std::string out = "LIBRARY VOLMAR.LIB\nGLOBAL WORD A\nFUNCTION NONE MAIN\nBEGIN\n";
  for (int i = 4; i < kLines - 1; ++i) out += "  LET ( A + ( A NOSUCH ) )\n";
  return out + "ENDFUNCTION\n";
}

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
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir dir;
  Measure("5000 lines, clean", CleanProgram(), dir);
  Measure("5000 lines, an error on each", FaultyProgram(), dir);
  return 0;
}
