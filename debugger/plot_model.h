// What the plot pane draws, kept as plain data: the console series (the
// numbers of the console's lines, x the line's number), the watch series
// (each watched variable's value after every step that read it, x the
// step's number), and a marker at every reset and download.  History is
// kept across resets and downloads; each series keeps its newest
// SampleRing::kMaxSamples samples (1,000,000); at most kMaxConsoleSeries
// console series and kMaxWatchSeries watch series (values of further
// names are dropped and counted); at most kMaxMarkers markers (the oldest
// leave).  The model is fed and read on one thread (the user-interface
// thread in the debugger window).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "session_listener.h"
#include "plot_parser.h"
#include "sample_ring.h"

namespace volmar::debugger {

inline constexpr int kMaxWatchSeries = 16;  // watch series (names) kept over all watch lists

// Where a series' samples come from.
enum class PlotSource {
  Console,  // numbers the program printed; x: the console line's number
  Watch,    // a watched variable; x: the step's number
};

struct PlotSeries {
  PlotSeries(std::string n, PlotSource s, size_t capacity) : name(std::move(n)), source(s), samples(capacity) {}
  std::string name;    // as the console or the symbol file names it
  PlotSource source;   // console or watch
  SampleRing samples;  // its samples, x rising
};

// A reset or download, between the samples before and after it.
struct PlotMarker {
  double consoleX = 0;  // on the console's x: half a line after the last console line
  double watchX = 0;    // on the watch x: half a step after the last step
  RestartCause cause = RestartCause::Reset;
};

class PlotModel {
 public:
  static constexpr size_t kMaxMarkers = 10000;

  // `capacity`: samples kept per series (tests use small rings).
  explicit PlotModel(size_t capacity = SampleRing::kMaxSamples) : capacity_(capacity) {}

  // ---- feeding ----------------------------------------------------------------------
  // Console text, as the console window gets it.
  void ConsoleWrite(std::string_view text);
  // The watched values after one step.
  void AddWatchSample(const WatchSample& sample);
  // A reset or download happened now: a marker, and the console's line
  // being written is dropped (the program starts afresh; its next text
  // starts a new line).
  void Mark(RestartCause cause);
  // Forgets the samples, series, markers and the dropped count; the
  // console's header line, its partial line and the x counts go on.
  void Clear();

  // ---- reading ----------------------------------------------------------------------
  int SeriesCount() const { return static_cast<int>(series_.size()); }
  const PlotSeries& Series(int i) const { return *series_[static_cast<size_t>(i)]; }
  // The index of the series, -1 when there is none.
  int FindSeries(PlotSource source, std::string_view name) const;
  const std::deque<PlotMarker>& Markers() const { return markers_; }
  // Values dropped: past the series limits (and, of the console, past
  // kMaxValuesPerLine on one line).
  std::int64_t Dropped() const { return dropped_ + console_.Dropped(); }
  // Samples kept, over all series.
  std::int64_t SampleCount() const;
  // The x of the oldest and the newest sample of a source's series;
  // false when it has none.
  bool XRange(PlotSource source, double& first, double& last) const;
  // Changes with every change of the model (a view redraws when it moved).
  std::uint64_t Revision() const { return revision_; }
  // The newest x given: the console line's number and the step's number.
  double LastX(PlotSource source) const {
    return source == PlotSource::Console ? static_cast<double>(consoleBase_ + console_.Lines()) : lastStep_;
  }

  // ---- CSV (see plot_csv.h) -----------------------------------------------------------
  // The table of a source's samples with x in [x0, x1]; nothing when the
  // source has no series.
  std::string Csv(PlotSource source, char separator, double x0, double x1) const;
  // Both sources' tables (console first), an empty line between them.
  std::string Csv(char separator, double x0, double x1) const;
  // Adds the samples of CSV tables (as Csv writes them, separated by
  // commas); false, with `error` naming the line, for text that is not
  // such a table.  Samples that do not rise in x are left out.
  bool ReadCsv(std::string_view text, std::string& error);

 private:
  // The series of that name, made when it is new; -1 past the limit.
  int SeriesOf(PlotSource source, const std::string& name);
  void AddConsoleRow(const ConsoleRow& row);

  size_t capacity_;                                  // samples kept per series
  ConsoleSeriesReader console_;                      // console text to rows
  std::vector<std::unique_ptr<PlotSeries>> series_;  // in the order they came
  std::vector<int> consoleSeries_;                   // the reader's series index to ours (-1: dropped)
  std::deque<PlotMarker> markers_;                   // oldest first
  std::int64_t dropped_ = 0;                         // values dropped here (the reader counts its own)
  std::int64_t consoleBase_ = 0;                     // added to the console's line numbers (after ReadCsv)
  double lastStep_ = 0;                              // the newest step number given
  std::uint64_t revision_ = 0;                       // see Revision
};

}  // namespace volmar::debugger
