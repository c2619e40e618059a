// The logic behind the watch, break point and value dialogs: the
// variable list's rows, the watch manager's draft, the source line list
// with its window and keys, and the value dialog's location and value
// parsing.  The dialogs only show these and pass the user's choices in.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "debug_session.h"
#include "program_image.h"

namespace volmar::debugger {

// TVarSelF: one row per data symbol, "%2.2X %c %s" (location, type, name).
std::vector<std::string> VariableRows(const ProgramImage& program);
std::string VariableRow(const ProgramImage& program, int index);

// TWatchManF's working copy of the watch list.
class WatchDraft {
 public:
  void Activate(const DebugSession& session);         // copy of WatchList
  void Select(int n, int dataIndex) { entries_[static_cast<size_t>(n)] = dataIndex; }
  void Delete(int n) { entries_[static_cast<size_t>(n)] = -1; }
  int Entry(int n) const { return entries_[static_cast<size_t>(n)]; }
  std::string FieldText(const ProgramImage& program, int n) const;  // the name, or nothing
  void Apply(DebugSession& session) const;  // Ok: WatchList := draft, FillWatchWindow

 private:
  std::array<int, kListEntries> entries_{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// TBreakSelF: twenty rows of the line table from a start index.
class BreakSelectList {
 public:
  static constexpr int kRows = 20;
  static constexpr int kTextBytes = 255;
  static constexpr int kTextChars = 55;
  enum class Key { Up, PageUp, Down, PageDown, Home, End };

  // Activation: the window starts at the line nearest to `pc`.
  void Activate(const ProgramImage& program, int pc);
  const std::vector<std::string>& Rows() const { return rows_; }
  int WindowStart() const { return start_; }
  // A key on `row`: true when it moved the window (the key is consumed);
  // `selectRow` is then the row to select.
  bool KeyPressed(const ProgramImage& program, Key key, int row, int& selectRow);
  // A double click: the row becomes the choice.
  void Choose(int row);
  int SelectedLine() const { return selected_; }
  const std::string& SelectedText() const { return selectedText_; }

 private:
  void Fill(const ProgramImage& program);
  std::vector<std::string> rows_;
  int start_ = 0;
  int selected_ = 0;
  std::string selectedText_;
};

// A row of TBreakSelF for LineTable entry `lineIndex`: "%4.4X %s" (address,
// source text cut at 55 characters), or "%4.4X symbol file is missing
// source line"; empty for an index outside the table.
std::string BreakRow(const ProgramImage& program, int lineIndex);

// The highest location the value dialog takes as a number (0..247).
inline constexpr int kLastValueLocation = 247;

// TDbgValueF's location field, read when it is left.
struct ValueLocation {
  enum class Kind { Number, Variable, NotMatched, AskList } kind = Kind::NotMatched;
  int location = 255;              // ValueLocation
  std::string fieldText;           // what the field shows
  std::optional<ValueSize> size;   // a variable's type letter sets the size
};
// Numbers 0..247 (decimal, or hexadecimal after 0x); anything else is a
// variable name.  AskList: no name matched, the variable list decides.
ValueLocation ReadValueLocation(const ProgramImage& program, const std::string& text);
// The variable list's choice (-1: none) as a location.
ValueLocation ChosenVariable(const ProgramImage& program, int dataIndex);

// TDbgValueF's new value field, read when it is left.
struct NewValueText {
  long value = 0;            // NewValue
  double floatValue = 0.0;   // NewFloatValue
  std::string fieldText;     // shown again for a float ("%10.7G"); empty otherwise
};
NewValueText ReadNewValue(const std::string& text, ValueSize size);

// The console's number entries: Ok reads the text as a decimal long (false
// when it is none: the dialog stays open), as hexadecimal (0 when none),
// as a double (0.0 when none).
bool ReadDecimalEntry(const std::string& text, long& value);
// Ok of the number dialog `kind` with `text`: ConsoleValue or ConsoleFloat
// as the dialog leaves them (a decimal text that is no number gives 0).
void ApplyNumberEntry(NumberEntry kind, const std::string& text, long& consoleValue, double& consoleFloat);
long ReadHexEntry(const std::string& text);
double ReadFloatEntry(const std::string& text);

}  // namespace volmar::debugger
