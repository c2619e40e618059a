// The Edit menu's dialogs: TGotoLineF (modal), the find and replace
// dialogs (modeless, created once and reused), and TReplaceAskDlg, the
// question the replace flow asks at each occurrence (modeless, stays on
// top).  They present and report; FindReplace decides.
#pragma once

#include <QDialog>

#include "edit_commands.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace volide {

// "Goto Line by Number".  Goto closes it with Accepted (the text's Yes),
// Cancel with Rejected.
class TGotoLineF : public QDialog {
  Q_OBJECT
 public:
  explicit TGotoLineF(QWidget* parent = nullptr);

  // Fills GotoTextL and GotoLineE before the dialog is shown.
  void Prepare(const QString& positionText, const QString& number);
  QString Entry() const;

  // On activation: GotoLineE takes the focus with its whole text selected.
  void FormActivate();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* position_;
  QLineEdit* entry_;
};

// The find dialog ("PrimaryFindDialog") and the replace dialog
// ("PrimaryReplaceDialog"): one class, the replace dialog with its
// replace text and buttons.  Their controls' names start with "FindDlg"
// or "ReplaceDlg".
class TSearchDialog : public QDialog {
  Q_OBJECT
 public:
  enum class Kind { Find, Replace };
  explicit TSearchDialog(Kind kind, QWidget* parent = nullptr);

  // The texts and options as they stand, and which replace button was
  // pressed last.
  SearchRequest Request() const;

 signals:
  void FindNextPressed();
  // Replace or Replace All (Request().replaceAllChosen tells which).
  void ReplacePressed();

 private:
  QPushButton* AddButton(const QString& prefix, const char* name, const char* caption);

  Kind kind_;
  QLineEdit* findText_;
  QLineEdit* replaceText_ = nullptr;
  QCheckBox* wholeWord_;
  QCheckBox* matchCase_;
  bool replaceAllChosen_ = false;
};

// "Replace Action Required".  Each button closes the dialog and reports
// its answer.
class TReplaceAskDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TReplaceAskDlg(QWidget* parent = nullptr);

  void ReplaceBClick() { Answer(ReplaceState::Replace); }
  void SkipBClick() { Answer(ReplaceState::Skip); }
  void ReplaceAllBClick() { Answer(ReplaceState::ReplaceAll); }
  void CancelBClick() { Answer(ReplaceState::Cancelled); }

 signals:
  void Answered(ReplaceState answer);

 private:
  void Answer(ReplaceState answer);
};

}  // namespace volide
