// Build profile of the compiler core.
//
// The core is one source tree built twice: the full profile used by the IDE
// and the console profile used by kestrelx (compile definition
// KESTREL_CONSOLE).  Everything that differs between the two is keyed on
// kConsole, so both paths stay visible side by side.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kestrel/compiler.h"

namespace kestrel {

// kConsole, the profile, is part of the public interface.

// Statement text store and word list of the source reader.
inline constexpr int kLineTextSize = kConsole ? 32000 : 32760;
inline constexpr int kMaxWords = kConsole ? 1000 : 8000;
// File names kept in the source file stack and the recorded-file list:
// whole names in both profiles (no 8.3 limit on this platform).
inline constexpr int kStackPathMax = 255;
inline constexpr int kRecordedPathMax = 150;

// A symbol's kind and value are 16-bit fields in the console profile.
using SymbolKindT = std::conditional_t<kConsole, std::uint16_t, std::uint32_t>;
using SymbolValueT = std::conditional_t<kConsole, std::uint16_t, std::int32_t>;

}  // namespace kestrel
