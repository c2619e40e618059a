/*
 * Builds the debugger's variable and break point pick lists, the watch point and break point
 * tables, and the memory value dialog on top of the debug session. TVarSelF and TBreakSelF are
 * lists that the other dialogs open through UserDialogs::Exec and then read (SelectedVariable,
 * Chosen, Lines). TWatchManF edits a draft of the watch points that only Ok applies to the
 * session, while TDbgBreakF writes each break entry to the session at once and emits
 * BreakListEdited. TDbgValueF keeps the location it last read, reads edited fields when they lose
 * focus, and keeps Change disabled until the session's value fields enable it.
 */
#include "watch_dialogs.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "user_dialogs.h"

namespace volmar::debugger::ui {

namespace {

// Each byte becomes one character, and the explicit size keeps zero bytes rather than ending the
// string at them.
QString Latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

QPushButton* Button(QWidget* parent, const char* caption, const QString& name) {
  auto* b = new QPushButton(QString::fromLatin1(caption), parent);
  b->setObjectName(name);
  // With autoDefault off, Return in a field does not press whichever button last had focus; only a
  // button marked setDefault answers Enter.
  b->setAutoDefault(false);
  return b;
}

QLineEdit* ReadOnlyField(QWidget* parent, const QString& name, int minWidth) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  e->setMinimumWidth(minWidth);
  return e;
}

}  // namespace

// ---- TVarSelF ------------------------------------------------------------------------

TVarSelF::TVarSelF(DebugSession& session, QWidget* parent) : QDialog(parent), d_(session) {
  setObjectName("VarSelF");
  setWindowTitle(QStringLiteral("Variable Selection List"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Select A Variable From the List"), this));
  list_ = new QListWidget(this);
  list_->setObjectName("VarSelL");
  list_->setFont(QFont(QStringLiteral("monospace")));
  list_->setMinimumSize(260, 300);
  layout->addWidget(list_);
  // A single click both picks the row and closes the list as accepted; selected_ holds the row
  // index.
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    selected_ = list_->row(item);
    accept();  // Yes
  });
}

void TVarSelF::showEvent(QShowEvent* event) {
  list_->clear();
  // The rows are rebuilt from the current program at each showing, and selected_ stays -1 unless a
  // row is clicked.
  selected_ = -1;
  for (const std::string& row : VariableRows(*d_.Program())) list_->addItem(Latin1(row));
  QDialog::showEvent(event);
}

// ---- TWatchManF ------------------------------------------------------------------------

