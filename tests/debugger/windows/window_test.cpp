// The debugger window without a module: its controls, hints and status
// bar, the whole menu with its shortcuts, the entry dialogs, a port that
// cannot be opened, the log's 200 lines, and the menu keys winning over
// the text windows.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "console_widgets.h"
#include "session_internals.h"
#include "window_harness.h"

namespace volmar::debugger::ui::test {

// Each slot builds its own window and ScriptedDialogs, so no script, log or error list carries
// from one test to the next. Qt Test runs each slot ending in _data first, to supply rows to the
// slot of the same name.
class WindowTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void controlsHintsAndStatusBar();
  void menuItemsAndShortcuts_data();
  void menuItemsAndShortcuts();
  void programMenuOrder();
  void entryDialogs_data();
  void entryDialogs();
  void portThatCannotBeOpened();
  void logKeepsTwoHundredLines();
  void menuKeysWinAndTypedKeysGoToTheProgram();
};

void WindowTest::controlsHintsAndStatusBar() {
  ScriptedDialogs dialogs;
  // The window is built with only the dialogs, so the checks below see its state before any port
  // or program is set.
  TDebugDlg w(&dialogs);
  QCOMPARE(w.windowTitle(), QStringLiteral("Volmar IDE Debug Dialog (Download & Debugging)"));
  QCOMPARE(w.minimumSize(), QSize(620, 460));
  const struct {
    const char* name;
    const char* hint;
  } windows[] = {
      {"DebugConsM", "Console Window (I/O area for Volmar programs)"},
      {"DebugCommM", "Debug Dialog Window"},
      {"DebugWatchM", "Watch Point Window"},
  };
  // All three text windows must be read-only: console text comes from the program's echo, as
  // menuKeysWinAndTypedKeysGoToTheProgram shows, and the log and watch text come from the session.
  for (const auto& c : windows) {
    auto* edit = Named<QPlainTextEdit>(&w, c.name);
    QVERIFY2(edit != nullptr, c.name);
    QVERIFY2(edit->isReadOnly(), c.name);
    QCOMPARE(edit->toolTip(), QString::fromLatin1(c.hint));
  }
  QVERIFY(Named<QWidget>(&w, "DebugStatP") != nullptr);
  const struct {
    const char* name;
    const char* text;
  } labels[] = {{"FileNameL", "????????"}, {"LoadStatL", "None"}, {"MemPntrL", "??"},
                {"StackPntrL", "??"},      {"ProgCntL", "????"},  {"TaskRegL", "??"}};
  // Before a token file is loaded the status labels show these placeholders; after connecting, the
  // session tests see FileNameL show the program name.
  for (const auto& l : labels) QCOMPARE(TextOf(&w, l.name), QString::fromLatin1(l.text));
  auto* entryLabel = Named<QLabel>(&w, "ConsEntryLabel");
  QVERIFY(entryLabel->font().bold());
  // The console entry label and field stay hidden until the program requests a character, when the
  // session tests see them appear in the status bar.
  QVERIFY(entryLabel->isHidden());
  QVERIFY(Named<QLineEdit>(&w, "ConsEntryVal")->isHidden());
  auto* watchWindow = Named<QWidget>(&w, "DebugWatchM");
  // The watch window's width stays between these bounds however the window is resized.
  QCOMPARE(watchWindow->minimumWidth(), 250);
  QCOMPARE(watchWindow->maximumWidth(), 300);
}

void WindowTest::menuItemsAndShortcuts_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QKeySequence>("keys");
  const struct {
    const char* name;
    const char* caption;
    QKeySequence keys;
  } items[] = {
      {"DownloadCurrent1", "Download Current (tokens)", QKeySequence(Qt::CTRL | Qt::Key_D)},
      {"CompareCurrent1", "Compare Current (tokens)", QKeySequence(Qt::CTRL | Qt::Key_C)},
      {"DownloadFromFile1", "Download From File (tokens)", QKeySequence()},
      {"CompareWithFile1", "Compare With File (tokens)", QKeySequence()},
      {"DownloadWAVimage1", "Download WAV image", QKeySequence()},
      {"CompareWAVimage1", "Compare WAV image", QKeySequence()},
      {"DownloadCurrentASM1", "Download Current ASM block and tokens", QKeySequence()},
      {"CompareCurrentASM1", "Compare Current ASM blcok and tokens", QKeySequence()},
      {"Step1", "Step", QKeySequence(Qt::CTRL | Qt::Key_S)},
      {"Pass1", "Pass", QKeySequence(Qt::CTRL | Qt::Key_P)},
      {"Trace1", "Trace", QKeySequence(Qt::CTRL | Qt::Key_T)},
      {"Execute1", "Execute", QKeySequence(Qt::CTRL | Qt::Key_E)},
      {"MonitorVerbose1", "Monitor Verbose", QKeySequence(Qt::CTRL | Qt::Key_M)},
      {"MonitorSilent1", "Monitor Silent", QKeySequence()},
      {"MonitorStop1", "Monitor Stop (Zap)", QKeySequence(Qt::CTRL | Qt::Key_Z)},
      {"SwitchTask1", "Switch Task", QKeySequence()},
      {"Reset1", "Reset", QKeySequence()},
      {"Watch1", "Watch", QKeySequence(Qt::CTRL | Qt::Key_W)},
      {"Breaks1", "Breaks", QKeySequence(Qt::CTRL | Qt::Key_B)},
      {"Values1", "Values", QKeySequence(Qt::CTRL | Qt::Key_V)},
      {"Help1", "Help", QKeySequence(Qt::Key_F1)},
      {"Quit1", "Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
  };
  // Each row is named after the item's objectName, so a failing row names its item.
  for (const auto& i : items)
    QTest::newRow(i.name) << QString::fromLatin1(i.name) << QString::fromLatin1(i.caption) << i.keys;
}

