// Numeric, character and string constants, and the constant data area.
#pragma once

#include <cstdint>

namespace kestrel {

enum TypeNumber : int {
  kTypeByte = 1,
  kTypeWord = 2,
  kTypeLong = 4,
  kTypeString = 10,
  kTypeFloat = 28,
};

inline constexpr int kConstantDataCapacity = 65536;
extern std::uint8_t ConstantDataArea[kConstantDataCapacity];
extern int ConstantDataSize;

void ResetConstants();

// Classifies `word` and returns its value; `type` becomes 1, 2, 4, 10 or
// 28, or -1 when the word is no constant or a constant in error.  With
// `report` false only "Numeric constant too large" is reported.
std::int32_t ParseConstant(bool report, const char* word, int& type);

// Appends bytes to the constant data area; returns the offset of the
// first, or -1 (with an ERROR report) when the area would overflow.
int AppendConstantData(const void* bytes, int length);

}  // namespace kestrel
