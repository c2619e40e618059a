// The object stream: the image of the module's EEPROM program space that
// the statement compilers emit into, with its segments, the reference
// table and its chains, the relocation list, the assembly word area and
// the internal token table.
#pragma once

#include <cstdint>
#include <string>

#include "profile.h"

namespace kestrel {

inline constexpr int kObjectCapacity = kConsole ? 65535 : 65536;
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

extern std::uint8_t ObjectStream[65536];
extern int ObjectPosition;
extern Segment Segments[kMaxSegments];
extern int SegmentCount;
extern int CurrentSegment;
extern RefEntry Refs[kMaxRefs];
extern int RefCount;
extern int Relocations[kMaxRelocations];
extern int RelocationCount;
extern std::uint16_t AsmWords[kAsmWordCapacity];
extern int AsmWordCount;
extern std::uint16_t InternalTokenTable[kInternalTokens];
extern const std::uint16_t kDefaultInternalTokens[kInternalTokens];
extern int VectorNext;
extern int LineStartMark;  // object position at the end of the previous line
extern int LineAddressTable[kMaxLineAddresses];
extern int CodeLineCount;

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
extern LineDepth LineDepthTable[kMaxLineAddresses];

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
extern LineSource LineSourceTable[kMaxLineAddresses];
extern std::string LineSourceFiles[kMaxLineSourceFiles];
extern int LineSourceFileCount;
// The index of `path` in LineSourceFiles, entered when new (-1 when full).
int LineSourceFileIndex(const char* path);

// Internal token table entries the core emits by index.
enum InternalToken : int {
  TokLiteralByte = 4,
  TokLiteralWord = 5,
  TokLiteralLong = 6,
  TokCall = 20,
  TokShortJump = 21,
  TokLongJump = 22,
  TokStaticInit = 38,
};

void ResetObjectStream();

void EmitToken(std::uint16_t code);
void EmitInternalToken(int index);
void EmitByte(std::uint8_t byte);
void EmitWordLiteral(std::uint16_t value, bool isDataOffset);
void AddLabelRef(int symbol);
void AddProcRef(int procedure, std::uint32_t kind);
void AddVectorRef(int symbol);
void DefineLabel(int symbol);
void KillLabelRefs(int symbol);
void SetLineStart(int position);
void AddRelocation(int position);
void EmitAsmWord(std::uint16_t word);
void AddAsmRef(int symbol, int wordIndex);
void BeginSegment(int start, int maxEnd);
// The segment that holds `position` (the last such), or -1.
int SegmentOf(int position);
void RemoveByte(int position);
// Removes `count` bytes at `position` from the code that ends at `end`,
// moving every recorded position behind them down by `count`.
void RemoveBytes(int position, int count, int end);
void InsertByte(int position, int firstRef);

}  // namespace kestrel
