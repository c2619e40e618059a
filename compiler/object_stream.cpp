#include "object_stream.h"

#include <cstring>

#include "report.h"
#include "symbol_table.h"

namespace kestrel {

std::uint8_t ObjectStream[65536];
int ObjectPosition = 0;
Segment Segments[kMaxSegments];
int SegmentCount = 0;
int CurrentSegment = 0;
RefEntry Refs[kMaxRefs];
int RefCount = 0;
int Relocations[kMaxRelocations];
int RelocationCount = 0;
std::uint16_t AsmWords[kAsmWordCapacity];
int AsmWordCount = kAsmFirstWord;
std::uint16_t InternalTokenTable[kInternalTokens];
int VectorNext = 0;
int LineStartMark = 0;
int LineAddressTable[kMaxLineAddresses];
LineDepth LineDepthTable[kMaxLineAddresses];
LineSource LineSourceTable[kMaxLineAddresses];
std::string LineSourceFiles[kMaxLineSourceFiles];
int LineSourceFileCount = 0;

int LineSourceFileIndex(const char* path) {
  for (int i = 0; i < LineSourceFileCount; ++i)
    if (LineSourceFiles[i] == path) return i;
  if (LineSourceFileCount >= kMaxLineSourceFiles) return -1;
  LineSourceFiles[LineSourceFileCount] = path;
  return LineSourceFileCount++;
}
int CodeLineCount = 0;

const std::uint16_t kDefaultInternalTokens[kInternalTokens] = {
    0xFF22, 0xFF21, 0xFF20, 0xFF24, 0xE1, 0xE3, 0xE5, 0xE0,    // 0..7
    0xE7, 0xE8, 0xE9, 0xEA, 0xE6, 0xEB, 0xED, 0xEF,            // 8..15
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF6, 0xF7, 0xF8,            // 16..23
    0xF9, 0xFA, 0xFD, 0xCC, 0xD1, 0xDB, 0xC0, 0x80,            // 24..31
    0xF8, 0xF9, 0xEF, 0xFF1E, 0xA9, 0xFAE0, 0xFAE0, 0xF4,      // 32..39
    0, 0, 0, 0, 0, 0, 0, 0,                                    // 40..47
};

namespace {
bool g_objectFull = false;
bool g_refsFull = false;
bool g_relocationsFull = false;
bool g_asmFull = false;

int NewRef(std::uint32_t kind, int position, int& head) {
  if (RefCount >= kMaxRefs) {
    if (!g_refsFull) ReportError(Format("Too many label references (at most %d)", kMaxRefs));
    g_refsFull = true;
    return -1;
  }
  RefEntry& r = Refs[RefCount];
  r.Kind = kind;
  r.Short = 0;
  r.TableEntry = 0;
  r.Position = position;
  r.Next = head;
  head = RefCount;
  return RefCount++;
}

void ReserveAddress() {
  EmitByte(0);
  EmitByte(0);
}
}  // namespace

void ResetObjectStream() {
  ObjectPosition = 0;
  for (Segment& s : Segments) s = Segment{0, 0, 65536};
  SegmentCount = 0;
  CurrentSegment = 0;
  RefCount = 0;
  RelocationCount = 0;
  AsmWordCount = kAsmFirstWord;
  if constexpr (!kConsole) {
    for (int i = 0; i < kAsmPresetWords; ++i) AsmWords[kAsmFirstWord + i] = 0x2800;
    AsmWordCount = kAsmFirstWord + kAsmPresetWords;
  }
  std::memcpy(InternalTokenTable, kDefaultInternalTokens, sizeof InternalTokenTable);
  VectorNext = 0;
  LineStartMark = 0;
  CodeLineCount = 0;
  LineSourceFileCount = 0;
  g_objectFull = g_refsFull = g_relocationsFull = g_asmFull = false;
}

void EmitByte(std::uint8_t byte) {
  if (ObjectPosition >= kObjectCapacity) {
    if (!g_objectFull) ReportError(Format("Object code exceeds %d bytes", kObjectCapacity));
    g_objectFull = true;
    return;
  }
  ObjectStream[ObjectPosition++] = byte;
}

void EmitToken(std::uint16_t code) {
  if (code == 0 && !kConsole) {
    ReportError("Internal Token Code Requested not Supported by Speccified Processor");
    return;
  }
  if (code > 255) EmitByte(static_cast<std::uint8_t>(code >> 8));
  EmitByte(static_cast<std::uint8_t>(code & 0xFF));
}

void EmitInternalToken(int index) { EmitToken(InternalTokenTable[index]); }

void EmitWordLiteral(std::uint16_t value, bool isDataOffset) {
  EmitInternalToken(TokLiteralWord);
  if (isDataOffset) AddRelocation(ObjectPosition);
  EmitByte(static_cast<std::uint8_t>(value & 0xFF));
  EmitByte(static_cast<std::uint8_t>(value >> 8));
}

void AddLabelRef(int symbol) {
  NewRef(RefLabel, ObjectPosition, SymbolTable[symbol].RefHead);
  ReserveAddress();
}

void AddProcRef(int procedure, std::uint32_t kind) {
  NewRef(kind, ObjectPosition, Procedures[procedure].CallRefHead);
  ReserveAddress();
}

void AddVectorRef(int symbol) {
  // Vector slots are the first bytes of the stream and belong to no line.
  ObjectPosition = VectorNext;
  NewRef(RefLabel, VectorNext, SymbolTable[symbol].RefHead);
  ReserveAddress();
  VectorNext += 2;
  SetLineStart(ObjectPosition);
}

void DefineLabel(int symbol) { SymbolTable[symbol].Value = static_cast<SymbolValueT>(ObjectPosition); }

void KillLabelRefs(int symbol) {
  for (int r = SymbolTable[symbol].RefHead; r >= 0; r = Refs[r].Next) {
    Refs[r].Kind = RefDead;
    Refs[r].Position = 0xFFFF;
  }
  SymbolTable[symbol].Kind = 0;
}

void SetLineStart(int position) { LineStartMark = position; }

void AddRelocation(int position) {
  if (RelocationCount >= kMaxRelocations) {
    if (!g_relocationsFull) ReportError(Format("Too many data address relocations (at most %d)", kMaxRelocations));
    g_relocationsFull = true;
    return;
  }
  Relocations[RelocationCount++] = position;
}

void EmitAsmWord(std::uint16_t word) {
  if (AsmWordCount >= kAsmWordCapacity) {
    if (!g_asmFull) ReportError(Format("Assembly code exceeds %d words", kAsmWordCapacity));
    g_asmFull = true;
    return;
  }
  AsmWords[AsmWordCount++] = word;
}

void AddAsmRef(int symbol, int wordIndex) { NewRef(RefAsmWord, wordIndex, SymbolTable[symbol].RefHead); }

void BeginSegment(int start, int maxEnd) {
  if (SegmentCount > 0) {
    Segments[CurrentSegment].End = ObjectPosition;
    if (ObjectPosition > Segments[CurrentSegment].MaxEnd)
      ReportError("previous SEGMENT exceeded maximum size specified.");
  }
  if (SegmentCount >= kMaxSegments) {
    ++SegmentCount;
    ReportError("number SEGMENTs exceeds compiler maximum.");
    return;
  }
  CurrentSegment = SegmentCount++;
  Segments[CurrentSegment].Start = start;
  if (start > ObjectPosition) ObjectPosition = start;
  Segments[CurrentSegment].MaxEnd = maxEnd;
}

void RemoveBytes(int p, int count, int end) {
  if (count <= 0 || p < 0 || p + count > end) return;
  std::memmove(ObjectStream + p, ObjectStream + p + count, static_cast<size_t>(end - p - count));
  // Every recorded position behind the removed bytes, up to `end`, moves
  // down with the code.
  auto shift = [&](int& q) {
    if (q >= p + count && q <= end) q -= count;
  };
  for (int i = 0; i < RefCount; ++i)
    if (Refs[i].Kind != RefDead && Refs[i].Kind != RefAsmWord) shift(Refs[i].Position);
  for (int i = 0; i < RelocationCount; ++i) shift(Relocations[i]);
  auto shiftLabel = [&](int s) {
    if ((SymbolTable[s].Kind & KindLabel) == 0) return;
    const auto raw = static_cast<std::uint32_t>(SymbolTable[s].Value);
    if (raw == kLabelPending || raw == kPlaceholder) return;  // codes, not addresses
    int v = static_cast<int>(SymbolTable[s].Value);
    shift(v);
    SymbolTable[s].Value = static_cast<SymbolValueT>(v);
  };
  for (int s = 0; s < GlobalSymbolCount; ++s) shiftLabel(s);
  for (int s = kSymbolSlots - 1; s >= LocalSymbolLow; --s) shiftLabel(s);
  for (int i = 0; i < ProcedureCount; ++i)
    if (Procedures[i].ProcKind == 1 && Procedures[i].Address < 0xfffe) shift(Procedures[i].Address);
  for (int i = 0; i < CodeLineCount; ++i) shift(LineAddressTable[i]);
}

int SegmentOf(int p) {
  int seg = -1;
  for (int i = 0; i < kMaxSegments; ++i)
    if (Segments[i].Start <= p && p < Segments[i].End) seg = i;
  return seg;
}

void RemoveByte(int p) {
  const int seg = SegmentOf(p);
  if (seg < 0) return;
  CurrentSegment = seg;
  const int oldEnd = Segments[seg].End;
  RemoveBytes(p, 1, oldEnd);
  Segments[seg].End = oldEnd - 1;
}

void InsertByte(int p, int firstRef) {
  if (ObjectPosition >= kObjectCapacity) {
    EmitByte(0);  // reports the full stream
    return;
  }
  std::memmove(ObjectStream + p + 1, ObjectStream + p, static_cast<size_t>(ObjectPosition - p));
  ++ObjectPosition;
  for (int i = 0; i < RelocationCount; ++i)
    if (Relocations[i] >= p) ++Relocations[i];
  for (int i = firstRef; i < RefCount; ++i)
    if (Refs[i].Kind != RefAsmWord) ++Refs[i].Position;
}

}  // namespace kestrel
