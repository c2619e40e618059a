// Whole debugging sessions in the debugger window against the virtual
// module, driven through the controls' names: connect, download with
// progress, reset, run to a break point, watch, examine and change values,
// console input, Monitor and its Stop, Execute while monitoring, and
// closing with the link thread gone at once.
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include "console_widgets.h"
#include "window_harness.h"

namespace volmar::debugger::ui::test {

namespace {

// What an editor of the IDE does with the hooks: it marks the current
// line and the break points, and its gutter toggles them.
class FakeEditor : public QObject {
 public:
  explicit FakeEditor(TDebugDlg& window) : window_(window) {
    connect(&window, &TDebugDlg::SourceLineReached, this, [this](int line, int pc) {
      currentLine = line;
      currentPc = pc;
    });
    connect(&window, &TDebugDlg::EngineRunning, this, [this] { currentLine = -2; });
    connect(&window, &TDebugDlg::BreakListChanged, this, [this] { marks = window_.BreakLines(); });
  }
  TDebugDlg::BreakToggle GutterClick(int line) { return window_.ToggleBreakPoint(line); }

  int currentLine = -2;  // -2: running or not yet stopped
  int currentPc = -1;
  std::vector<int> marks;

 private:
  TDebugDlg& window_;
};

void ClickRow(QListWidget* list, int row) {
  QVERIFY(row >= 0 && row < list->count());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

QString Hex4(int v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper(); }

// Closes the window; the link thread must be gone within 100 ms.
void CloseQuickly(TDebugDlg& w) {
  QElapsedTimer t;
  t.start();
  w.close();
  const qint64 ms = t.elapsed();
  QVERIFY(!w.LinkRunning());
  QVERIFY2(ms < 100, qPrintable(QStringLiteral("closing took %1 ms").arg(ms)));
  QVERIFY(!w.PortOpen());
  QCOMPARE(w.Session().State(), EngineState::CLOSED);
}

}  // namespace

class SessionTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void downloadRunToBreakPointWatchAndValues();
  void consoleInputMonitorStopAndExecuteWhileMonitoring();
  void aProgramFaultIsLoggedItsLineMarkedAndTheBarClearedOnReopening();
  void backInTheRunWithItsLineValuesConsoleAndIndicator();
};

void SessionTest::downloadRunToBreakPointWatchAndValues() {
  Session s;
  TDebugDlg& w = *s.window;
  FakeEditor editor(w);
  QVERIFY(s.Connect());
  QCOMPARE(TextOf(&w, "FileNameL"), QStringLiteral("sess"));
  QCOMPARE(TextOf(&w, "LoadStatL"), QStringLiteral("TKN+SYM"));
  QCOMPARE(TextOf(&w, "ProgCntL").size(), 4);

  // Activating again, also after a modal dialog, neither reopens the port
  // nor restarts the link.
  s.dialogs.Expect("DebugHelpF", [](QDialog&) {});
  Trigger(w, "Help1");
  w.FormActivate();
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&w, &activate);
  QTest::qWait(100);
  QCOMPARE(LogCount(w, "Reset the Volmar to Reconnect Debug Protocol..."), 1);
  QVERIFY(w.LinkRunning());
  QCOMPARE(w.Session().State(), EngineState::IDLE);

  // Download with progress: the bar moves and ends full; the log keeps the
  // progress line replaced in place.
  auto* bar = Named<QProgressBar>(&w, "TransferProgressBar");
  QSignalSpy barMoves(bar, &QProgressBar::valueChanged);
  QVERIFY(s.Download());
  const int bytes = w.Session().Program()->Tokens().byteCount;
  QTRY_VERIFY(barMoves.count() >= 4);
  QTRY_COMPARE(bar->value(), bytes);
  QCOMPARE(bar->maximum(), bytes);
  QCOMPARE(bar->text(), QStringLiteral("Verified: %1 bytes").arg(bytes));
  QCOMPARE(LogCount(w, "Downloading Segment (" + std::to_string(bytes) + " bytes transfered)....."), 1);
  // (the verify's first progress line replaced "Program Segment Downloaded....")
  QTRY_COMPARE(LogCount(w, "Program Segment Verified: Identical to file."), 1);

  // Reset: the window keeps running its event loop through the pulse.
  int ticksDuringPulse = 0;
  QTimer ticker;
  connect(&ticker, &QTimer::timeout, [&] { ticksDuringPulse += w.ResetRunning() ? 1 : 0; });
  ticker.start(50);
  QVERIFY(s.Reset());
  ticker.stop();
  QVERIFY2(ticksDuringPulse >= 5, qPrintable(QString::number(ticksDuringPulse)));

