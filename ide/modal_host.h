// How the program shows its modal forms: the options dialog, the help and
// tool windows, and the platform's print and printer setup dialogs.  The
// program runs them for real; tests put scripted answers in their place.
#pragma once

class QDialog;
class QPrinter;

namespace volide {

class ModalHost {
 public:
  virtual ~ModalHost() = default;
  // Shows `dialog` modally and returns its result.
  virtual int ExecModal(QDialog& dialog) = 0;
  // The print dialog for `printer` (run through ExecModal); true when the
  // user chose to print.
  virtual bool ChoosePrinter(QPrinter& printer);
  // The printer setup dialog for `printer` (run through ExecModal).
  virtual void SetupPrinter(QPrinter& printer);
};

}  // namespace volide
