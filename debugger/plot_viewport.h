// What the plot pane shows of a PlotModel, kept as plain data: which
// sources, how many samples (the window), live or paused, the zoom and the
// scroll position of a paused view, XY mode, and what the x axes count
// (the samples' numbers, or the time).  The pane's controls set it and the
// pane draws what it says; no Qt here.
//
// Two x axes: the bottom one carries the console's line numbers (the
// watch's step numbers when only the watch is shown), the top one the
// steps when both sources are shown (not in XY mode).  Live, an axis shows
// the newest Window() samples of its source (filled from x 1 at first);
// paused, Span() samples ending where the scroll position says, anywhere
// in the history up to the moment of the pause (what arrives meanwhile is
// kept for later, not drawn).  Every range reaches half a sample past its
// end samples, so that the markers between samples at the edges show.
//
// The view works in sample numbers whatever the x axes show: a time axis
// shows the times of the same samples (PlotModel::TimeAt).
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>

#include "plot_model.h"

namespace volmar::debugger {

// Which series are shown.
enum class PlotSources { Console = 0, Watch = 1, Both = 2 };

// What the x axes count.
enum class PlotXAxis {
  Number = 0,  // the console line's or the step's number
  Time = 1,    // seconds since the run began, as the host's clock gave them
};

class PlotViewport {
 public:
  static constexpr int kMinWindow = 50;      // the window's fewest samples
  static constexpr int kMaxWindow = 100000;  // and its most
  static constexpr int kDefaultWindow = 500;
  static constexpr double kMinSpan = 10;  // the narrowest paused view, in samples

  // One x axis and the part of its source in view.
  struct Axis {
    PlotSource source = PlotSource::Console;  // the series drawn on it
    bool used = false;                        // shown with the current choices
    double pausedEnd = 0;                     // paused: the last x in view
    double frozenLast = 0;                    // paused: the newest x when the pause began (drawn up to it)
    std::pair<double, double> shown{0, 0};    // the range Place computed last
  };

  // ---- the choices --------------------------------------------------------------------------
  void SetSources(PlotSources sources) { sources_ = sources; }
  PlotSources Sources() const { return sources_; }
  void SetXY(bool on) { xy_ = on; }
  bool XY() const { return xy_; }
  void SetXAxis(PlotXAxis axis) { xAxis_ = axis; }
  PlotXAxis XAxis() const { return xAxis_; }
  // Sets the window (clamped to kMinWindow..kMaxWindow); paused, it is the
  // span in view as well.  Returns the window taken.
  int SetWindow(int samples);
  int Window() const { return window_; }

  // ---- pause, zoom, scroll -------------------------------------------------------------------
  // Paused: the view keeps the samples and markers there are now.
  void SetPaused(bool paused, const PlotModel& model);
  bool Paused() const { return paused_; }
  // Positive steps zoom in.  Live, the window halves or doubles; paused,
  // the span does, about the view's middle, from kMinSpan up to the whole
  // history, the view kept inside the history.
  void Zoom(int steps, const PlotModel& model);
  // Paused: the bottom axis' view ends at `end`; the top one follows to
  // the same place in its own history.
  void ScrollTo(double end, const PlotModel& model);
  // Paused, the scroll position over the bottom axis' history: its range
  // (the ends the view may take), a page (the span) and the view's end.
  // False when there is nothing to scroll.
  struct Scroll {
    double low = 0, high = 0, page = 1, value = 0;
  };
  bool ScrollRange(const PlotModel& model, Scroll& scroll) const;

  // ---- placing -----------------------------------------------------------------------------------
  // Decides which source each axis carries and the range each shows.
  void Place(const PlotModel& model);
  const Axis& Bottom() const { return bottom_; }
  const Axis& Top() const { return top_; }
  // The axis a source's series are drawn on.
  const Axis& AxisOf(PlotSource source) const { return source == bottom_.source || !top_.used ? bottom_ : top_; }
  bool SourceShown(PlotSource source) const {
    return sources_ == PlotSources::Both || (source == PlotSource::Console) == (sources_ == PlotSources::Console);
  }
  // The samples in view: the window's, or the zoom's while paused.
  double Span() const { return paused_ ? pausedSpan_ : window_; }
  // The right end of what is drawn on the axis: its range's, paused no
  // further than the pause began.
  double LastDrawnX(const Axis& a) const { return paused_ ? std::min(a.shown.second, a.frozenLast) : a.shown.second; }
  // The x of the oldest and newest sample of the axis' source (paused: up
  // to the pause); false when it has none.
  bool History(const Axis& a, const PlotModel& model, double& first, double& last) const;
  // The markers drawn: all, or paused those there were when it began.
  size_t MarkerCount(const PlotModel& model) const;

 private:
  void AssignSources();
  void AxisRange(Axis& a, const PlotModel& model) const;

  PlotSources sources_ = PlotSources::Console;
  bool xy_ = false;
  PlotXAxis xAxis_ = PlotXAxis::Number;
  int window_ = kDefaultWindow;
  bool paused_ = false;
  double pausedSpan_ = kDefaultWindow;  // paused: samples in view (the zoom)
  size_t frozenMarkers_ = 0;            // paused: the markers there were when the pause began
  Axis bottom_;                         // console line numbers, or the steps with the watch alone
  Axis top_{PlotSource::Watch};         // the steps, with both sources shown
};

}  // namespace volmar::debugger
