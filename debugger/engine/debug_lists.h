// BreakList and WatchList: ten entries each, -1 for an empty one; the
// break list holds LineTable indexes, the watch list data symbol indexes.
// The session writes them (its one writer, on the user-interface thread);
// the link thread reads them entry by entry while it steps.
#pragma once

#include <array>
#include <atomic>
#include <vector>

#include "debugger_settings.h"

namespace volmar::debugger {

class EntryList {
 public:
  EntryList() { Clear(); }
  int Entry(int k) const { return entries_[static_cast<size_t>(k)].load(); }
  void Set(int k, int value) { entries_[static_cast<size_t>(k)].store(value); }
  void Clear() {
    for (auto& e : entries_) e.store(-1);
  }
  // Every entry, in list order.
  std::vector<int> Entries() const {
    std::vector<int> all;
    for (const auto& e : entries_) all.push_back(e.load());
    return all;
  }
  // Entries first to last from `values` (missing ones -1).
  void Assign(const std::vector<int>& values) {
    for (int k = 0; k < kListEntries; ++k)
      Set(k, static_cast<size_t>(k) < values.size() ? values[static_cast<size_t>(k)] : -1);
  }

 private:
  std::array<std::atomic<int>, kListEntries> entries_;
};

struct DebugLists {
  EntryList breaks;   // BreakList
  EntryList watches;  // WatchList
};

}  // namespace volmar::debugger
