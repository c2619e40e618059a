// Reading the compile report back: the source place a report line names
// ("path(line)"), and the source lines that drew ERROR or WARNING reports.
#pragma once

#include <string>
#include <vector>

#include "kestrel/compiler.h"

namespace volide {

// What a report line names: the text before the first "(" and the number
// between it and the first ")", read as the C library's atol reads it
// (leading blanks, an optional sign, digits up to the first other
// character; no digits give 0).
struct ReportPlace {
  std::string file;
  long line = 0;
};

// The place a report line names.  A line without "(" names the whole line
// as the file and line 0; a ")" missing or in front of the "(" gives an
// empty number, so line 0.
ReportPlace ParseReportPlace(const std::string& line);

// Compares two paths as the shell does: without regard to ASCII letter case.
bool SamePathIgnoringCase(const std::string& a, const std::string& b);

// A source line with a report against it.
struct ReportMark {
  std::string file;  // the path as the report names it
  int line = 0;      // counted from 0, as the report counts
  bool error = false;  // ERROR (else WARNING)
};

// Collects the marks of one run from the lines that reach the report
// sink: a source-line header ("path(line) ") names the place, the message
// lines after it say what was found there.
class ReportMarkCollector {
 public:
  void Clear() { marks_.clear(), place_ = {}, havePlace_ = false; }
  void AddLine(const std::string& text, kestrel::LineKind kind);
  const std::vector<ReportMark>& Marks() const { return marks_; }

 private:
  std::vector<ReportMark> marks_;
  ReportPlace place_;
  bool havePlace_ = false;
};

}  // namespace volide
