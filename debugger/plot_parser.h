// The console as a source of plottable numbers: the lines the console
// window completes (ConsoleLineAssembler, the terminal's own rules for a
// working line), each read by ConsoleLineParser into numbers, names and
// header lines, and ConsoleSeriesReader, which puts the numbers of each
// line into numbered series (at most kMaxConsoleSeries).
//
// A line's fields are separated by spaces, tabs, commas or control
// characters.  A field is
//  - a number: an optional sign, then decimal digits with an optional
//    fraction and exponent (the console's "%10.7G" form, "1.234568E+07"),
//    or 0x and hexadecimal digits; a number outside the double range, and
//    the texts nan, inf and infinity, are gaps: they take their place in
//    the line but give no sample;
//  - a named number, "name:value" or "name=value" (the name is not itself
//    a number); "name:" or "name=" alone names the number in the next field;
//  - anything else is a word.
// A line with at least one number gives one value for each number and
// gap, its words ignored.  A line of words only is a header: its words
// name the series of the following lines by position.  Other lines (empty,
// gaps only) are ignored.  A value without a name of its own takes the
// header's name at its position, else "value N" (N its position from 1).
//
// Bad input is cheap: the work is linear in the line, names are cut to
// kMaxNameLength bytes, a line keeps at most kMaxValuesPerLine values (the
// rest are counted as dropped) and a header at most as many names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace volmar::debugger {

inline constexpr int kMaxConsoleSeries = 16;  // series the console may feed, and values a line keeps
inline constexpr int kMaxValuesPerLine = kMaxConsoleSeries;
inline constexpr size_t kMaxNameLength = 40;  // bytes of a series name

// What a console field reads as.
enum class FieldKind {
  Word,    // not a number
  Number,  // a finite number
  Gap,     // nan, inf, or a number past the double range: a place without a sample
};

// Reads one whole field as a number (no separators, no name).
FieldKind ReadConsoleNumber(std::string_view field, double& value);

// One value of a line: a finite number, or a gap (NaN).
struct LineValue {
  std::string name;  // its own name ("name:value"); empty: by position
  double value = 0;  // NaN for a gap
};

// One console line as the parser read it.
struct ParsedLine {
  enum class Kind {
    Ignored,  // neither numbers nor a header
    Header,   // words only: `header` names the following lines' series
    Numbers,  // at least one number: `values`
  };
  Kind kind = Kind::Ignored;
  std::vector<LineValue> values;    // Numbers: at most kMaxValuesPerLine, in line order
  std::vector<std::string> header;  // Header: at most kMaxValuesPerLine names
  int dropped = 0;                  // Numbers: values past kMaxValuesPerLine
};

// Reads complete lines (without their line end).
class ConsoleLineParser {
 public:
  ParsedLine Parse(std::string_view line) const;
};

// The console window's working line, fed with what the console window is
// given: of each write its first kMaxWrite characters; CR goes back to
// column 0 (what follows overwrites the line), LF completes the line and
// starts the next one with spaces up to the column, any other character
// is written at the column (up to kMaxColumns).  A partial line waits for
// its LF.
class ConsoleLineAssembler {
 public:
  static constexpr size_t kMaxWrite = 250;    // characters taken from one write
  static constexpr size_t kMaxColumns = 250;  // characters of a line

  using LineHandler = std::function<void(std::string_view line)>;
  // Feeds one write; `onLine` gets each line it completes.
  void Write(std::string_view text, const LineHandler& onLine);
  // The partial line so far.
  const std::string& Partial() const { return working_; }
  void Clear();

 private:
  std::string working_;  // the line being written
  size_t column_ = 0;    // where the next character goes
};

// One console line's values placed in series.
struct ConsoleRow {
  std::int64_t line = 0;                      // the line's number: 1 for the first line with numbers
  std::vector<std::pair<int, double>> cells;  // (series index, value), finite values only, in line order
  bool newSeries = false;                     // the line brought a series not seen before
};

// Console text in, rows of series values out: assembler, parser, the
// current header and the series names.  The series are numbered in the
// order their names first came; at most kMaxConsoleSeries, values of
// further names are dropped and counted.
class ConsoleSeriesReader {
 public:
  using RowHandler = std::function<void(const ConsoleRow& row)>;
  // Feeds console text; `onRow` gets each completed line with numbers.
  void Write(std::string_view text, const RowHandler& onRow);
  // Feeds one complete line.
  void Line(std::string_view line, const RowHandler& onRow);

  int SeriesCount() const { return static_cast<int>(names_.size()); }
  const std::string& SeriesName(int i) const { return names_[static_cast<size_t>(i)]; }
  // Values dropped: past kMaxValuesPerLine on a line, or of a series past
  // kMaxConsoleSeries.
  std::int64_t Dropped() const { return dropped_; }
  // Lines with numbers so far (the last row's number).
  std::int64_t Lines() const { return lines_; }
  const std::vector<std::string>& Header() const { return header_; }
  // Forgets the series and the dropped count; the header, the partial
  // line and the line count go on.
  void ForgetSeries();
  // Forgets the partial line: the next text starts a line at column 0.
  void DropPartialLine() { assembler_.Clear(); }
  // Forgets everything: series, header, counts, the partial line.
  void Clear();

 private:
  int SeriesOf(const std::string& name);

  ConsoleLineAssembler assembler_;
  ConsoleLineParser parser_;
  std::vector<std::string> header_;  // the last header line's names
  std::vector<std::string> names_;   // series names by index
  std::int64_t dropped_ = 0;         // values dropped (see Dropped)
  std::int64_t lines_ = 0;           // lines with numbers so far
};

// The name a value without a name of its own gets at `position` (from 0).
std::string DefaultSeriesName(int position);

}  // namespace volmar::debugger
