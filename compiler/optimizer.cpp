// Jump optimisation: every jump is compiled in its long form (token and a
// two-byte absolute address); where the target lies close enough the jump
// is turned into its short form (token and a one-byte relative offset) and
// the second address byte is deleted.  Passes repeat until one shortens
// nothing.
//
// Deleting a byte moves every later position of its segment down by one:
// label values, references, relocations, procedure addresses and line
// addresses.  Walking all those tables for every deleted byte is quadratic,
// so the optimiser keeps every such position in one array sorted by value,
// with a Fenwick tree of pending adjustments over it.  A deletion moves a
// contiguous run of that array (the positions in (p, end]) and keeps it
// sorted, so each deletion costs two binary searches and two tree updates.
// The positions are written back to their tables when the passes are done;
// the results are those of deleting byte by byte with RemoveByte.
#include <cstdint>
#include <cstring>

#include "backend.h"
#include "compile_context.h"
#include "compile_run.h"
#include "object_stream.h"
#include "report.h"
#include "symbol_table.h"

namespace kestrel {

namespace {

// Where a tracked position lives.
enum TrackedKind : int { TrackRef, TrackRelocation, TrackSymbol, TrackProcedure, TrackLine };

bool IsLabelCode(std::int64_t v) { return v == kLabelPending || v == kPlaceholder; }

void TreeAdd(CompileContext& cx, int i, int delta) {
  for (++i; i <= cx.trackedCount; i += i & -i) cx.trackedTree[i] += delta;
}

int TreeSum(CompileContext& cx, int i) {  // adjustment of item i
  int s = 0;
  for (++i; i > 0; i -= i & -i) s += cx.trackedTree[i];
  return s;
}

int Current(CompileContext& cx, int slot) { return cx.trackedItems[slot].value + TreeSum(cx, slot); }

// First sorted index whose current value is above v.
int FirstAbove(CompileContext& cx, int v) {
  int lo = 0, hi = cx.trackedCount;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (Current(cx, mid) > v)
      hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

void Track(CompileContext& cx, int value, int kind, int index) {
  if (value < 0 || value > kMaxTrackedValue) return;  // never inside a segment
  cx.trackedUnsorted[cx.trackedCount++] = Tracked{value, kind, index};
}

// Collects every position that a byte deletion moves, as RemoveByte does.
void BuildTracker(CompileContext& cx) {
  cx.trackedCount = 0;
  for (int i = 0; i < cx.RefCount; ++i) {
    cx.refSlot[i] = -1;
    if (cx.Refs[i].Kind != RefDead && cx.Refs[i].Kind != RefAsmWord) Track(cx, cx.Refs[i].Position, TrackRef, i);
  }
  for (int i = 0; i < cx.RelocationCount; ++i) Track(cx, cx.Relocations[i], TrackRelocation, i);
  // Label values, global and (should any be open) local.
  for (int s = 0; s < kSymbolSlots; ++s) {
    cx.symbolSlot[s] = -1;
    if (s >= cx.GlobalSymbolCount && s < cx.LocalSymbolLow) continue;
    if ((cx.SymbolTable[s].Kind & KindLabel) == 0) continue;
    const std::int64_t v = static_cast<std::int64_t>(cx.SymbolTable[s].Value);
    if (!IsLabelCode(v)) Track(cx, static_cast<int>(v), TrackSymbol, s);
  }
  for (int i = 0; i < cx.ProcedureCount; ++i)
    if (cx.Procedures[i].ProcKind == 1 && cx.Procedures[i].Address < static_cast<int>(kPlaceholder))
      Track(cx, cx.Procedures[i].Address, TrackProcedure, i);
  const int lines = cx.CodeLineCount < kMaxLineAddresses ? cx.CodeLineCount : kMaxLineAddresses;
  for (int i = 0; i < lines; ++i) Track(cx, cx.LineAddressTable[i], TrackLine, i);

  // Counting sort by value keeps equal values in table order.  Only the
  // buckets up to the largest value are used (and cleared).
  int top = 0;
  for (int i = 0; i < cx.trackedCount; ++i)
    if (cx.trackedUnsorted[i].value > top) top = cx.trackedUnsorted[i].value;
  std::memset(cx.trackedBucket, 0, sizeof(int) * static_cast<size_t>(top + 2));
  for (int i = 0; i < cx.trackedCount; ++i) ++cx.trackedBucket[cx.trackedUnsorted[i].value + 1];
  for (int v = 1; v <= top + 1; ++v) cx.trackedBucket[v] += cx.trackedBucket[v - 1];
  for (int i = 0; i < cx.trackedCount; ++i) {
    const Tracked& t = cx.trackedUnsorted[i];
    const int slot = cx.trackedBucket[t.value]++;
    cx.trackedItems[slot] = t;
    if (t.kind == TrackRef) cx.refSlot[t.index] = slot;
    if (t.kind == TrackSymbol) cx.symbolSlot[t.index] = slot;
  }
  std::memset(cx.trackedTree, 0, sizeof(int) * static_cast<size_t>(cx.trackedCount + 1));

  // Deletions wait for the end of the passes when no two segments share a
  // byte (a deletion then moves bytes of its own segment only).
  cx.deferDeletion = true;
  for (int i = 0; i < kMaxSegments && cx.deferDeletion; ++i)
    for (int j = i + 1; j < kMaxSegments; ++j) {
      const Segment& a = cx.Segments[i];
      const Segment& b = cx.Segments[j];
      if (a.Start < a.End && b.Start < b.End && a.Start < b.End && b.Start < a.End) cx.deferDeletion = false;
    }
  cx.deletedByte.assign(static_cast<size_t>(kMaxTrackedValue) + 2, 0);
  cx.leftBytes.clear();
  for (int i = 0; i < kMaxSegments; ++i) {
    cx.segmentEndBefore[i] = cx.Segments[i].End;
    cx.segmentLastKept[i] = cx.Segments[i].End - 1;
  }
}

// The byte deleting byte by byte would show at position `p` before the
// passes, `current` being where it now stands: with deletions deferred,
// the nearest byte at or before `p` not deleted.
std::uint8_t StreamByte(CompileContext& cx, int current, int p) {
  if (!cx.deferDeletion) return cx.ObjectStream[current];
  while (p > 0 && cx.deletedByte[static_cast<size_t>(p)]) --p;
  return cx.ObjectStream[p];
}

// Closes up each segment over its deleted bytes, then puts back what each
// deletion left at its segment's old end.
void CloseUpDeletedBytes(CompileContext& cx) {
  if (!cx.deferDeletion) return;
  for (int i = 0; i < kMaxSegments; ++i) {
    const int start = cx.Segments[i].Start < 0 ? 0 : cx.Segments[i].Start;
    const int end = cx.segmentEndBefore[i] < kMaxTrackedValue ? cx.segmentEndBefore[i] : kMaxTrackedValue;
    if (cx.Segments[i].End == cx.segmentEndBefore[i]) continue;  // nothing deleted in it
    int to = start;
    for (int from = start; from < end; ++from)
      if (!cx.deletedByte[static_cast<size_t>(from)]) cx.ObjectStream[to++] = cx.ObjectStream[from];
  }
  for (const auto& [position, byte] : cx.leftBytes) cx.ObjectStream[position] = byte;
}

void WriteBackTracker(CompileContext& cx) {
  for (int slot = 0; slot < cx.trackedCount; ++slot) {
    const Tracked& t = cx.trackedItems[slot];
    const int v = Current(cx, slot);
    switch (t.kind) {
      case TrackRef:
        cx.Refs[t.index].Position = v;
        break;
      case TrackRelocation:
        cx.Relocations[t.index] = v;
        break;
      case TrackSymbol:
        cx.SymbolTable[t.index].Value = ProfileSymbolValue(cx.Console, v);
        break;
      case TrackProcedure:
        cx.Procedures[t.index].Address = v;
        break;
      case TrackLine:
        cx.LineAddressTable[t.index] = v;
        break;
    }
  }
}

int RefPosition(CompileContext& cx, int r) {
  return cx.refSlot[r] >= 0 ? Current(cx, cx.refSlot[r]) : cx.Refs[r].Position;
}

std::int64_t LabelValue(CompileContext& cx, int s) {
  return cx.symbolSlot[s] >= 0 ? Current(cx, cx.symbolSlot[s]) : static_cast<std::int64_t>(cx.SymbolTable[s].Value);
}

// RemoveByte on the tracked positions: the bytes move at once (or at the
// end, when deferred: `before` is the byte's position before the passes),
// the positions through the tree.
void RemoveTrackedByte(CompileContext& cx, int p, int before) {
  const int seg = SegmentOf(cx, p);
  if (seg < 0) return;
  cx.CurrentSegment = seg;
  const int oldEnd = cx.Segments[seg].End;
  if (cx.deferDeletion) {
    // Moving the bytes down leaves the segment's last byte at its old end.
    int& last = cx.segmentLastKept[seg];
    cx.leftBytes.emplace_back(oldEnd - 1, cx.ObjectStream[last]);
    cx.deletedByte[static_cast<size_t>(before)] = 1;
    while (last > cx.Segments[seg].Start && cx.deletedByte[static_cast<size_t>(last)]) --last;
  } else {
    std::memmove(cx.ObjectStream + p, cx.ObjectStream + p + 1, static_cast<size_t>(oldEnd - p - 1));
  }
  cx.Segments[seg].End = oldEnd - 1;
  const int lo = FirstAbove(cx, p);
  const int hi = FirstAbove(cx, oldEnd);
  if (lo < hi) {
    TreeAdd(cx, lo, -1);
    if (hi < cx.trackedCount) TreeAdd(cx, hi, +1);
  }
}

bool IsLongJumpToken(CompileContext& cx, int byte) { return ShortFormOf(cx, byte) >= 0; }

bool ValidRef(CompileContext& cx, int r) { return r >= 0 && r < cx.RefCount; }

// One shortening pass over every label; returns the number of jumps shortened.
int ShorteningPass(CompileContext& cx, bool firstPass, bool& failed) {
  int shortened = 0;
  for (int s = 0; s < cx.GlobalSymbolCount; ++s) {
    const SymbolEntry& e = cx.SymbolTable[s];
    if ((e.Kind & KindLabel) == 0) continue;
    const std::int64_t raw = static_cast<std::int64_t>(e.Value);
    if (IsLabelCode(raw)) {
      // Undefined labels are reported once; neither they nor placeholders
      // have an address that a short jump could reach.
      if (firstPass && raw == kLabelPending) {
        const std::string text = Format("ERROR: Undefined label reference: %s", e.Name);
        WriteReportLine(cx, text);
        RecordRunError(cx, text);
        failed = true;
      }
      continue;
    }
    int guard = cx.RefCount;
    for (int r = e.RefHead; ValidRef(cx, r) && guard-- > 0; r = cx.Refs[r].Next) {
      RefEntry& ref = cx.Refs[r];
      if (ref.Short || ref.TableEntry || ref.Kind == RefDead || ref.Kind == RefAsmWord) continue;
      const int position = RefPosition(cx, r);
      const std::int64_t d = LabelValue(cx, s) - position;
      if (d < -127 || d > 128) continue;
      if (position <= 0 || position > kMaxTrackedValue) continue;
      // Tracked (its position is in range), so its position before the passes is known.
      const int before = cx.trackedItems[cx.refSlot[r]].value;
      const std::uint8_t token = StreamByte(cx, position - 1, before - 1);
      if (!IsLongJumpToken(cx, token)) continue;
      if (!ShortFormUsable(cx, token)) continue;
      ref.Short = 1;
      RemoveTrackedByte(cx, position + 1, before + 1);
      ++shortened;
    }
  }
  return shortened;
}

// Warns about long jumps whose second address byte is the first byte of an
// EEPROM device.
void CheckDeviceBoundaries(CompileContext& cx) {
  if (cx.EepromSize <= 0) return;
  for (int s = 0; s < cx.GlobalSymbolCount; ++s) {
    const SymbolEntry& e = cx.SymbolTable[s];
    if (static_cast<std::uint32_t>(e.Kind) != KindLabel) continue;
    if (static_cast<std::int64_t>(e.Value) == kLabelPending) continue;
    int guard = cx.RefCount;
    for (int r = e.RefHead; ValidRef(cx, r) && guard-- > 0; r = cx.Refs[r].Next) {
      const RefEntry& ref = cx.Refs[r];
      if (ref.Short || ref.TableEntry || ref.Kind == RefDead || ref.Kind == RefAsmWord) continue;
      const int position = ref.Position;
      if (position <= 0 || position > kMaxTrackedValue) continue;
      if (!IsLongJumpToken(cx, cx.ObjectStream[position - 1])) continue;
      if ((position + 1) % cx.EepromSize != 0) continue;
      int line = cx.CodeLineCount < kMaxLineAddresses ? cx.CodeLineCount - 1 : kMaxLineAddresses - 1;
      while (line > 0 && cx.LineAddressTable[line] > position) --line;
      const int address = line >= 0 ? cx.LineAddressTable[line] : 0;
      WriteReportLine(cx, Format("  WARNING: Label Reference Spans Device Boundry in Line at: %4.4hX",
                                 static_cast<unsigned short>(address)));
    }
  }
}

}  // namespace

bool ShortFormUsable(CompileContext& cx, int longToken) {
  const int s = ShortFormOf(cx, longToken);
  return s > 0 && s <= 0xFF;
}

int ShortFormOf(CompileContext& cx, int longToken) {
  // An entry of 0 stands for a construct the processor lacks: no token.
  if (longToken == 0) return -1;
  if (cx.InternalTokenTable[TokLongJump] == longToken) return cx.InternalTokenTable[TokShortJump];
  if (cx.InternalTokenTable[TokLongCondJump] == longToken) return cx.InternalTokenTable[TokShortCondJump];
  if (cx.InternalTokenTable[TokLongCondJump2] == longToken) return cx.InternalTokenTable[TokShortCondJump2];
  return -1;
}

int OptimizePhase(CompileContext& cx) {
  BuildTracker(cx);
  bool failed = false;
  int total = 0;
  for (bool first = true;; first = false) {
    const int shortened = ShorteningPass(cx, first, failed);
    total += shortened;
    if (shortened == 0) break;
  }
  CloseUpDeletedBytes(cx);
  WriteBackTracker(cx);
  CheckDeviceBoundaries(cx);
  return failed ? -1 : total;
}

}  // namespace kestrel
