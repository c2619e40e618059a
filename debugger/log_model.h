// The debug dialog's log: at most 200 lines; a new line beyond that pushes
// out the first.  A text with line feeds adds one line for each part.
#pragma once

#include <deque>
#include <string>

namespace volmar::debugger {

class LogModel {
 public:
  static constexpr int kMaxLines = 200;

  void Clear() { lines_.clear(); }
  void LogLine(const std::string& text);
  void ReplaceLastLogLine(const std::string& text);
  int LineCount() const { return static_cast<int>(lines_.size()); }
  const std::string& Line(int i) const { return lines_[static_cast<size_t>(i)]; }
  std::string Text() const;

 private:
  void Append(const std::string& line);
  std::deque<std::string> lines_;
};

}  // namespace volmar::debugger
