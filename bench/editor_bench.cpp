// The editor's language features while a large program is typed, on the
// offscreen platform:
//  - typing lines into a 10,000-line file with the background checks
//    running: the time from a key to its painted area, and the longest
//    time the user-interface thread was busy at a stretch (a 1 ms timer
//    that measures the thread's processor time between its firings, and
//    how late it fires: on a loaded machine that also counts the time the
//    thread waited for a processor);
//  - applying the marks of a check with an error on every line;
//  - a check of a 5,000-line file (the language service on its own);
//  - the window's memory (resident set) with the 10,000-line file open,
//    the features on and off (each in a process of its own).
// Run by "make bench"; the budgets: 16 ms for a key and for a stall,
// 100 ms for the check, the memory with the features on within 20% of off.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "editor_assist.h"
#include "language_service.h"
#include "language_worker.h"
#include "source_edit.h"
#include "user_dialogs.h"
#include "volmar_ide.h"
#include "bench_report.h"

namespace {

constexpr double kKeyBudgetMs = 16;
constexpr double kStallBudgetMs = 16;
constexpr double kCheckBudgetMs = 100;
constexpr double kMemoryBudget = 0.20;
constexpr int kWaitMs = 60000;

// Functions with parameters and locals over a few globals, `lines` long.
std::string Program(int lines, bool faulty) {
  std::string out = "LIBRARY VOLMAR.LIB\nGLOBAL WORD A\nGLOBAL WORD B\nGLOBAL LONG C\n";
  int count = 4, f = 0;
  while (count < lines - 8) {
    out += "; Function " + std::to_string(f) + ".\nFUNCTION WORD F" + std::to_string(f) +
           "\nPARAMETER WORD P\nLOCAL WORD T\nBEGIN\n";
    count += 5;
    for (int i = 0; i < 30 && count < lines - 8; ++i, count += 4)
      out += faulty ? "  LET ( T + ( P NOSUCH ) )\n  LET ( A NOSUCH )\n  LET ( B NOSUCH )\n  LET ( T NOSUCH )\n"
                    : "  LET ( T + ( P " + std::to_string(i) + " ) )\n  IF > ( T 100 )\n    LET ( A T )\n  ENDIF\n";
    out += "  LET ( EXIT_VALUE T )\nENDFUNCTION\n";
    count += 2;
    ++f;
  }
  return out + "FUNCTION NONE MAIN\nBEGIN\n  LET ( B F0 ( 1 ) )\nENDFUNCTION\n";
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The processor time of the calling thread, in ms.
double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The window on `path` with the settings file `settings`, waiting for the
// first check when the features are on.
struct Window {
  Window(const QString& settings, const std::string& path) : window(dialogs, settings.toStdString()) {
    window.resize(1200, 800);
    window.show();
    QSignalSpy checked(&window.Assist(), &volide::EditorAssist::CheckApplied);
    window.OpenFromCommandLine(path);
    if (window.Assist().Settings().AnyOn()) checked.wait(kWaitMs);
  }
  volide::UserDialogs dialogs;
  volide::TVolmarIDE window;
};

// Types lines into the middle of a 10,000-line file while the checks run
// (a pause after each word lets one finish): key-to-paint and stalls.
bool Typing(const QTemporaryDir& dir) {
  const std::string path = dir.filePath(QStringLiteral("typing.bas")).toStdString();
  std::ofstream(path) << Program(10000, false);
  Window w(dir.filePath(QStringLiteral("on.ini")), path);
  volide::TSourceEdit* area = w.window.Area(volide::kPrimaryArea);
  area->setFocus();
  QTextCursor caret(area->document()->findBlockByNumber(5000));
  caret.movePosition(QTextCursor::EndOfBlock);
  area->setTextCursor(caret);
  area->centerCursor();
  QApplication::processEvents();

  const QString text = QStringLiteral("  LET ( A + ( T 7 ) ) \r  LET ( B F1 ( A ) ) \r  LET ( C TOLONG ( B ) ) \r");
  std::vector<double> keys, keysBusy;
  double worstStall = 0, worstBusy = 0;
  int checks = 0;
  QObject::connect(&w.window.Assist(), &volide::EditorAssist::CheckApplied, [&] { ++checks; });

  // The watchdog: how late a 1 ms timer fires is how long the thread was busy.
  QTimer watchdog;
  watchdog.setTimerType(Qt::PreciseTimer);
  watchdog.setInterval(1);
  auto last = std::chrono::steady_clock::now();
  double lastBusy = ThreadMs();
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    const auto now = std::chrono::steady_clock::now();
    const double busy = ThreadMs();
    worstStall = std::max(worstStall, Ms(now - last) - 1);
    worstBusy = std::max(worstBusy, busy - lastBusy);
    last = now;
    lastBusy = busy;
  });

