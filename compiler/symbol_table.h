// The symbol table (hashed globals growing from the bottom, locals from the
// top) and the tables attached to symbols: data objects, initial values,
// procedures, operation bodies, records and fields, allocations.
#pragma once

#include <cstdint>

#include "profile.h"

namespace kestrel {

struct CompileContext;

inline constexpr int kSymbolSlots = 4000;
inline constexpr int kNoSymbol = 4000;
inline constexpr int kHashChains = 3900;
inline constexpr int kLocalFloor = 3900;  // locals use slots 3999 down to 3901
inline constexpr int kNameLength = 16;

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
  char Name[kNameLength + 1];
  SymbolKindT Kind;
  SymbolValueT Value;
  int RefHead;
  int Info;
  int HashNext;
};

int SymbolHash(const char* name);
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
  int Address;
  int TypeNumber;
  int TypeSymbol;
  int ElementCount;
  int InitIndex;
  std::uint8_t WatchMark;
};

struct ProcedureRecord {
  int ProcKind;  // 1 function (also a VECTOR placeholder), 2 operation
  int Transparent;
  int Address;
  int BodyLength;
  int CallRefHead;
  int ReturnTypeSymbol;
  int ReturnTypeNumber;
  int ParamCount;
  int ParamTypeSymbols[kMaxParams];
  int ParamTypeNumbers[kMaxParams];
  int NextSameName;
};

struct RecordEntry {
  int FieldCount;
  int Size;
  int FirstField;
};

struct FieldEntry {
  char Name[kNameLength + 1];
  int Offset;
  int ElementCount;
  int TypeNumber;
  int TypeRef;
};

struct AllocationRecord {
  int Offset;
  int TypeNumber;
  int TypeRef;
  int ElementCount;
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
