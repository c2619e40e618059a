/*
 * Builds a compile run's output: a byte stream of tokens split into segments, a table of
 * references that are chained per symbol or procedure for the link to patch, a list of
 * data-address relocations, and an array of assembly words. ResetObjectStream must run first,
 * since it clears every count and restores the per-run token table. The Emit functions append at
 * ObjectPosition; when a store is full, the error is reported once through its Full flag and later
 * output is dropped. Reference adders record the current position and reserve two zero bytes.
 * RemoveBytes and InsertByte move code and keep the recorded positions in step with it.
 */
#include "object_stream.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "compile_context.h"
#include "report.h"
#include "symbol_table.h"

namespace kestrel {

// Linear search; a path not yet listed is appended, so its index stays fixed for the run, and -1
// is returned once kMaxLineSourceFiles paths are held.
int LineSourceFileIndex(CompileContext& cx, const char* path) {
  for (int i = 0; i < cx.LineSourceFileCount; ++i)
    if (cx.LineSourceFiles[i] == path) return i;
  if (cx.LineSourceFileCount >= kMaxLineSourceFiles) return -1;
  cx.LineSourceFiles[cx.LineSourceFileCount] = path;
  return cx.LineSourceFileCount++;
}

// ORDER InternalToken
const std::uint16_t kDefaultInternalTokens[kInternalTokens] = {
    0xFF22, 0xFF21, 0xFF20, 0xFF24, 0xE1, 0xE3, 0xE5, 0xE0,    // 0..7
    0xE7, 0xE8, 0xE9, 0xEA, 0xE6, 0xEB, 0xED, 0xEF,            // 8..15
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF6, 0xF7, 0xF8,            // 16..23
    0xF9, 0xFA, 0xFD, 0xCC, 0xD1, 0xDB, 0xC0, 0x80,            // 24..31
    0xF8, 0xF9, 0xEF, 0xFF1E, 0xA9, 0xFAE0, 0xFAE0, 0xF4,      // 32..39
    0, 0, 0, 0, 0, 0, 0, 0,                                    // 40..47
};

namespace {

// Pushes the new reference onto the front of the chain whose head is passed in, so a chain runs
// newest first; returns -1 without linking when the table is full.
int NewRef(CompileContext& cx, std::uint32_t kind, int position, int& head) {
  if (cx.RefCount >= kMaxRefs) {
    if (!cx.refsFull) ReportError(cx, Format("Too many label references (at most %d)", kMaxRefs));
    cx.refsFull = true;
    return -1;
  }
  RefEntry& r = cx.Refs[cx.RefCount];
  r.Kind = kind;
  r.Short = 0;
  r.TableEntry = 0;
  r.Position = position;
  r.Next = head;
  head = cx.RefCount;
  return cx.RefCount++;
}

// Two zero bytes hold the place of an address that the link writes, low byte first.
void ReserveAddress(CompileContext& cx) {
  EmitByte(cx, 0);
  EmitByte(cx, 0);
}
}  // namespace

// The internal token table is copied from the defaults so that changes made during a run do not
// carry into the next; outside the console profile, a preset block of assembly words follows
// kAsmFirstWord.
void ResetObjectStream(CompileContext& cx) {
  cx.ObjectPosition = 0;
  cx.ObjectHigh = 0;
  for (Segment& s : cx.Segments) s = Segment{0, 0, 65536};
  cx.SegmentCount = 0;
  cx.CurrentSegment = 0;
  cx.RefCount = 0;
  cx.RelocationCount = 0;
  cx.AsmWordCount = kAsmFirstWord;
  if (!cx.Console) {
    for (int i = 0; i < kAsmPresetWords; ++i) cx.AsmWords[kAsmFirstWord + i] = 0x2800;
    cx.AsmWordCount = kAsmFirstWord + kAsmPresetWords;
  }
  cx.AsmWordsDefined = cx.AsmWordCount;
  std::memcpy(cx.InternalTokenTable, kDefaultInternalTokens, sizeof cx.InternalTokenTable);
  cx.VectorNext = 0;
  cx.LineStartMark = 0;
  cx.CodeLineCount = 0;
  cx.LineSourceFileCount = 0;
  cx.objectFull = cx.refsFull = cx.relocationsFull = cx.asmFull = false;
}

// ObjectHigh marks how far the stream holds bytes of this run. Moving past it zero-fills the gap:
// with high 10 and a move to 14, bytes 10 to 13 become 0 and high becomes 14. Moving back keeps
// the bytes.
void MoveObjectPosition(CompileContext& cx, int position) {
  assert(position >= 0 && position <= static_cast<int>(sizeof cx.ObjectStream));
  // EmitByte advances ObjectPosition without touching ObjectHigh, so the mark is brought up to
  // date first.
  if (cx.ObjectPosition > cx.ObjectHigh) cx.ObjectHigh = cx.ObjectPosition;
  if (position > cx.ObjectHigh) {
    std::memset(cx.ObjectStream + cx.ObjectHigh, 0, static_cast<size_t>(position - cx.ObjectHigh));
    cx.ObjectHigh = position;
  }
  cx.ObjectPosition = position;
}

// Same rule as MoveObjectPosition, for assembly words, using AsmWordsDefined as the mark.
void MoveAsmWordCount(CompileContext& cx, int index) {
  assert(index >= 0 && index <= kAsmWordCapacity);
  if (cx.AsmWordCount > cx.AsmWordsDefined) cx.AsmWordsDefined = cx.AsmWordCount;
  if (index > cx.AsmWordsDefined) {
    std::fill(cx.AsmWords + cx.AsmWordsDefined, cx.AsmWords + index, std::uint16_t{0});
    cx.AsmWordsDefined = index;
  }
  cx.AsmWordCount = index;
}

void EmitByte(CompileContext& cx, std::uint8_t byte) {
  if (cx.ObjectPosition >= ObjectCapacity(cx.Console)) {
    if (!cx.objectFull) ReportError(cx, Format("Object code exceeds %d bytes", ObjectCapacity(cx.Console)));
    cx.objectFull = true;
    return;
  }
  cx.ObjectStream[cx.ObjectPosition++] = byte;
}

// Outside the console profile a code of 0 is refused. Codes above 255 go out high byte first:
// 0xFF22 becomes FF then 22.
void EmitToken(CompileContext& cx, std::uint16_t code) {
  if (code == 0 && !cx.Console) {
    ReportError(cx, "Internal Token Code Requested not Supported by Speccified Processor");
    return;
  }
  if (code > 255) EmitByte(cx, static_cast<std::uint8_t>(code >> 8));
  EmitByte(cx, static_cast<std::uint8_t>(code & 0xFF));
}

void EmitInternalToken(CompileContext& cx, InternalToken index) { EmitToken(cx, cx.InternalTokenTable[index]); }

// The relocation records the low byte's position, so the link adds the data area's base to the
// two-byte value here.
void EmitWordLiteral(CompileContext& cx, std::uint16_t value, bool isDataOffset) {
  EmitInternalToken(cx, TokLiteralWord);
  if (isDataOffset) AddRelocation(cx, cx.ObjectPosition);
  EmitByte(cx, static_cast<std::uint8_t>(value & 0xFF));
  EmitByte(cx, static_cast<std::uint8_t>(value >> 8));
}

void AddLabelRef(CompileContext& cx, int symbol) {
  assert(symbol >= 0 && symbol < kSymbolSlots);
  NewRef(cx, RefLabel, cx.ObjectPosition, cx.SymbolTable[symbol].RefHead);
  ReserveAddress(cx);
}

void AddProcRef(CompileContext& cx, int procedure, std::uint32_t kind) {
  assert(procedure >= 0 && procedure < cx.ProcedureCount);
  NewRef(cx, kind, cx.ObjectPosition, cx.Procedures[procedure].CallRefHead);
  ReserveAddress(cx);
}

// ObjectPosition is left at the new VectorNext, just after the slot.
void AddVectorRef(CompileContext& cx, int symbol) {
  // Vector slots are the first bytes of the stream and belong to no line.
  MoveObjectPosition(cx, cx.VectorNext);
  NewRef(cx, RefLabel, cx.VectorNext, cx.SymbolTable[symbol].RefHead);
  ReserveAddress(cx);
  cx.VectorNext += 2;
  SetLineStart(cx, cx.ObjectPosition);
}

void DefineLabel(CompileContext& cx, int symbol) {
  assert(symbol >= 0 && symbol < kSymbolSlots);
  cx.SymbolTable[symbol].Value = ProfileSymbolValue(cx.Console, cx.ObjectPosition);
}

// Every reference in the chain becomes dead, and the symbol's kind is cleared, so the link skips
// the whole chain.
void KillLabelRefs(CompileContext& cx, int symbol) {
  for (int r = cx.SymbolTable[symbol].RefHead; r >= 0; r = cx.Refs[r].Next) {
    cx.Refs[r].Kind = RefDead;
    cx.Refs[r].Position = 0xFFFF;
  }
  cx.SymbolTable[symbol].Kind = 0;
}

void SetLineStart(CompileContext& cx, int position) { cx.LineStartMark = position; }

void AddRelocation(CompileContext& cx, int position) {
  if (cx.RelocationCount >= kMaxRelocations) {
    if (!cx.relocationsFull) ReportError(cx, Format("Too many data address relocations (at most %d)", kMaxRelocations));
    cx.relocationsFull = true;
    return;
  }
  cx.Relocations[cx.RelocationCount++] = position;
}

void EmitAsmWord(CompileContext& cx, std::uint16_t word) {
  if (cx.AsmWordCount >= kAsmWordCapacity) {
    if (!cx.asmFull) ReportError(cx, Format("Assembly code exceeds %d words", kAsmWordCapacity));
    cx.asmFull = true;
    return;
  }
  cx.AsmWords[cx.AsmWordCount++] = word;
}

// The position is an index into AsmWords, not a stream offset; no bytes are reserved, and the
// byte-moving functions leave these references alone.
void AddAsmRef(CompileContext& cx, int symbol, int wordIndex) {
  NewRef(cx, RefAsmWord, wordIndex, cx.SymbolTable[symbol].RefHead);
}

// Closes the current segment at ObjectPosition before opening the next. A start ahead of the
// position zero-fills up to it; a start behind it does not move output back. Past kMaxSegments the
// count still rises, but no segment is opened.
void BeginSegment(CompileContext& cx, int start, int maxEnd) {
  if (cx.SegmentCount > 0) {
    cx.Segments[cx.CurrentSegment].End = cx.ObjectPosition;
    if (cx.ObjectPosition > cx.Segments[cx.CurrentSegment].MaxEnd)
      ReportError(cx, "previous SEGMENT exceeded maximum size specified.");
  }
  if (cx.SegmentCount >= kMaxSegments) {
    ++cx.SegmentCount;
    ReportError(cx, "number SEGMENTs exceeds compiler maximum.");
    return;
  }
  cx.CurrentSegment = cx.SegmentCount++;
  cx.Segments[cx.CurrentSegment].Start = start;
  if (start > cx.ObjectPosition) MoveObjectPosition(cx, start);
  cx.Segments[cx.CurrentSegment].MaxEnd = maxEnd;
}

// Moves the bytes in [p+count, end) down by count; bytes from end on and ObjectPosition stay.
// Example: p=10, count=2, end=20 copies bytes 12 to 19 to 10 to 17, and a reference at 15 becomes
// 13.
void RemoveBytes(CompileContext& cx, int p, int count, int end) {
  if (count <= 0 || p < 0 || p + count > end) return;
  std::memmove(cx.ObjectStream + p, cx.ObjectStream + p + count, static_cast<size_t>(end - p - count));
  // Every recorded position behind the removed bytes, up to `end`, moves
  // down with the code.
  auto shift = [&](int& q) {
    // The bound includes end, so a label at the end of the moved range also shifts, while
    // positions inside the removed bytes stay as they are.
    if (q >= p + count && q <= end) q -= count;
  };
  for (int i = 0; i < cx.RefCount; ++i)
    if (cx.Refs[i].Kind != RefDead && cx.Refs[i].Kind != RefAsmWord) shift(cx.Refs[i].Position);
  for (int i = 0; i < cx.RelocationCount; ++i) shift(cx.Relocations[i]);
  auto shiftLabel = [&](int s) {
    if ((cx.SymbolTable[s].Kind & KindLabel) == 0) return;
    const auto raw = static_cast<std::uint32_t>(cx.SymbolTable[s].Value);
    if (raw == kLabelPending || raw == kPlaceholder) return;  // codes, not addresses
    // The shifted address is stored back through ProfileSymbolValue, the same way DefineLabel
    // stores it.
    int v = static_cast<int>(cx.SymbolTable[s].Value);
    shift(v);
    cx.SymbolTable[s].Value = ProfileSymbolValue(cx.Console, v);
  };
  for (int s = 0; s < cx.GlobalSymbolCount; ++s) shiftLabel(s);
  // Local symbols fill the table from its top down to LocalSymbolLow.
  for (int s = kSymbolSlots - 1; s >= cx.LocalSymbolLow; --s) shiftLabel(s);
  for (int i = 0; i < cx.ProcedureCount; ++i)
    if (cx.Procedures[i].ProcKind == 1 && cx.Procedures[i].Address < 0xfffe) shift(cx.Procedures[i].Address);
  for (int i = 0; i < cx.CodeLineCount; ++i) shift(cx.LineAddressTable[i]);
}

// Ranges are half-open [Start, End); if several match, the last one wins, and -1 means no segment
// holds p.
int SegmentOf(CompileContext& cx, int p) {
  int seg = -1;
  for (int i = 0; i < kMaxSegments; ++i)
    if (cx.Segments[i].Start <= p && p < cx.Segments[i].End) seg = i;
  return seg;
}

// The removal stays inside p's segment, so later segments keep their bytes; that segment's End
// shrinks by one and it becomes current.
void RemoveByte(CompileContext& cx, int p) {
  const int seg = SegmentOf(cx, p);
  if (seg < 0) return;
  cx.CurrentSegment = seg;
  const int oldEnd = cx.Segments[seg].End;
  RemoveBytes(cx, p, 1, oldEnd);
  cx.Segments[seg].End = oldEnd - 1;
}

namespace {
// InsertByte's precondition: the references before `firstRef` all lie
// before `position` (or hold no position in the stream).
bool NoOlderRefFrom(const CompileContext& cx, int position, int firstRef) {
  for (int i = 0; i < firstRef && i < cx.RefCount; ++i)
    if (cx.Refs[i].Kind != RefDead && cx.Refs[i].Kind != RefAsmWord && cx.Refs[i].Position >= position) return false;
  return true;
}
}  // namespace

// Opens a byte at p by moving [p, ObjectPosition) up one; the old byte stays at p for the caller
// to overwrite. Only relocations at or after p and references from firstRef on are moved.
void InsertByte(CompileContext& cx, int p, int firstRef) {
  assert(p >= 0 && p <= cx.ObjectPosition);
  assert(firstRef >= 0 && firstRef <= cx.RefCount);
  assert(NoOlderRefFrom(cx, p, firstRef));
  if (cx.ObjectPosition >= ObjectCapacity(cx.Console)) {
    EmitByte(cx, 0);  // reports the full stream
    return;
  }
  std::memmove(cx.ObjectStream + p + 1, cx.ObjectStream + p, static_cast<size_t>(cx.ObjectPosition - p));
  ++cx.ObjectPosition;
  for (int i = 0; i < cx.RelocationCount; ++i)
    if (cx.Relocations[i] >= p) ++cx.Relocations[i];
  // Dead references are shifted as well; only assembly-word references are skipped, since their
  // positions are word indices.
  for (int i = firstRef; i < cx.RefCount; ++i)
    if (cx.Refs[i].Kind != RefAsmWord) ++cx.Refs[i].Position;
}

}  // namespace kestrel
