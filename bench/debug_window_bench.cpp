// The debugger window on the in-process virtual module: from the Execute
// command to all of examples/plot.bas's output in the console window, as
// a user debugging in the IDE waits for it.  Three rounds (a reset and a
// new connection between them, not timed); the worst counts.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_report.h"
#include "console_widgets.h"
#include "debug_dlg.h"
#include "kestrel/compiler.h"
#include "virtual_module_port.h"

namespace {

namespace fs = std::filesystem;
using volmar::debugger::EngineState;
using volmar::debugger::TransferOutcome;
using volmar::debugger::ui::TDebugDlg;

// Discards the compile report; only whether the compile failed is used.
struct QuietSink : kestrel::ReportSink {
  void AddReportLine(const std::string&, kestrel::LineKind) override {}
};

// Counts log lines equal to `text`, so a wait can ask for a further connection and not be met by
// an earlier one.
bool Logged(TDebugDlg& w, const char* text, int atLeast) {
  int n = 0;
  for (int i = 0; i < w.Log().LineCount(); ++i) n += w.Log().Line(i) == text;
  return n >= atLeast;
}

// Fires the window's action found by its object name, as a menu choice or key would.
void Trigger(TDebugDlg& w, const char* name) { w.findChild<QAction*>(QString::fromLatin1(name))->trigger(); }

// Counts the console bytes the session hands the window (on the link thread).
struct ConsoleBytes : volmar::debugger::SessionListener {
  // Atomic because the link thread adds to it while the main thread reads it in the waits.
  std::atomic<long> bytes{0};
  void ConsoleOutput(const std::string& text) override { bytes += static_cast<long>(text.size()); }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const fs::path dir = fs::temp_directory_path() / ("debug-window-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::copy_file(fs::path(KIT_SOURCE_DIR) / "examples/plot.bas", dir / "plot.bas", fs::copy_options::overwrite_existing);
  const fs::path old = fs::current_path();
  // The compile runs inside the temporary folder, so plot.tkn, loaded below, is written there.
  fs::current_path(dir);
  ::setenv("VOLMAR_LIBDIR", KIT_SOURCE_DIR "/lib/", 1);
  QuietSink sink;
  kestrel::CompileOptions options;
  options.primaryPath = "plot.bas";
  const bool compiled = !kestrel::CompileRun(options, sink).failed;
  fs::current_path(old);
  if (!compiled) {
    std::fprintf(stderr, "debug_window_bench: plot.bas did not compile\n");
    return 1;
  }
  // Each Execute must deliver at least this many more console bytes before the round counts as
  // complete.
  constexpr long kOutputBytes = 15430;  // what plot.bas prints

  volmar::host::VirtualModulePort module;
  TDebugDlg w(nullptr, nullptr, &module);
  volmar::debugger::PortChoice port;
  port.virtualModule = true;
  w.SetPortChoice(port);
  w.SetRegisterFormat(volmar::kDefaultRegisterFormat);
  w.SetSpeedIndex(volmar::kDefaultLineSpeed);
  // Downloading is enabled only when the token file loaded.
  w.SetDownloadEnabled(w.LoadProgram((dir / "plot.tkn").string(), volmar::debugger::DebuggerSettings{}));
  ConsoleBytes console;
  w.Session().AddListener(console);
  w.ShowDebugger();
  auto idle = [&] { return w.Session().State() == EngineState::IDLE; };
  // The session must be connected and idle before the download; 10000 is passed as the wait to
  // qWaitFor.
  if (!QTest::qWaitFor([&] { return Logged(w, "Connected to Volmar...", 1) && idle(); }, 10000)) return 1;
  Trigger(w, "DownloadCurrent1");
  // The transfer must finish, succeed, and leave the session idle; otherwise the benchmark exits
  // with 1.
  if (!QTest::qWaitFor([&] { return w.Session().LastTransfer() != TransferOutcome::Running; }, 30000) ||
      w.Session().LastTransfer() != TransferOutcome::Succeeded || !QTest::qWaitFor(idle, 10000))
    return 1;

  double worst = 0;
  for (int round = 1; round <= 3; ++round) {
    // The counter keeps growing across rounds, so each round measures against its own starting
    // value.
    const long before = console.bytes.load();
    QElapsedTimer timer;
    timer.start();
    Trigger(w, "Execute1");
    const bool shown = QTest::qWaitFor([&] { return console.bytes.load() >= before + kOutputBytes; }, 60000);
    // Lets the window show what it was handed before the time is read.
    QCoreApplication::processEvents();  // what the window was handed is shown
    const double s = timer.nsecsElapsed() / 1e9;
    if (!shown) {
      std::fprintf(stderr, "debug_window_bench: the output did not come\n");
      return 1;
    }
    std::printf("round %d: Execute to all of plot.bas's output in the console window: %.3f s\n", round, s);
    worst = std::max(worst, s);
    // Connection lines are counted before the reset, so the wait below is met only by the new
    // connection line.
    const int connected = [&] {
      int n = 0;
      for (int i = 0; i < w.Log().LineCount(); ++i) n += w.Log().Line(i) == "Connected to Volmar...";
      return n;
    }();
    Trigger(w, "Reset1");
    QTest::qWaitFor([&] { return Logged(w, "Connected to Volmar...", connected + 1) && idle(); }, 10000);
  }
  // The worst of the three rounds, in seconds, against a 2 s goal.
  kit::bench::Figure("virtual module: IDE Execute of plot.bas", kit::bench::Format("%.2f s", worst),
                     "at most 2 s", worst <= 2.0);
  // The listener is taken off before `console`, declared after `w`, is destroyed ahead of it.
  w.Session().RemoveListener(console);
  w.close();
  fs::remove_all(dir);
  return 0;
}