  // Monitor runs to the BREAK line; the editor hears where.
  const int breakLine = s.LineOf("BREAK LET");
  QVERIFY(breakLine >= 0);
  QCOMPARE(w.BreakLines(), std::vector<int>{breakLine});
  Trigger(w, "MonitorVerbose1");
  QCOMPARE(editor.currentLine, -2);
  QVERIFY(s.WaitIdle());
  QTRY_COMPARE(editor.currentLine, breakLine);
  QCOMPARE(editor.currentPc, w.LineAddress(breakLine));
  QTRY_COMPARE(TextOf(&w, "ProgCntL"), Hex4(w.LineAddress(breakLine)));
  QTRY_VERIFY(TextOf(&w, "DebugWatchM").startsWith(QStringLiteral("W1\n^@00= 21/0015")));

  // Watch B1 too (second entry), then step: both values follow.
  s.dialogs.Expect("WatchManF", [&](QDialog& d) {
    Named<QPushButton>(&d, "Button2")->click();
    QCOMPARE(TextOf(&d, "Edit2"), QStringLiteral("B1"));
    Named<QPushButton>(&d, "WatchManOkB")->click();
  });
  s.dialogs.Expect("VarSelF", [&](QDialog& d) {
    auto* list = Named<QListWidget>(&d, "VarSelL");
    QCOMPARE(list->count(), 4);
    ClickRow(list, s.VariableOf("B1"));
  });
  Trigger(w, "Watch1");
  QVERIFY(s.dialogs.Done());
  QTRY_VERIFY(TextOf(&w, "DebugWatchM").startsWith(QStringLiteral("W1\n^@00=\nB1\n^@02=")));
  Trigger(w, "Step1");
  QVERIFY(s.WaitIdle());
  QTRY_VERIFY(TextOf(&w, "DebugWatchM").startsWith(QStringLiteral("W1\n^@00= 42/002A\nB1\n^@02= 3/03")));
  QTRY_COMPARE(editor.currentLine, s.LineOf("LET ( B1 + ( B1 1B ) )"));
  Trigger(w, "Step1");
  QVERIFY(s.WaitIdle());
  QTRY_VERIFY(TextOf(&w, "DebugWatchM").startsWith(QStringLiteral("W1\n^@00= 42/002A\nB1\n^@02= 4/04")));

  // Examine W1 by its name (the size follows its type), change it, and
  // examine it again.
  Trigger(w, "Values1");
  auto* values = Named<QDialog>(&w, "DbgValueF");
  QVERIFY(values->isVisible());
  auto* location = Named<QLineEdit>(values, "ValLocationE");
  QTest::keyClicks(location, "w1");
  Named<QPushButton>(values, "ExamineB")->click();
  QCOMPARE(location->text(), QStringLiteral("00 W W1"));
  QTRY_COMPARE(TextOf(values, "CurValueL"), QStringLiteral("         42/0x2A      "));
  QCOMPARE(TextOf(values, "NewValueE"), QStringLiteral("42"));
  auto* change = Named<QPushButton>(values, "ChangeB");
  QVERIFY(change->isEnabled());
  auto* newValue = Named<QLineEdit>(values, "NewValueE");
  newValue->clear();
  QTest::keyClicks(newValue, "0x1234");
  change->click();
  QTRY_COMPARE(TextOf(values, "CurValueL"), QStringLiteral("Value:        4660/0x1234    "));
  QVERIFY(s.WaitIdle());
  Named<QPushButton>(values, "ExamineB")->click();
  QTRY_COMPARE(TextOf(values, "CurValueL"), QStringLiteral("       4660/0x1234    "));
  QVERIFY(s.WaitIdle());
  // The next step runs INPUT: the number request is served while stepping.
  s.dialogs.Expect("ConsNumbF", [](QDialog& d) {
    QTest::keyClicks(Named<QLineEdit>(&d, "ConsNumbE"), "-5");
    Named<QPushButton>(&d, "OkB")->click();
  });
  Trigger(w, "Step1");
  QVERIFY(s.WaitIdle());
  QTRY_VERIFY(TextOf(&w, "DebugWatchM").startsWith(QStringLiteral("W1\n^@00= 4660/1234")));
  QTRY_COMPARE(editor.currentLine, s.LineOf("INCHR ( C )"));
  QCOMPARE(w.Console()->Screen().Line(0), std::string("-5"));

  CloseQuickly(w);
  QVERIFY(s.dialogs.Done());
}

