// One token of execution on the token machine's state: the stacks, the
// operations, calls and frames, the console requests, the stack check.
// Internal to the virtual module; TokenMachine::Step runs it.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine_core.h"

namespace volsim {

// One token of execution, with access to the machine's memories.
class Executor {
 public:
  // Holds references only: every stack operation and fault goes straight into the machine's state,
  // so an Executor must not outlive the core, token memory and console it was built on.
  Executor(std::vector<std::uint8_t>& tokens, TokenMachine::Core& core, ConsoleRequest& console, std::string& fault,
           int& faultAt)
      : tokens_(tokens), c_(core), console_(console), fault_(fault), faultAt_(faultAt) {}

  enum class Outcome { Continue, Console, Halted, Fault };
  Outcome Run();

 private:
  // The running task is looked up afresh on each call, so a switch of the current task between
  // calls moves every helper below to the new task.
  Task& T() { return c_.tasks[c_.current]; }

  // Appends the token address as four hex digits, e.g. tokenAt_ 0x1A gives "... at 001A", and
  // records the same address for the caller.
  Outcome Fail(const std::string& text) {
    char where[32];
    std::snprintf(where, sizeof where, " at %04X", static_cast<unsigned>(tokenAt_));
    fault_ = text + where;
    faultAt_ = tokenAt_;
    return Outcome::Fault;
  }

  // Reads the byte at the running task's pc and advances pc, which wraps from 0xFFFF to 0 because
  // it is kept as 16 bits.
  bool Fetch(std::uint8_t& b) {
    b = tokens_[T().pc];
    T().pc = static_cast<std::uint16_t>(T().pc + 1);
    return true;
  }
  // Little-endian: the bytes 0x34 then 0x12 give 0x1234.
  std::uint16_t FetchWord() {
    std::uint8_t lo, hi;
    Fetch(lo);
    Fetch(hi);
    return static_cast<std::uint16_t>(lo | (hi << 8));
  }

  // Stamps the slot with the current byte-stack height, so the slot knows where its value begins;
  // on a full slot stack nothing changes and error_ gives the reason.
  bool Push(Slot s) {
    if (T().slotCount >= kMaxSlots) {
      error_ = "stack overflow";
      return false;
    }
    s.height = static_cast<std::uint16_t>(T().byteTop);
    assert(T().slotCount >= 0 && T().slotCount < kMaxSlots);  // checked just above
    T().slots[T().slotCount++] = s;
    return true;
  }
  // The value is written first, then byteTop is lowered again so that Push stamps the height from
  // below the value, and it is raised only if Push succeeds. A slot overflow therefore leaves
  // byteTop unchanged. Bytes go low first: v 0x1234 with size 2 stores 0x34, 0x12.
  bool PushValue(std::uint32_t v, int size) {
    if (T().byteTop + size > kMaxBytes) {
      error_ = "stack overflow";
      return false;
    }
    Slot s{Space::Stack, static_cast<std::uint16_t>(T().byteTop), 0, 0, 0};
    for (int i = 0; i < size; ++i) T().bytes[T().byteTop++] = static_cast<std::uint8_t>(v >> (8 * i));
    T().byteTop -= size;
    if (!Push(s)) return false;
    T().byteTop += size;
    return true;
  }
  // Gives the same layout as PushValue, but the slot is pushed before the copy, so a slot overflow
  // copies nothing.
  bool PushBytes(const std::uint8_t* data, int size) {
    if (T().byteTop + size > kMaxBytes) {
      error_ = "stack overflow";
      return false;
    }
    Slot s{Space::Stack, static_cast<std::uint16_t>(T().byteTop), 0, 0, 0};
    if (!Push(s)) return false;
    std::memcpy(T().bytes + T().byteTop, data, static_cast<size_t>(size));
    T().byteTop += size;
    return true;
  }
  bool Pop(Slot& s) {
    if (T().slotCount <= 0) {
      error_ = "stack underflow";
      return false;
    }
    s = T().slots[--T().slotCount];
    assert(T().slotCount >= 0 && T().slotCount < kMaxSlots);
    return true;
  }
  bool Top(Slot*& s) {
    if (T().slotCount <= 0) {
      error_ = "stack underflow";
      return false;
    }
    s = &T().slots[T().slotCount - 1];
    return true;
  }
  bool Discard(int n) {
    if (n > T().byteTop) {
      error_ = "stack underflow";
      return false;
    }
    T().byteTop -= n;
    return true;
  }

