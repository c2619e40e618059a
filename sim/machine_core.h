// The token machine's execution state as its two halves share it: the
// machine (loading, registers, the scheduler; token_machine.cpp) and the
// executor of single tokens (executor.cpp).  Internal to the virtual
// module.
#pragma once

#include <cstdint>
#include <vector>

#include "module_float.h"
#include "token_machine.h"

namespace volsim {


constexpr int kMaxTasks = 4;
constexpr int kMaxSlots = 96;    // slots of one task's stack
constexpr int kMaxBytes = 1024;  // value bytes of one task's stack
constexpr int kTimeSlice = 16;   // tokens a task runs before the next takes over

enum class Space : std::uint8_t { Ram, Stack, Link };

struct Slot {
  Space space;
  std::uint16_t address;     // RAM location, or offset in the byte stack
  std::uint16_t height;      // byte-stack height when the slot was pushed
  std::uint16_t returnTo;    // link slots: the return address
  std::uint8_t endsTask;     // link slots: returning through it ends the task
  std::uint8_t subroutine = 0;  // link slots of a GOSUB (known to the stack check only)
};

struct Task {
  bool alive = false;
  std::uint16_t pc = 0;
  int slotCount = 0;
  int byteTop = 0;
  Slot slots[kMaxSlots];
  std::uint8_t bytes[kMaxBytes];
};

inline double DecodeFloat(std::uint32_t v) { return volmar::ModuleFloatToDouble(v); }
inline std::uint32_t EncodeFloat(double x) { return volmar::SaturatedModuleFloat(x); }

inline int SizeOfClass(int sizeClass) { return sizeClass == 0 ? 1 : sizeClass == 1 ? 2 : 4; }

inline std::int32_t SignExtend(std::uint32_t v, int size) {
  if (size == 1) return static_cast<std::int32_t>(v & 0xFF);  // bytes are unsigned
  if (size == 2) return static_cast<std::int16_t>(v & 0xFFFF);
  return static_cast<std::int32_t>(v);
}


struct TokenMachine::Core {
  Task tasks[kMaxTasks];
  int current = 0;
  int slice = 0;
  std::uint8_t ram[256] = {};
  std::uint8_t plainRegisters[256] = {};
  // Where a pending console input goes.
  Slot inputTarget{};
  int inputTask = 0;
  int inputSize = 0;
  bool inputFloat = false;
  // A text being printed a character at a time.
  std::uint16_t textCursor = 0;
  bool textPending = false;
  std::uint16_t programEnd = 0;  // first address after code and data, 0 when unknown
  // The stack check: the expected depths, and per token address the index
  // of the line starting there (-1 for none); both empty while it is off.
  std::vector<ExpectedDepth> lines;
  std::vector<int> lineAt;
};

}  // namespace volsim
