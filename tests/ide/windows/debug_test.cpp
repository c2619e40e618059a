// Debugging from the IDE against the virtual module (the settings choose
// it): Compile and Debug brings up the debugger window on the program,
// a step highlights the line in the editor area, and a click in the
// gutter sets and clears a break point that the debugger keeps; the plot
// pane's visibility is kept in the settings.
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include "compile_dlg.h"
#include "debug_dlg.h"
#include "user_dialogs.h"
#include "harness.h"
#include "ide_debugger.h"
#include "settings_store.h"
#include "source_edit.h"
#include "volmar_ide.h"

namespace volide::test {

namespace {

namespace ui = volmar::debugger::ui;
using volmar::debugger::EngineState;

// Line 6 (from 0) is the first line of MAIN; line 8 carries a BREAK.
const char* const kProgram =
    "LIBRARY VOLMAR.LIB\r\n"
    "GLOBAL WORD W\r\n"
    "INCLUDE twice.inc\r\n"
    "FUNCTION NONE MAIN\r\n"
    "BEGIN\r\n"
    "; the first statement\r\n"
    "  LET ( W 20 )\r\n"
    "  LET ( W TWICE ( W ) )\r\n"
    "BREAK LET ( W 1 )\r\n"
    "ENDFUNCTION\r\n";
const char* const kInclude = "FUNCTION WORD TWICE\r\nPARAMETER WORD X\r\nBEGIN\r\n  LET ( EXIT_VALUE + ( X X ) )\r\nENDFUNCTION\r\n";

// The debugger window's dialogs: none is expected in these sessions.
class NoDialogs final : public UserDialogs {
 public:
  QStringList asked;
  int Exec(QDialog& dialog) override {
    asked << dialog.objectName();
    return QDialog::Rejected;
  }
  bool ConfirmOkCancel(QWidget*, const QString& text) override {
    asked << text;
    return false;
  }
  void ShowErrorOver(QWidget*, const QString& text) override { asked << text; }
};

}  // namespace

class DebugTest : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<WindowFixture> f_;
  NoDialogs dialogs_;
  std::unique_ptr<IdeDebugger> debugger_;
  TVolmarIDE& W() { return f_->Window(); }
  ui::TDebugDlg& D() { return debugger_->Window(); }
  EngineState State() { return D().Session().State(); }
  void Menu(const char* name) {
    QAction* a = D().findChild<QAction*>(QString::fromLatin1(name));
    QVERIFY2(a != nullptr && a->isEnabled(), name);
    a->trigger();
  }
  bool Logged(const char* text) {
    return D().findChild<QPlainTextEdit*>(QStringLiteral("DebugCommM"))->toPlainText().contains(QLatin1String(text));
  }

 private slots:
  void init() {
    f_ = std::make_unique<WindowFixture>();
    f_->Write("Volmar.INI", "[Ports]\r\nVirtual=1\r\n");
    f_->Open();
    debugger_ = std::make_unique<IdeDebugger>(W(), &dialogs_);
    W().SetDebugger(debugger_.get());
    f_->Write("prog.bas", kProgram);
    f_->Write("twice.inc", kInclude);
    QVERIFY(W().Commands().OpenPrimaryPath(f_->Path("prog.bas"), false));
  }
  void cleanup() {
    debugger_->Window().close();
    debugger_.reset();
    f_.reset();
  }

