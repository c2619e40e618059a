// Shared pieces of the debugger window tests: scripted answers for every
// modal dialog and message box (driving the real dialogs through their
// controls), a debugger window on the in-process virtual module with a
// compiled program, small helpers to find and trigger controls by name,
// and a registry of the Qt Test classes that main() runs by name.
#pragma once

#include "qt_test_classes.h"

#include <QDialog>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "debug_dlg.h"
#include "debugger_fixtures.h"
#include "user_dialogs.h"
#include "virtual_module_port.h"

class QAction;

namespace volmar::debugger::ui::test {

// Modal showings are answered from a script, in order: each names the
// dialog it expects (objectName) and what the user does in it.  The
// dialog is shown (so it activates as usual) and the action run; a dialog
// still open afterwards is closed without Ok.  Anything unexpected fails
// the test.
class ScriptedDialogs final : public UserDialogs {
 public:
  using Action = std::function<void(QDialog&)>;
  void Expect(const char* dialogName, Action action) { script_.push_back({dialogName, std::move(action)}); }
  bool Done() const { return script_.empty(); }

  std::deque<bool> confirmAnswers;  // the connection warning's OK (true) or Cancel; none: Cancel
  int confirmations = 0;
  QStringList errors;  // texts of the error boxes
  QStringList shown;   // objectNames of the dialogs shown, in order

  int Exec(QDialog& dialog) override;
  bool ConfirmOkCancel(QWidget* parent, const QString& text) override;
  void ShowErrorOver(QWidget* parent, const QString& text) override;

 private:
  struct Step {
    QString name;
    Action action;
  };
  std::deque<Step> script_;
};

// The test program: a watched word, a break point, a number and a
// character read from the console, then an endless loop.
extern const char kSessionProgram[];

// A debugger window on the virtual module, its program loaded as
// PrepareDebugger loads it (automatic settings).
class Session {
 public:
  // `paceBaud`: the virtual module's line paced like a real one (0: as
  // fast as the machine allows).
  explicit Session(const char* source = kSessionProgram, int paceBaud = 0);
  ~Session();
  // Shows the window and waits for "Connected to Volmar...".
  bool Connect();
  // Downloads and verifies (Download Current); true when verified.
  bool Download();
  // Reset, and wait until the module is back at command level.
  bool Reset();
  // Waits until the engine is IDLE (at most `ms`).
  bool WaitIdle(int ms = 20000);
  // The LineTable index of the line whose text starts with `text`.
  int LineOf(const char* text) const;
  // The data symbol named `name`.
  int VariableOf(const char* name) const;

  volmar::debugger::test::CompiledProgram program;
  ScriptedDialogs dialogs;
  volmar::host::VirtualModulePort virtualModule;  // outlives the window
  std::unique_ptr<TDebugDlg> window;
};

// The window's control or menu item `name`.
template <class T>
T* Named(QObject* root, const char* name) {
  return root->findChild<T*>(QString::fromLatin1(name));
}
// Triggers the menu item `name` (it must exist and be enabled).
void Trigger(TDebugDlg& window, const char* name);
// How many log lines (of the 200 kept) are exactly `text`.
int LogCount(const TDebugDlg& window, const std::string& text);
// The text of the window's control `name` (a label, an edit or a text window).
QString TextOf(QObject* root, const char* name);

// Registry of test classes: main() runs one by name, or all.
using kit::test::RegisterTestClass;
using kit::test::TestClassRegistration;
using kit::test::TestFactory;

#define DEBUGGER_TEST_CLASS(Class) \
  static ::volmar::debugger::ui::test::TestClassRegistration<Class> g_register##Class(#Class)

}  // namespace volmar::debugger::ui::test
