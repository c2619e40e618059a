// The watch window's text (DebugWatchM): for each WatchList entry its
// name on an even line and "^@LL=" with its value on the odd one after;
// and the values the last step read, as the link thread left them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "debug_lists.h"
#include "program_image.h"
#include "session_listener.h"

namespace volmar::debugger {

class WatchWindow {
 public:
  explicit WatchWindow(SessionListener& events) : events_(events) {
    for (auto& v : values_) v.store(0);
  }

  // Activation: the window emptied (the session tells its listeners).
  void Clear();
  // FillWatchWindow: the names and locations of all ten entries.
  void Fill(const ProgramImage& image, const EntryList& watches);
  // The value read for entry k (link thread).
  void SetValue(int k, std::uint32_t raw) { values_[static_cast<size_t>(k)].store(raw); }
  std::uint32_t Value(int k) const { return values_[static_cast<size_t>(k)].load(); }
  // ShowWatchValues: the values of the entries, formatted by type.
  void ShowValues(const ProgramImage& image, const EntryList& watches);
  // The values as numbers, for the history of a step.
  WatchSample Sample(const ProgramImage& image, const EntryList& watches, std::int64_t step) const;
  std::vector<std::string> Lines() const;

 private:
  SessionListener& events_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;  // guarded by mutex_
  std::array<std::atomic<std::uint32_t>, kListEntries> values_;
};

}  // namespace volmar::debugger
