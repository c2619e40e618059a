// Shared pieces of the window tests: scripted answers for every question
// and dialog, a recording debugger, a fresh main window on a temporary
// folder and settings file, and a registry of the Qt Test classes that
// main() runs by name.
#pragma once

#include "qt_test_classes.h"

#include <QDialog>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "debugger_handoff.h"
#include "user_dialogs.h"

namespace volide {
class TVolmarIDE;
}

namespace volide::test {

// Answers from a script, in order; what was asked is recorded.  A
// question with no scripted answer fails the test and cancels.
class ScriptedDialogs : public UserDialogs {
 public:
  struct FileAnswer {
    bool accept = true;
    std::string path;
    bool readOnly = false;
  };
  static FileAnswer Cancelled() {
    FileAnswer a;
    a.accept = false;
    return a;
  }
  struct FileRequest {
    FileDialog dialog;
    std::string initialPath;
    bool readOnly;  // the read-only box as the dialog was shown
  };

  std::deque<Answer> confirms;
  std::deque<FileAnswer> files;
  std::function<void(QDialog&)> modalScript;
  // The print dialog: cancelled, or accepted with the output going to the
  // PDF file printPdf.
  bool printAccepted = true;
  std::string printPdf;

  std::vector<std::string> questions;                           // Confirm texts
  std::vector<std::pair<std::string, std::string>> infos;       // (caption, text)
  std::vector<std::string> errors;
  std::vector<FileRequest> fileRequests;
  int printDialogs = 0;  // print dialogs shown
  int setupDialogs = 0;  // printer setup dialogs shown

  Answer Confirm(const std::string& text) override;
  void Inform(const std::string& caption, const std::string& text) override;
  void ShowError(const std::string& text) override;
  bool OpenFile(FileDialog dialog, std::string& path, bool& readOnly) override;
  bool SaveFile(FileDialog dialog, std::string& path) override;
  int Exec(QDialog& dialog) override;
  bool ChoosePrinter(QPrinter& printer) override;
  void SetupPrinter(QPrinter& printer) override;

 private:
  bool NextFile(FileDialog dialog, std::string& path, bool* readOnly);
};

// Records the hand-over into the debugger.
class RecordingDebugger : public DebuggerHandOff {
 public:
  volmar::RegisterFormat registerFormat = volmar::RegisterFormat::Unset;
  LineSpeed speedIndex = LineSpeed::Unset;
  std::vector<std::string> calls;  // "format N", "speed N", "load PATH", "download 0/1", "show"
  volmar::RegisterFormat formatWhenLoaded = volmar::RegisterFormat::Unset;  // as the loader found it
  bool loadResult = true;

  volmar::RegisterFormat RegisterFormat() const override { return registerFormat; }
  void SetRegisterFormat(volmar::RegisterFormat f) override;
  LineSpeed SpeedIndex() const override { return speedIndex; }
  void SetSpeedIndex(LineSpeed s) override;
  bool LoadProgram(const std::string& tokenFileName, const DebuggerSettings& settings) override;
  void SetDownloadEnabled(bool enabled) override;
  void ShowDebugger() override;
};

// A temporary folder with its own settings file (VOLMAR_SETTINGS) and a
// main window made on it.
class WindowFixture {
 public:
  WindowFixture();
  ~WindowFixture();

  // Creates the main window (reads the settings file as it is now).
  TVolmarIDE& Open();
  TVolmarIDE& Window() { return *window_; }

  std::string Path(const std::string& name) const;
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  std::string SettingsPath() const { return Path("Volmar.INI"); }

  ScriptedDialogs dialogs;
  RecordingDebugger debugger;

 private:
  QTemporaryDir dir_;
  std::unique_ptr<TVolmarIDE> window_;
};

// Triggers the menu item or control `name` of the window.
void Trigger(QObject* root, const char* name);

// Registry of test classes: main() runs one by name, or all.
using kit::test::RegisterTestClass;
using kit::test::TestClassRegistration;
using kit::test::TestFactory;

#define VOLIDE_TEST_CLASS(Class) static ::volide::test::TestClassRegistration<Class> g_register##Class(#Class)

}  // namespace volide::test
