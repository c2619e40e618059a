#include "symbol_table.h"

#include <cstring>

#include "report.h"

namespace kestrel {

SymbolEntry SymbolTable[kSymbolSlots];
int HashHeads[kHashChains];
int GlobalSymbolCount = 0;
int LocalSymbolLow = kNoSymbol;

DataObject DataObjects[kMaxDataObjects];
int DataObjectCount = 0;
int SavedDataObjectCount = 0;
std::int32_t InitValues[kMaxInitValues];
bool InitIsAddress[kMaxInitValues];
int InitCount = 0;
ProcedureRecord Procedures[kMaxProcedures];
int ProcedureCount = 0;
std::uint8_t OperationStore[kOperationStoreSize];
int OperationStoreSize = 0;
RecordEntry Records[kMaxRecords];
int RecordCount = 0;
FieldEntry Fields[kMaxFields];
int FieldCount = 0;
AllocationRecord Allocations[kMaxAllocations];
int AllocationCount = 0;

namespace {
bool SameName(const char* a, const char* b) { return std::strncmp(a, b, kNameLength) == 0; }

template <typename T>
int TakeEntry(T* table, int& count, int capacity, const char* what) {
  if (count >= capacity) {
    ReportError(Format("Too many %s (at most %d)", what, capacity));
    return -1;
  }
  table[count] = T{};
  return count++;
}
}  // namespace

int SymbolHash(const char* name) {
  std::uint32_t h = 0;
  for (int i = 0; i < kNameLength && name[i] != '\0'; ++i) {
    const std::int32_t c = kConsole ? static_cast<std::int32_t>(static_cast<unsigned char>(name[i]))
                                    : static_cast<std::int32_t>(static_cast<signed char>(name[i]));
    h = h * 3u + static_cast<std::uint32_t>(c);
    if (h > 1000000000u) h /= 45u;
  }
  return static_cast<int>(h % kHashChains);
}

int FindSymbol(int scope, const char* name, std::uint32_t kindMask) {
  if (scope <= 0) {
    for (int slot = kSymbolSlots - 1; slot >= LocalSymbolLow; --slot) {
      const SymbolEntry& e = SymbolTable[slot];
      if ((e.Kind & kindMask) != 0 && SameName(e.Name, name)) return slot;
    }
    if (scope < 0) return -1;
  }
  for (int slot = HashHeads[SymbolHash(name)]; slot != kNoSymbol; slot = SymbolTable[slot].HashNext) {
    const SymbolEntry& e = SymbolTable[slot];
    if ((e.Kind & kindMask) != 0 && SameName(e.Name, name)) return slot;
  }
  return -1;
}

int AddSymbol(bool local, const char* name, std::uint32_t kind, std::int32_t value) {
  int slot;
  if (local) {
    slot = LocalSymbolLow - 1;
    if (slot <= kLocalFloor) {
      ReportError("Too many local symbols");
      return -1;
    }
    LocalSymbolLow = slot;
  } else {
    if (GlobalSymbolCount + 1 >= kHashChains) {
      ReportError("Too many global symbols");
      return -1;
    }
    slot = GlobalSymbolCount++;
  }
  SymbolEntry& e = SymbolTable[slot];
  std::strncpy(e.Name, name, kNameLength);
  e.Name[kNameLength] = '\0';
  e.Kind = static_cast<SymbolKindT>(kind);
  e.Value = static_cast<SymbolValueT>(value);
  e.RefHead = -1;
  e.Info = -1;
  e.HashNext = kNoSymbol;
  if (!local) {
    const int h = SymbolHash(e.Name);
    e.HashNext = HashHeads[h];
    HashHeads[h] = slot;
  }
  return slot;
}

bool IsValidSymbol(const char* name) {
  bool valid = name[0] != '\0' && !(name[0] >= '0' && name[0] <= '9');
  for (const char* p = name; valid && *p; ++p)
    if (std::strchr("\t !\"'(),.:;@[]|~", *p) != nullptr) valid = false;
  if (!valid) ReportError("Invalid symbol");
  return valid;
}

void EndLocalScope(bool keepLabels) {
  if (keepLabels) {
    for (int slot = kSymbolSlots - 1; slot >= LocalSymbolLow; --slot) {
      const SymbolEntry local = SymbolTable[slot];
      if (local.Kind != KindLabel) continue;
      const std::string name = Format("lbl%4hX", static_cast<unsigned short>(local.Value));
      const int global = AddSymbol(false, name.c_str(), KindLabel, static_cast<std::int32_t>(local.Value));
      if (global >= 0) SymbolTable[global].RefHead = local.RefHead;
    }
  }
  LocalSymbolLow = kNoSymbol;
  DataObjectCount = SavedDataObjectCount;
}

void DumpSymbolTree() {
  const LineKind kind = kConsole ? LineKind::Paged : LineKind::Plain;
  WriteReportLine("SYMBOL's HASH TREE", kind);
  for (int chain = 0; chain < kHashChains; ++chain) {
    int slot = HashHeads[chain];
    if (slot == kNoSymbol) continue;
    WriteReportLine(Format("%5.5d %5.5d %s", chain, slot, SymbolTable[slot].Name), kind);
    for (slot = SymbolTable[slot].HashNext; slot != kNoSymbol; slot = SymbolTable[slot].HashNext)
      WriteReportLine(Format("%5.5s %5.5d %s", "", slot, SymbolTable[slot].Name), kind);
  }
}

void ResetSymbolTables() {
  GlobalSymbolCount = 0;
  LocalSymbolLow = kNoSymbol;
  for (int& head : HashHeads) head = kNoSymbol;
  DataObjectCount = SavedDataObjectCount = 0;
  InitCount = 0;
  ProcedureCount = 0;
  OperationStoreSize = 0;
  RecordCount = 0;
  FieldCount = 0;
  AllocationCount = 0;
}

int NewDataObject() { return TakeEntry(DataObjects, DataObjectCount, kMaxDataObjects, "data objects"); }
int NewProcedure() {
  const int p = TakeEntry(Procedures, ProcedureCount, kMaxProcedures, "procedures");
  if (p >= 0) {
    Procedures[p].CallRefHead = -1;
    Procedures[p].NextSameName = -1;
    Procedures[p].ReturnTypeSymbol = -1;
  }
  return p;
}
int NewRecord() { return TakeEntry(Records, RecordCount, kMaxRecords, "records"); }
int NewField() { return TakeEntry(Fields, FieldCount, kMaxFields, "record fields"); }
int NewAllocation() { return TakeEntry(Allocations, AllocationCount, kMaxAllocations, "allocations"); }

int NewInitValues(int count) {
  if (count < 0 || count > kMaxInitValues - InitCount) {
    ReportError(Format("Too many initial values (at most %d)", kMaxInitValues));
    return -1;
  }
  const int first = InitCount;
  for (int i = 0; i < count; ++i) {
    InitValues[first + i] = 0;
    InitIsAddress[first + i] = false;
  }
  InitCount += count;
  return first;
}

bool StoreOperationByte(std::uint8_t byte) {
  if (OperationStoreSize >= kOperationStoreSize) {
    ReportError(Format("Operation bodies exceed %d bytes", kOperationStoreSize));
    return false;
  }
  OperationStore[OperationStoreSize++] = byte;
  return true;
}

}  // namespace kestrel
