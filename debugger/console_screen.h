// The console window's terminal model: at most 1000 lines of at most 250
// characters and a cursor.  CR goes back to column 0; LF starts a new
// line holding spaces up to the cursor's column (the oldest line leaves
// when there are 1000); any other character overwrites the character at
// the cursor.  The console window shows it; volrun and tests use it too.
#pragma once

#include <deque>
#include <string>

namespace volmar::debugger {

class ConsoleScreen {
 public:
  static constexpr int kMaxLines = 1000;
  static constexpr int kMaxColumns = 250;
  static constexpr int kMaxWrite = 250;  // characters taken from one write

  ConsoleScreen() { Clear(); }
  void Clear();
  void Write(const std::string& text);

  int LineCount() const { return static_cast<int>(lines_.size()); }
  const std::string& Line(int i) const { return lines_[static_cast<size_t>(i)]; }
  int CursorLine() const { return line_; }
  int CursorColumn() const { return column_; }
  // The caret moved by the user.
  void SetCursor(int line, int column);
  // All lines joined with LF.
  std::string Text() const;
  // Lines removed from the top since the last Clear() (for views that
  // keep a copy and update it by difference).
  long Scrolled() const { return scrolled_; }

 private:
  std::deque<std::string> lines_;
  int line_ = 0;
  int column_ = 0;
  long scrolled_ = 0;
};

}  // namespace volmar::debugger