void SessionTest::consoleInputMonitorStopAndExecuteWhileMonitoring() {
  Session s;
  TDebugDlg& w = *s.window;
  FakeEditor editor(w);
  QVERIFY(s.Connect());
  QVERIFY(s.Download());
  QVERIFY(s.Reset());

  // The editor's gutter takes the BREAK line's break point away; the
  // break dialog's field follows.
  const int breakLine = s.LineOf("BREAK LET");
  QSignalSpy breaksChanged(&w, &TDebugDlg::BreakListChanged);
  QCOMPARE(editor.GutterClick(breakLine), TDebugDlg::BreakToggle::Removed);
  QCOMPARE(breaksChanged.count(), 1);
  QVERIFY(editor.marks.empty());
  QCOMPARE(TextOf(Named<QDialog>(&w, "DbgBreakF"), "Edit1"), QString());

  // Monitor Stop outside MONITOR does nothing.
  Trigger(w, "MonitorStop1");
  QCOMPARE(w.Session().State(), EngineState::IDLE);

  // Monitor, then its Stop: the module reports back at its next QUERY.
  // The line is paced like a module's from here on: unpaced, Monitor
  // reaches the program's INPUT before a person (or this test) can stop it.
  s.virtualModule.SetPace(9600);
  const int connected = LogCount(w, "Connected to Volmar...");
  Trigger(w, "MonitorVerbose1");
  QVERIFY(QTest::qWaitFor([&] { return w.Log().Line(w.Log().LineCount() - 1).rfind("M>", 0) == 0; }, 10000));
  Trigger(w, "MonitorStop1");
  QTRY_COMPARE_WITH_TIMEOUT(LogCount(w, "Connected to Volmar..."), connected + 1, 5000);
  QVERIFY(s.WaitIdle());

  // Execute runs into the program's number request: an entry that is no
  // number keeps the dialog open; Esc presses Ok.
  s.dialogs.Expect("ConsNumbF", [](QDialog& d) {
    QCOMPARE(d.windowTitle(), QStringLiteral("Console Entry Required"));
    auto* field = Named<QLineEdit>(&d, "ConsNumbE");
    QTest::keyClicks(field, "abc");
    Named<QPushButton>(&d, "OkB")->click();
    QVERIFY(d.isVisible());
    field->clear();
    QTest::keyClicks(field, "300");
    QTest::keyClick(&d, Qt::Key_Escape);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
  });
  Trigger(w, "Execute1");
  QTRY_COMPARE(LogCount(w, "Execute Command:"), 1);
  // Then the character request, in the status bar's entry field.
  auto* entry = Named<QLineEdit>(&w, "ConsEntryVal");
  QTRY_VERIFY_WITH_TIMEOUT(entry->isVisible(), 10000);
  QVERIFY(s.dialogs.Done());
  QCOMPARE(TextOf(&w, "ConsEntryLabel"), QStringLiteral("Enter a Character:"));
  QCOMPARE(entry->text(), QStringLiteral("YES"));
  QTest::keyClick(entry, 'q');
  QTRY_VERIFY(!entry->isVisible());
  QTRY_COMPARE_WITH_TIMEOUT(w.Console()->Screen().Line(0), std::string("300q300q"), 5000);
  QTRY_COMPARE(w.Console()->toPlainText().section(QLatin1Char('\n'), 0, 0), QStringLiteral("300q300q"));
  // The program's NEWLINE comes through before the reset, which would cut
  // an output request short.
  QTRY_VERIFY_WITH_TIMEOUT(w.Console()->toPlainText().contains(QLatin1Char('\n')), 5000);

  // Execute while monitoring goes to EXE1 without "Execute Command:".
  QVERIFY(s.Reset());
  Trigger(w, "MonitorVerbose1");
  QVERIFY(QTest::qWaitFor([&] { return w.Log().Line(w.Log().LineCount() - 1).rfind("M>", 0) == 0; }, 10000));
  const int executing = LogCount(w, "Executing: Reset the Volmar to Reconnect Debug Protocol...");
  // The number request again: closed without Ok, it sends the last number.
  s.dialogs.Expect("ConsNumbF", [](QDialog&) {});
  Trigger(w, "Execute1");
  QTRY_COMPARE(LogCount(w, "Executing: Reset the Volmar to Reconnect Debug Protocol..."), executing + 1);
  QCOMPARE(LogCount(w, "Execute Command:"), 1);
  QTRY_VERIFY_WITH_TIMEOUT(entry->isVisible(), 10000);
  QVERIFY(s.dialogs.Done());
  QCOMPARE(QString::fromStdString(w.Console()->Screen().Line(1)), QStringLiteral("300"));

  // Closing while the character request waits: the wait ends at once.
  CloseQuickly(w);
  QVERIFY(!entry->isVisible());
}

