// Control-flow statements of function bodies: conditional blocks, branch
// tables, loops, jumps and calls.
#pragma once

namespace kestrel {

struct CompileContext;

inline constexpr int kMaxBlockDepth = 49;

enum BlockKind { BlockConditional = 0, BlockLoop = 1, BlockBranchTable = 2 };

struct BlockEntry {
  int Kind;
  long Serial;
  int Clause;
};

// The open blocks of the function being compiled.
struct ControlFlowState {
  BlockEntry BlockStack[kMaxBlockDepth + 1];  // entries 1..49
  int BlockDepth = 0;
  long BlockSerial = 0;  // serial number of the next block (names its labels)
};

void ResetControlFlow(CompileContext& cx);
// A function header: no blocks open, and the header takes one serial number.
void StartFunctionBlocks(CompileContext& cx);

// Removes `count` bytes at `position` from the object stream, moving every
// recorded position behind them down by `count`.
void RemoveObjectBytes(CompileContext& cx, int position, int count);

// Reserves the two address bytes of a jump whose label could not be made.
void ReserveJumpAddress(CompileContext& cx);

}  // namespace kestrel
