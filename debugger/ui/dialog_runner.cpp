/*
 * Implements DialogRunner with Qt's blocking calls, giving both message boxes the kMessageCaption
 * title. ConfirmOkCancel makes OK the default and treats any other answer, closing the box
 * included, as a refusal.
 */
#include "dialog_runner.h"

#include <QDialog>
#include <QMessageBox>

namespace volmar::debugger::ui {

int QtDialogRunner::Exec(QDialog& dialog) { return dialog.exec(); }

bool QtDialogRunner::ConfirmOkCancel(QWidget* parent, const QString& text) {
  return QMessageBox::warning(parent, QString::fromLatin1(kMessageCaption), text, QMessageBox::Ok | QMessageBox::Cancel,
                              QMessageBox::Ok) == QMessageBox::Ok;
}

void QtDialogRunner::ShowError(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, QString::fromLatin1(kMessageCaption), text, QMessageBox::Ok);
}

}  // namespace volmar::debugger::ui
