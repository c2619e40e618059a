// The plot's view: see plot_viewport.h.
#include "plot_viewport.h"

#include <algorithm>

namespace volmar::debugger {

// Paused, the span follows the window, so setting the window also undoes a paused zoom.
int PlotViewport::SetWindow(int samples) {
  window_ = std::clamp(samples, kMinWindow, kMaxWindow);
  if (paused_) pausedSpan_ = window_;
  return window_;
}

void PlotViewport::SetPaused(bool paused, const PlotModel& model) {
  paused_ = paused;
  if (!paused) return;
  // Where the live view ends now.
  pausedSpan_ = window_;
  // The sources may have changed since the last Place, so each axis learns its source before its
  // newest x is read.
  AssignSources();
  for (Axis* a : {&bottom_, &top_}) {
    a->frozenLast = model.LastX(a->source);
    // The end is at least the span, as in the live view: frozenLast 120 with span 500 gives end
    // 500, the view 0.5..500.5.
    a->pausedEnd = std::max(a->frozenLast, pausedSpan_);
  }
  frozenMarkers_ = model.Markers().size();
}

void PlotViewport::Zoom(int steps, const PlotModel& model) {
  if (steps == 0) return;
  if (!paused_) {
    SetWindow(steps > 0 ? window_ / 2 : window_ * 2);
    return;
  }
  double first = 0, last = 0;
  const double history = History(bottom_, model, first, last) ? last - first + 1 : 0;
  const double oldSpan = pausedSpan_;
  // The upper bound never falls below the old span: with a 300-sample history and span 500,
  // zooming out keeps 500 and zooming in gives 250.
  pausedSpan_ = std::clamp(steps > 0 ? oldSpan / 2 : oldSpan * 2, kMinSpan, std::max({history, kMinSpan, oldSpan}));
  for (Axis* a : {&bottom_, &top_}) {
    // Moving the end by half the change keeps the middle: end 800 with the span going from 500 to
    // 250 gives end 675, and the middle is 550 both times.
    a->pausedEnd = a->pausedEnd - oldSpan / 2 + pausedSpan_ / 2;
    if (History(*a, model, first, last))  // inside the history where it is long enough
      a->pausedEnd = std::clamp(a->pausedEnd, std::min(first + pausedSpan_ - 1, last), last);
  }
}

void PlotViewport::ScrollTo(double end, const PlotModel& model) {
  if (!paused_) return;
  double first = 0, last = 0, topFirst = 0, topLast = 0;
  bottom_.pausedEnd = end;
  // The top end sits at the same fraction of its own history: bottom 1..101 scrolled to 51 is
  // halfway, so top 1..1001 gets 501; last > first keeps the divisor nonzero.
  if (top_.used && History(bottom_, model, first, last) && History(top_, model, topFirst, topLast) && last > first)
    top_.pausedEnd = topFirst + (end - first) / (last - first) * (topLast - topFirst);
}

bool PlotViewport::ScrollRange(const PlotModel& model, Scroll& scroll) const {
  double first = 0, last = 0;
  if (!paused_ || !History(bottom_, model, first, last)) return false;
  const double span = Span();
  // The lowest end leaves a full span after first, so the view never starts before the oldest
  // sample: first 1, span 500 gives 500.
  scroll.low = first + span - 1;
  scroll.high = std::max(scroll.low, last);
  scroll.page = std::max(1.0, span);
  scroll.value = bottom_.pausedEnd;
  return true;
}

void PlotViewport::AssignSources() {
  bottom_.source = sources_ == PlotSources::Watch ? PlotSource::Watch : PlotSource::Console;
  bottom_.used = true;
  top_.used = sources_ == PlotSources::Both && !xy_;
}

void PlotViewport::Place(const PlotModel& model) {
  AssignSources();
  AxisRange(bottom_, model);
  if (top_.used) AxisRange(top_, model);
}

// Live: the newest Span() samples, the view filled from x 1 at first.
// Paused: Span() samples ending where the scroll position says.
void PlotViewport::AxisRange(Axis& a, const PlotModel& model) const {
  const double span = Span();
  const double end = paused_ ? a.pausedEnd : std::max(model.LastX(a.source), span);
  a.shown = {end - span + 0.5, end + 0.5};
}

bool PlotViewport::History(const Axis& a, const PlotModel& model, double& first, double& last) const {
  if (!model.XRange(a.source, first, last)) return false;
  if (paused_) last = std::min(last, a.frozenLast);
  return last >= first;
}

size_t PlotViewport::MarkerCount(const PlotModel& model) const {
  // The min covers a model whose markers were cleared after the pause began.
  return paused_ ? std::min(frozenMarkers_, model.Markers().size()) : model.Markers().size();
}

}  // namespace volmar::debugger
