// The dialogs of watch points, break points and values: the variable
// list TVarSelF, the watch manager TWatchManF, the break point dialog
// TDbgBreakF with its source line list TBreakSelF, and the value dialog
// TDbgValueF.  Their logic is the core's (watch_break.h); they show it and
// pass the user's choices in.  Each is created once and keeps its fields
// between showings; modal showings go through the kit's UserDialogs.
#pragma once

#include <QDialog>
#include <array>

#include "debug_session.h"
#include "watch_break.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace volmar::dialogs {
class UserDialogs;
}

namespace volmar::debugger::ui {

using volmar::dialogs::UserDialogs;



// "Variable Selection List": one row per data symbol; a click on a row
// chooses it and closes the dialog with Yes (QDialog::Accepted).
class TVarSelF final : public QDialog {
  Q_OBJECT
 public:
  TVarSelF(DebugSession& session, QWidget* parent = nullptr);
  // SelectedVariable: the chosen DataSymbolTable index, -1 when none.
  int SelectedVariable() const { return selected_; }
  QListWidget* List() const { return list_; }

 protected:
  void showEvent(QShowEvent* event) override;  // activation: the rows again, no choice

 private:
  DebugSession& d_;
  QListWidget* list_;
  int selected_ = -1;
};

// "Watch Point Management": a draft of the ten watch entries; Ok applies
// it (and fills the watch window), Cancel changes nothing.
class TWatchManF final : public QDialog {
  Q_OBJECT
 public:
  TWatchManF(DebugSession& session, TVarSelF& varSel, UserDialogs& dialogs, QWidget* parent = nullptr);
  QLineEdit* Field(int n) const { return fields_[static_cast<size_t>(n)]; }

 protected:
  void showEvent(QShowEvent* event) override;  // activation: the draft from WatchList

 private:
  void SelectClick(int n);
  void DeleteClick(int n);
  void OkClick();
  DebugSession& d_;
  TVarSelF& varSel_;
  UserDialogs& dialogs_;
  WatchDraft draft_;
  std::array<QLineEdit*, kListEntries> fields_{};
};

// "Break Point Select List": twenty rows of the line table around PC; the
// keys move the window at its edges; a double click chooses a row.
class TBreakSelF final : public QDialog {
  Q_OBJECT
 public:
  TBreakSelF(DebugSession& session, QWidget* parent = nullptr);
  const BreakSelectList& Lines() const { return lines_; }
  QListWidget* List() const { return list_; }
  // Whether the last showing ended with a choice.
  bool Chosen() const { return chosen_; }

 protected:
  void showEvent(QShowEvent* event) override;  // activation: the window at PC
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Render(int selectRow);
  void RowDoubleClicked(int row);
  DebugSession& d_;
  BreakSelectList lines_;
  QListWidget* list_;
  bool chosen_ = false;
};

// "Break Point Maintenance": ten break points; every change applies to
// BreakList at once.  No Ok or Cancel.
class TDbgBreakF final : public QDialog {
  Q_OBJECT
 public:
  TDbgBreakF(DebugSession& session, TBreakSelF& breakSel, UserDialogs& dialogs, QWidget* parent = nullptr);
  QLineEdit* Field(int n) const { return fields_[static_cast<size_t>(n)]; }
  // The fields from BreakList (after a change made elsewhere).
  void ShowBreakList();

 Q_SIGNALS:
  // BreakList was changed from this dialog.
  void BreakListEdited();

 private:
  void SelectClick(int n);
  void DeleteClick(int n);
  DebugSession& d_;
  TBreakSelF& breakSel_;
  UserDialogs& dialogs_;
  std::array<QLineEdit*, kListEntries> fields_{};
};

// "Examine a Value in Volmar Memory", not modal: a location (a number below
// 248 or a variable's name), a size, and Examine / Change, which the engine
// carries out (GET, SET) and answers through ShowFields.
class TDbgValueF final : public QDialog {
  Q_OBJECT
 public:
  TDbgValueF(DebugSession& session, TVarSelF& varSel, UserDialogs& dialogs, QWidget* parent = nullptr);
  // ValueLocation: the location last read from the field, 255 when none.
  int ValueLocation() const { return valueLocation_; }
  // The engine's answer to Examine and Change.
  void ShowFields(const ValueFields& fields);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyLocationEdit();  // leaving ValLocationE (only when its text was edited)
  void ApplyNewValueEdit();  // leaving NewValueE
  void TakeLocation(const volmar::debugger::ValueLocation& location);
  void SizeChanged(int index);
  void SelectClick();
  void ExamineClick();
  void ChangeClick();
  DebugSession& d_;
  TVarSelF& varSel_;
  UserDialogs& dialogs_;
  QComboBox* size_;
  QLineEdit* location_;
  QLabel* current_;
  QLineEdit* newValue_;
  QPushButton* change_;
  int valueLocation_ = 255;
};

}  // namespace volmar::debugger::ui
