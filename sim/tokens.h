// Token codes of the virtual module: the compiler's internal tokens (with
// their built-in codes) and the operation tokens of the kit's library.
// Operation tokens are two bytes, 0xFF followed by the code below; the
// low two bits of most give the operand size: 0 byte, 1 word, 2 long,
// 3 float.
#pragma once

#include <cstdint>

#include "protocol.h"

namespace volsim::tok {

// One-byte tokens.  Bytes below 0xC0 are variable references: below 0x80
// a static RAM location, 0x80 + d the slot d places from the top.
inline constexpr std::uint8_t kReferenceBound = 0xC0;
inline constexpr std::uint8_t kStackRelative = 0x80;
inline constexpr std::uint8_t kAsmCall = 0xA9;      // slot number follows
inline constexpr std::uint8_t kElement1 = 0xCC;
inline constexpr std::uint8_t kElement2 = 0xD1;
inline constexpr std::uint8_t kElement4 = 0xDB;
inline constexpr std::uint8_t kPushArray = 0xE0;    // n, then n bytes
inline constexpr std::uint8_t kPushByte = 0xE1;
inline constexpr std::uint8_t kPushWord = 0xE3;
inline constexpr std::uint8_t kPushLong = 0xE5;
inline constexpr std::uint8_t kDiscardN = 0xE6;     // n
inline constexpr std::uint8_t kDiscard1 = 0xE7;
inline constexpr std::uint8_t kDiscard2 = 0xE8;
inline constexpr std::uint8_t kDiscard3 = 0xE9;
inline constexpr std::uint8_t kDiscard4 = 0xEA;
inline constexpr std::uint8_t kZeroByte = 0xEB;
inline constexpr std::uint8_t kZeroWord = 0xED;
inline constexpr std::uint8_t kZeroLong = 0xEF;
inline constexpr std::uint8_t kExitParams = 0xF0;   // p
inline constexpr std::uint8_t kReturn = 0xF1;
inline constexpr std::uint8_t kExitFrame = 0xF2;    // locals, local bytes, params
inline constexpr std::uint8_t kExitLocals = 0xF3;   // locals, local bytes
inline constexpr std::uint8_t kCall = 0xF4;         // address
inline constexpr std::uint8_t kShortJump = 0xF6;    // offset
inline constexpr std::uint8_t kJump = 0xF7;         // address
inline constexpr std::uint8_t kShortJumpIfFalse = 0xF8;
inline constexpr std::uint8_t kJumpIfFalse = 0xF9;
inline constexpr std::uint8_t kPrefixFA = 0xFA;
inline constexpr std::uint8_t kAssigned = 0xFD;     // end of an optimised assignment
inline constexpr std::uint8_t kPrefixFF = 0xFF;

// Second bytes after 0xFA.
inline constexpr std::uint8_t kStaticInit = 0xE0;   // size, then the image

// Second bytes after 0xFF.
inline constexpr std::uint8_t kFork = 0x10;          // address
inline constexpr std::uint8_t kIfFork = 0x11;        // address
inline constexpr std::uint8_t kBranchOnRef = 0x12;   // count, start, table
inline constexpr std::uint8_t kBranchOnValue = 0x13;
inline constexpr std::uint8_t kExitAdjust = 0x1E;    // locals, local bytes, params
inline constexpr std::uint8_t kEepromElement4 = 0x20;
inline constexpr std::uint8_t kEepromElement2 = 0x21;
inline constexpr std::uint8_t kEepromElement1 = 0x22;
inline constexpr std::uint8_t kEepromRecord = 0x24;

// Library operations (second byte after 0xFF; + size class where sized).
inline constexpr std::uint8_t kLet = 0x40;
inline constexpr std::uint8_t kAdd = 0x44;
inline constexpr std::uint8_t kSub = 0x48;
inline constexpr std::uint8_t kMul = 0x4C;
inline constexpr std::uint8_t kDiv = 0x50;
inline constexpr std::uint8_t kMod = 0x54;
inline constexpr std::uint8_t kAnd = 0x58;
inline constexpr std::uint8_t kOr = 0x5C;
inline constexpr std::uint8_t kXor = 0x60;
inline constexpr std::uint8_t kNot = 0x64;
inline constexpr std::uint8_t kNeg = 0x68;
inline constexpr std::uint8_t kEq = 0x70;
inline constexpr std::uint8_t kNe = 0x74;
inline constexpr std::uint8_t kLt = 0x78;
inline constexpr std::uint8_t kGt = 0x7C;
inline constexpr std::uint8_t kLe = 0x80;
inline constexpr std::uint8_t kGe = 0x84;
inline constexpr std::uint8_t kLogicAnd = 0x88;
inline constexpr std::uint8_t kLogicOr = 0x89;
inline constexpr std::uint8_t kLogicNot = 0x8A;
inline constexpr std::uint8_t kInc = 0x8C;           // + size
inline constexpr std::uint8_t kDec = 0x90;           // + size
// Conversion: 0x94 + 4 * from + to (size classes), 16 codes.
inline constexpr std::uint8_t kConvert = 0x94;
inline constexpr std::uint8_t kPrint = 0xA4;         // + size: decimal
inline constexpr std::uint8_t kPrintHex = 0xA8;      // + size (byte, word, long)
inline constexpr std::uint8_t kPrintChar = 0xAC;
inline constexpr std::uint8_t kPrintText = 0xAD;     // EEPROM address of a zero-ended text
inline constexpr std::uint8_t kNewLine = 0xAE;
inline constexpr std::uint8_t kPrintSigned = 0xAF;   // word as a signed number
inline constexpr std::uint8_t kInput = 0xB0;         // + size
inline constexpr std::uint8_t kInputHex = 0xB4;      // + size (byte, word, long)
inline constexpr std::uint8_t kInputChar = 0xB8;
inline constexpr std::uint8_t kInKey = 0xB9;
inline constexpr std::uint8_t kEepromRead = 0xC0;    // + size
inline constexpr std::uint8_t kEepromWrite = 0xC4;   // + size
inline constexpr std::uint8_t kDelay = 0xD0;
inline constexpr std::uint8_t kYield = 0xD1;
inline constexpr std::uint8_t kHalt = 0xD2;
inline constexpr std::uint8_t kTaskNumber = 0xD3;

// Console request codes.
using namespace volmar::protocol;

}  // namespace volsim::tok
