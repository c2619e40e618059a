/*
 * Executes the token program one token at a time for the task selected in c_. Run checks the
 * program counter and, at a line start, the stack balance. It then pushes a variable reference,
 * handles a one-byte token directly, or after the FF prefix passes the second byte to Operation.
 * Operation splits each code into a size class (the low two bits) and an operation group. Every
 * step returns an Outcome: Continue, Halted, Console with console_ filled for the runner, or an
 * error from Fail or Error. tokens_ is the token image; fetches read it, and the EEPROM tokens
 * also write it.
 */
#include "executor.h"

#include <cassert>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "register_map.h"
#include "tokens.h"

namespace volsim {


// Unwinds one procedure in the reverse of the caller's pushes: local slots and local bytes first,
// then the link pair, then the parameter slots. Fewer than two slots left means there is no link
// pair, as in a task with no link slots at its bottom.
Executor::Outcome Executor::ExitFrame(int locals, int localBytes, int params) {
  Slot s;
  for (int i = 0; i < locals; ++i)
    if (!Pop(s)) return Error();
  if (!Discard(localBytes)) return Error();
  if (T().slotCount < 2) {
    // Leaving the task's outermost procedure ends the task; the first
    // task's end is the end of the program.
    T().alive = false;
    if (c_.current == 0) return Outcome::Halted;
    return Outcome::Continue;
  }
  Slot frame, link;
  // kCall pushes the same link twice; only the lower one is checked and used.
  if (!Pop(frame) || !Pop(link)) return Error();
  if (link.space != Space::Link) return Fail("return without a call frame");
  for (int i = 0; i < params; ++i)
    if (!Pop(s)) return Error();
  // A link marked endsTask closes the task instead of returning; only task 0's end halts the
  // machine.
  if (link.endsTask) {
    T().alive = false;
    return c_.current == 0 ? Outcome::Halted : Outcome::Continue;
  }
  T().pc = link.returnTo;
  return Outcome::Continue;
}

// The frame base is just above the innermost link slots that a procedure
// call or a task start pushed (the task's bottom when there are none, as in
// MAIN); the link slots of open GOSUBs above it are what they keep.
bool Executor::StackDepthHolds(const ExpectedDepth& line) {
  // Example: slotCount 8, GOSUB links at indexes 5 and 6, and a procedure link at index 3 give
  // base 4 and kept 2. That counts 2 slots, plus the bytes above that link's height.
  const Task& t = T();
  int base = 0, baseBytes = 0, kept = 0;
  for (int i = t.slotCount - 1; i >= 0; --i) {
    const Slot& s = t.slots[i];
    if (s.space != Space::Link) continue;
    if (s.subroutine) {
      ++kept;
      continue;
    }
    base = i + 1;
    baseBytes = s.height;
    break;
  }
  const int slots = t.slotCount - base - kept;
  const int bytes = t.byteTop - baseBytes;
  if (slots == line.slots && bytes == line.bytes) return true;
  char text[128];
  std::snprintf(text, sizeof text,
                "stack out of balance at a line start: slots %d (expected %d), bytes %d (expected %d)", slots,
                line.slots, bytes, line.bytes);
  // The message goes to error_, and Run returns Error() before the token at that line is fetched.
  error_ = text;
  return false;
}

// Takes the first dead task from index 1 up, so task 0 is never reused. The new task starts with
// an empty byte stack and two link slots, matching the pair ExitFrame pops on its last return. It
// returns true even when every task is alive, with started left false.
bool Executor::Fork(std::uint16_t address, bool& started) {
  started = false;
  for (int i = 1; i < kMaxTasks; ++i) {
    Task& t = c_.tasks[i];
    if (t.alive) continue;
    t.alive = true;
    t.pc = address;
    t.slotCount = 0;
    t.byteTop = 0;
    t.slots[t.slotCount++] = Slot{Space::Link, 0, 0, 0, 1};
    t.slots[t.slotCount++] = Slot{Space::Link, 0, 0, 0, 1};
    started = true;
    return true;
  }
  return true;
}

// Data bytes are stored most significant first: value 0x1234 with 2 bytes gives data {0x12, 0x34},
// the order in which the console runner rebuilds it.
Executor::Outcome Executor::ConsoleOut(std::uint8_t code, std::uint32_t value, int bytes) {
  console_ = ConsoleRequest{};
  console_.code = code;
  console_.dataLength = bytes;
  for (int i = 0; i < bytes; ++i) console_.data[i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
  return Outcome::Console;
}

// The popped target slot and the requesting task are kept in c_ so the reply bytes can be stored
// later; a float input always stores 4 bytes.
Executor::Outcome Executor::ConsoleIn(std::uint8_t code, int bytes, bool isFloat) {
  Slot target;
  if (!Pop(target)) return Error();
  c_.inputTarget = target;
  c_.inputTask = c_.current;
  c_.inputSize = isFloat ? 4 : bytes;
  c_.inputFloat = isFloat;
  console_ = ConsoleRequest{};
  console_.code = code;
  console_.replyLength = bytes;
  return Outcome::Console;
}

// a is the value on top and b the one below, so SUB gives top minus below and DIV gives top
// divided by below. After both pops, WriteTop stores the result into the slot then on top.
Executor::Outcome Executor::Arithmetic(int op, int sizeClass) {
  const int size = SizeOfClass(sizeClass);
  std::uint32_t a = 0, b = 0;
  if (!PopValue(size, a) || !PopValue(size, b)) return Error();
  std::uint32_t r = 0;
  if (sizeClass == 3) {
    const double x = DecodeFloat(a), y = DecodeFloat(b);
    double z = 0;
    switch (op) {
      case tok::kAdd: z = x + y; break;
      case tok::kSub: z = x - y; break;
      case tok::kMul: z = x * y; break;
      case tok::kDiv:
        if (y == 0) return Fail("division by zero");
        z = x / y;
        break;
      // Floats have no MOD or bitwise form, so those codes fail here.
      default: return Fail("bad token");
    }
    r = EncodeFloat(z);
  } else {
    const std::int32_t x = SignExtend(a, size), y = SignExtend(b, size);
    switch (op) {
      // Add, subtract and multiply work on the raw unsigned bits and wrap modulo 2^32, so the
      // result does not depend on sign.
      case tok::kAdd: r = a + b; break;
      case tok::kSub: r = a - b; break;
      case tok::kMul: r = a * b; break;
      case tok::kDiv:
      case tok::kMod:
        if (y == 0) return Fail("division by zero");
        // INT32_MIN / -1 overflows int32, which C++ leaves undefined. The quotient is taken as
        // INT32_MIN (a itself) and the remainder as 0. Smaller sizes sign-extend into ranges where
        // this case cannot arise.
        if (size == 4 && x == INT32_MIN && y == -1) {
          r = op == tok::kDiv ? a : 0;
        } else {
          r = static_cast<std::uint32_t>(op == tok::kDiv ? x / y : x % y);
        }
        break;
      case tok::kAnd: r = a & b; break;
      case tok::kOr: r = a | b; break;
      case tok::kXor: r = a ^ b; break;
      default: return Fail("bad token");
    }
  }
  return WriteTop(size, r) ? Outcome::Continue : Error();
}

// Every result comes from the two flags less and equal and is written as one byte, 0 or 1. With a
// NaN operand both flags are 0, so NE, GT and GE yield 1.
Executor::Outcome Executor::Compare(int op, int sizeClass) {
  const int size = SizeOfClass(sizeClass);
  std::uint32_t a = 0, b = 0;
  if (!PopValue(size, a) || !PopValue(size, b)) return Error();
  int less, equal;
  if (sizeClass == 3) {
    const double x = DecodeFloat(a), y = DecodeFloat(b);
    less = x < y;
    equal = x == y;
  } else {
    const std::int32_t x = SignExtend(a, size), y = SignExtend(b, size);
    less = x < y;
    equal = x == y;
  }
  int r = 0;
  switch (op) {
    case tok::kEq: r = equal; break;
    case tok::kNe: r = !equal; break;
    case tok::kLt: r = less; break;
    case tok::kGt: r = !less && !equal; break;
    case tok::kLe: r = less || equal; break;
    case tok::kGe: r = !less; break;
    default: return Fail("bad token");
  }
  return WriteTop(1, static_cast<std::uint32_t>(r)) ? Outcome::Continue : Error();
}

// Most extended tokens come in groups of four: the low two bits give the size class (3 is float),
// and code & 0xFC picks the operation. The range checks below select the group.
Executor::Outcome Executor::Operation(std::uint8_t code) {
  const int sizeClass = code & 3;
  const int size = SizeOfClass(sizeClass);
  std::uint32_t a = 0, b = 0;
  Slot s;
  if (code >= tok::kLet && code < tok::kLet + 4) {
    // LET ( destination value ): the destination is the first argument.
    Slot dest;
    if (!Pop(dest) || !PopValue(size, b) || !Write(dest, size, b)) return Error();
    return Outcome::Continue;
  }
  if (code >= tok::kAdd && code < tok::kMod + 4) return Arithmetic(code & 0xFC, sizeClass);
  if (code >= tok::kAnd && code < tok::kXor + 4) return Arithmetic(code & 0xFC, sizeClass);
  if (code >= tok::kNot && code < tok::kNeg + 4) {
    if (!PopValue(size, a)) return Error();
    std::uint32_t r;
    // NOT flips all 32 bits for every class, floats included.
    if ((code & 0xFC) == tok::kNot)
      r = ~a;
    else
      r = sizeClass == 3 ? EncodeFloat(-DecodeFloat(a)) : 0u - a;
    return WriteTop(size, r) ? Outcome::Continue : Error();
  }
  if (code >= tok::kEq && code < tok::kGe + 4) return Compare(code & 0xFC, sizeClass);
  if (code == tok::kLogicAnd || code == tok::kLogicOr) {
    if (!PopValue(1, a) || !PopValue(1, b)) return Error();
    const bool r = code == tok::kLogicAnd ? (a && b) : (a || b);
    return WriteTop(1, r ? 1u : 0u) ? Outcome::Continue : Error();
  }
  if (code == tok::kLogicNot) {
    if (!PopValue(1, a)) return Error();
    return WriteTop(1, a ? 0u : 1u) ? Outcome::Continue : Error();
  }
  // INC and DEC change the variable in place through its slot and push nothing.
  if ((code >= tok::kInc && code < tok::kInc + 4) || (code >= tok::kDec && code < tok::kDec + 4)) {
    if (!Pop(s) || !Read(s, size, a)) return Error();
    const bool inc = code < tok::kDec;
    std::uint32_t r;
    if (sizeClass == 3)
      r = EncodeFloat(DecodeFloat(a) + (inc ? 1.0 : -1.0));
    else
      r = inc ? a + 1 : a - 1;
    return Write(s, size, r) ? Outcome::Continue : Error();
  }
  if (code >= tok::kConvert && code < tok::kConvert + 16) {
    // The 16 conversion codes hold the source class in bits 2-3 and the target class in bits 0-1,
    // so offset 13 converts class 3 (float) to class 1.
    const int from = (code - tok::kConvert) >> 2, to = (code - tok::kConvert) & 3;
    if (!PopValue(SizeOfClass(from), a)) return Error();
    double x = from == 3 ? DecodeFloat(a) : static_cast<double>(SignExtend(a, SizeOfClass(from)));
    std::uint32_t r;
    if (to == 3) {
      r = EncodeFloat(x);
    } else if (from == 3) {
      // Clamping before the cast keeps out-of-range floats defined, so 3e9 becomes 2147483647.
      // trunc rounds toward zero, so -2.7 gives -2.
      if (x > 2147483647.0) x = 2147483647.0;
      if (x < -2147483648.0) x = -2147483648.0;
      r = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::trunc(x)));
    } else {
      r = static_cast<std::uint32_t>(SignExtend(a, SizeOfClass(from)));
    }
    return WriteTop(SizeOfClass(to), r) ? Outcome::Continue : Error();
  }
  if (code >= tok::kPrint && code < tok::kPrint + 4) {
    if (!PopValue(size, a)) return Error();
    // Byte values go out as CON_O8 and print unsigned. Other integer sizes are sign-extended to 32
    // bits first, so a 2-byte 0xFFFF prints -1.
    if (sizeClass == 0) return ConsoleOut(tok::CON_O8, a, 1);
    if (sizeClass == 3) return ConsoleOut(tok::CON_OFLT, a, 4);
    return ConsoleOut(tok::CON_O32, static_cast<std::uint32_t>(SignExtend(a, size)), 4);
  }
  if (code >= tok::kPrintHex && code < tok::kPrintHex + 3) {
    if (!PopValue(size, a)) return Error();
    // Only classes 0 to 2 reach here, so the index stays inside the three codes.
    const std::uint8_t codes[] = {tok::CON_O8X, tok::CON_O16X, tok::CON_O32X};
    return ConsoleOut(codes[sizeClass], a, size);
  }
  if (code == tok::kPrintChar) {
    if (!PopValue(1, a)) return Error();
    return ConsoleOut(tok::CON_OCHR, a, 1);
  }
  if (code == tok::kNewLine) {
    c_.textPending = true;
    c_.textCursor = 0;  // a pending line end: CR now, LF next
    return ConsoleOut(tok::CON_OCHR, '\r', 1);
  }
  if (code == tok::kPrintText) {
    if (!PopValue(2, a)) return Error();
    const std::uint16_t address = static_cast<std::uint16_t>(a);
    // A text starting with a zero byte prints nothing and makes no request.
    if (tokens_[address] == 0) return Outcome::Continue;
    c_.textPending = true;
    // Only the first character is sent now; textCursor marks the next byte for the rest.
    c_.textCursor = static_cast<std::uint16_t>(address + 1);
    return ConsoleOut(tok::CON_OCHR, tokens_[address], 1);
  }
  if (code >= tok::kInput && code < tok::kInput + 4) {
    const std::uint8_t codes[] = {tok::CON_I8, tok::CON_I16, tok::CON_I32, tok::CON_IFLT};
    return ConsoleIn(codes[sizeClass], sizeClass == 3 ? 4 : size, sizeClass == 3);
  }
  if (code >= tok::kInputHex && code < tok::kInputHex + 3) {
    const std::uint8_t codes[] = {tok::CON_I8X, tok::CON_I16X, tok::CON_I32X};
    return ConsoleIn(codes[sizeClass], size, false);
  }
  if (code == tok::kInputChar) return ConsoleIn(tok::CON_ICHR, 1, false);
  if (code == tok::kInKey) return ConsoleIn(tok::CON_IKEY, 1, false);
  if (code >= tok::kEepromRead && code < tok::kEepromRead + 4) {
    if (!PopValue(2, a)) return Error();
    std::uint32_t v = 0;
    // The value is assembled little-endian, unlike console data: bytes 0x34 then 0x12 at a give
    // 0x1234. Addresses wrap past 0xFFFF.
    for (int i = 0; i < size; ++i) v |= static_cast<std::uint32_t>(tokens_[(a + i) & 0xFFFF]) << (8 * i);
    return WriteTop(size, v) ? Outcome::Continue : Error();
  }
  if (code >= tok::kEepromWrite && code < tok::kEepromWrite + 4) {
    // EEPUT ( address value ): the address is the first argument.
    if (!PopValue(2, a) || !PopValue(size, b)) return Error();
    // The write goes into tokens_, the image the program runs from, so an address inside the
    // program changes its tokens.
    for (int i = 0; i < size; ++i) tokens_[(a + i) & 0xFFFF] = static_cast<std::uint8_t>(b >> (8 * i));
    return Outcome::Continue;
  }
  switch (code) {
    case tok::kDelay:
      // The delay's 2-byte argument is popped so the stack stays balanced, but no time passes.
      if (!PopValue(2, a)) return Error();
      return Outcome::Continue;
    case tok::kYield:
      c_.slice = kTimeSlice;
      return Outcome::Continue;
    case tok::kHalt:
      // Halts the whole machine from any task, unlike a task ending in ExitFrame.
      return Outcome::Halted;
    case tok::kTaskNumber:
      return WriteTop(1, static_cast<std::uint32_t>(c_.current)) ? Outcome::Continue : Error();
    default:
      // Names the code in hexadecimal after the prefix, so 0x3C gives "bad token FF3C".
      return Fail("bad token FF" + std::string(1, "0123456789ABCDEF"[code >> 4]) +
                  std::string(1, "0123456789ABCDEF"[code & 15]));
  }
}