void WindowTest::menuItemsAndShortcuts() {
  QFETCH(QString, name);
  QFETCH(QString, caption);
  QFETCH(QKeySequence, keys);
  ScriptedDialogs dialogs;
  TDebugDlg w(&dialogs);
  // findChild searches the whole tree, so actions owned by menus are found too.
  auto* action = w.findChild<QAction*>(name);
  QVERIFY(action != nullptr);
  QCOMPARE(action->text(), caption);
  // Items without a shortcut compare against an empty QKeySequence, which also fails if one has
  // been added.
  QCOMPARE(action->shortcut(), keys);
}

// Separators after the second, fourth and sixth items; the WAV image
// items have no action and are not shown; the default items.
void WindowTest::programMenuOrder() {
  ScriptedDialogs dialogs;
  TDebugDlg w(&dialogs);
  auto* program = Named<QMenu>(&w, "Program1");
  QStringList order;
  // Separators become "-", and items whose action is set invisible get the "(hidden)" suffix.
  for (QAction* a : program->actions())
    order << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + (a->isVisible() ? "" : "(hidden)"));
  QCOMPARE(order, QStringList({"DownloadCurrent1", "CompareCurrent1", "-", "DownloadFromFile1", "CompareWithFile1", "-",
                               "DownloadWAVimage1(hidden)", "CompareWAVimage1(hidden)", "-", "DownloadCurrentASM1",
                               "CompareCurrentASM1"}));
  // The default actions are the ones the Program and Run menus offer first.
  QCOMPARE(program->defaultAction()->objectName(), QStringLiteral("DownloadCurrent1"));
  QCOMPARE(Named<QMenu>(&w, "Run1")->defaultAction()->objectName(), QStringLiteral("Execute1"));
  QStringList bar;
  // The menu bar's top-level texts are compared in order, Back included.
  for (QAction* a : Named<QMenuBar>(&w, "DebugMenu")->actions()) bar << a->text();
  QCOMPARE(bar, QStringList({"Program", "Step", "Pass", "Trace", "Run", "Back", "Reset", "Watch", "Breaks", "Values", "Plot",
                             "Help", "Quit"}));
  // PrepareDebugger's switch covers the two Current items only.
  w.SetDownloadEnabled(false);
  // Turning download off must leave the ASM items enabled, since only the two Current items depend
  // on it.
  QVERIFY(!Named<QAction>(&w, "DownloadCurrent1")->isEnabled());
  QVERIFY(!Named<QAction>(&w, "CompareCurrent1")->isEnabled());
  QVERIFY(Named<QAction>(&w, "DownloadCurrentASM1")->isEnabled());
}

void WindowTest::entryDialogs_data() {
  QTest::addColumn<QString>("dialog");
  QTest::addColumn<QString>("label");
  QTest::addColumn<QString>("field");
  QTest::addColumn<int>("maxLength");
  QTest::newRow("TConsNumbF") << "ConsNumbF"
                              << "Enter a Number:"
                              << "ConsNumbE" << 16;
  // 32767 is QLineEdit's default maxLength, so the hex field keeps no limit of its own, while the
  // number and float fields take 16 characters.
  QTest::newRow("TConsNumbXF") << "ConsNumbXF"
                               << "Enter a Hexidecimal Value:"
                               << "ConsNumbXE" << 32767;
  QTest::newRow("TConsFloatF") << "ConsFloatF"
                               << "Enter a Floating Point Number:"
                               << "ConsFloatE" << 16;
}

