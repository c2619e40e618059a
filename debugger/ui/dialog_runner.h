// How the debugger's windows show a modal dialog or ask the user: every
// modal showing and every message box in debugger/ui goes through a
// DialogRunner.  The program uses Qt's own (QDialog::exec, QMessageBox);
// tests answer from a script, driving the real dialogs by their controls.
#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace volmar::debugger::ui {

class DialogRunner {
 public:
  virtual ~DialogRunner() = default;
  // Shows `dialog` modally and returns its result (QDialog::Accepted
  // stands for the text's "Yes" and "Ok").
  virtual int Exec(QDialog& dialog) = 0;
  // A warning box with OK and Cancel; true for OK.
  virtual bool ConfirmOkCancel(QWidget* parent, const QString& text) = 0;
  // An error box with an OK button.
  virtual void ShowError(QWidget* parent, const QString& text) = 0;
};

// Qt's modal dialogs and message boxes.
class QtDialogRunner final : public DialogRunner {
 public:
  int Exec(QDialog& dialog) override;
  bool ConfirmOkCancel(QWidget* parent, const QString& text) override;
  void ShowError(QWidget* parent, const QString& text) override;
};

// The caption of the message boxes.
inline const char kMessageCaption[] = "Volmar IDE";

}  // namespace volmar::debugger::ui