  void CompileAndDebugStepsThroughTheEditor() {
    Trigger(&W(), "CompileDebug1");
    Trigger(W().CompileDlg(), "CompileOK");
    QTRY_VERIFY_WITH_TIMEOUT(D().isVisible(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(Logged("Connected to Volmar..."), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(State(), EngineState::IDLE, 5000);
    Menu("DownloadCurrent1");
    QTRY_VERIFY_WITH_TIMEOUT(Logged("Program Segment Verified: Identical to file."), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(State(), EngineState::IDLE, 5000);

    // The first step stops on MAIN's first statement: marked in the editor.
    Menu("Step1");
    QTRY_COMPARE_WITH_TIMEOUT(W().Area(0)->DebuggerLine(), 6, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(State(), EngineState::IDLE, 5000);
    // Step into TWICE, which lives in the include file, not open in an
    // area: the primary area's mark goes.
    Menu("Step1");
    QTRY_COMPARE_WITH_TIMEOUT(State(), EngineState::IDLE, 10000);
    Menu("Step1");
    QTRY_COMPARE_WITH_TIMEOUT(State(), EngineState::IDLE, 10000);
    std::string path;
    int line = -1;
    const int stopped = D().Session().Program()->FindLineIndex(D().Session().PC());
    QVERIFY(debugger_->LineOrigin(stopped, path, line));
    QVERIFY(QString::fromStdString(path).endsWith(QStringLiteral("TWICE.INC"), Qt::CaseInsensitive));
    QCOMPARE(line, 3);
    // The mark follows the stop the session tells the window, which may
    // come a moment after the engine is IDLE again.
    QTRY_COMPARE_WITH_TIMEOUT(W().Area(0)->DebuggerLine(), -1, 5000);

    // The BREAK line came with the program; a gutter click takes it away
    // and puts it back, and a click on the comment line sets one on the
    // next line with code.
    QCOMPARE(W().Area(0)->BreakLines(), QSet<int>({8}));
    Q_EMIT W().Area(0)->GutterClicked(8);
    QCOMPARE(W().Area(0)->BreakLines(), QSet<int>());
    QVERIFY(D().BreakLines().empty());
    Q_EMIT W().Area(0)->GutterClicked(5);
    QCOMPARE(W().Area(0)->BreakLines(), QSet<int>({6}));
    Q_EMIT W().Area(0)->GutterClicked(8);
    QCOMPARE(W().Area(0)->BreakLines(), QSet<int>({6, 8}));
    QCOMPARE(D().BreakLines().size(), size_t{2});

    // Monitor runs to the break point on line 8.
    Menu("MonitorVerbose1");
    QTRY_COMPARE_WITH_TIMEOUT(W().Area(0)->DebuggerLine(), 8, 20000);
    QVERIFY2(dialogs_.asked.isEmpty(), qPrintable(dialogs_.asked.join(QStringLiteral(" | "))));

    // Closing the debugger window takes the current-line mark away; the
    // break points are the program's and stay.
    D().close();
    QCOMPARE(W().Area(0)->DebuggerLine(), -1);
    QCOMPARE(W().Area(0)->BreakLines(), QSet<int>({6, 8}));
  }

  // The plot pane shows at the next start as the user left it.
  void PlotPaneIsRemembered() {
    QVERIFY(!D().PlotShown());
    Menu("Plot1");
    QVERIFY(D().PlotShown());
    QVERIFY(ReadPlotPaneShown(SettingsStore(f_->SettingsPath())));
    {
      IdeDebugger next(W(), &dialogs_);
      QVERIFY(next.Window().PlotShown());
      next.Window().findChild<QAction*>(QStringLiteral("Plot1"))->trigger();
      QVERIFY(!next.Window().PlotShown());
    }
    QVERIFY(!ReadPlotPaneShown(SettingsStore(f_->SettingsPath())));
    QVERIFY(f_->Read("Volmar.INI").find("[Ports]") != std::string::npos);  // the rest of the file kept
  }
};

// Not a test: the screenshot of a debugging session in the README
// (scripts/screenshot-debugging.sh runs it under Xvfb).  Skipped unless
// VOLMAR_SCREENSHOT names the picture to write.
class DebugScreenshot : public QObject {
  Q_OBJECT
 private slots:
  void Take() {
    const QByteArray out = qgetenv("VOLMAR_SCREENSHOT");
    if (out.isEmpty()) QSKIP("VOLMAR_SCREENSHOT names the picture to write");
    WindowFixture f;
    f.Write("Volmar.INI", "[Ports]\r\nVirtual=1\r\n");
    TVolmarIDE& w = f.Open();
    IdeDebugger debugger(w, nullptr);
    w.SetDebugger(&debugger);
    ui::TDebugDlg& d = debugger.Window();
    QFile loop(QStringLiteral(KIT_SOURCE_DIR "/examples/loop.bas"));
    QVERIFY(loop.open(QIODevice::ReadOnly));
    QString source = QString::fromLatin1(loop.readAll());
    for (const char* name : {"I", "SQUARE", "CUBE", "TOTAL"})
      source.replace(QRegularExpression(QStringLiteral("^GLOBAL (\\w+) %1$").arg(QLatin1String(name)),
                                        QRegularExpression::MultilineOption),
                     QStringLiteral("WATCH GLOBAL \\1 %1").arg(QLatin1String(name)));
    source.replace(QStringLiteral("    INCR ( I )"), QStringLiteral("BREAK INCR ( I )"));
    f.Write("loop.bas", source.toStdString());
    QVERIFY(w.Commands().OpenPrimaryPath(f.Path("loop.bas"), false));
    w.showMaximized();
    Trigger(&w, "CompileDebug1");
    Trigger(w.CompileDlg(), "CompileOK");
    QTRY_VERIFY_WITH_TIMEOUT(d.isVisible(), 5000);
    auto idle = [&] { return d.Session().State() == EngineState::IDLE; };
    auto menu = [&](const char* name) { d.findChild<QAction*>(QString::fromLatin1(name))->trigger(); };
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 10000);
    menu("DownloadCurrent1");
    QTRY_VERIFY_WITH_TIMEOUT(idle() && d.Session().LastTransfer() != volmar::debugger::TransferOutcome::Running, 60000);
    for (int round = 0; round < 3; ++round) {
      menu("MonitorVerbose1");
      QTest::qWait(300);
      QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);
    }
    for (int step = 0; step < 2; ++step) {
      menu("Step1");
      QTest::qWait(300);
      QTRY_VERIFY_WITH_TIMEOUT(idle(), 10000);
    }
    // The editor on the left, the debugger window over its right part.
    const QRect screen = w.screen()->availableGeometry();
    w.setGeometry(screen);
    d.setGeometry(screen.x() + screen.width() * 38 / 100, screen.y() + 40, screen.width() * 60 / 100,
                  screen.height() - 80);
    d.raise();
    QTest::qWait(1500);
    QVERIFY(w.screen()->grabWindow(0).save(QString::fromLocal8Bit(out)));
    d.close();
  }
};

VOLIDE_TEST_CLASS(DebugTest);
VOLIDE_TEST_CLASS(DebugScreenshot);

}  // namespace volide::test

#include "debug_test.moc"
