// The text of a window kept as lines: the lines joined by line feeds.
#pragma once

#include <deque>
#include <string>

namespace volmar::debugger {

inline std::string JoinLines(const std::deque<std::string>& lines) {
  std::string all;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) all += '\n';
    all += lines[i];
  }
  return all;
}

}  // namespace volmar::debugger
