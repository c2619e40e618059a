/*
 * Implements the harness the window tests share. ScriptedDialogs answers each modal showing from a
 * queue of expected dialog names and actions, and records what was shown, every confirmation and
 * every error text. Session compiles a program, builds a TDebugDlg on an in-process virtual module
 * and loads the token file into it. Its Connect, Download and Reset trigger menu items, then poll
 * the log and engine state with QTest::qWaitFor until a condition holds or a timeout passes, and
 * each ends by waiting for IDLE. The lookup helpers find controls by objectName, and main creates
 * the QApplication before any test class runs.
 */
#include "window_harness.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cstdio>
#include <map>

namespace volmar::debugger::ui::test {

// The session tests expect W1 in the watch window and the BREAK line as the only break point after
// loading. The constant-true WHILE never ends, so the program is still running after its console
// output.
const char kSessionProgram[] =
    "LIBRARY VOLMAR.LIB\n"
    "WATCH GLOBAL WORD W1\n"
    "GLOBAL BYTE B1\n"
    "GLOBAL LONG N\n"
    "GLOBAL BYTE C\n"
    "FUNCTION NONE MAIN\n"
    "BEGIN\n"
    "  LET ( B1 3B )\n"
    "  LET ( W1 21 )\n"
    "BREAK LET ( W1 + ( W1 W1 ) )\n"
    "  LET ( B1 + ( B1 1B ) )\n"
    "  INPUT ( N )\n"
    "  INCHR ( C )\n"
    "  PRINT ( N )\n"
    "  PRINTCHR ( C )\n"
    "  NEWLINE ( )\n"
    "  WHILE > ( 1B 0B )\n"
    "    INCR ( B1 )\n"
    "  LOOP\n"
    "ENDFUNCTION\n";

// ---- ScriptedDialogs -------------------------------------------------------------------

int ScriptedDialogs::Exec(QDialog& dialog) {
  // The name is recorded before any check, so even an unexpected dialog appears in shown.
  shown << dialog.objectName();
  // With the script used up, the failure is recorded and the caller sees Rejected, as if the user
  // had cancelled.
  if (script_.empty()) {
    QTest::qFail(qPrintable("unexpected dialog " + dialog.objectName()), __FILE__, __LINE__);
    return QDialog::Rejected;
  }
  // The step is consumed even when its name does not match, so later steps stay in their order.
  Step step = std::move(script_.front());
  script_.pop_front();
  if (step.name != dialog.objectName()) {
    QTest::qFail(qPrintable("expected dialog " + step.name + ", got " + dialog.objectName()), __FILE__, __LINE__);
    return QDialog::Rejected;
  }
  // The result starts as Rejected, so a dialog that the action closes without accepting reports
  // Cancel. Showing it lets the action's clicks and isVisible checks behave as they would on
  // screen.
  dialog.setResult(QDialog::Rejected);
  dialog.show();
  step.action(dialog);
  // A dialog the action left open is closed without Ok; one closed by Ok keeps Accepted.
  if (dialog.isVisible()) dialog.reject();
  return dialog.result();
}

// Every call is counted; with no answer queued the answer is false, that is Cancel.
bool ScriptedDialogs::ConfirmOkCancel(QWidget*, const QString&) {
  ++confirmations;
  if (confirmAnswers.empty()) return false;
  const bool ok = confirmAnswers.front();
  confirmAnswers.pop_front();
  return ok;
}

// Only the text is kept; no box appears.
void ScriptedDialogs::ShowErrorOver(QWidget*, const QString& text) { errors << text; }

// ---- Session ---------------------------------------------------------------------------

Session::Session(const char* source, int paceBaud)
    : program(source, "sess"),
      virtualModule({volmar::host::VirtualModulePort::Line::InProcess, paceBaud, false}),
      window(std::make_unique<TDebugDlg>(&dialogs, nullptr, &virtualModule)) {
  // The default port choice is switched to the virtual module, which the constructor passed to the
  // window.
  PortChoice port;
  port.virtualModule = true;
  window->SetPortChoice(port);
  // PrepareDebugger with automatic settings: the default format and speed
  // until the token file says otherwise.
  window->SetRegisterFormat(volmar::kDefaultRegisterFormat);
  window->SetSpeedIndex(volmar::kDefaultLineSpeed);
  // Download Current is enabled only when the token file loaded.
  window->SetDownloadEnabled(window->LoadProgram(program.TokenFile(), DebuggerSettings{}));
}

// The window is destroyed before any other member, since it holds pointers to dialogs and
// virtualModule.
Session::~Session() { window.reset(); }

bool Session::Connect() {
  // A failed compile prints the compiler report and returns false without showing the window.
  if (!program.compiled) {
    std::fprintf(stderr, "%s", program.report.c_str());
    return false;
  }
  window->ShowDebugger();
  // Up to 10 s for the connection line, then up to the default 20 s for IDLE.
  return QTest::qWaitFor([&] { return LogCount(*window, "Connected to Volmar...") > 0; }, 10000) && WaitIdle();
}

bool Session::WaitIdle(int ms) {
  return QTest::qWaitFor([&] { return window->Session().State() == EngineState::IDLE; }, ms);
}

bool Session::Download() {
  // Trigger fails the test if the item is disabled, for example when the token file did not load.
  Trigger(*window, "DownloadCurrent1");
  // Only a transfer that ended Succeeded counts; Failed or a timeout of 60 s returns false.
  return QTest::qWaitFor([&] { return window->Session().LastTransfer() != TransferOutcome::Running; }, 60000) &&
         WaitIdle() && window->Session().LastTransfer() == TransferOutcome::Succeeded;
}

bool Session::Reset() {
  // Earlier connection lines are counted first, so only a new one ends the wait: with 1 before the
  // reset, it waits for 2.
  const int connected = LogCount(*window, "Connected to Volmar...");
  Trigger(*window, "Reset1");
  return QTest::qWaitFor([&] { return LogCount(*window, "Connected to Volmar...") > connected; }, 10000) && WaitIdle();
}

// The first line whose text starts with `text` wins; -1 when none does.
int Session::LineOf(const char* text) const {
  for (int i = 0; i < window->Session().Program()->LineCount(); ++i)
    if (window->LineText(i).startsWith(QString::fromLatin1(text))) return i;
  return -1;
}

// The index follows the program's data symbol order, which is also the order VarSelL lists them in
// the session test.
int Session::VariableOf(const char* name) const {
  for (int i = 0; i < window->Session().Program()->DataSymbolCount(); ++i)
    if (std::string(window->Session().Program()->DataName(i)) == name) return i;
  return -1;
}

// ---- helpers -------------------------------------------------------------------------------

void Trigger(TDebugDlg& window, const char* name) {
  auto* action = Named<QAction>(&window, name);
  // On failure QVERIFY2 returns from Trigger, so the item is not triggered, and the name becomes
  // the failure message.
  QVERIFY2(action != nullptr, name);
  QVERIFY2(action->isEnabled(), name);
  action->trigger();
}

// Only whole lines equal to `text` count, not lines containing it.
int LogCount(const TDebugDlg& window, const std::string& text) {
  int n = 0;
  for (int i = 0; i < window.Log().LineCount(); ++i)
    if (window.Log().Line(i) == text) ++n;
  return n;
}

QString TextOf(QObject* root, const char* name) {
  QObject* o = root->findChild<QObject*>(QString::fromLatin1(name));
  // Label, line edit and plain text edit are tried in turn.
  if (auto* label = qobject_cast<QLabel*>(o)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(o)) return edit->text();
  if (auto* text = qobject_cast<QPlainTextEdit*>(o)) return text->toPlainText();
  // For a missing or other control, a placeholder naming it makes any comparison fail with a
  // readable message.
  return QStringLiteral("<no control %1>").arg(QString::fromLatin1(name));
}


}  // namespace volmar::debugger::ui::test

// debugger_window_tests [CLASS [Qt Test options]]: one test class, or all.
int main(int argc, char** argv) {
  // The QApplication must exist before any test builds a widget.
  QApplication app(argc, argv);
  return kit::test::RunTestClasses(argc, argv);
}
