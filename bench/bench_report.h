// One row of the table "make bench" ends with: a figure, its goal, and
// whether it meets it.  Each benchmark prints its rows on standard output
// among its own lines as
//   FIGURE|<row name>|<figure>|<goal>|ok   (or over)
// bench/summary.sh collects them in the order of its row list.  Shell
// benchmarks print the same line with printf.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace kit::bench {

inline std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

inline void Figure(const std::string& row, const std::string& figure, const std::string& goal, bool ok) {
  std::printf("FIGURE|%s|%s|%s|%s\n", row.c_str(), figure.c_str(), goal.c_str(), ok ? "ok" : "over");
  std::fflush(stdout);
}

}  // namespace kit::bench
