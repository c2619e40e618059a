// The symbol table (hashed globals growing from the bottom, locals from the
// top) and the tables attached to symbols: data objects, initial values,
// procedures, operation bodies, records and fields, allocations.
#pragma once

#include <cstdint>

#include "kestrel/lexicon.h"
#include "profile.h"

namespace kestrel {

struct CompileContext;

inline constexpr int kSymbolSlots = 4000;
inline constexpr int kNoSymbol = 4000;
inline constexpr int kHashChains = 3900;
inline constexpr int kLocalFloor = 3900;  // locals use slots 3999 down to 3901

enum SymbolKind : std::uint32_t {
  KindCallable = 0x00001,
  KindOperator = 0x00002,
  KindDefine = 0x00008,
  KindVariable = 0x00010,
  KindSize = 0x00020,
  KindKeyword = 0x00040,
  KindAlias = 0x00080,
  KindAllocation = 0x00100,
  KindLabel = 0x00200,
  KindParameter = 0x00400,
  KindRecord = 0x00800,
  KindType = 0x02000,
  KindLocal = 0x04000,
  KindSequence = 0x08000,
  KindAsmLabel = 0x20000,
  KindAsmXcall = 0x40000,
  KindAsmEquate = 0x80000,
  KindAny = 0xFFFFFFFFu,
};

inline constexpr std::uint32_t kLabelPending = 0xffff;   // label not placed yet
inline constexpr std::uint32_t kPlaceholder = 0xfffe;    // VECTOR target, built-in trap label

struct SymbolEntry {
  char Name[kNameLength + 1];  // upper case, at most 16 characters
  std::uint32_t Kind;          // SymbolKind bits (ProfileSymbolKind)
  // By kind: a label's or function's code address (kLabelPending,
  // kPlaceholder), a variable's RAM address, a DEFINE's first word slot,
  // an ASMXCALL's first macro word, an EQUATE's value.
  std::int32_t Value;  // ProfileSymbolValue
  int RefHead;  // first entry of its reference chain, -1 when none
  // By kind: the DataObject of a variable or parameter, the first
  // ProcedureRecord of a callable, the RecordEntry of a record, the
  // AllocationRecord of an ALLOCATE or SEQUENCE name, the type number of a
  // SIZE or TYPE, the word count of a DEFINE, the word count of an
  // ASMXCALL; -1 when none.
  int Info;
  int HashNext;  // next global slot of the same hash chain, kNoSymbol at its end
};

// The hash chain of `name`: its characters signed in the full profile,
// unsigned in the console one.
int SymbolHash(const char* name, bool console);
int FindSymbol(CompileContext& cx, int scope, const char* name, std::uint32_t kindMask);
int AddSymbol(CompileContext& cx, bool local, const char* name, std::uint32_t kind, std::int32_t value);
bool IsValidSymbol(CompileContext& cx, const char* name);
void EndLocalScope(CompileContext& cx, bool keepLabels);
void DumpSymbolTree(CompileContext& cx);

// ---- Attached tables -------------------------------------------------------

inline constexpr int kMaxDataObjects = 500;
inline constexpr int kMaxInitValues = 128;
inline constexpr int kMaxProcedures = 2000;
inline constexpr int kOperationStoreSize = 8000;
inline constexpr int kMaxRecords = 400;
inline constexpr int kMaxFields = 2000;
inline constexpr int kMaxAllocations = 1000;
inline constexpr int kMaxParams = 16;

struct DataObject {
  int Address;             // RAM address (globals), frame slot (parameters, locals; -1 EXIT_VALUE)
  int TypeNumber;          // 1, 2, 4, 10, 28 or another SIZE's number
  int TypeSymbol;          // the TYPE symbol it was declared with, -1 for a SIZE
  int ElementCount;        // array elements (1 for a scalar)
  int InitIndex;           // first of its InitValues slots
  std::uint8_t WatchMark;  // declared on a WATCH line
};

struct ProcedureRecord {
  int ProcKind;     // 1 function (also a VECTOR placeholder), 2 operation
  int Transparent;  // -1: an OPERATION marked TRANSPARANT (its assignment may be optimised)
  int Address;      // a function's code address (0xFFFF a prototype, 0xFFFE a VECTOR placeholder); an operation's body
                    // offset in OperationStore
  int BodyLength;   // bytes of an operation's body
  int CallRefHead;  // first reference of its calls, -1 when none
  int ReturnTypeSymbol;  // TYPE of the result, -1 for a SIZE or none
  int ReturnTypeNumber;  // type number of the result, 0 for none
  // The parameters: n >= 0 for a list of n; a list that ends in "???"
  // (any further arguments) is stored as -(n + 1) for its n fixed ones.
  // Read it through FixedParams and OpenParams only.
  int ParamCount;
  int ParamTypeSymbols[kMaxParams];  // of each fixed parameter
  int ParamTypeNumbers[kMaxParams];
  int NextSameName;  // the next record of the same name (an overload), -1 at the end
};

// The fixed parameters of a record, and whether "???" follows them.
inline int FixedParams(const ProcedureRecord& p) { return p.ParamCount >= 0 ? p.ParamCount : -p.ParamCount - 1; }
inline bool OpenParams(const ProcedureRecord& p) { return p.ParamCount < 0; }
// A list of no parameters and no "???".
inline bool TakesNoArguments(const ProcedureRecord& p) { return p.ParamCount == 0; }
// Ends the list of `p` with "???".
inline void OpenParamList(ProcedureRecord& p) { p.ParamCount = -(FixedParams(p) + 1); }

struct RecordEntry {
  int FieldCount;  // its fields: Fields[FirstField] on
  int Size;        // bytes of one record
  int FirstField;
};

struct FieldEntry {
  char Name[kNameLength + 1];
  int Offset;        // bytes from the record's start
  int ElementCount;  // array elements (1 for a scalar)
  int TypeNumber;    // type number, -1 for a record (its index in TypeRef)
  int TypeRef;
};

struct AllocationRecord {
  int Offset;      // data area offset (ALLOCATE) or the value (SEQUENCE)
  int TypeNumber;  // type number, -1 for a record (its index in TypeRef)
  int TypeRef;
  int ElementCount;  // array elements (1 for a scalar)
};

// The symbol table and the tables attached to it.
struct SymbolState {
  SymbolEntry SymbolTable[kSymbolSlots];  // globals from slot 0 up, locals from the top down
  int HashHeads[kHashChains];             // first global slot of each hash chain, kNoSymbol when empty
  int GlobalSymbolCount = 0;
  int LocalSymbolLow = kNoSymbol;  // lowest local slot in use; kNoSymbol when none
  DataObject DataObjects[kMaxDataObjects];
  int DataObjectCount = 0;
  int SavedDataObjectCount = 0;  // DataObjectCount at the procedure header
  std::int32_t InitValues[kMaxInitValues];
  bool InitIsAddress[kMaxInitValues];  // the value is an offset into the constant data area
  int InitCount = 0;
  ProcedureRecord Procedures[kMaxProcedures];
  int ProcedureCount = 0;
  std::uint8_t OperationStore[kOperationStoreSize];  // token bytes of OPERATION bodies
  int OperationStoreSize = 0;
  RecordEntry Records[kMaxRecords];
  int RecordCount = 0;
  FieldEntry Fields[kMaxFields];
  int FieldCount = 0;
  AllocationRecord Allocations[kMaxAllocations];
  int AllocationCount = 0;
};

// Empties the symbol table and every attached table.
void ResetSymbolTables(CompileContext& cx);

// Each of these takes the next entry, cleared, and returns its index; when
// the table is full it reports an ERROR and returns -1.
int NewDataObject(CompileContext& cx);
int NewProcedure(CompileContext& cx);
int NewRecord(CompileContext& cx);
int NewField(CompileContext& cx);
int NewAllocation(CompileContext& cx);
// Takes `count` consecutive initial-value slots (0, not addresses).
int NewInitValues(CompileContext& cx, int count);
// Appends one byte to the operation store; false (with an ERROR) when full.
bool StoreOperationByte(CompileContext& cx, std::uint8_t byte);

}  // namespace kestrel
