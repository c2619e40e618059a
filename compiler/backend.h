// Phases that follow the compile phase: jump optimisation, linking, the
// token file and the symbol file.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "object_stream.h"
#include "symbol_table.h"

namespace kestrel {

struct CompileContext;

// Number of jumps shortened, or -1 when a label used by a jump is undefined.
int OptimizePhase(CompileContext& cx);
// 0 success, -1 failure.
int LinkPhase(CompileContext& cx);
int GenerateCodePhase(CompileContext& cx);
int GenerateSymbolFilePhase(CompileContext& cx);
// Writes the line depth file: one line "AAAA slots bytes" (and " GOSUB")
// per checked code line, with the line's final address; 0 or -1.
int WriteLineDepthFile(CompileContext& cx);
// Writes the global data symbol block to the temporary file after STARTUP.
void WriteDataSymbolBlock(CompileContext& cx);

// Short form of a long jump token (entry 22, 24 or 33), or -1 when the
// token is none of them.
int ShortFormOf(CompileContext& cx, int longToken);
// Whether a jump with this long token can be shortened: its short form is
// a one-byte token.
bool ShortFormUsable(CompileContext& cx, int longToken);

// A position that a byte deletion of the jump optimisation moves.
struct Tracked {
  int value;  // value when the tracker was built
  int kind;   // where it lives (the optimiser's TrackedKind)
  int index;  // index in its table
};

inline constexpr int kMaxTracked = kMaxRefs + kMaxRelocations + kSymbolSlots + kMaxProcedures + kMaxLineAddresses;
inline constexpr int kMaxTrackedValue = 65536;  // no segment ends above this

// The back end's state: the optimiser's tracker (every position that a
// deleted byte moves, sorted, with a Fenwick tree of pending adjustments)
// and what the link leaves.
struct BackEndState {
  Tracked trackedItems[kMaxTracked];     // sorted by value
  Tracked trackedUnsorted[kMaxTracked];  // in table order, before the sort
  int trackedCount = 0;
  int trackedTree[kMaxTracked + 1];         // Fenwick tree of adjustments (1-based)
  int trackedBucket[kMaxTrackedValue + 2];  // counting sort's buckets
  int refSlot[kMaxRefs];                    // sorted index of a reference, -1 if untracked
  int symbolSlot[kSymbolSlots];             // sorted index of a label value, -1 if untracked
  // Deleted bytes, while the segments do not overlap: the stream keeps its
  // bytes until the passes are done and is then closed up once, leaving
  // behind each segment's end what deleting byte by byte leaves there.
  bool deferDeletion = false;
  std::vector<std::uint8_t> deletedByte;  // by position before the passes: 1 once deleted
  int segmentEndBefore[kMaxSegments];     // each segment's end before the passes
  int segmentLastKept[kMaxSegments];      // its last byte not deleted (a position before the passes)
  // (position, byte) that each deletion leaves at its segment's old end.
  std::vector<std::pair<int, std::uint8_t>> leftBytes;
  // The code size as left by the link: the largest segment end, or the
  // ALLOCATE base when the program set one at or above it.
  int CodeSize = 0;
};

}  // namespace kestrel
