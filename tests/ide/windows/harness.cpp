#include "harness.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QPrinter>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "volmar_ide.h"

namespace volide::test {

// The text is recorded before the queue is checked, so an unexpected question also appears in
// questions after it has failed the test.
Answer ScriptedDialogs::Confirm(const std::string& text) {
  questions.push_back(text);
  if (confirms.empty()) {
    QTest::qFail(("unexpected question: " + text).c_str(), __FILE__, __LINE__);
    return Answer::Cancel;
  }
  const Answer a = confirms.front();
  confirms.pop_front();
  return a;
}

void ScriptedDialogs::Inform(const std::string& caption, const std::string& text) { infos.emplace_back(caption, text); }

void ScriptedDialogs::ShowError(const std::string& text) { errors.push_back(text); }

// Shared by OpenFile and SaveFile. It records the request with the path as the dialog received it
// and the read-only box (false when there is no box), then consumes one scripted answer. A
// cancelled answer leaves path and readOnly unchanged.
bool ScriptedDialogs::NextFile(FileDialog dialog, std::string& path, bool* readOnly) {
  fileRequests.push_back({dialog, path, readOnly ? *readOnly : false});
  if (files.empty()) {
    QTest::qFail("unexpected file dialog", __FILE__, __LINE__);
    return false;
  }
  const FileAnswer a = files.front();
  files.pop_front();
  if (!a.accept) return false;
  path = a.path;
  if (readOnly) *readOnly = a.readOnly;
  return true;
}

bool ScriptedDialogs::OpenFile(FileDialog dialog, std::string& path, bool& readOnly) {
  return NextFile(dialog, path, &readOnly);
}

bool ScriptedDialogs::SaveFile(FileDialog dialog, std::string& path) { return NextFile(dialog, path, nullptr); }

int ScriptedDialogs::Exec(QDialog& dialog) {
  // Shown as the user would see it, then worked by the script; whatever
  // the script leaves open is closed by the frame.
  dialog.show();
  if (modalScript) modalScript(dialog);
  // A dialog that is still open is rejected here, so dialog.result() reports Rejected unless the
  // script accepted it.
  if (dialog.isVisible()) dialog.reject();
  return dialog.result();
}

// Each call is counted, whether or not it is accepted. When accepted, the printer is redirected to
// the PDF file printPdf rather than a device.
bool ScriptedDialogs::ChoosePrinter(QPrinter& printer) {
  ++printDialogs;
  if (!printAccepted) return false;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(printPdf));
  return true;
}

void ScriptedDialogs::SetupPrinter(QPrinter&) { ++setupDialogs; }

void RecordingDebugger::SetRegisterFormat(volmar::RegisterFormat f) {
  registerFormat = f;
  calls.push_back("format " + std::to_string(volmar::NumberOf(f)));
}

void RecordingDebugger::SetSpeedIndex(LineSpeed s) {
  speedIndex = s;
  calls.push_back("speed " + std::to_string(volmar::NumberOf(s)));
}

bool RecordingDebugger::LoadProgram(const std::string& tokenFileName, const DebuggerSettings&) {
  // The register format is captured at load time, so a test can check that SetRegisterFormat came
  // before LoadProgram.
  formatWhenLoaded = registerFormat;
  calls.push_back("load " + tokenFileName);
  return loadResult;
}

void RecordingDebugger::SetDownloadEnabled(bool enabled) { calls.push_back(enabled ? "download 1" : "download 0"); }

void RecordingDebugger::ShowDebugger() { calls.push_back("show"); }

// The final argument 1 overwrites any existing value, so this fixture's settings file wins over an
// earlier one.
WindowFixture::WindowFixture() {
  ::setenv("VOLMAR_SETTINGS", SettingsPath().c_str(), 1);
}

WindowFixture::~WindowFixture() {
  // The window is destroyed first, while VOLMAR_SETTINGS still names this fixture's file.
  window_.reset();
  ::unsetenv("VOLMAR_SETTINGS");
}

TVolmarIDE& WindowFixture::Open() {
  window_ = std::make_unique<TVolmarIDE>(dialogs, SettingsPath());
  window_->SetDebugger(&debugger);
  window_->show();
  window_->activateWindow();
  if (!QTest::qWaitForWindowActive(window_.get())) qWarning("the main window did not become active");
  return *window_;
}

std::string WindowFixture::Path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }

void WindowFixture::Write(const std::string& name, const std::string& bytes) const {
  // The temporary stream is flushed and closed at the end of the statement. Binary mode keeps the
  // bytes exactly as given.
  std::ofstream(Path(name), std::ios::binary) << bytes;
}

// If the file cannot be opened, nothing is streamed and the result is an empty string.
std::string WindowFixture::Read(const std::string& name) const {
  std::ifstream in(Path(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Actions are searched before buttons, so an action and a button with the same name resolve to the
// action. QVERIFY2 and QFAIL return only from this function, so the calling test keeps running
// after the failure is recorded.
void Trigger(QObject* root, const char* name) {
  if (auto* action = root->findChild<QAction*>(QString::fromLatin1(name))) {
    QVERIFY2(action->isEnabled(), name);
    action->trigger();
    return;
  }
  if (auto* button = root->findChild<QAbstractButton*>(QString::fromLatin1(name))) {
    QVERIFY2(button->isEnabled(), name);
    button->click();
    return;
  }
  QFAIL((std::string("no control named ") + name).c_str());
}


}  // namespace volide::test

// volide_window_tests [CLASS [Qt Test options]]: runs one test class, or
// every class when none is named.
int main(int argc, char** argv) {
  // The QApplication has to exist, and the application name has to be set, before any test class
  // creates a widget.
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(volide::kApplicationTitle));
  return kit::test::RunTestClasses(argc, argv);
}
