/*
 * A Qt view and dialogs over the console: ConsoleEdit keeps a ConsoleScreen, and Write feeds it
 * while queuing at most one Render per event-loop pass. Render replaces the whole text and puts
 * the caret at the terminal's cursor, and CaretMoved feeds a user's caret move back into the
 * screen. A typed Latin-1 character is emitted as KeyTyped instead of being inserted. The entry
 * dialogs share one base: the field is emptied at each showing, and Ok closes only when the
 * subclass's ReadField accepts the text.
 */
#include "console_widgets.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include "watch_break.h"

namespace volmar::debugger::ui {

// ---- DebugConsM ------------------------------------------------------------------

ConsoleEdit::ConsoleEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName("DebugConsM");
  setReadOnly(true);
  // A read-only edit shows its caret only when the keyboard may select.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  // When Courier New is not a fixed-pitch font on this system, the system's fixed font is used, so
  // that the terminal's columns line up.
  if (!QFontInfo(font).fixedPitch()) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  setFont(font);
  setToolTip(QStringLiteral("Console Window (I/O area for Volmar programs)"));
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &ConsoleEdit::CaretMoved);
}

void ConsoleEdit::Clear() {
  screen_.Clear();
  Render();
}

void ConsoleEdit::Write(const std::string& text) {
  screen_.Write(text);
  // Writes before the queued Render runs only change the screen: three writes in one burst give
  // one Render.
  if (renderPending_) return;
  renderPending_ = true;
  QMetaObject::invokeMethod(this, &ConsoleEdit::Render, Qt::QueuedConnection);
}

void ConsoleEdit::Render() {
  renderPending_ = false;
  // setPlainText and setTextCursor both emit cursorPositionChanged; rendering_ keeps CaretMoved
  // from writing those moves back into the screen.
  rendering_ = true;
  // Latin-1 maps each screen byte to one character 0..255, the same range KeyTyped reports.
  setPlainText(QString::fromLatin1(screen_.Text()));
  const QTextBlock block = document()->findBlockByNumber(screen_.CursorLine());
  QTextCursor caret(block);
  // A block's length counts its terminator, so the column is capped at the line's end. With "abc"
  // (length 4) and cursor column 7, the caret goes to column 3.
  caret.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, std::min(screen_.CursorColumn(), block.length() - 1));
  setTextCursor(caret);
  ensureCursorVisible();
  rendering_ = false;
}

// A click moves the terminal's cursor too: the cursor is the caret.
void ConsoleEdit::CaretMoved() {
  // While a render is pending, the view shows old text whose positions do not match the screen.
  if (rendering_ || renderPending_) return;
  const QTextCursor caret = textCursor();
  screen_.SetCursor(caret.blockNumber(), caret.positionInBlock());
}

void ConsoleEdit::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // Only the first character, in 1..255, is reported, and nothing is inserted: the text changes
  // only through Write. Keys without text, such as arrows, go to the read-only edit.
  if (!text.isEmpty() && text[0].unicode() > 0 && text[0].unicode() < 256) {
    Q_EMIT KeyTyped(text[0].unicode());
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);  // caret keys, copying
}

// ---- the entry dialogs -------------------------------------------------------------

ConsoleEntryDialog::ConsoleEntryDialog(QWidget* parent, const char* name, const char* label, const char* fieldName,
                                       int maxLength)
    : QDialog(parent) {
  setObjectName(QString::fromLatin1(name));
  setWindowTitle(QStringLiteral("Console Entry Required"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QString::fromLatin1(label), this));
  field_ = new QLineEdit(this);
  field_->setObjectName(QString::fromLatin1(fieldName));
  // maxLength 0 leaves the field without a limit (the hex dialog).
  if (maxLength > 0) field_->setMaxLength(maxLength);
  layout->addWidget(field_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ok_ = new QPushButton(QStringLiteral("Ok"), this);
  ok_->setObjectName("OkB");
  ok_->setDefault(true);
  buttons->addWidget(ok_);
  layout->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, &ConsoleEntryDialog::OkClick);
}

void ConsoleEntryDialog::showEvent(QShowEvent* event) {
  field_->clear();
  field_->setFocus();
  QDialog::showEvent(event);
}

void ConsoleEntryDialog::OkClick() {
  // The dialog stays open when ReadField refuses the text.
  if (ReadField(field_->text())) accept();
}

TConsNumbF::TConsNumbF(QWidget* parent) : ConsoleEntryDialog(parent, "ConsNumbF", "Enter a Number:", "ConsNumbE", 16) {}

bool TConsNumbF::ReadField(const QString& text) { return ReadDecimalEntry(text.toStdString(), value_); }

void TConsNumbF::keyPressEvent(QKeyEvent* event) {
  // Esc runs the same read as Ok instead of rejecting, so the decimal dialog does not close by Esc
  // while its text is refused.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    OkButton()->click();
    return;
  }
  ConsoleEntryDialog::keyPressEvent(event);
}

TConsNumbXF::TConsNumbXF(QWidget* parent)
    : ConsoleEntryDialog(parent, "ConsNumbXF", "Enter a Hexidecimal Value:", "ConsNumbXE", 0) {}

bool TConsNumbXF::ReadField(const QString& text) {
  // Any text is accepted: the hex dialog always closes on Ok.
  value_ = ReadHexEntry(text.toStdString());
  return true;
}

TConsFloatF::TConsFloatF(QWidget* parent)
    : ConsoleEntryDialog(parent, "ConsFloatF", "Enter a Floating Point Number:", "ConsFloatE", 16) {}

void TConsFloatF::showEvent(QShowEvent* event) {
  // When the dialog is closed without Ok, ReadField never runs and FloatValue stays 0.0 rather
  // than the last showing's value.
  floatValue_ = 0.0;
  ConsoleEntryDialog::showEvent(event);
}

bool TConsFloatF::ReadField(const QString& text) {
  floatValue_ = ReadFloatEntry(text.toStdString());
  return true;
}

}  // namespace volmar::debugger::ui
