// The one way the kit's windows ask the user anything: the shell's
// questions and file dialogs (ShellDialogs), the running of every modal
// form and dialog, the debugger's warning and error boxes, and the print
// and printer setup dialogs.  The IDE, the tool windows and the debugger's
// windows all take a UserDialogs; tests derive from it and answer from a
// script (driving the real dialogs through their controls where it
// matters).  Everything here runs on the user-interface thread.
#pragma once

#include <QString>
#include <string>

#include "shell_dialogs.h"

class QDialog;
class QPrinter;
class QWidget;

namespace volmar::dialogs {

// The caption of the debugger's message boxes.
inline const char kMessageCaption[] = "Volmar IDE";

class UserDialogs : public ShellDialogs {
 public:
  // Boxes and dialogs are centred on `parent` (may be null until the main
  // window exists).
  void SetParent(QWidget* parent) { parent_ = parent; }

  // ShellDialogs, with Qt's message boxes and file dialogs.
  Answer Confirm(const std::string& text) override;
  void Inform(const std::string& caption, const std::string& text) override;
  void ShowError(const std::string& text) override;
  bool OpenFile(FileDialog dialog, std::string& path, bool& readOnly) override;
  bool SaveFile(FileDialog dialog, std::string& path) override;

  // Shows `dialog` modally and returns its result (QDialog::Accepted
  // stands for "Yes" and "Ok").
  virtual int Exec(QDialog& dialog);
  // A warning box with OK and Cancel over `parent`; true for OK.
  virtual bool ConfirmOkCancel(QWidget* parent, const QString& text);
  // An error box with an OK button over `parent`.
  virtual void ShowErrorOver(QWidget* parent, const QString& text);
  // A line of text asked for over `parent`, `initial` filled in; `ok`
  // false when cancelled.
  virtual QString AskText(QWidget* parent, const QString& caption, const QString& label, const QString& initial,
                          bool& ok);
  // The print dialog for `printer` (run through Exec); true when the user
  // chose to print.
  virtual bool ChoosePrinter(QPrinter& printer);
  // The printer setup dialog for `printer` (run through Exec).
  virtual void SetupPrinter(QPrinter& printer);

 private:
  QWidget* parent_ = nullptr;
  QString secondaryFolder_;  // where the secondary file dialogs were last left
};

// A native path (bytes) as a QString and back.
QString FromNativePath(const std::string& path);
std::string ToNativePath(const QString& path);

}  // namespace volmar::dialogs

namespace volide {
using volmar::dialogs::FromNativePath;
using volmar::dialogs::ToNativePath;
using volmar::dialogs::UserDialogs;
}  // namespace volide
