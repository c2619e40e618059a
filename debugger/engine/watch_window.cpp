/*
 * Keeps the watch window's text lines and turns the raw watch values into display text or numbers.
 * Fill writes each entry's name and bare location, ShowValues rewrites the odd lines with the
 * values formatted by data type, and Sample turns the same values into doubles for a step's
 * history. The lines are guarded by mutex_; each writer copies them under the lock and hands the
 * copy to the listener after releasing it. ShowValues only rewrites lines that already exist, so
 * after Clear nothing appears until Fill has run.
 */
#include "watch_window.h"

#include <cstdio>

#include "module_float.h"

namespace volmar::debugger {

void WatchWindow::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
}

// All ten entries are shown; an empty one as a blank.
void WatchWindow::Fill(const ProgramImage& image, const EntryList& watches) {
  std::vector<std::string> snapshot;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (lines_.size() < static_cast<size_t>(kWatchWindowLines)) lines_.push_back(" ");
    for (int k = 0; k < kListEntries; ++k) {
      const int e = watches.Entry(k);
      // An empty slot (-1) or an index past the loaded symbols gives two blank lines.
      const bool shown = e >= 0 && e < image.DataSymbolCount();
      char text[16];
      std::snprintf(text, sizeof text, "^@%2.2X=", shown ? static_cast<unsigned>(image.DataLocation(e)) : 0u);
      lines_[static_cast<size_t>(2 * k)] = shown ? image.DataName(e) : " ";
      lines_[static_cast<size_t>(2 * k + 1)] = shown ? text : " ";
    }
    snapshot = lines_;
  }
  // The listener gets a copy outside the lock, so it never runs while mutex_ is held.
  events_.WatchWindowChanged(snapshot);
}

void WatchWindow::ShowValues(const ProgramImage& image, const EntryList& watches) {
  std::vector<std::string> snapshot;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int k = 0; k < kListEntries; ++k) {
      const int e = watches.Entry(k);
      const size_t line = static_cast<size_t>(2 * k + 1);
      if (e < 0 || e >= image.DataSymbolCount() || line >= lines_.size()) continue;
      const unsigned location = static_cast<unsigned>(image.DataLocation(e));
      // The raw value comes from the atomic the link thread last set through SetValue.
      const std::uint32_t raw = Value(k);
      char text[64];
      switch (image.DataType(e)) {
        case 'B':
          // Only the low byte counts: raw 0x1234 prints "52/34" after the location.
          std::snprintf(text, sizeof text, "^@%2.2X= %ld/%2.2lX", location, static_cast<long>(raw & 0xFF),
                        static_cast<unsigned long>(raw & 0xFF));
          break;
        case 'W':
          std::snprintf(text, sizeof text, "^@%2.2X= %ld/%4.4lX", location, static_cast<long>(raw & 0xFFFF),
                        static_cast<unsigned long>(raw & 0xFFFF));
          break;
        case 'L':
          // The cast keeps the sign: raw 0xFFFFFFFF prints -1 and FFFFFFFF.
          std::snprintf(text, sizeof text, "^@%2.2X= %-11ld/%8.8lX", location,
                        static_cast<long>(static_cast<std::int32_t>(raw)), static_cast<unsigned long>(raw));
          break;
        case 'F':
          std::snprintf(text, sizeof text, "^@%2.2X= %G", location, ModuleFloatToDouble(raw));
          break;
        default:
          // An unknown type letter leaves the line as Fill wrote it.
          continue;
      }
      lines_[line] = text;
    }
    snapshot = lines_;
  }
  events_.WatchWindowChanged(snapshot);
}

// No lock is taken here: it reads only the atomic values and the image.
WatchSample WatchWindow::Sample(const ProgramImage& image, const EntryList& watches, std::int64_t step) const {
  WatchSample sample;
  sample.step = step;
  for (int k = 0; k < kListEntries; ++k) {
    const int e = watches.Entry(k);
    if (e < 0 || e >= image.DataSymbolCount()) continue;
    const std::uint32_t raw = Value(k);
    double value = 0;
    switch (image.DataType(e)) {
      case 'B':
        value = static_cast<double>(raw & 0xFF);
        break;
      case 'W':
        value = static_cast<double>(raw & 0xFFFF);
        break;
      case 'L':
        value = static_cast<double>(static_cast<std::int32_t>(raw));
        break;
      case 'F':
        value = ModuleFloatToDouble(raw);
        break;
      default:
        continue;  // the watch window shows no value for it either
    }
    sample.values.push_back(WatchValue{image.DataName(e), value});
  }
  return sample;
}

std::vector<std::string> WatchWindow::Lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

}  // namespace volmar::debugger
