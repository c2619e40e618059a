/*
 * Opens Qt's print dialog and page setup dialog over the active window through ExecModal.
 * ChoosePrinter reports whether the user accepted, while SetupPrinter ignores the dialog's result.
 */
#include "modal_host.h"

#include <QApplication>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace volide {

bool ModalHost::ChoosePrinter(QPrinter& printer) {
  QPrintDialog dialog(&printer, QApplication::activeWindow());
  dialog.setObjectName(QStringLiteral("PrintDialog"));
  // No page selection: a command prints whole areas.
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  return ExecModal(dialog) == QDialog::Accepted;
}

void ModalHost::SetupPrinter(QPrinter& printer) {
  QPageSetupDialog dialog(&printer, QApplication::activeWindow());
  dialog.setObjectName(QStringLiteral("PrinterSetupDialog"));
  ExecModal(dialog);
}

}  // namespace volide