  // A key every 60 ms; after each word a pause long enough for a check.
  QTimer typist;
  typist.setSingleShot(true);
  int next = 0;
  QEventLoop loop;
  QObject::connect(&typist, &QTimer::timeout, [&] {
    if (next >= text.size()) {
      loop.quit();
      return;
    }
    const QChar c = text[next++];
    const auto t0 = std::chrono::steady_clock::now();
    const double busy0 = ThreadMs();
    if (c == QLatin1Char('\r'))
      QTest::keyClick(area, Qt::Key_Return);
    else
      QTest::keyClick(area, c.toLatin1());
    area->viewport()->repaint();
    keys.push_back(Ms(std::chrono::steady_clock::now() - t0));
    keysBusy.push_back(ThreadMs() - busy0);
    typist.start(c == QLatin1Char(' ') || c == QLatin1Char('\r') ? 450 : 60);
  });
  last = std::chrono::steady_clock::now();
  lastBusy = ThreadMs();
  watchdog.start();
  typist.start(0);
  loop.exec();
  watchdog.stop();

  const double median = Median(keys), worst = *std::max_element(keys.begin(), keys.end());
  const double worstKeyBusy = *std::max_element(keysBusy.begin(), keysBusy.end());
  const bool ok = worstKeyBusy < kKeyBudgetMs && worstBusy < kStallBudgetMs;
  std::printf("typing 10,000 lines: %zu keys, %d checks applied\n"
              "  key to paint: median %.2f ms, worst %.2f ms (processor %.2f ms)\n"
              "  longest stall of the user-interface thread: processor %.2f ms (late by %.2f ms)  %s\n",
              keys.size(), checks, median, worst, worstKeyBusy, worstBusy, worstStall, ok ? "ok" : "OVER BUDGET");
  kit::bench::Figure("editor: key latency",
                     kit::bench::Format("%.1f ms worst key, %.1f ms worst stall (processor)", worstKeyBusy, worstBusy),
                     kit::bench::Format("under %.0f ms each", kKeyBudgetMs), ok);
  return ok;
}

// The user-interface side of a check with an error on every line: from
// the answer's arrival to the marks in place (the worker's part apart).
bool ApplyingManyMarks(const QTemporaryDir& dir) {
  const std::string path = dir.filePath(QStringLiteral("faulty.bas")).toStdString();
  std::ofstream(path) << Program(10000, true);
  Window w(dir.filePath(QStringLiteral("on.ini")), path);
  volide::EditorAssist& assist = w.window.Assist();
  // The same answer again, timed on this thread.
  kestrel::language::LanguageService service;
  volide::EditorAssist::CheckOutcome outcome{assist.Generation(), service.Check(path)};
  std::vector<double> times, busy;
  for (int run = 0; run < 9; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    const double busy0 = ThreadMs();
    assist.ApplyCheck(outcome);
    w.window.Area(volide::kPrimaryArea)->viewport()->repaint();
    times.push_back(Ms(std::chrono::steady_clock::now() - t0));
    busy.push_back(ThreadMs() - busy0);
  }
  const int marks = w.window.Area(volide::kPrimaryArea)->LiveMarkCount();
  const double median = Median(busy);
  std::printf("applying %d marks (10,000 lines) and painting: median %.2f ms (processor %.2f ms)  %s\n", marks,
              Median(times), median, median < kStallBudgetMs ? "ok" : "OVER BUDGET");
  return median < kStallBudgetMs;
}