TWatchManF::TWatchManF(DebugSession& session, TVarSelF& varSel, UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent), d_(session), varSel_(varSel), dialogs_(dialogs) {
  setObjectName("WatchManF");
  setWindowTitle(QStringLiteral("Watch Point Management"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  // Object names count from 1: row n = 0 gets Edit1, Button1 and DelB1.
  for (int n = 0; n < kListEntries; ++n) {
    const QString k = QString::number(n + 1);
    fields_[static_cast<size_t>(n)] = ReadOnlyField(this, "Edit" + k, 200);
    grid->addWidget(fields_[static_cast<size_t>(n)], n, 0);
    QPushButton* select = Button(this, "Select", "Button" + k);
    QPushButton* del = Button(this, "Delete", "DelB" + k);
    grid->addWidget(select, n, 1);
    grid->addWidget(del, n, 2);
    // `n` is captured by value, so each button keeps its own row.
    connect(select, &QPushButton::clicked, this, [this, n] { SelectClick(n); });
    connect(del, &QPushButton::clicked, this, [this, n] { DeleteClick(n); });
  }
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* ok = Button(this, "Ok", "WatchManOkB");
  ok->setDefault(true);
  QPushButton* cancel = Button(this, "Cancel", "WatchManCanB");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &TWatchManF::OkClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TWatchManF::showEvent(QShowEvent* event) {
  // Each showing restarts the draft from the session. Cancel rejects without Apply, so only Ok's
  // Apply reaches the session.
  draft_.Activate(d_);
  for (int n = 0; n < kListEntries; ++n) fields_[static_cast<size_t>(n)]->setText(Latin1(draft_.FieldText(*d_.Program(), n)));
  QDialog::showEvent(event);
}

void TWatchManF::SelectClick(int n) {
  // A list closed without a pick leaves both the draft and the field as they were.
  if (dialogs_.Exec(varSel_) != QDialog::Accepted) return;
  draft_.Select(n, varSel_.SelectedVariable());
  fields_[static_cast<size_t>(n)]->setText(Latin1(draft_.FieldText(*d_.Program(), n)));
}

void TWatchManF::DeleteClick(int n) {
  // Only the draft changes here; the session sees the deletion when Ok applies it.
  draft_.Delete(n);
  fields_[static_cast<size_t>(n)]->clear();
}

void TWatchManF::OkClick() {
  draft_.Apply(d_);
  accept();
}

// ---- TBreakSelF ------------------------------------------------------------------------

TBreakSelF::TBreakSelF(DebugSession& session, QWidget* parent) : QDialog(parent), d_(session) {
  setObjectName("BreakSelF");
  setWindowTitle(QStringLiteral("Break Point Select List"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName("ListBox1");
  list_->setFont(QFont(QStringLiteral("monospace")));
  list_->setMinimumSize(480, 360);
  // The filter takes the navigation keys before the list's own handling; see eventFilter.
  list_->installEventFilter(this);
  layout->addWidget(list_);
  connect(list_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { RowDoubleClicked(list_->row(item)); });
}

void TBreakSelF::showEvent(QShowEvent* event) {
  chosen_ = false;
  // chosen_ is cleared at each showing so that a pick from an earlier showing does not count, and
  // the rows are rebuilt around the session's PC.
  lines_.Activate(*d_.Program(), d_.PC());
  Render(0);
  QDialog::showEvent(event);
}

void TBreakSelF::Render(int selectRow) {
  list_->clear();
  for (const std::string& row : lines_.Rows()) list_->addItem(Latin1(row));
  // The row is clamped to the last one: selectRow 7 with 5 rows selects row 4. An empty list
  // selects nothing.
  if (list_->count() > 0) list_->setCurrentRow(std::min(selectRow, list_->count() - 1));
}

bool TBreakSelF::eventFilter(QObject* watched, QEvent* event) {
  // Events for other objects, and anything other than a key press, go to the base filter.
  if (watched != list_ || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  BreakSelectList::Key key;
  switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Up:
      key = BreakSelectList::Key::Up;
      break;
    case Qt::Key_PageUp:
      key = BreakSelectList::Key::PageUp;
      break;
    case Qt::Key_Down:
      key = BreakSelectList::Key::Down;
      break;
    case Qt::Key_PageDown:
      key = BreakSelectList::Key::PageDown;
      break;
    case Qt::Key_Home:
      key = BreakSelectList::Key::Home;
      break;
    case Qt::Key_End:
      key = BreakSelectList::Key::End;
      break;
    default:
      // Any other key is not consumed, so the list handles it as usual.
      return false;
  }
  int selectRow = 0;
  // When KeyPressed declines, the key falls through to the list's own movement among the rows
  // shown. When it accepts, the rows were moved and are rebuilt with selectRow as the current row.
  if (!lines_.KeyPressed(*d_.Program(), key, list_->currentRow(), selectRow)) return false;
  Render(selectRow);
  return true;  // the key moved the window: consumed
}

void TBreakSelF::RowDoubleClicked(int row) {
  // The row is recorded before accept, so TDbgBreakF::SelectClick can read SelectedLine and
  // SelectedText afterwards.
  lines_.Choose(row);
  chosen_ = true;
  accept();
}

// ---- TDbgBreakF ------------------------------------------------------------------------

TDbgBreakF::TDbgBreakF(DebugSession& session, TBreakSelF& breakSel, UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent), d_(session), breakSel_(breakSel), dialogs_(dialogs) {
  setObjectName("DbgBreakF");
  setWindowTitle(QStringLiteral("Break Point Maintenance"));
  setModal(true);
  auto* grid = new QGridLayout(this);
  for (int n = 0; n < kListEntries; ++n) {
    const QString k = QString::number(n + 1);
    fields_[static_cast<size_t>(n)] = ReadOnlyField(this, "Edit" + k, 420);
    fields_[static_cast<size_t>(n)]->setFont(QFont(QStringLiteral("monospace")));
    grid->addWidget(fields_[static_cast<size_t>(n)], n, 0);
    QPushButton* del = Button(this, "Delete", "DelB" + k);
    QPushButton* select = Button(this, "Select", "SelB" + k);
    grid->addWidget(del, n, 1);
    grid->addWidget(select, n, 2);
    connect(del, &QPushButton::clicked, this, [this, n] { DeleteClick(n); });
    connect(select, &QPushButton::clicked, this, [this, n] { SelectClick(n); });
  }
}

void TDbgBreakF::ShowBreakList() {
  // BreakEntries must hold at least kListEntries entries, since it is indexed 0 to kListEntries -
  // 1 here.
  for (int n = 0; n < kListEntries; ++n)
    fields_[static_cast<size_t>(n)]->setText(Latin1(BreakRow(*d_.Program(), d_.BreakEntries()[static_cast<size_t>(n)])));
}

// Only a chosen row changes the break point; closing the list otherwise
// leaves it as it was.
void TDbgBreakF::SelectClick(int n) {
  if (dialogs_.Exec(breakSel_) != QDialog::Accepted || !breakSel_.Chosen()) return;
  d_.SetBreakEntry(n, breakSel_.Lines().SelectedLine());
  fields_[static_cast<size_t>(n)]->setText(Latin1(breakSel_.Lines().SelectedText()));
  Q_EMIT BreakListEdited();
}

void TDbgBreakF::DeleteClick(int n) {
  // -1 marks an empty break entry.
  d_.SetBreakEntry(n, -1);
  fields_[static_cast<size_t>(n)]->clear();
  Q_EMIT BreakListEdited();
}

// ---- TDbgValueF ------------------------------------------------------------------------

TDbgValueF::TDbgValueF(DebugSession& session, TVarSelF& varSel, UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent), d_(session), varSel_(varSel), dialogs_(dialogs) {
  setObjectName("DbgValueF");
  setWindowTitle(QStringLiteral("Examine a Value in Volmar Memory"));
  auto* grid = new QGridLayout(this);
  size_ = new QComboBox(this);
  size_->setObjectName("ValSizeB");
  // The item order must follow ValueSize, because the current index is cast to it: index 0 is Byte
  // and index 3 is Float.
  size_->addItems({QStringLiteral("Byte"), QStringLiteral("Word"), QStringLiteral("Long"), QStringLiteral("Float")});
  location_ = new QLineEdit(this);
  location_->setObjectName("ValLocationE");
  location_->setMinimumWidth(220);
  location_->installEventFilter(this);
  QPushButton* select = Button(this, "Select", "SelB");
  current_ = new QLabel(this);
  current_->setObjectName("CurValueL");
  current_->setFont(QFont(QStringLiteral("monospace")));
  current_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  newValue_ = new QLineEdit(this);
  newValue_->setObjectName("NewValueE");
  newValue_->installEventFilter(this);
  QPushButton* examine = Button(this, "Examine", "ExamineB");
  examine->setDefault(true);
  change_ = Button(this, "Change", "ChangeB");
  // Change starts disabled and is enabled only by ShowFields with enableChange set.
  change_->setEnabled(false);
  QPushButton* cancel = Button(this, "Cancel", "CancelB");

  grid->addWidget(new QLabel(QStringLiteral("Size:"), this), 0, 0);
  grid->addWidget(size_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Memory Location:"), this), 1, 0);
  grid->addWidget(location_, 1, 1);
  grid->addWidget(select, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Current Value:"), this), 2, 0);
  grid->addWidget(current_, 2, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("New Value:"), this), 3, 0);
  grid->addWidget(newValue_, 3, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(examine);
  buttons->addWidget(change_);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 4, 0, 1, 3);

  connect(size_, &QComboBox::currentIndexChanged, this, &TDbgValueF::SizeChanged);
  connect(select, &QPushButton::clicked, this, &TDbgValueF::SelectClick);
  connect(examine, &QPushButton::clicked, this, &TDbgValueF::ExamineClick);
  connect(change_, &QPushButton::clicked, this, &TDbgValueF::ChangeClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Leaving a field reads it once the focus has settled (a dialog may open).
bool TDbgValueF::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (watched == location_) QMetaObject::invokeMethod(this, &TDbgValueF::ApplyLocationEdit, Qt::QueuedConnection);
    if (watched == newValue_) QMetaObject::invokeMethod(this, &TDbgValueF::ApplyNewValueEdit, Qt::QueuedConnection);
  }
  // The focus event is never consumed: the field still loses focus as usual.
  return QDialog::eventFilter(watched, event);
}

// The field's text is read only when the user edited it: a variable's row
// that the field shows ("01 W COUNT") must not be read again as a number.
void TDbgValueF::ApplyLocationEdit() {
  if (!location_->isModified()) return;
  location_->setModified(false);
  // Any new location leaves the last examined value behind, so Change waits for the session to
  // answer again.
  change_->setEnabled(false);
  volmar::debugger::ValueLocation r = ReadValueLocation(*d_.Program(), location_->text().toStdString());
  // AskList means the text asks for the variable list. A rejected list passes -1 to
  // ChosenVariable.
  if (r.kind == volmar::debugger::ValueLocation::Kind::AskList)
    r = ChosenVariable(*d_.Program(), dialogs_.Exec(varSel_) == QDialog::Accepted ? varSel_.SelectedVariable() : -1);
  TakeLocation(r);
}

void TDbgValueF::TakeLocation(const volmar::debugger::ValueLocation& r) {
  location_->setText(Latin1(r.fieldText));
  location_->setModified(false);
  valueLocation_ = r.location;
  // The size box moves only when the location brings a size of its own; otherwise the user's size
  // stays.
  if (r.size) size_->setCurrentIndex(static_cast<int>(*r.size));
}

void TDbgValueF::ApplyNewValueEdit() {
  if (!newValue_->isModified()) return;
  newValue_->setModified(false);
  // The size comes from the box, the same size SizeChanged passed to the session.
  const ValueSize size = static_cast<ValueSize>(size_->currentIndex());
  const NewValueText v = ReadNewValue(newValue_->text().toStdString(), size);
  d_.SetNewValue(v.value);
  d_.SetNewFloatValue(v.floatValue);
  // For Float the field is rewritten with the text ReadNewValue formed; other sizes keep the text
  // as typed.
  if (size == ValueSize::Float) newValue_->setText(Latin1(v.fieldText));
}

void TDbgValueF::SizeChanged(int index) {
  change_->setEnabled(false);
  // A new size disables Change, since the value shown was read at the old size.
  d_.SetValueSize(static_cast<ValueSize>(index));
}

void TDbgValueF::SelectClick() {
  change_->setEnabled(false);
  const bool chosen = dialogs_.Exec(varSel_) == QDialog::Accepted;
  TakeLocation(ChosenVariable(*d_.Program(), chosen ? varSel_.SelectedVariable() : -1));
}

void TDbgValueF::ExamineClick() {
  ApplyLocationEdit();
  // A location outside 0 to kLastValueLocation, such as -1 when none was read, examines nothing.
  if (valueLocation_ < 0 || valueLocation_ > kLastValueLocation) return;
  // The size shown is passed again just before Examine, so the session reads at that size.
  d_.SetValueSize(static_cast<ValueSize>(size_->currentIndex()));
  d_.Examine(valueLocation_);
}

// Change writes what the New Value field shows, also when the engine put
// it there and it was not edited since.
void TDbgValueF::ChangeClick() {
  newValue_->setModified(true);
  ApplyNewValueEdit();
  // Change runs only after the field's value has reached the session through SetNewValue and
  // SetNewFloatValue.
  d_.Change();
}

void TDbgValueF::ShowFields(const ValueFields& f) {
  // Each part is set only when flagged. enableChange can only enable the button; disabling it is
  // left to the edits and the size box.
  if (f.setCurrent) current_->setText(Latin1(f.current));
  if (f.setNew) {
    newValue_->setText(Latin1(f.newValue));
    newValue_->setModified(false);
  }
  if (f.enableChange) change_->setEnabled(true);
}

}  // namespace volmar::debugger::ui
