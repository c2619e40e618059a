// CSV cells and the streaming console table: see plot_csv.h.
#include "plot_csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace volmar::debugger {

std::string CsvNumber(double v) {
  char text[32];
  // Whole numbers (line and step numbers, the console's %ld) in digits,
  // never as 1e+05.
  constexpr double kWholeLimit = 1e15;
  if (v == std::trunc(v) && std::fabs(v) < kWholeLimit) {
    const auto r = std::to_chars(text, text + sizeof text, static_cast<long long>(v));
    return std::string(text, r.ptr);
  }
  const auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

std::string CsvCell(std::string_view text, char separator) {
  if (text.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string_view::npos) return std::string(text);
  std::string cell = "\"";
  for (char c : text) {
    if (c == '"') cell += '"';
    cell += c;
  }
  cell += '"';
  return cell;
}

std::vector<std::string> SplitCsvLine(std::string_view line, char separator) {
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c != '"')
        cells.back() += c;
      else if (i + 1 < line.size() && line[i + 1] == '"')
        cells.back() += line[++i];
      else
        quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == separator) {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

std::string ConsoleCsvStream::HeaderRow() const {
  std::string row = kConsoleXName;
  if (timed_) row += std::string(",") + kTimeColumnName;
  for (int s = 0; s < reader_.SeriesCount(); ++s) row += ',' + CsvCell(reader_.SeriesName(s), ',');
  return row + '\n';
}

std::string ConsoleCsvStream::Write(std::string_view text, double seconds) {
  std::string out;
  reader_.Write(text, [&](const ConsoleRow& row) {
    const int columns = reader_.SeriesCount();
    if (row.newSeries || headerColumns_ < 0) {
      out += HeaderRow();
      headerColumns_ = columns;
      ++headerRows_;
    }
    std::vector<std::string> cells(static_cast<size_t>(columns));
    for (const auto& [series, value] : row.cells) cells[static_cast<size_t>(series)] = CsvNumber(value);
    out += CsvNumber(static_cast<double>(row.line));
    if (timed_) out += ',' + CsvNumber(seconds);
    for (const std::string& cell : cells) out += ',' + cell;
    out += '\n';
  });
  return out;
}

// A streamed row has a cell for each series there was when it was
// written; later series only ever add columns on the right, so that the
// row needs as many empty cells there as came since.  (The cells of a
// data row are numbers: no quotes, no separators inside.)
bool ConsoleCsvStream::Settle(std::istream& streamed, std::ostream& out) const {
  const size_t cells = static_cast<size_t>(reader_.SeriesCount()) + (timed_ ? 2 : 1);
  out << HeaderRow();
  std::string line;
  while (std::getline(streamed, line)) {
    if (line.rfind(kConsoleXName, 0) == 0) continue;  // a header row
    const size_t have = static_cast<size_t>(std::count(line.begin(), line.end(), ',')) + 1;
    if (have > cells || line.find('"') != std::string::npos) return false;
    out << line << std::string(cells - have, ',') << '\n';
  }
  return static_cast<bool>(out);
}

}  // namespace volmar::debugger
