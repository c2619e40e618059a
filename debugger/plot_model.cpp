// The plot's data: console and watch series, markers, and their CSV
// tables.
#include "plot_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plot_csv.h"

namespace volmar::debugger {

// A linear scan for the first series matching both source and name, so a console series and a
// watch series may share a name.
int PlotModel::FindSeries(PlotSource source, std::string_view name) const {
  for (size_t i = 0; i < series_.size(); ++i)
    if (series_[i]->source == source && series_[i]->name == name) return static_cast<int>(i);
  return -1;
}

int PlotModel::SeriesOf(PlotSource source, const std::string& name) {
  const int found = FindSeries(source, name);
  if (found >= 0) return found;
  // The limit is per source: only this source's series are counted, and -1 tells the caller to
  // count the value as dropped.
  int count = 0;
  for (const auto& s : series_) count += s->source == source;
  if (count >= (source == PlotSource::Console ? kMaxConsoleSeries : kMaxWatchSeries)) return -1;
  series_.push_back(std::make_unique<PlotSeries>(name, source, capacity_));
  return SeriesCount() - 1;
}

void PlotModel::ConsoleWrite(std::string_view text, double seconds) {
  // Each numbers row the reader completes from this text reaches AddConsoleRow with the same
  // arrival time.
  console_.Write(text, [this, seconds](const ConsoleRow& row) { AddConsoleRow(row, seconds); });
}

void PlotModel::AddConsoleRow(const ConsoleRow& row, double seconds) {
  const double x = static_cast<double>(consoleBase_ + row.line);
  consoleTimes_.Push(x, seconds);  // nothing kept for no time
  for (const auto& [readerIndex, value] : row.cells) {
    const auto r = static_cast<size_t>(readerIndex);
    // New slots hold -2, meaning not looked up yet, so SeriesOf is asked once per reader series; a
    // -1 it returns keeps dropping that series' values without asking again.
    if (consoleSeries_.size() <= r) consoleSeries_.resize(r + 1, -2);
    if (consoleSeries_[r] == -2) consoleSeries_[r] = SeriesOf(PlotSource::Console, console_.SeriesName(readerIndex));
    const int s = consoleSeries_[r];
    if (s < 0)
      ++dropped_;
    else
      series_[static_cast<size_t>(s)]->samples.Push(x, value);
  }
  ++revision_;
}

void PlotModel::AddWatchSample(const WatchSample& sample, double seconds) {
  const double x = static_cast<double>(sample.step);
  watchTimes_.Push(x, seconds);
  for (const WatchValue& v : sample.values) {
    // Names are cut to kMaxNameLength before the lookup, so names differing only past that length
    // share one series.
    const int s = SeriesOf(PlotSource::Watch, v.name.substr(0, kMaxNameLength));
    if (s < 0)
      ++dropped_;
    else
      series_[static_cast<size_t>(s)]->samples.Push(x, v.value);
  }
  // Kept as the largest step seen, so a marker stays after every step even if a lower step number
  // comes later.
  lastStep_ = std::max(lastStep_, x);
  ++revision_;
}

void PlotModel::Mark(RestartCause cause) {
  console_.DropPartialLine();  // the program starts again: what it was writing is left unfinished
  if (markers_.size() >= kMaxMarkers) markers_.pop_front();
  markers_.push_back(PlotMarker{LastX(PlotSource::Console) + 0.5, lastStep_ + 0.5, cause});
  ++revision_;
}

void PlotModel::Clear() {
  series_.clear();
  // consoleSeries_ and the reader's names are cleared together, so reader indices restart at 0 and
  // map afresh; consoleBase_, lastStep_ and the reader's line count are kept, so x goes on rising
  // after a Clear.
  consoleSeries_.clear();
  console_.ForgetSeries();
  markers_.clear();
  consoleTimes_.Clear();
  watchTimes_.Clear();
  dropped_ = 0;
  ++revision_;
}

std::int64_t PlotModel::SampleCount() const {
  std::int64_t n = 0;
  for (const auto& s : series_) n += static_cast<std::int64_t>(s->samples.Size());
  return n;
}

// Each ring rises in x, so its first and last samples bound it; first and last are left untouched
// when no series of the source has samples.
bool PlotModel::XRange(PlotSource source, double& first, double& last) const {
  bool any = false;
  for (const auto& s : series_) {
    if (s->source != source || s->samples.Empty()) continue;
    const double a = s->samples.X(0), b = s->samples.X(s->samples.Size() - 1);
    first = any ? std::min(first, a) : a;
    last = any ? std::max(last, b) : b;
    any = true;
  }
  return any;
}

double PlotModel::TimeAt(PlotSource source, double x) const {
  const SampleRing& times = TimesOf(source);
  // Before the first known x the first time is used, past the last the last; between two x values
  // the time is interpolated linearly: with times (10, 2.0) and (20, 4.0), x 15 gives 3.0.
  if (times.Empty()) return kNoTime;
  const size_t after = times.LowerBound(x);
  if (after == times.Size()) return times.Y(after - 1);
  if (after == 0 || times.X(after) == x) return times.Y(after);
  const double x0 = times.X(after - 1), x1 = times.X(after);
  return times.Y(after - 1) + (x - x0) / (x1 - x0) * (times.Y(after) - times.Y(after - 1));
}

// ---- CSV ----------------------------------------------------------------------------------

// The rows are the x values of all the source's series merged: each
// series' cursor moves on when its sample was written.
std::string PlotModel::Csv(PlotSource source, char separator, double x0, double x1) const {
  std::vector<const SampleRing*> rings;
  std::string out = source == PlotSource::Console ? kConsoleXName : kWatchXName;
  const SampleRing& times = TimesOf(source);
  const bool timed = !times.Empty();
  if (timed) out += separator + std::string(kTimeColumnName);
  for (const auto& s : series_)
    if (s->source == source) {
      rings.push_back(&s->samples);
      out += separator + CsvCell(s->name, separator);
    }
  // The header row is built first but thrown away when the source has no series, so the two-source
  // Csv can tell that table is empty.
  if (rings.empty()) return std::string();
  out += '\n';
  std::vector<size_t> next(rings.size());
  // Each ring gets a cursor at its first sample not below x0; the loop then writes one row per
  // distinct x, the smallest next x of any ring, and moves every cursor sitting at that x. With
  // ring a at x 1, 2 and ring b at x 2, the rows are "1,a1," and "2,a2,b2".
  for (size_t r = 0; r < rings.size(); ++r) next[r] = rings[r]->LowerBound(x0);
  size_t time = timed ? times.LowerBound(x0) : 0;  // the times' cursor, as the series' move
  for (;;) {
    bool any = false;
    double x = 0;
    for (size_t r = 0; r < rings.size(); ++r)
      if (next[r] < rings[r]->Size() && (!any || rings[r]->X(next[r]) < x)) {
        x = rings[r]->X(next[r]);
        any = true;
      }
    // Written as !(x <= x1) so that a NaN x1 also ends the table.
    if (!any || !(x <= x1)) break;
    out += CsvNumber(x);
    if (timed) {
      while (time < times.Size() && times.X(time) < x) ++time;
      out += separator;
      if (time < times.Size() && times.X(time) == x) out += CsvNumber(times.Y(time));
    }
    for (size_t r = 0; r < rings.size(); ++r) {
      out += separator;
      if (next[r] < rings[r]->Size() && rings[r]->X(next[r]) == x) out += CsvNumber(rings[r]->Y(next[r]++));
    }
    out += '\n';
  }
  return out;
}

std::string PlotModel::Csv(char separator, double x0, double x1) const {
  const std::string console = Csv(PlotSource::Console, separator, x0, x1);
  const std::string watch = Csv(PlotSource::Watch, separator, x0, x1);
  // The empty line goes between the tables only when both have rows.
  return console.empty() || watch.empty() ? console + watch : console + '\n' + watch;
}

bool PlotModel::ReadCsv(std::string_view text, std::string& error) {
  bool inTable = false;
  PlotSource source = PlotSource::Console;
  std::vector<int> columns;  // series of each cell after x and the time (-1: dropped)
  bool timed = false;        // the table's second column is the time
  double lastConsoleX = 0;
  int lineNumber = 0;
  // The error names the 1-based line of the text; rows read before the failing line stay added to
  // the model.
  auto fail = [&](const char* what) {
    error = "line " + std::to_string(lineNumber) + ": " + what;
    return false;
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string> cells = SplitCsvLine(line, ',');
    // A line whose cells are all empty, such as "" or ",,", ends the table, so a data row after it
    // needs a new header row first.
    if (std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return c.empty(); })) {
      inTable = false;  // an empty line ends the table
      continue;
    }
    if (cells[0] == kConsoleXName || cells[0] == kWatchXName) {
      source = cells[0] == kConsoleXName ? PlotSource::Console : PlotSource::Watch;
      // The time column is recognised only as the second cell; every further header cell is mapped
      // to a series once here, -1 once the source's limit is reached.
      timed = cells.size() > 1 && cells[1] == kTimeColumnName;
      columns.clear();
      for (size_t c = timed ? 2 : 1; c < cells.size(); ++c)
        columns.push_back(SeriesOf(source, cells[c].substr(0, kMaxNameLength)));
      inTable = true;
      continue;
    }
    if (!inTable) return fail("a row before its header row");
    double x = 0;
    if (ReadConsoleNumber(cells[0], x) != FieldKind::Number) return fail("the first cell is not a number");
    const size_t first = timed ? 2 : 1;  // the first series' cell
    // Rows may be shorter than the header, their missing cells left as gaps, but not longer.
    if (cells.size() > columns.size() + first) return fail("more cells than the header row names");
    // An empty time cell records no time for that x.
    if (timed && cells.size() > 1 && !cells[1].empty()) {
      double seconds = 0;
      if (ReadConsoleNumber(cells[1], seconds) != FieldKind::Number) return fail("the time is not a number");
      TimesOf(source).Push(x, seconds);
    }
    for (size_t c = first; c < cells.size(); ++c) {
      if (cells[c].empty()) continue;
      double y = 0;
      if (ReadConsoleNumber(cells[c], y) != FieldKind::Number) return fail("a cell is not a number");
      const int s = columns[c - first];
      if (s < 0)
        ++dropped_;
      else
        series_[static_cast<size_t>(s)]->samples.Push(x, y);
    }
    if (source == PlotSource::Console)
      lastConsoleX = std::max(lastConsoleX, x);
    else
      lastStep_ = std::max(lastStep_, x);
  }
  // The console's next lines come after the rows read (x beyond 2^53 no
  // longer counts lines).
  constexpr double kLastCountedX = 9007199254740992.0;
  const auto next = static_cast<std::int64_t>(std::ceil(std::min(lastConsoleX, kLastCountedX)));
  if (next > consoleBase_ + console_.Lines()) consoleBase_ = next - console_.Lines();
  ++revision_;
  return true;
}

}  // namespace volmar::debugger
