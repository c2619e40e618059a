/*
 * Turns the program image's symbol and line tables into the text rows that the watch, break point
 * and value dialogs show, and reads back what the user types. WatchDraft copies the session's
 * watch entries on activation, edits them in place and writes them back only in Apply.
 * BreakSelectList keeps a window start into the line table and rebuilds its rows through BreakRow
 * each time the start moves. ReadValueLocation, ChosenVariable and ReadNewValue parse the value
 * dialog's fields. All integer text goes through ScanLong, so wrapping and input with no digits
 * behave the same everywhere.
 */
#include "watch_break.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace volmar::debugger {

namespace {

// As scanf's "%ld" or "%lx" reads a number: leading spaces, a sign, for
// hexadecimal an optional 0x, then digits; false when there is no digit.
// The value wraps to 32 bits, as the module's long does.
bool ScanLong(const char* s, int base, long& value) {
  // strtoll reads more than 32 bits, so a value such as FFFFFFFF in base 16 (4294967295) is
  // wrapped rather than clamped, and becomes -1 below.
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s, &end, base);
  // No digit was consumed, so end stays at s: text such as "", "  " or "abc" gives false and
  // leaves value untouched.
  if (end == s) return false;
  value = static_cast<long>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
  return true;
}

}  // namespace

std::string VariableRow(const ProgramImage& d, int index) {
  char text[300];
  // Example: location 0x1A, type 'W' and name COUNT give "1A W COUNT"; a location above 0xFF
  // prints more than two digits.
  std::snprintf(text, sizeof text, "%2.2X %c %s", static_cast<unsigned>(d.DataLocation(index)), d.DataType(index),
                d.DataName(index));
  return text;
}

std::vector<std::string> VariableRows(const ProgramImage& d) {
  std::vector<std::string> rows;
  for (int i = 0; i < d.DataSymbolCount(); ++i) rows.push_back(VariableRow(d, i));
  return rows;
}

void WatchDraft::Activate(const DebugSession& session) {
  const std::vector<int> watches = session.WatchEntries();
  // Reads indexes 0 to kListEntries-1 of WatchEntries, so the session must supply at least that
  // many entries.
  for (int k = 0; k < kListEntries; ++k) entries_[static_cast<size_t>(k)] = watches[static_cast<size_t>(k)];
}

std::string WatchDraft::FieldText(const ProgramImage& d, int n) const {
  const int e = entries_[static_cast<size_t>(n)];
  // A deleted entry (-1), or an index past the symbol table, shows as an empty field.
  return e < 0 || e >= d.DataSymbolCount() ? std::string() : std::string(d.DataName(e));
}

void WatchDraft::Apply(DebugSession& session) const {
  session.SetWatchEntries(std::vector<int>(entries_.begin(), entries_.end()));
}

// The entry whose address is nearest to PC, the first of equally near ones.
void BreakSelectList::Activate(const ProgramImage& d, int pc) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < d.LineCount(); ++i) {
    const long distance = std::labs(static_cast<long>(d.Line(i).address) - pc);
    // bestDistance starts at -1 so the first line always takes it, and strict < keeps the first of
    // a tie: pc 0x105 between lines at 0x100 and 0x10A picks 0x100. With no lines the start stays
    // 0 and no rows are built.
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  start_ = best;
  Fill(d);
}

std::string BreakRow(const ProgramImage& d, int lineIndex) {
  if (lineIndex < 0 || lineIndex >= d.LineCount()) return std::string();
  std::string text;
  char row[128];
  const unsigned address = d.Line(lineIndex).address;
  if (d.SourceText(lineIndex, BreakSelectList::kTextBytes, BreakSelectList::kTextChars, text))
    std::snprintf(row, sizeof row, "%4.4X %s", address, text.c_str());
  else
    std::snprintf(row, sizeof row, "%4.4X symbol file is missing source line", address);
  return row;
}

void BreakSelectList::Fill(const ProgramImage& d) {
  rows_.clear();
  // Near the end of the table fewer than kRows rows are built, so rows_ can be shorter than
  // twenty.
  for (int i = 0; i < kRows && start_ + i < d.LineCount(); ++i) rows_.push_back(BreakRow(d, start_ + i));
}

bool BreakSelectList::KeyPressed(const ProgramImage& d, Key key, int row, int& selectRow) {
  switch (key) {
    case Key::Up:
    case Key::PageUp:
      // Away from the edge row the key is left to the list widget, which moves the selection. At
      // the edge the window scrolls by one line, even for PageUp, and the selection stays on that
      // row.
      if (row != 0) return false;
      if (start_ > 0) --start_;
      Fill(d);
      selectRow = 0;
      return true;
    case Key::Down:
    case Key::PageDown:
      if (row != kRows - 1) return false;
      // The start stops at the last line, so repeated Down at the bottom shrinks the window as it
      // nears the end of the table.
      if (start_ < d.LineCount() - 1) ++start_;
      Fill(d);
      selectRow = kRows - 1;
      return true;
    case Key::Home:
      start_ = 0;
      Fill(d);
      selectRow = 0;
      return true;
    case Key::End:
      // End puts the last line at the top of the window, so only that row is shown. On an empty
      // table the start is left alone.
      if (d.LineCount() > 0) start_ = d.LineCount() - 1;
      Fill(d);
      selectRow = 0;
      return true;
  }
  return false;
}

