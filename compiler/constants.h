// Numeric, character and string constants, and the constant data area.
#pragma once

#include <cstdint>

namespace kestrel {

struct CompileContext;

enum TypeNumber : int {
  kTypeByte = 1,
  kTypeWord = 2,
  kTypeLong = 4,
  kTypeString = 10,
  kTypeFloat = 28,
};

inline constexpr int kConstantDataCapacity = 65536;
// The constant data area: string literal texts and the bytes placed by
// ALLOCATE and INITIAL, put behind the code by the link.
struct ConstantState {
  std::uint8_t ConstantDataArea[kConstantDataCapacity];
  int ConstantDataSize = 0;  // bytes in use
  // Bytes [0, ConstantDataDefined) hold values of this run; ALLOCATE and
  // INITIAL grow it, zero-filling, so that no byte of an earlier run (or of
  // fresh memory) is ever written to a token file.
  int ConstantDataDefined = 0;
};

// Makes bytes [0, end) defined: those from ConstantDataDefined on become 0.
void DefineConstantData(CompileContext& cx, int end);

void ResetConstants(CompileContext& cx);

// Classifies `word` and returns its value; `type` becomes 1, 2, 4, 10 or
// 28, or -1 when the word is no constant or a constant in error.  With
// `report` false only "Numeric constant too large" is reported.
std::int32_t ParseConstant(CompileContext& cx, bool report, const char* word, int& type);

// Appends bytes to the constant data area; returns the offset of the
// first, or -1 (with an ERROR report) when the area would overflow.
int AppendConstantData(CompileContext& cx, const void* bytes, int length);

}  // namespace kestrel
