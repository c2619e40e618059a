// The samples of one plotted series: a ring of (x, y) pairs, x rising
// strictly from one sample to the next, that keeps the newest
// kMaxSamples (1,000,000, 16 MB) and drops the oldest beyond them; and
// its reduction to a view a given number of pixel columns wide, keeping
// the smallest and the largest sample of every column, so that a spike of
// one sample is never lost.
#pragma once

#include <cstddef>
#include <vector>

namespace volmar::debugger {

// A point of a plot: x and y in the series' units.
struct PlotPoint {
  double x;
  double y;
};

class SampleRing {
 public:
  static constexpr size_t kMaxSamples = 1000000;  // the most a series keeps

  // `capacity`: at most kMaxSamples (tests use small rings).  The storage
  // grows with the samples up to the capacity.
  explicit SampleRing(size_t capacity = kMaxSamples);

  // Appends a sample; the oldest leaves when the ring is full.  False
  // (nothing kept) when x does not rise above the last sample's, or x or
  // y is not finite.
  bool Push(double x, double y);
  void Clear();

  size_t Size() const { return size_; }
  size_t Capacity() const { return capacity_; }
  bool Empty() const { return size_ == 0; }
  // Sample i, counted from the oldest kept.
  double X(size_t i) const { return xs_[Slot(i)]; }
  double Y(size_t i) const { return ys_[Slot(i)]; }
  // The index of the first sample whose x is not below `x` (Size() when none).
  size_t LowerBound(double x) const;

  // The samples with x in [x0, x1] reduced to `columns` equal columns of
  // that range, appended to `out`: of each column the smallest and the
  // largest y (one point when they are one sample), in the order they
  // came; before them the last sample left of x0 and after them the first
  // right of x1 (so that the line runs to the view's edges).  Nothing for
  // columns < 1 or x1 < x0.
  void Decimate(double x0, double x1, int columns, std::vector<PlotPoint>& out) const;

 private:
  size_t Slot(size_t i) const {
    const size_t s = head_ + i;
    return s < capacity_ ? s : s - capacity_;
  }
  // Calls `each(x, y)` for samples first..last-1 in order, over the
  // ring's one or two contiguous parts.
  template <class Each>
  void ForRange(size_t first, size_t last, Each each) const;

  size_t capacity_;         // the most samples kept
  std::vector<double> xs_;  // x of each slot; grows to capacity_
  std::vector<double> ys_;  // y of each slot
  size_t head_ = 0;         // slot of the oldest sample
  size_t size_ = 0;         // samples kept
};

}  // namespace volmar::debugger
