// What differs between the compiler's two profiles in its tables.
//
// Every build of the core holds both profiles: a run's profile is the
// value CompileOptions::profile, kept in the run state as `Console`, and
// everything that differs between the two is keyed on it, so both paths
// stay visible side by side.  The tables are dimensioned for the larger
// of the two limits; a run stops at its own profile's.
#pragma once

#include <cstdint>

#include "kestrel/compiler.h"

namespace kestrel {

// Statement text store and word list of the source reader: the limits of
// each profile, and the capacity of the stores (the larger).
inline constexpr int LineTextSize(bool console) { return console ? 32000 : 32760; }
inline constexpr int MaxWords(bool console) { return console ? 1000 : 8000; }
inline constexpr int kLineTextCapacity = LineTextSize(false);
inline constexpr int kWordCapacity = MaxWords(false);
static_assert(LineTextSize(true) <= kLineTextCapacity && MaxWords(true) <= kWordCapacity);
// File names kept in the source file stack and the recorded-file list:
// whole names in both profiles (no 8.3 limit on this platform).
inline constexpr int kStackPathMax = 255;
inline constexpr int kRecordedPathMax = 150;

// A symbol's kind and value are 16-bit fields in the console profile:
// what a run stores there is cut to 16 bits (a kind above 0xFFFF is lost,
// a value read back is 0..65535), and read back as the full profile's
// 32-bit fields.
inline std::uint32_t ProfileSymbolKind(bool console, std::uint32_t kind) { return console ? kind & 0xFFFFu : kind; }
inline std::int32_t ProfileSymbolValue(bool console, std::int64_t value) {
  return console ? static_cast<std::int32_t>(static_cast<std::uint16_t>(value)) : static_cast<std::int32_t>(value);
}

}  // namespace kestrel