// The language service's check of a 5,000-line file, from memory.
bool CheckTime(const QTemporaryDir& dir) {
  const std::string path = dir.filePath(QStringLiteral("check.bas")).toStdString();
  kestrel::language::LanguageService service;
  service.SetText(path, Program(5000, false));
  std::vector<double> times;
  int errors = 0;
  for (int run = -1; run < 20; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    errors = service.Check(path).errors;
    if (run >= 0) times.push_back(Ms(std::chrono::steady_clock::now() - t0));
  }
  const double median = Median(times);
  std::printf("check of 5,000 lines (%d errors): median %.2f ms, worst %.2f ms  %s\n", errors, median,
              *std::max_element(times.begin(), times.end()), median < kCheckBudgetMs ? "ok" : "OVER BUDGET");
  kit::bench::Figure("editor: check of 5,000 lines", kit::bench::Format("%.1f ms median", median),
                     kit::bench::Format("under %.0f ms", kCheckBudgetMs), median < kCheckBudgetMs && errors == 0);
  return median < kCheckBudgetMs && errors == 0;
}

// "--rss SETTINGS FILE": the resident set of a window on FILE, printed.
int Resident(const char* settings, const char* file) {
  Window w(QString::fromLocal8Bit(settings), file);
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    QTest::qWait(25);
  }
  if (volide::LanguageWorker* worker = w.window.Assist().Worker()) worker->WaitIdle();
  QApplication::processEvents();
  std::printf("%ld\n", ResidentKiB());
  return 0;
}

bool Memory(const QTemporaryDir& dir, const char* self) {
  const QString path = dir.filePath(QStringLiteral("memory.bas"));
  std::ofstream(path.toStdString()) << Program(10000, false);
  long kib[2] = {};
  const char* names[2] = {"on.ini", "off.ini"};
  for (int i = 0; i < 2; ++i) {
    QProcess child;
    child.start(QString::fromLocal8Bit(self), {QStringLiteral("--rss"), dir.filePath(QLatin1String(names[i])), path});
    if (!child.waitForFinished(kWaitMs) || child.exitCode() != 0) {
      std::fprintf(stderr, "editor_bench: the memory run failed\n");
      return false;
    }
    kib[i] = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed().toLong();
  }
  const double growth = static_cast<double>(kib[0] - kib[1]) / static_cast<double>(kib[1]);
  std::printf("window with 10,000 lines: features on %ld KiB, off %ld KiB (%+.1f%%)  %s\n", kib[0], kib[1],
              growth * 100, growth < kMemoryBudget ? "ok" : "OVER BUDGET");
  return growth < kMemoryBudget;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc == 4 && std::strcmp(argv[1], "--rss") == 0) return Resident(argv[2], argv[3]);
  QTemporaryDir dir;
  std::ofstream(dir.filePath(QStringLiteral("on.ini")).toStdString()) << "[Editor]\n";
  std::ofstream(dir.filePath(QStringLiteral("off.ini")).toStdString())
      << "[Editor]\nLiveCheck=0\nCompletion=0\nGoToDefinition=0\nHover=0\nOutline=0\n";
  std::printf("editor with the language features (budgets: key and stall %.0f ms, check %.0f ms, memory +%.0f%%)\n",
              kKeyBudgetMs, kCheckBudgetMs, kMemoryBudget * 100);
  const bool check = CheckTime(dir);
  const bool typing = Typing(dir);
  const bool marks = ApplyingManyMarks(dir);
  const bool memory = Memory(dir, argv[0]);
  return check && typing && marks && memory ? 0 : 1;
}