void BreakSelectList::Choose(int row) {
  // A row outside the filled rows keeps the previous choice.
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  selected_ = start_ + row;
  selectedText_ = rows_[static_cast<size_t>(row)];
}

ValueLocation ChosenVariable(const ProgramImage& d, int dataIndex) {
  ValueLocation r;
  if (dataIndex < 0 || dataIndex >= d.DataSymbolCount()) {
    // -1, or any index outside the table, gives NotMatched with location 255, the same value the
    // dialog uses for none.
    r.kind = ValueLocation::Kind::NotMatched;
    r.fieldText = "Not Matched";
    r.location = 255;
    return r;
  }
  r.kind = ValueLocation::Kind::Variable;
  r.location = d.DataLocation(dataIndex);
  r.fieldText = VariableRow(d, dataIndex);
  switch (d.DataType(dataIndex)) {
    case 'B': r.size = ValueSize::Byte; break;
    case 'W': r.size = ValueSize::Word; break;
    case 'L': r.size = ValueSize::Long; break;
    case 'F': r.size = ValueSize::Float; break;
    // Any other type letter leaves size unset.
    default: break;
  }
  return r;
}

ValueLocation ReadValueLocation(const ProgramImage& d, const std::string& text) {
  if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
    long number = -1;
    // Only a leading digit takes the number path. "0x" is recognised by the second character, and
    // both characters are skipped before reading base 16. Example: "0x1F" gives 31 and the field
    // "31/0x1F: ", and "200" gives "200/0xC8: ". "300" is above 247, so it falls through to the
    // name search.
    const bool hex = text.size() > 1 && (text[1] == 'X' || text[1] == 'x');
    const bool read = hex ? ScanLong(text.c_str() + 2, 16, number) : ScanLong(text.c_str(), 10, number);
    if (read && number >= 0 && number <= kLastValueLocation) {
      ValueLocation r;
      r.kind = ValueLocation::Kind::Number;
      r.location = static_cast<int>(number);
      char field[64];
      std::snprintf(field, sizeof field, "%ld/0x%-2.2lX: ", number, static_cast<unsigned long>(number));
      r.fieldText = field;
      return r;
    }
  }
  std::string name;
  // Names are compared upper-cased, so "count" finds COUNT. The first match in table order wins;
  // with no match the result is AskList.
  for (char c : text) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (int i = 0; i < d.DataSymbolCount(); ++i)
    if (name == d.DataName(i)) return ChosenVariable(d, i);
  ValueLocation r;
  r.kind = ValueLocation::Kind::AskList;
  return r;
}

NewValueText ReadNewValue(const std::string& text, ValueSize size) {
  NewValueText r;
  if (size == ValueSize::Float) {
    r.floatValue = ReadFloatEntry(text);
    char field[64];
    // The float is shown again in normalised form: "1.5" becomes "       1.5" (width 10, up to
    // seven significant digits).
    std::snprintf(field, sizeof field, "%10.7G", r.floatValue);
    r.fieldText = field;
    return r;
  }
  const bool hex = text.size() > 1 && (text[1] == 'X' || text[1] == 'x');
  // Text with no digits gives 0. For integer sizes fieldText stays empty.
  if (!(hex ? ScanLong(text.c_str() + 2, 16, r.value) : ScanLong(text.c_str(), 10, r.value))) r.value = 0;
  return r;
}

bool ReadDecimalEntry(const std::string& text, long& value) {
  if (ScanLong(text.c_str(), 10, value)) return true;
  value = 0;
  return false;
}

void ApplyNumberEntry(NumberEntry kind, const std::string& text, long& consoleValue, double& consoleFloat) {
  // The decimal case ignores the returned flag, because ReadDecimalEntry has already set the value
  // to 0 on failure.
  if (kind == NumberEntry::Float)
    consoleFloat = ReadFloatEntry(text);
  else if (kind == NumberEntry::Hex)
    consoleValue = ReadHexEntry(text);
  else
    ReadDecimalEntry(text, consoleValue);
}

long ReadHexEntry(const std::string& text) {
  long value = 0;
  return ScanLong(text.c_str(), 16, value) ? value : 0;
}

double ReadFloatEntry(const std::string& text) {
  char* end = nullptr;
  // Text that does not start with a number gives 0.0; anything after a number is ignored.
  const double v = std::strtod(text.c_str(), &end);
  return end == text.c_str() ? 0.0 : v;
}

}  // namespace volmar::debugger
