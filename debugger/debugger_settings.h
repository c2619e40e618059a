// The settings the debugger reads (section "Settings" of the store), and
// the other choices a front end hands a debug session.
#pragma once

namespace volmar::debugger {

struct DebuggerSettings {
  int comSpeed = 0;         // 0: the token file's #DLSPEED decides
  int volmarRegFormat = 0;  // 0: the token file's #REGIMAGE decides
  int consIn = 0;           // 0 automatic, 1 console input prohibited, 2 allowed
};

// The size choice of the value dialog.
enum class ValueSize { Byte = 0, Word = 1, Long = 2, Float = 3 };

// How the last download or compare ended, for callers that wait for it.
enum class TransferOutcome { None, Running, Succeeded, Failed };

// How long the status read retries after a resync (and a step waits for
// the QUERY after a console request), in milliseconds.
inline constexpr int kStatusRetryMs = 8000;

inline constexpr int kListEntries = 10;  // BreakList and WatchList
inline constexpr int kWatchWindowLines = 2 * kListEntries;

}  // namespace volmar::debugger
