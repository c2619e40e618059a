// Plotted samples as CSV text, for spreadsheets and scripts.
//
// A table is a header row and data rows.  The header row's first cell
// names the x column: "line" for console series (x is the number of the
// console line with numbers, from 1), "step" for watch series (x is the
// step number); the other cells name the series.  A data row holds x and
// one cell per series, empty where the series has no sample at that x.
// Numbers are written in the shortest form that reads back to the same
// double (whole numbers in plain digits); a name holding the separator, a quote or a line end is quoted,
// its quotes doubled.  Several tables may follow one another (an empty
// line between them); a header row inside a table starts a new one.
//
// ConsoleCsvStream makes such a table from console text as it comes (for
// volrun --plot-csv): a header row before the first row, and again before
// a row that brings a new series, naming all series so far.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plot_parser.h"

namespace volmar::debugger {

inline constexpr char kConsoleXName[] = "line";  // the x column of console series
inline constexpr char kWatchXName[] = "step";    // the x column of watch series

// The shortest text that reads back to `v`; whole numbers below 10^15
// in plain digits.
std::string CsvNumber(double v);
// `text` as one cell: quoted when it holds the separator, a quote, CR or LF.
std::string CsvCell(std::string_view text, char separator);
// The cells of one line (without its line end), quotes undone.
std::vector<std::string> SplitCsvLine(std::string_view line, char separator);

class ConsoleCsvStream {
 public:
  // Feeds console text; returns the CSV text of the rows it completed
  // (lines end with LF).
  std::string Write(std::string_view text);
  const ConsoleSeriesReader& Reader() const { return reader_; }

 private:
  ConsoleSeriesReader reader_;
  int headerColumns_ = -1;  // series named by the last header row written; -1: none written yet
};

}  // namespace volmar::debugger