void WindowTest::entryDialogs() {
  QFETCH(QString, dialog);
  QFETCH(QString, label);
  QFETCH(QString, field);
  QFETCH(int, maxLength);
  ScriptedDialogs dialogs;
  TDebugDlg w(&dialogs);
  // The entry dialogs exist as children from construction and are found by objectName, before any
  // request shows them.
  auto* d = w.findChild<ConsoleEntryDialog*>(dialog);
  QVERIFY(d != nullptr);
  QCOMPARE(d->windowTitle(), QStringLiteral("Console Entry Required"));
  // The dialog's first label is its prompt.
  QCOMPARE(d->findChild<QLabel*>()->text(), label);
  auto* edit = d->findChild<QLineEdit*>(field);
  QVERIFY(edit != nullptr);
  QCOMPARE(edit->maxLength(), maxLength);
  QCOMPARE(d->OkButton()->text(), QStringLiteral("Ok"));
  // As the default button, Ok is pressed by Enter.
  QVERIFY(d->OkButton()->isDefault());
  // Empty at each showing.
  edit->setText(QStringLiteral("7"));
  d->show();
  QCOMPARE(edit->text(), QString());
  d->hide();
}

// The box on the activation that fails, not again on the activations that
// follow it (the box's own closing activates the window); a new showing
// tries again.
void WindowTest::portThatCannotBeOpened() {
  ScriptedDialogs dialogs;
  TDebugDlg w(&dialogs);
  PortChoice port;
  port.devicePath = "/nonexistent/ttyS9";
  w.SetPortChoice(port);
  // The nonexistent path makes the port fail to open, which gives exactly one error box through
  // ShowErrorOver.
  w.ShowDebugger();
  QCOMPARE(dialogs.errors, QStringList{QStringLiteral("Comm Port Specified in Options Can't be Opened")});
  // Neither a direct FormActivate nor a WindowActivate event, such as the closing box would cause,
  // shows the error again.
  w.FormActivate();
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&w, &activate);
  QCOMPARE(dialogs.errors.size(), 1);
  QVERIFY(!w.PortOpen());
  QVERIFY(!w.LinkRunning());
  // The log may fill after the box, so this waits; its first line starts with the device path and
  // ": " before the reason.
  QTRY_VERIFY(w.Log().LineCount() > 0);
  QVERIFY2(w.Log().Line(0).rfind("/nonexistent/ttyS9: ", 0) == 0, w.Log().Line(0).c_str());
  // A new ShowDebugger tries the port again and fails again, giving a second box.
  w.ShowDebugger();
  QCOMPARE(dialogs.errors.size(), 2);
  // A transfer command then waits in its connection check (Cancel here).
  volmar::debugger::SessionInternals::Of(w.Session()).control.Command(EngineState::EXE2);
  Trigger(w, "DownloadCurrent1");
  QCOMPARE(dialogs.confirmations, 1);
}

// The 201st line pushes out the first, in the model and in the window.
void WindowTest::logKeepsTwoHundredLines() {
  ScriptedDialogs dialogs;
  TDebugDlg w(&dialogs);
  PortChoice port;
  port.devicePath = "/nonexistent/ttyS9";
  w.SetPortChoice(port);
  w.ShowDebugger();  // logs why the port did not open: the first line
  // The path does not exist, so each DownloadCurrent below adds the same failure line to the log.
  w.Session().SetPath("/nonexistent/prog.tkn");
  // The port line plus 200 failures makes 201 lines, one more than the log keeps.
  for (int i = 0; i < 200; ++i) w.Session().DownloadCurrent();  // "Could not load Token File."
  QTRY_COMPARE(LogCount(w, "Could not load Token File."), 200);
  // Exactly 200 lines, all of them failures, means the port line was the one pushed out; the
  // view's block count must match.
  QCOMPARE(w.Log().LineCount(), 200);
  QTRY_COMPARE(Named<QPlainTextEdit>(&w, "DebugCommM")->blockCount(), 200);
}

void WindowTest::menuKeysWinAndTypedKeysGoToTheProgram() {
  ScriptedDialogs dialogs;
  TDebugDlg w(&dialogs);
  w.show();
  // Shortcuts reach the window only once it is active.
  QVERIFY(QTest::qWaitForWindowActive(&w));
  auto* log = Named<QPlainTextEdit>(&w, "DebugCommM");
  // All text is selected and the log has focus, so Ctrl+C would copy if the text window took the
  // key; the action must fire once instead.
  log->setPlainText(QStringLiteral("some text"));
  log->selectAll();
  log->setFocus();
  QSignalSpy compare(Named<QAction>(&w, "CompareCurrent1"), &QAction::triggered);
  QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);  // not the text's copy
  QCOMPARE(compare.count(), 1);
  // Each key typed in the console is emitted as its character code, Enter as '\r', and the
  // console's own text stays empty.
  QSignalSpy typed(w.Console(), &ConsoleEdit::KeyTyped);
  QTest::keyClicks(w.Console(), "a\r");
  QCOMPARE(typed.count(), 2);
  QCOMPARE(typed.at(0).at(0).toInt(), int('a'));
  QCOMPARE(typed.at(1).at(0).toInt(), int('\r'));
  QCOMPARE(w.Console()->toPlainText(), QString());  // the program echoes, not the window
}

// The class is registered under its name, so main can run it alone or with all the others.
DEBUGGER_TEST_CLASS(WindowTest);

}  // namespace volmar::debugger::ui::test

#include "window_test.moc"
