/*
 * Keeps the console's lines in a deque, together with the cursor and a count of lines dropped from
 * the top. Write edits a copy of the cursor's line and stores it back at each LF and at the end.
 */
#include "console_screen.h"

#include "text_lines.h"

namespace volmar::debugger {

void ConsoleScreen::Clear() {
  lines_.assign(1, std::string());
  line_ = column_ = 0;
  scrolled_ = 0;
}

void ConsoleScreen::SetCursor(int line, int column) {
  if (line < 0) line = 0;
  // Clear leaves one empty line and Write only pops a line just before pushing one, so the count
  // is at least 1 and the clamp never goes below 0.
  if (line >= LineCount()) line = LineCount() - 1;
  line_ = line;
  column_ = column < 0 ? 0 : column > kMaxColumns ? kMaxColumns : column;
}

void ConsoleScreen::Write(const std::string& text) {
  std::string working = lines_[static_cast<size_t>(line_)];
  const size_t count = text.size() < static_cast<size_t>(kMaxWrite) ? text.size() : static_cast<size_t>(kMaxWrite);
  for (size_t i = 0; i < count; ++i) {
    const char c = text[i];
    if (c == '\r') {
      column_ = 0;
    } else if (c == '\n') {
      lines_[static_cast<size_t>(line_)] = working;
      // With the cursor at column 5, the new line begins with five spaces, so text after an LF
      // keeps its column.
      working.assign(static_cast<size_t>(column_), ' ');
      if (LineCount() >= kMaxLines) {
        lines_.pop_front();
        ++scrolled_;
      }
      lines_.push_back(working);
      line_ = LineCount() - 1;
    } else if (column_ < kMaxColumns) {
      if (working.size() <= static_cast<size_t>(column_)) working.resize(static_cast<size_t>(column_) + 1, ' ');
      working[static_cast<size_t>(column_)] = c;
      ++column_;
    }
  }
  lines_[static_cast<size_t>(line_)] = working;
}

std::string ConsoleScreen::Text() const { return JoinLines(lines_); }

}  // namespace volmar::debugger
