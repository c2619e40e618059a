// The symbol table (hashed globals growing from the bottom, locals from the
// top) and the tables attached to symbols: data objects, initial values,
// procedures, operation bodies, records and fields, allocations.
#pragma once

#include <cstdint>

#include "profile.h"

namespace kestrel {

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

extern SymbolEntry SymbolTable[kSymbolSlots];
extern int HashHeads[kHashChains];
extern int GlobalSymbolCount;
extern int LocalSymbolLow;

int SymbolHash(const char* name);
int FindSymbol(int scope, const char* name, std::uint32_t kindMask);
int AddSymbol(bool local, const char* name, std::uint32_t kind, std::int32_t value);
bool IsValidSymbol(const char* name);
void EndLocalScope(bool keepLabels);
void DumpSymbolTree();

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

extern DataObject DataObjects[kMaxDataObjects];
extern int DataObjectCount;
extern int SavedDataObjectCount;  // DataObjectCount at the procedure header
extern std::int32_t InitValues[kMaxInitValues];
extern bool InitIsAddress[kMaxInitValues];
extern int InitCount;
extern ProcedureRecord Procedures[kMaxProcedures];
extern int ProcedureCount;
extern std::uint8_t OperationStore[kOperationStoreSize];
extern int OperationStoreSize;
extern RecordEntry Records[kMaxRecords];
extern int RecordCount;
extern FieldEntry Fields[kMaxFields];
extern int FieldCount;
extern AllocationRecord Allocations[kMaxAllocations];
extern int AllocationCount;

// Empties the symbol table and every attached table.
void ResetSymbolTables();

// Each of these takes the next entry, cleared, and returns its index; when
// the table is full it reports an ERROR and returns -1.
int NewDataObject();
int NewProcedure();
int NewRecord();
int NewField();
int NewAllocation();
// Takes `count` consecutive initial-value slots (0, not addresses).
int NewInitValues(int count);
// Appends one byte to the operation store; false (with an ERROR) when full.
bool StoreOperationByte(std::uint8_t byte);

}  // namespace kestrel
