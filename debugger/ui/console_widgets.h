// The console of the module's program: the console window DebugConsM (a
// read-only view of the core's terminal model whose typed characters go
// to the program as PendingKey) and the three entry dialogs that answer
// the program's number requests, TConsNumbF, TConsNumbXF and TConsFloatF.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>

#include "console_screen.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace volmar::debugger::ui {

// DebugConsM: shows a ConsoleScreen; the caret is the terminal's cursor
// (a click moves both).  Every typed character is reported by KeyTyped.
class ConsoleEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit ConsoleEdit(QWidget* parent = nullptr);
  ConsoleScreen& Screen() { return screen_; }
  // Clears the terminal and the view.
  void Clear();
  // Writes into the terminal; the view follows once the event loop runs
  // (a burst of writes is shown once).
  void Write(const std::string& text);
  // Shows the terminal now.
  void Render();

 Q_SIGNALS:
  // A character typed into the window (Latin-1, 1..255).
  void KeyTyped(int ch);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CaretMoved();
  ConsoleScreen screen_;
  bool renderPending_ = false;
  bool rendering_ = false;
};

// The three entry dialogs: caption "Console Entry Required", a label, one
// field emptied at each showing, and an "Ok" button (the default).
class ConsoleEntryDialog : public QDialog {
  Q_OBJECT
 public:
  // ConsoleValue as the dialog leaves it (decimal and hex dialogs).
  long Value() const { return value_; }
  void SetValue(long value) { value_ = value; }
  // ConsoleFloat as the dialog leaves it (float dialog).
  double FloatValue() const { return floatValue_; }
  QLineEdit* Field() const { return field_; }
  QPushButton* OkButton() const { return ok_; }

 protected:
  ConsoleEntryDialog(QWidget* parent, const char* name, const char* label, const char* fieldName, int maxLength);
  void showEvent(QShowEvent* event) override;
  // Ok: reads the field; true closes the dialog.
  virtual bool ReadField(const QString& text) = 0;

  long value_ = 0;
  double floatValue_ = 0.0;

 private:
  void OkClick();
  QLineEdit* field_;
  QPushButton* ok_;
};

// "Enter a Number:" into ConsNumbE (16 characters): a decimal long; when
// the text is none, the value is 0 and the dialog stays open.  Esc
// presses Ok.
class TConsNumbF final : public ConsoleEntryDialog {
  Q_OBJECT
 public:
  explicit TConsNumbF(QWidget* parent = nullptr);

 protected:
  bool ReadField(const QString& text) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// "Enter a Hexidecimal Value:" into ConsNumbXE: hexadecimal, 0 when none.
class TConsNumbXF final : public ConsoleEntryDialog {
  Q_OBJECT
 public:
  explicit TConsNumbXF(QWidget* parent = nullptr);

 protected:
  bool ReadField(const QString& text) override;
};

// "Enter a Floating Point Number:" into ConsFloatE (16 characters): a
// double, 0.0 when none; the value starts at 0.0 at each showing.
class TConsFloatF final : public ConsoleEntryDialog {
  Q_OBJECT
 public:
  explicit TConsFloatF(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  bool ReadField(const QString& text) override;
};

}  // namespace volmar::debugger::ui
