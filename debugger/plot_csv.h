// Plotted samples as CSV text, for spreadsheets and scripts.
//
// A table is a header row and data rows.  The header row's first cell
// names the x column: "line" for console series (x is the number of the
// console line with numbers, from 1), "step" for watch series (x is the
// step number).  A second cell "time (s)" names the time column, when the
// times are known: the seconds since the run began at which the line or
// the step's values arrived, from the host's clock (no series can have
// that name: a series name holds no space).  The other cells name the
// series.  A data row holds x, its time if the table has the column, and
// one cell per series, empty where the series has no sample at that x.
// Numbers are written in the shortest form that reads back to the same
// double (whole numbers in plain digits); a name holding the separator, a quote or a line end is quoted,
// its quotes doubled.  Several tables may follow one another (an empty
// line between them); a header row inside a table starts a new one.
//
// ConsoleCsvStream makes such a table from console text as it comes (for
// volrun --plot-csv).  Streamed, a header row comes before the first row,
// and again before a row that brings a new series, naming all series so
// far; Settle then makes the streamed text one table with one header row,
// the later series' cells empty in the earlier rows.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "plot_parser.h"

namespace volmar::debugger {

inline constexpr char kConsoleXName[] = "line";  // the x column of console series
inline constexpr char kWatchXName[] = "step";    // the x column of watch series
inline constexpr char kTimeColumnName[] = "time (s)";  // the time column, right after x

// The shortest text that reads back to `v`; whole numbers below 10^15
// in plain digits.
std::string CsvNumber(double v);
// `text` as one cell: quoted when it holds the separator, a quote, CR or LF.
std::string CsvCell(std::string_view text, char separator);
// The cells of one line (without its line end), quotes undone.
std::vector<std::string> SplitCsvLine(std::string_view line, char separator);

class ConsoleCsvStream {
 public:
  // `timed`: the table has the time column.
  explicit ConsoleCsvStream(bool timed = false) : timed_(timed) {}

  // Feeds console text that arrived `seconds` after the run began;
  // returns the CSV text of the rows it completed (lines end with LF).
  std::string Write(std::string_view text, double seconds = 0);
  const ConsoleSeriesReader& Reader() const { return reader_; }

  // The header row naming every series so far (with its LF).
  std::string HeaderRow() const;
  // The header rows written so far: more than one when a series came
  // after the first row.
  int HeaderRows() const { return headerRows_; }
  // Copies `streamed`, the text Write returned, to `out` as one table:
  // HeaderRow, then every row with a cell for every series.  False when
  // `streamed` holds a line that no Write made, or `out` fails.
  bool Settle(std::istream& streamed, std::ostream& out) const;

 private:
  ConsoleSeriesReader reader_;
  bool timed_;
  int headerColumns_ = -1;  // series named by the last header row written; -1: none written yet
  int headerRows_ = 0;      // header rows written
};

}  // namespace volmar::debugger
