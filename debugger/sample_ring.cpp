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

// Column c holds the samples whose (x - x0) * scale rounds down to c
// (the last column also those at x1).  The columns are found by binary
// search on x, so the work per sample is only a look at its y.
void SampleRing::Decimate(double x0, double x1, int columns, std::vector<PlotPoint>& out) const {
  if (columns < 1 || !(x1 >= x0) || size_ == 0) return;
  const double scale = x1 > x0 ? columns / (x1 - x0) : 0.0;
  auto column = [&](double x) {
    const int c = static_cast<int>((x - x0) * scale);
    return c < columns ? c : columns - 1;
  };
  // The first index in [lo, hi) whose sample fails `inside`, which holds
  // for a leading run of the samples.
  auto partition = [&](size_t lo, size_t hi, auto inside) {
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (inside(X(mid)))
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  };
  const size_t first = LowerBound(x0);
  const size_t last = partition(first, size_, [&](double x) { return x <= x1; });
  if (first > 0) out.push_back({X(first - 1), Y(first - 1)});
  for (size_t i = first; i < last;) {
    const int c = column(X(i));
    const size_t end = partition(i + 1, last, [&](double x) { return column(x) <= c; });
    size_t low = i, high = i;  // the first sample of the smallest and of the largest y
    double lowY = Y(i), highY = lowY;
    ForRange(i + 1, end, [&, k = i + 1](double, double y) mutable {
      if (y < lowY) lowY = y, low = k;
      if (y > highY) highY = y, high = k;
      ++k;
    });
    out.push_back({X(std::min(low, high)), Y(std::min(low, high))});
    if (low != high) out.push_back({X(std::max(low, high)), Y(std::max(low, high))});
    i = end;
  }
  if (last < size_) out.push_back({X(last), Y(last)});
}

}  // namespace volmar::debugger