Executor::Outcome Executor::Run() {
  // tokenAt_ keeps the address of this token before any fetch moves pc; a programEnd of 0 turns
  // the bound check off.
  tokenAt_ = T().pc;
  if (c_.programEnd != 0 && tokenAt_ >= c_.programEnd) return Fail("program counter outside the program");
  // At a line start the stack must match the depth recorded for that line before the token runs.
  const ExpectedDepth* line = LineHere();
  if (line != nullptr && !StackDepthHolds(*line)) return Error();
  std::uint8_t t;
  Fetch(t);
  Slot s{};
  std::uint32_t v = 0;
  if (t < tok::kReferenceBound && t != tok::kAsmCall) {
    // Tokens below kStackRelative name a RAM variable at that address. Higher ones copy a slot by
    // its depth from the top, 1 being the top, so with 5 slots depth 2 copies slots[3].
    if (t < tok::kStackRelative) {
      s = Slot{Space::Ram, t, 0, 0, 0};
    } else {
      const int depth = t & 0x7F;
      if (depth < 1 || depth > T().slotCount) return Fail("stack reference out of range");
      assert(T().slotCount - depth >= 0 && T().slotCount - depth < kMaxSlots);
      s = T().slots[T().slotCount - depth];
      // Link slots are refused, so a reference cannot read or overwrite a call frame.
      if (s.space == Space::Link) return Fail("a call frame used as a variable");
    }
    return Push(s) ? Outcome::Continue : Error();
  }
  switch (t) {
    case tok::kAsmCall:
      // Its operand byte is fetched before failing, so pc is left past the whole token.
      Fetch(t);
      return Fail("ASMFUNCTION called: the virtual module does not execute assembly words");
    case tok::kElement1:
    case tok::kElement2:
    case tok::kElement4: {
      const int size = t == tok::kElement1 ? 1 : t == tok::kElement2 ? 2 : 4;
      Slot array;
      // The array slot is on top with the index below it. The index is one byte, and the address
      // wraps at 16 bits.
      if (!Pop(array) || !PopValue(1, v)) return Error();
      array.address = static_cast<std::uint16_t>(array.address + v * size);
      return Push(array) ? Outcome::Continue : Error();
    }
    case tok::kPushArray: {
      std::uint8_t n;
      Fetch(n);
      std::uint8_t data[256];
      // n is at most 255, which the 256-byte buffer holds.
      for (int i = 0; i < n; ++i) Fetch(data[i]);
      return PushBytes(data, n) ? Outcome::Continue : Error();
    }
    case tok::kPushByte: {
      std::uint8_t b;
      Fetch(b);
      return PushValue(b, 1) ? Outcome::Continue : Error();
    }
    case tok::kPushWord:
      return PushValue(FetchWord(), 2) ? Outcome::Continue : Error();
    case tok::kPushLong: {
      // The low word comes first in the token stream.
      const std::uint32_t lo = FetchWord(), hi = FetchWord();
      return PushValue(lo | (hi << 16), 4) ? Outcome::Continue : Error();
    }
    case tok::kDiscardN: {
      std::uint8_t n;
      Fetch(n);
      return Discard(n) ? Outcome::Continue : Error();
    }
    case tok::kDiscard1:
    case tok::kDiscard2:
    case tok::kDiscard3:
    case tok::kDiscard4:
      // kDiscard1 to kDiscard4 drop 1 to 4 bytes.
      return Discard(t - tok::kDiscard1 + 1) ? Outcome::Continue : Error();
    case tok::kZeroByte: return PushValue(0, 1) ? Outcome::Continue : Error();
    case tok::kZeroWord: return PushValue(0, 2) ? Outcome::Continue : Error();
    case tok::kZeroLong: return PushValue(0, 4) ? Outcome::Continue : Error();
    case tok::kReturn: return ExitFrame(0, 0, 0);
    case tok::kExitParams: {
      std::uint8_t p;
      Fetch(p);
      return ExitFrame(0, 0, p);
    }
    case tok::kExitLocals: {
      std::uint8_t n, b;
      Fetch(n);
      Fetch(b);
      return ExitFrame(n, b, 0);
    }
    case tok::kExitFrame: {
      std::uint8_t n, b, p;
      Fetch(n);
      Fetch(b);
      Fetch(p);
      return ExitFrame(n, b, p);
    }
    case tok::kCall: {
      const std::uint16_t target = FetchWord();
      // A call on a line marked gosub flags its links, so StackDepthHolds counts them as kept
      // instead of taking them as the frame base.
      const std::uint8_t subroutine = line != nullptr && line->gosub ? 1 : 0;
      // returnTo is pc after the target word, which is the token following the call; the same link
      // is pushed twice to form the pair ExitFrame pops.
      const Slot link{Space::Link, 0, 0, T().pc, 0, subroutine};
      if (!Push(link) || !Push(link)) return Error();
      return Jump(target) ? Outcome::Continue : Error();
    }
    case tok::kJump:
      return Jump(FetchWord()) ? Outcome::Continue : Error();
    case tok::kShortJump: {
      // The offset is relative to the address of the offset byte itself: at 0x0100, an offset of
      // 0xFE (-2) jumps to 0x00FE.
      const std::uint16_t at = T().pc;
      std::uint8_t offset;
      Fetch(offset);
      return Jump(static_cast<std::uint16_t>(at + static_cast<std::int8_t>(offset))) ? Outcome::Continue : Error();
    }
    case tok::kJumpIfFalse:
    case tok::kShortJumpIfFalse: {
      const std::uint16_t at = T().pc;
      std::uint16_t target;
      if (t == tok::kJumpIfFalse) {
        target = FetchWord();
      } else {
        std::uint8_t offset;
        Fetch(offset);
        target = static_cast<std::uint16_t>(at + static_cast<std::int8_t>(offset));
      }
      // The condition is popped after the target is read, so pc is past the operand either way; a
      // zero condition jumps.
      if (!PopValue(1, v)) return Error();
      if (v == 0 && !Jump(target)) return Error();
      return Outcome::Continue;
    }
    case tok::kAssigned: {
      if (!Pop(s)) return Error();
      // Cuts the byte stack back to the slot's recorded height, dropping bytes pushed after it.
      if (T().byteTop > s.height) T().byteTop = s.height;  // arguments left behind
      return Outcome::Continue;
    }
    case tok::kPrefixFA: {
      Fetch(t);
      if (t != tok::kStaticInit) return Fail("bad token FA");
      std::uint8_t n;
      Fetch(n);
      // Copies n bytes from the token stream into RAM starting at address 0.
      for (int i = 0; i < n; ++i) Fetch(c_.ram[i]);
      return Outcome::Continue;
    }
    case tok::kPrefixFF:
      break;
    default:
      return Fail("bad token");
  }

  // After the FF prefix, the next byte selects an extended token; any byte not matched here goes
  // to Operation.
  Fetch(t);
  switch (t) {
    case tok::kFork: {
      const std::uint16_t target = FetchWord();
      bool started = false;
      // Whether a task could start is ignored here, so a full task table is not an error.
      Fork(target, started);
      return Outcome::Continue;
    }
    case tok::kIfFork: {
      const std::uint16_t target = FetchWord();
      bool started = false;
      Fork(target, started);
      // The result fills the zero slot below, the jump's condition; the
      // slot's value byte goes at once (the jump pops only the slot).
      return WriteTop(1, started ? 1u : 0u) && Discard(1) ? Outcome::Continue : Error();
    }
    case tok::kBranchOnRef:
    case tok::kBranchOnValue: {
      std::uint8_t count, start;
      Fetch(count);
      Fetch(start);
      const std::uint16_t table = T().pc;
      // The table holds count + 1 little-endian jump targets after the two operand bytes, and a
      // selector out of range continues at after. Example: start 1, count 2 and v 3 use entry 2 at
      // table + 4, and after is table + 6.
      const std::uint16_t after = static_cast<std::uint16_t>(table + 2 * (count + 1));
      // Both forms take only the selector's slot: a computed selector's
      // value byte went with the discard in front of the table token.
      if (!PopValue(1, v)) return Error();
      if (v >= start && v <= static_cast<std::uint32_t>(start) + count) {
        const std::uint16_t entry = static_cast<std::uint16_t>(table + 2 * (v - start));
        return Jump(static_cast<std::uint16_t>(tokens_[entry] | (tokens_[(entry + 1) & 0xFFFF] << 8))) ? Outcome::Continue
                                                                                                       : Error();
      }
      T().pc = after;
      return Outcome::Continue;
    }
    case tok::kExitAdjust: {
      std::uint8_t n, b, p;
      Fetch(n);
      Fetch(b);
      Fetch(p);
      if (!PopValue(1, v)) return Error();
      // The three operands are fetched before the condition is tested, so a false condition leaves
      // pc after them and the task goes on.
      return v ? ExitFrame(n, b, p) : Outcome::Continue;
    }
    case tok::kEepromElement1:
    case tok::kEepromElement2:
    case tok::kEepromElement4: {
      const int size = t == tok::kEepromElement1 ? 1 : t == tok::kEepromElement2 ? 2 : 4;
      std::uint32_t base = 0, index = 0;
      // The base is on top with the index below, so index 3 into 2-byte elements at base 0x0200
      // gives 0x0206.
      if (!PopValue(2, base) || !PopValue(2, index)) return Error();
      return WriteTop(2, base + index * size) ? Outcome::Continue : Error();
    }
    case tok::kEepromRecord: {
      std::uint32_t base = 0, size = 0, index = 0;
      // Here the element size comes from the stack, between the base and the index, instead of
      // from the token.
      if (!PopValue(2, base) || !PopValue(2, size) || !PopValue(2, index)) return Error();
      return WriteTop(2, base + index * size) ? Outcome::Continue : Error();
    }
    default:
      return Operation(t);
  }
}

}  // namespace volsim
