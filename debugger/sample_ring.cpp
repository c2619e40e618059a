// The sample ring of a plotted series and its min/max reduction to pixel
// columns.
#include "sample_ring.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace volmar::debugger {

SampleRing::SampleRing(size_t capacity) : capacity_(std::clamp<size_t>(capacity, 1, kMaxSamples)) {}

bool SampleRing::Push(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  if (size_ > 0 && !(x > X(size_ - 1))) return false;
  if (size_ < capacity_) {
    const size_t slot = Slot(size_);
    if (slot == xs_.size()) {  // still growing: head_ is 0 and the slots fill in order
      xs_.push_back(x);
      ys_.push_back(y);
    } else {
      xs_[slot] = x;
      ys_[slot] = y;
    }
    ++size_;
  } else {
    xs_[head_] = x;
    ys_[head_] = y;
    head_ = head_ + 1 < capacity_ ? head_ + 1 : 0;
  }
  assert(xs_.size() <= capacity_ && ys_.size() == xs_.size());
  return true;
}

void SampleRing::Clear() {
  xs_ = {};
  ys_ = {};
  head_ = size_ = 0;
}

size_t SampleRing::LowerBound(double x) const {
  size_t lo = 0, hi = size_;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (X(mid) < x)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

template <class Each>
void SampleRing::ForRange(size_t first, size_t last, Each each) const {
  if (first >= last) return;
  const size_t a = Slot(first);
  const size_t n = last - first;
  const size_t run = std::min(n, capacity_ - a);  // up to the end of the storage
  const double* xs = xs_.data();
  const double* ys = ys_.data();
  for (size_t s = a; s < a + run; ++s) each(xs[s], ys[s]);
  for (size_t s = 0; s < n - run; ++s) each(xs[s], ys[s]);
}

void SampleRing::Decimate(double x0, double x1, int columns, std::vector<PlotPoint>& out) const {
  if (columns < 1 || !(x1 >= x0) || size_ == 0) return;
  const size_t first = LowerBound(x0);
  size_t last = first;
  {
    size_t lo = first, hi = size_;  // the first sample right of x1
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (X(mid) <= x1)
        lo = mid + 1;
      else
        hi = mid;
    }
    last = lo;
  }
  if (first > 0) out.push_back({X(first - 1), Y(first - 1)});
  const double scale = x1 > x0 ? columns / (x1 - x0) : 0.0;
  // The column being gathered: its smallest and largest sample.
  int column = -1;
  PlotPoint low{0, 0}, high{0, 0};
  bool single = true;  // the column has one sample so far
  auto flush = [&] {
    if (column < 0) return;
    if (single || low.x == high.x) {  // one sample, or a flat column whose first sample is both
      out.push_back(low);
    } else if (low.x < high.x) {
      out.push_back(low);
      out.push_back(high);
    } else {
      out.push_back(high);
      out.push_back(low);
    }
  };
  ForRange(first, last, [&](double x, double y) {
    int c = static_cast<int>((x - x0) * scale);
    if (c >= columns) c = columns - 1;
    if (c != column) {
      flush();
      column = c;
      low = high = {x, y};
      single = true;
      return;
    }
    single = false;
    if (y < low.y) low = {x, y};
    if (y > high.y) high = {x, y};
  });
  flush();
  if (last < size_) out.push_back({X(last), Y(last)});
}

}  // namespace volmar::debugger