  // Builds a little-endian value, either from RAM, where addresses wrap within 256 bytes (0xFF
  // plus 1 reads 0x00), or from the task's byte stack, bounded by kMaxBytes. A link slot is
  // refused.
  bool Read(const Slot& s, int size, std::uint32_t& v) {
    v = 0;
    for (int i = 0; i < size; ++i) {
      std::uint8_t b = 0;
      if (s.space == Space::Ram) {
        b = c_.ram[(s.address + i) & 0xFF];
      } else if (s.space == Space::Stack) {
        if (s.address + i >= kMaxBytes) {
          error_ = "stack reference out of range";
          return false;
        }
        b = T().bytes[s.address + i];
      } else {
        error_ = "a call frame used as a value";
        return false;
      }
      v |= static_cast<std::uint32_t>(b) << (8 * i);
    }
    return true;
  }
  bool Write(const Slot& s, int size, std::uint32_t v) {
    for (int i = 0; i < size; ++i) {
      const auto b = static_cast<std::uint8_t>(v >> (8 * i));
      if (s.space == Space::Ram) {
        c_.ram[(s.address + i) & 0xFF] = b;
      } else if (s.space == Space::Stack) {
        if (s.address + i >= kMaxBytes) {
          error_ = "stack reference out of range";
          return false;
        }
        T().bytes[s.address + i] = b;
      } else {
        error_ = "a call frame used as a value";
        return false;
      }
    }
    return true;
  }
  bool PopValue(int size, std::uint32_t& v) {
    Slot s;
    return Pop(s) && Read(s, size, v);
  }
  bool WriteTop(int size, std::uint32_t v) {
    Slot* s;
    return Top(s) && Write(*s, size, v);
  }

  // A programEnd of 0 means the end is unknown, so any target is accepted.
  bool Jump(std::uint16_t target) {
    if (c_.programEnd != 0 && target >= c_.programEnd) {
      error_ = "jump outside the program";
      return false;
    }
    T().pc = target;
    return true;
  }

  // Leaves a procedure: drops locals and their bytes, the two link slots,
  // then the parameters.
  Outcome ExitFrame(int locals, int localBytes, int params);
  Outcome Operation(std::uint8_t code);
  Outcome Arithmetic(int op, int sizeClass);
  Outcome Compare(int op, int sizeClass);
  Outcome ConsoleOut(std::uint8_t code, std::uint32_t value, int bytes);
  Outcome ConsoleIn(std::uint8_t code, int bytes, bool isFloat);
  bool Fork(std::uint16_t address, bool& started);

  // Turns the reason left by the last failing helper into a fault, with a generic text when none
  // was set.
  Outcome Error() { return Fail(error_.empty() ? "machine error" : error_); }

  // The line that starts at the token being run, or nullptr (also while
  // the stack check is off).
  const ExpectedDepth* LineHere() const {
    if (c_.lineAt.empty()) return nullptr;
    const int i = c_.lineAt[tokenAt_];
    return i >= 0 ? &c_.lines[static_cast<size_t>(i)] : nullptr;
  }
  bool StackDepthHolds(const ExpectedDepth& line);

  std::vector<std::uint8_t>& tokens_;
  TokenMachine::Core& c_;
  ConsoleRequest& console_;
  std::string& fault_;
  int& faultAt_;
  // Holds the reason left by the last helper that returned false; Error() reads it.
  std::string error_;
  // Address of the token being run, used in fault texts and to find its source line.
  std::uint16_t tokenAt_ = 0;
};

}  // namespace volsim
