// The object stream: the image of the module's EEPROM program space that
// the statement compilers emit into, with its segments, the reference
// table and its chains, the relocation list, the assembly word area and
// the internal token table.
#pragma once

#include <cstdint>
#include <string>

#include "profile.h"

namespace kestrel {

struct CompileContext;

// Bytes the object stream takes in each profile.
inline constexpr int ObjectCapacity(bool console) { return console ? 65535 : 65536; }
inline constexpr int kMaxSegments = 8;
inline constexpr int kMaxRefs = 25600;
inline constexpr int kMaxRelocations = 16000;
inline constexpr int kAsmWordCapacity = 4096;
inline constexpr int kAsmFirstWord = 256;
inline constexpr int kAsmPresetWords = 32;
inline constexpr int kInternalTokens = 48;
inline constexpr int kMaxLineAddresses = 65536;

struct Segment {
  int Start;
  int End;
  int MaxEnd;
};

enum RefKind : std::uint32_t { RefDead = 0, RefProcedure = 1, RefLabel = 0x200, RefAsmWord = 0x20000 };

struct RefEntry {
  std::uint32_t Kind;
  std::uint8_t Short;
  std::uint8_t TableEntry;  // an entry of a branch table: never shortened
  int Position;
  int Next;
};

// The stacks at the first token of a code line, as the compiler counts
// them: the slots and value bytes above the frame base of the function the
// line belongs to (above its two link slots; the task's bottom in MAIN).
// Every statement consumes what its expression pushed (a condition by its
// jump, arguments by their discard), so at a line start only the LOCALs
// declared so far are there.  Entry n belongs to LineAddressTable entry n,
// which carries its final address.
struct LineDepth {
  int Slots;   // kDepthUnchecked: the line is no function code (data, vectors)
  int Bytes;
  bool Gosub;  // the line is a GOSUB: the link slots of its call stay until RETURN
};
inline constexpr int kDepthUnchecked = -1;

// Where each code line came from, for a debugger that shows the line in
// its editor: entry n belongs to LineAddressTable entry n (and to line n
// of the symbol file).  `File` indexes LineSourceFiles (the paths as the
// reader opened them, the primary file first); `Line` counts the file's
// lines from 1 (the last physical line of the statement).
struct LineSource {
  int File;
  int Line;
};
inline constexpr int kMaxLineSourceFiles = 128;

// The built-in internal token codes, copied into each run.
extern const std::uint16_t kDefaultInternalTokens[kInternalTokens];

// The object stream and the tables that describe it.
struct ObjectState {
  std::uint8_t ObjectStream[65536];  // the EEPROM image; [0, ObjectHigh) holds bytes of this run
  int ObjectPosition = 0;            // next byte to emit
  int ObjectHigh = 0;                // highest position emitted or jumped to in this run
  Segment Segments[kMaxSegments];
  int SegmentCount = 0;
  int CurrentSegment = 0;
  RefEntry Refs[kMaxRefs];  // label, procedure and assembly word references, chained per symbol
  int RefCount = 0;
  int Relocations[kMaxRelocations];  // positions of data area offsets that the link makes EEPROM addresses
  int RelocationCount = 0;
  std::uint16_t AsmWords[kAsmWordCapacity];           // the assembly word area
  int AsmWordCount = kAsmFirstWord;                   // next assembly word
  int AsmWordsDefined = kAsmFirstWord;                // words [kAsmFirstWord, AsmWordsDefined) hold values of this run
  std::uint16_t InternalTokenTable[kInternalTokens];  // the token codes of this run (INTERNALS may change them)
  int VectorNext = 0;                                 // next VECTOR slot
  int LineStartMark = 0;                              // object position at the end of the previous line
  int LineAddressTable[kMaxLineAddresses];            // object position where each code line starts
  LineDepth LineDepthTable[kMaxLineAddresses];
  LineSource LineSourceTable[kMaxLineAddresses];
  std::string LineSourceFiles[kMaxLineSourceFiles];  // the paths as the reader opened them, the primary file first
  int LineSourceFileCount = 0;
  int CodeLineCount = 0;    // source lines that produced object bytes
  bool objectFull = false;  // each capacity is reported once per run
  bool refsFull = false;
  bool relocationsFull = false;
  bool asmFull = false;
};

// The index of `path` in LineSourceFiles, entered when new (-1 when full).
int LineSourceFileIndex(CompileContext& cx, const char* path);

// The entries of the InternalTokenTable, by what the compiler emits them
// for (ORDER InternalToken: kDefaultInternalTokens follows this order).
// Operands follow the token in the object stream as noted.
enum InternalToken : int {
  TokEepromRead1 = 0,  // read 1 EEPROM byte at the address on the stack
  TokEepromRead2 = 1,  // read 2 bytes
  TokEepromRead4 = 2,  // read 4 bytes
  TokRecordIndex = 3,  // index times record size plus base: an element of an array of records
  TokLiteralByte = 4,  // 1 byte
  TokLiteralWord = 5,  // 2 bytes, low first
  TokLiteralLong = 6,  // 4 bytes, lowest first
  TokLocalArray = 7,   // byte count, then the initial bytes
  TokDiscard1 = 8,     // discard 1 value byte (9, 10, 11: 2, 3, 4 bytes)
  TokDiscard2 = 9,
  TokDiscard3 = 10,
  TokDiscard4 = 11,
  TokDiscardN = 12,       // byte count
  TokSlotByte = 13,       // push a zero BYTE (a result slot, an uninitialised LOCAL)
  TokSlotWord = 14,       // push a zero WORD
  TokSlotLong = 15,       // push a zero LONG
  TokExitParams = 16,     // parameter slots: leave a frame of parameters only
  TokReturn = 17,         // leave a frame without parameters or locals; RETURN
  TokExitFrame = 18,      // local slots, local bytes, parameter slots
  TokExitLocals = 19,     // local slots, local bytes
  TokCall = 20,           // 2-byte address
  TokShortJump = 21,      // 1-byte relative offset
  TokLongJump = 22,       // 2-byte address
  TokShortCondJump = 23,  // 1-byte relative offset
  TokLongCondJump = 24,   // 2-byte address; the condition is a variable reference
  TokReserved25 = 25,     // not emitted by the compiler
  TokAssign = 26,         // store: ends an optimised assignment
  TokArrayByte = 27,      // the element of a BYTE array at the index on the stack
  TokArrayWord = 28,
  TokArrayLong = 29,
  TokFirstOperation = 30,  // codes below it are variable reference bytes (compared, never emitted)
  TokStackRelative = 31,   // the bit that marks a stack-relative reference byte (or-ed, never emitted)
  TokShortCondJump2 = 32,  // 1-byte relative offset
  TokLongCondJump2 = 33,   // 2-byte address; the condition is a pushed value byte
  TokReserved34 = 34,      // not emitted by the compiler
  TokExitAdjust = 35,      // EXITADJ: local slots, local bytes, parameter slots
  TokAsmCall = 36,         // ASMFUNCTION body: jump slot number
  TokReserved37 = 37,      // not emitted by the compiler
  TokStaticInit = 38,      // static size byte, then the initial bytes
  TokFork = 39,            // 2-byte address
  TokIfFork = 40,          // 2-byte address
  TokBranchOn = 41,        // branch table on a variable reference: count, start, 2-byte entries
  TokBranchOnValue = 42,   // the same on a pushed value byte
};
static_assert(TokBranchOnValue < kInternalTokens);

// The tokens of a family by the size of their value (1, 2 or 4 bytes).
inline InternalToken EepromReadToken(int size) {
  return size == 1 ? TokEepromRead1 : size == 2 ? TokEepromRead2 : TokEepromRead4;
}
inline InternalToken LiteralToken(int size) {
  return size == 1 ? TokLiteralByte : size == 2 ? TokLiteralWord : TokLiteralLong;
}
inline InternalToken SlotToken(int size) { return size == 1 ? TokSlotByte : size == 2 ? TokSlotWord : TokSlotLong; }
inline InternalToken ArrayElementToken(int size) {
  return size == 1 ? TokArrayByte : size == 2 ? TokArrayWord : TokArrayLong;
}

void ResetObjectStream(CompileContext& cx);
// Moves the emit position to `position` (a SEGMENT, a VECTOR slot, code
// taken back); bytes that a jump forward skips become 0.
void MoveObjectPosition(CompileContext& cx, int position);
// Moves the next assembly word to `index` (ORG), the same way.
void MoveAsmWordCount(CompileContext& cx, int index);

void EmitToken(CompileContext& cx, std::uint16_t code);
void EmitInternalToken(CompileContext& cx, InternalToken index);
void EmitByte(CompileContext& cx, std::uint8_t byte);
void EmitWordLiteral(CompileContext& cx, std::uint16_t value, bool isDataOffset);
void AddLabelRef(CompileContext& cx, int symbol);
void AddProcRef(CompileContext& cx, int procedure, std::uint32_t kind);
void AddVectorRef(CompileContext& cx, int symbol);
void DefineLabel(CompileContext& cx, int symbol);
void KillLabelRefs(CompileContext& cx, int symbol);
void SetLineStart(CompileContext& cx, int position);
void AddRelocation(CompileContext& cx, int position);
void EmitAsmWord(CompileContext& cx, std::uint16_t word);
void AddAsmRef(CompileContext& cx, int symbol, int wordIndex);
void BeginSegment(CompileContext& cx, int start, int maxEnd);
// The segment that holds `position` (the last such), or -1.
int SegmentOf(CompileContext& cx, int position);
void RemoveByte(CompileContext& cx, int position);
// Removes `count` bytes at `position` from the code that ends at `end`,
// moving every recorded position behind them down by `count`.
void RemoveBytes(CompileContext& cx, int position, int count, int end);
// Opens a one-byte gap at `position`: the code behind it, the relocations
// at or behind it and the references from `firstRef` on move up by one.
// Precondition (asserted): no reference older than `firstRef` lies at or
// after `position`, so none of them needs to move.
void InsertByte(CompileContext& cx, int position, int firstRef);

}  // namespace kestrel
