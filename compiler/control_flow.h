// Control-flow statements of function bodies: conditional blocks, branch
// tables, loops, jumps and calls.
#pragma once

namespace kestrel {

inline constexpr int kMaxBlockDepth = 49;

enum BlockKind { BlockConditional = 0, BlockLoop = 1, BlockBranchTable = 2 };

struct BlockEntry {
  int Kind;
  long Serial;
  int Clause;
};

extern BlockEntry BlockStack[kMaxBlockDepth + 1];  // entries 1..49
extern int BlockDepth;
extern long BlockSerial;

void ResetControlFlow();
// A function header: no blocks open, and the header takes one serial number.
void StartFunctionBlocks();

// Removes `count` bytes at `position` from the object stream, moving every
// recorded position behind them down by `count`.
void RemoveObjectBytes(int position, int count);

// Reserves the two address bytes of a jump whose label could not be made.
void ReserveJumpAddress();

}  // namespace kestrel
