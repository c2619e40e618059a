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
#include "compile_run.h"
#include "object_stream.h"
#include "report.h"
#include "symbol_table.h"

namespace kestrel {

namespace {

// Where a tracked position lives.
enum TrackedKind : int { TrackRef, TrackRelocation, TrackSymbol, TrackProcedure, TrackLine };

struct Tracked {
  int value;   // value when the tracker was built
  int kind;    // TrackedKind
  int index;   // index in its table
};

constexpr int kMaxTracked = kMaxRefs + kMaxRelocations + kSymbolSlots + kMaxProcedures + kMaxLineAddresses;
constexpr int kMaxTrackedValue = 65536;  // no segment ends above this

Tracked g_items[kMaxTracked];       // sorted by value
Tracked g_unsorted[kMaxTracked];
int g_itemCount = 0;
int g_tree[kMaxTracked + 1];        // Fenwick tree of adjustments (1-based)
int g_bucket[kMaxTrackedValue + 2];
int g_refSlot[kMaxRefs];            // sorted index of a reference, -1 if untracked
int g_symbolSlot[kSymbolSlots];     // sorted index of a label value, -1 if untracked

bool IsLabelCode(std::int64_t v) { return v == kLabelPending || v == kPlaceholder; }

void TreeAdd(int i, int delta) {
  for (++i; i <= g_itemCount; i += i & -i) g_tree[i] += delta;
}

int TreeSum(int i) {  // adjustment of item i
  int s = 0;
  for (++i; i > 0; i -= i & -i) s += g_tree[i];
  return s;
}

int Current(int slot) { return g_items[slot].value + TreeSum(slot); }

// First sorted index whose current value is above v.
int FirstAbove(int v) {
  int lo = 0, hi = g_itemCount;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (Current(mid) > v) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

void Track(int value, int kind, int index) {
  if (value < 0 || value > kMaxTrackedValue) return;  // never inside a segment
  g_unsorted[g_itemCount++] = Tracked{value, kind, index};
}

// Collects every position that a byte deletion moves, as RemoveByte does.
void BuildTracker() {
  g_itemCount = 0;
  for (int i = 0; i < RefCount; ++i) {
    g_refSlot[i] = -1;
    if (Refs[i].Kind != RefDead && Refs[i].Kind != RefAsmWord) Track(Refs[i].Position, TrackRef, i);
  }
  for (int i = 0; i < RelocationCount; ++i) Track(Relocations[i], TrackRelocation, i);
  // Label values, global and (should any be open) local.
  for (int s = 0; s < kSymbolSlots; ++s) {
    g_symbolSlot[s] = -1;
    if (s >= GlobalSymbolCount && s < LocalSymbolLow) continue;
    if ((SymbolTable[s].Kind & KindLabel) == 0) continue;
    const std::int64_t v = static_cast<std::int64_t>(SymbolTable[s].Value);
    if (!IsLabelCode(v)) Track(static_cast<int>(v), TrackSymbol, s);
  }
  for (int i = 0; i < ProcedureCount; ++i)
    if (Procedures[i].ProcKind == 1 && Procedures[i].Address < static_cast<int>(kPlaceholder))
      Track(Procedures[i].Address, TrackProcedure, i);
  const int lines = CodeLineCount < kMaxLineAddresses ? CodeLineCount : kMaxLineAddresses;
  for (int i = 0; i < lines; ++i) Track(LineAddressTable[i], TrackLine, i);

  // Counting sort by value keeps equal values in table order.
  std::memset(g_bucket, 0, sizeof g_bucket);
  for (int i = 0; i < g_itemCount; ++i) ++g_bucket[g_unsorted[i].value + 1];
  for (int v = 1; v <= kMaxTrackedValue + 1; ++v) g_bucket[v] += g_bucket[v - 1];
  for (int i = 0; i < g_itemCount; ++i) {
    const Tracked& t = g_unsorted[i];
    const int slot = g_bucket[t.value]++;
    g_items[slot] = t;
    if (t.kind == TrackRef) g_refSlot[t.index] = slot;
    if (t.kind == TrackSymbol) g_symbolSlot[t.index] = slot;
  }
  std::memset(g_tree, 0, sizeof(int) * static_cast<size_t>(g_itemCount + 1));
}

void WriteBackTracker() {
  for (int slot = 0; slot < g_itemCount; ++slot) {
    const Tracked& t = g_items[slot];
    const int v = Current(slot);
    switch (t.kind) {
      case TrackRef: Refs[t.index].Position = v; break;
      case TrackRelocation: Relocations[t.index] = v; break;
      case TrackSymbol: SymbolTable[t.index].Value = static_cast<SymbolValueT>(v); break;
      case TrackProcedure: Procedures[t.index].Address = v; break;
      case TrackLine: LineAddressTable[t.index] = v; break;
    }
  }
}

int RefPosition(int r) { return g_refSlot[r] >= 0 ? Current(g_refSlot[r]) : Refs[r].Position; }

std::int64_t LabelValue(int s) {
  return g_symbolSlot[s] >= 0 ? Current(g_symbolSlot[s]) : static_cast<std::int64_t>(SymbolTable[s].Value);
}

// RemoveByte on the tracked positions: the bytes move at once, the
// positions through the tree.
void RemoveTrackedByte(int p) {
  const int seg = SegmentOf(p);
  if (seg < 0) return;
  CurrentSegment = seg;
  const int oldEnd = Segments[seg].End;
  std::memmove(ObjectStream + p, ObjectStream + p + 1, static_cast<size_t>(oldEnd - p - 1));
  Segments[seg].End = oldEnd - 1;
  const int lo = FirstAbove(p);
  const int hi = FirstAbove(oldEnd);
  if (lo < hi) {
    TreeAdd(lo, -1);
    if (hi < g_itemCount) TreeAdd(hi, +1);
  }
}

bool IsLongJumpToken(int byte) { return ShortFormOf(byte) >= 0; }

bool ValidRef(int r) { return r >= 0 && r < RefCount; }

// One shortening pass over every label; returns the number of jumps shortened.
int ShorteningPass(bool firstPass, bool& failed) {
  int shortened = 0;
  for (int s = 0; s < GlobalSymbolCount; ++s) {
    const SymbolEntry& e = SymbolTable[s];
    if ((e.Kind & KindLabel) == 0) continue;
    const std::int64_t raw = static_cast<std::int64_t>(e.Value);
    if (IsLabelCode(raw)) {
      // Undefined labels are reported once; neither they nor placeholders
      // have an address that a short jump could reach.
      if (firstPass && raw == kLabelPending) {
        WriteReportLine(Format("ERROR: Undefined label reference: %s", e.Name));
        failed = true;
      }
      continue;
    }
    int guard = RefCount;
    for (int r = e.RefHead; ValidRef(r) && guard-- > 0; r = Refs[r].Next) {
      RefEntry& ref = Refs[r];
      if (ref.Short || ref.TableEntry || ref.Kind == RefDead || ref.Kind == RefAsmWord) continue;
      const int position = RefPosition(r);
      const std::int64_t d = LabelValue(s) - position;
      if (d < -127 || d > 128) continue;
      if (position <= 0 || position > kMaxTrackedValue) continue;
      if (!IsLongJumpToken(ObjectStream[position - 1])) continue;
      if (!ShortFormUsable(ObjectStream[position - 1])) continue;
      ref.Short = 1;
      RemoveTrackedByte(position + 1);
      ++shortened;
    }
  }
  return shortened;
}

// Warns about long jumps whose second address byte is the first byte of an
// EEPROM device.
void CheckDeviceBoundaries() {
  if (EepromSize <= 0) return;
  for (int s = 0; s < GlobalSymbolCount; ++s) {
    const SymbolEntry& e = SymbolTable[s];
    if (static_cast<std::uint32_t>(e.Kind) != KindLabel) continue;
    if (static_cast<std::int64_t>(e.Value) == kLabelPending) continue;
    int guard = RefCount;
    for (int r = e.RefHead; ValidRef(r) && guard-- > 0; r = Refs[r].Next) {
      const RefEntry& ref = Refs[r];
      if (ref.Short || ref.TableEntry || ref.Kind == RefDead || ref.Kind == RefAsmWord) continue;
      const int position = ref.Position;
      if (position <= 0 || position > kMaxTrackedValue) continue;
      if (!IsLongJumpToken(ObjectStream[position - 1])) continue;
      if ((position + 1) % EepromSize != 0) continue;
      int line = CodeLineCount < kMaxLineAddresses ? CodeLineCount - 1 : kMaxLineAddresses - 1;
      while (line > 0 && LineAddressTable[line] > position) --line;
      const int address = line >= 0 ? LineAddressTable[line] : 0;
      WriteReportLine(Format("  WARNING: Label Reference Spans Device Boundry in Line at: %4.4hX",
                             static_cast<unsigned short>(address)));
    }
  }
}

}  // namespace

bool ShortFormUsable(int longToken) {
  const int s = ShortFormOf(longToken);
  return s > 0 && s <= 0xFF;
}

int ShortFormOf(int longToken) {
  // An entry of 0 stands for a construct the processor lacks: no token.
  if (longToken == 0) return -1;
  if (InternalTokenTable[TokLongJump] == longToken) return InternalTokenTable[TokShortJump];
  if (InternalTokenTable[TokLongCondJump] == longToken) return InternalTokenTable[TokShortCondJump];
  if (InternalTokenTable[TokLongCondJump2] == longToken) return InternalTokenTable[TokShortCondJump2];
  return -1;
}

int OptimizePhase() {
  BuildTracker();
  bool failed = false;
  int total = 0;
  for (bool first = true;; first = false) {
    const int shortened = ShorteningPass(first, failed);
    total += shortened;
    if (shortened == 0) break;
  }
  WriteBackTracker();
  CheckDeviceBoundaries();
  return failed ? -1 : total;
}

}  // namespace kestrel
