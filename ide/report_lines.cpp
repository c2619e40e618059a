/*
 * Reads source places and marks out of compile report lines. ParseReportPlace splits "path(line)"
 * and reads the number with ReadLong, which follows atol but saturates instead of overflowing.
 * ReportMarkCollector keeps the place from the last header and turns the message lines after it
 * into marks. Consecutive messages for the same file and line become one mark.
 */
#include "report_lines.h"

#include <climits>

namespace volide {

namespace {

// atol without its undefined overflow: the value saturates.
long ReadLong(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // Stops before value*10+digit could pass LONG_MAX, and the remaining digits are not read.
    if (value > (LONG_MAX - digit) / 10) return negative ? LONG_MIN : LONG_MAX;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

}  // namespace

ReportPlace ParseReportPlace(const std::string& line) {
  ReportPlace place;
  const size_t open = line.find('(');
  if (open == std::string::npos) {
    place.file = line;
    return place;
  }
  place.file = line.substr(0, open);
  const size_t close = line.find(')');
  if (close != std::string::npos && close > open) place.line = ReadLong(line.substr(open + 1, close - open - 1));
  return place;
}

bool SamePathIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

void ReportMarkCollector::AddLine(const std::string& text, kestrel::LineKind kind) {
  using kestrel::LineKind;
  switch (kind) {
    case LineKind::Header:
      place_ = ParseReportPlace(text);
      // A place counts only when the header has a "(" and a line from 0 to INT_MAX, so the cast
      // below is exact. "a.bas(-1)" sets no place, and its messages make no marks.
      havePlace_ = text.find('(') != std::string::npos && place_.line >= 0 && place_.line <= INT_MAX;
      return;
    case LineKind::HeaderMore:
      return;
    case LineKind::Message:
      break;
    default:
      // Any other line ends the diagnostics of a statement: a message
      // after it (from the link, say) names no source line.
      havePlace_ = false;
      return;
  }
  if (!havePlace_) return;
  const bool error = text.find("ERROR:") != std::string::npos;
  const int line = static_cast<int>(place_.line);
  // Several messages of one statement make one mark; an error outranks a
  // warning.
  if (!marks_.empty() && marks_.back().line == line && marks_.back().file == place_.file) {
    marks_.back().error = marks_.back().error || error;
    return;
  }
  marks_.push_back({place_.file, line, error});
}

}  // namespace volide