// The virtual module tells of a program fault outside the serial line: the
// log names it and its source line, and the editor marks that line.  When
// the window opens again, the progress bar is emptied with the log.
void SessionTest::aProgramFaultIsLoggedItsLineMarkedAndTheBarClearedOnReopening() {
  Session s(
      "LIBRARY VOLMAR.LIB\nGLOBAL WORD X\nFUNCTION NONE MAIN\nBEGIN\n  LET ( X 0W )\n  LET ( X / ( 10W X ) )\n"
      "ENDFUNCTION\n");
  TDebugDlg& w = *s.window;
  FakeEditor editor(w);
  QVERIFY(s.Connect());
  QVERIFY(s.Download());
  auto* bar = Named<QProgressBar>(&w, "TransferProgressBar");
  QTRY_VERIFY(bar->text().startsWith(QStringLiteral("Verified:")));
  const int line = s.LineOf("LET ( X / ( 10W X ) )");
  QVERIFY(line >= 0);
  Trigger(w, "Execute1");
  const auto faultLogged = [&] {
    for (int i = 0; i < w.Log().LineCount(); ++i)
      if (w.Log().Line(i).rfind("Program fault on the virtual module: division by zero at ", 0) == 0) return true;
    return false;
  };
  QTRY_VERIFY_WITH_TIMEOUT(faultLogged(), 10000);
  QTRY_COMPARE(editor.currentLine, line);

  w.close();
  QVERIFY(s.Connect());
  QCOMPARE(bar->text(), QStringLiteral("No transfer"));
  QCOMPARE(bar->value(), 0);
}

// The Back menu on the virtual module: Step Back marks the statement
// before in the editor, the watch window and the console show that
// moment, the indicator says the program is in the past; stepping on
// reaches the present again.  On a serial line the items are off and
// say why.
void SessionTest::backInTheRunWithItsLineValuesConsoleAndIndicator() {
  const std::string loop = volmar::debugger::test::ExampleSource("loop.bas");
  Session s(loop.c_str());
  TDebugDlg& w = *s.window;
  FakeEditor editor(w);
  QVERIFY(s.Connect());
  QVERIFY(s.Download());
  QVERIFY(Named<QAction>(&w, "StepBack1")->isEnabled());
  struct Moment {
    int line;
    QString watch, console;
  };
  std::vector<Moment> moments;
  auto* watch = Named<QPlainTextEdit>(&w, "DebugWatchM");
  for (int i = 0; i < 12; ++i) {
    Trigger(w, "Step1");
    QVERIFY(s.WaitIdle());
    QTRY_VERIFY(editor.currentLine >= 0);
    QApplication::processEvents();
    moments.push_back({editor.currentLine, watch->toPlainText(), QString::fromStdString(w.Console()->Screen().Text())});
  }
  for (int i = 10; i >= 6; --i) {
    Trigger(w, "StepBack1");
    QVERIFY(s.WaitIdle());
    QTRY_COMPARE(editor.currentLine, moments[static_cast<size_t>(i)].line);
    QTRY_COMPARE(watch->toPlainText(), moments[static_cast<size_t>(i)].watch);
    QCOMPARE(QString::fromStdString(w.Console()->Screen().Text()), moments[static_cast<size_t>(i)].console);
  }
  QTRY_VERIFY(TextOf(&w, "HistoryL").startsWith(QStringLiteral("In the past:")));
  for (int i = 7; i < 12; ++i) {
    Trigger(w, "Step1");
    QVERIFY(s.WaitIdle());
    QTRY_COMPARE(editor.currentLine, moments[static_cast<size_t>(i)].line);
  }
  QTRY_VERIFY(TextOf(&w, "HistoryL").startsWith(QStringLiteral("History:")));
  w.close();

  // A serial line: nothing to go back in.
  ScriptedDialogs dialogs;
  TDebugDlg serial(&dialogs);
  PortChoice port;
  port.devicePath = "/nonexistent/ttyS9";
  serial.SetPortChoice(port);
  serial.ShowDebugger();
  serial.FormActivate();
  QVERIFY(!Named<QAction>(&serial, "StepBack1")->isEnabled());
  QVERIFY(Named<QAction>(&serial, "StepBack1")->toolTip().startsWith(QStringLiteral("Not available: ")));
  QCOMPARE(TextOf(&serial, "HistoryL"), QStringLiteral("History: none"));
}

DEBUGGER_TEST_CLASS(SessionTest);

}  // namespace volmar::debugger::ui::test

#include "session_test.moc"
