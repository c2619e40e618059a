/*
 * Keeps the log as a deque of lines: Append drops the oldest once kMaxLines are held, LogLine
 * splits text at every line feed, and Text joins the lines.
 */
#include "log_model.h"

#include "text_lines.h"

namespace volmar::debugger {

void LogModel::Append(const std::string& line) {
  if (LineCount() >= kMaxLines) lines_.pop_front();
  lines_.push_back(line);
}

void LogModel::LogLine(const std::string& text) {
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    // A text ending in a line feed adds an empty last line: "a\n" adds "a" and "".
    Append(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

void LogModel::ReplaceLastLogLine(const std::string& text) {
  if (lines_.empty())
    lines_.push_back(text);
  else
    lines_.back() = text;
}

std::string LogModel::Text() const { return JoinLines(lines_); }

}  // namespace volmar::debugger
