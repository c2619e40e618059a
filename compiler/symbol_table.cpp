/*
 * Keeps one fixed array of symbol slots. Globals fill it upward from slot 0 and are chained by
 * hash from HashHeads, while locals fill it downward from the top and are searched linearly.
 * Lookups filter by kind bits and compare names over at most kNameLength characters. EndLocalScope
 * drops all locals at once and can first republish their labels as globals. The attached tables
 * are handed out one entry at a time behind a count each; they report an error and return -1 when
 * full, and ResetSymbolTables empties them all together.
 */
#include "symbol_table.h"

#include <cstring>

#include "compile_context.h"
#include "report.h"

namespace kestrel {

namespace {
// Only the first kNameLength characters count, so two longer names that share that prefix match
// each other.
bool SameName(const char* a, const char* b) { return std::strncmp(a, b, kNameLength) == 0; }

// Clears the next entry with T{}, which leaves every int field at 0, and returns its index. The
// count grows only when an entry is actually taken.
template <typename T>
int TakeEntry(CompileContext& cx, T* table, int& count, int capacity, const char* what) {
  if (count >= capacity) {
    ReportError(cx, Format("Too many %s (at most %d)", what, capacity));
    return -1;
  }
  table[count] = T{};
  return count++;
}
}  // namespace

// For example, "AB" in the full profile gives h = 65, then 65*3+66 = 261, so chain 261. Dividing
// by 45 once h passes one billion keeps it bounded. In the full profile a byte of 0x80 or more is
// negative and wraps to a large unsigned addend, so the two profiles can put the same name on
// different chains.
int SymbolHash(const char* name, bool console) {
  std::uint32_t h = 0;
  for (int i = 0; i < kNameLength && name[i] != '\0'; ++i) {
    const std::int32_t c = console ? static_cast<std::int32_t>(static_cast<unsigned char>(name[i]))
                                   : static_cast<std::int32_t>(static_cast<signed char>(name[i]));
    h = h * 3u + static_cast<std::uint32_t>(c);
    if (h > 1000000000u) h /= 45u;
  }
  return static_cast<int>(h % kHashChains);
}

namespace {

// FindSymbol without the recording of the use.
int LookUp(CompileContext& cx, int scope, const char* name, std::uint32_t kindMask) {
  // A scope of zero or below searches the locals from slot 3999 down to LocalSymbolLow; there is
  // no pass when LocalSymbolLow is kNoSymbol. A negative scope stops after the locals, zero goes
  // on to the globals, and a positive scope searches only the globals.
  if (scope <= 0) {
    for (int slot = kSymbolSlots - 1; slot >= cx.LocalSymbolLow; --slot) {
      const SymbolEntry& e = cx.SymbolTable[slot];
      if ((e.Kind & kindMask) != 0 && SameName(e.Name, name)) return slot;
    }
    if (scope < 0) return -1;
  }
  // The chain is walked newest first, because AddSymbol pushes each global at its head, so a later
  // global with the same name and a matching kind hides an earlier one.
  for (int slot = cx.HashHeads[SymbolHash(name, cx.Console)]; slot != kNoSymbol; slot = cx.SymbolTable[slot].HashNext) {
    const SymbolEntry& e = cx.SymbolTable[slot];
    if ((e.Kind & kindMask) != 0 && SameName(e.Name, name)) return slot;
  }
  return -1;
}

}  // namespace

int FindSymbol(CompileContext& cx, int scope, const char* name, std::uint32_t kindMask) {
  const int slot = LookUp(cx, scope, name, kindMask);
  if (cx.recordReferences && slot >= 0) RecordReference(cx, slot, name);
  return slot;
}

// Locals take the slot below LocalSymbolLow and may not reach kLocalFloor, so they occupy slots
// 3999 to 3901. Globals take GlobalSymbolCount and are refused once count+1 reaches kHashChains,
// leaving slots 0 to 3898.
int AddSymbol(CompileContext& cx, bool local, const char* name, std::uint32_t kind, std::int32_t value) {
  int slot;
  if (local) {
    slot = cx.LocalSymbolLow - 1;
    if (slot <= kLocalFloor) {
      ReportError(cx, "Too many local symbols");
      return -1;
    }
    cx.LocalSymbolLow = slot;
  } else {
    if (cx.GlobalSymbolCount + 1 >= kHashChains) {
      ReportError(cx, "Too many global symbols");
      return -1;
    }
    slot = cx.GlobalSymbolCount++;
  }
  SymbolEntry& e = cx.SymbolTable[slot];
  std::strncpy(e.Name, name, kNameLength);
  e.Name[kNameLength] = '\0';
  e.Kind = ProfileSymbolKind(cx.Console, kind);
  e.Value = ProfileSymbolValue(cx.Console, value);
  e.RefHead = -1;
  e.Info = -1;
  e.HashNext = kNoSymbol;
  // Only globals are hashed; locals keep HashNext at kNoSymbol and are found by LookUp's linear
  // pass.
  if (!local) {
    const int h = SymbolHash(e.Name, cx.Console);
    e.HashNext = cx.HashHeads[h];
    cx.HashHeads[h] = slot;
  }
  DefineSymbolPlace(cx, slot, name);
  return slot;
}

bool IsValidSymbol(CompileContext& cx, const char* name) {
  // Rejects an empty name, a leading digit, and a tab, space or listed punctuation anywhere: "A1"
  // passes, while "1A" and "A.B" fail.
  bool valid = name[0] != '\0' && !(name[0] >= '0' && name[0] <= '9');
  for (const char* p = name; valid && *p; ++p)
    if (std::strchr("\t !\"'(),.:;@[]|~", *p) != nullptr) valid = false;
  if (!valid) ReportErrorOn(cx, name, "Invalid symbol");
  return valid;
}

// With keepLabels, each local label becomes a global named after its value before the locals are
// dropped. For example, value 0x12 gives "lbl  12", because "%4hX" pads to four characters. The
// new global takes over the local's reference chain and definition; a label whose AddSymbol fails
// is skipped. Afterwards the data objects taken since the procedure header are released.
void EndLocalScope(CompileContext& cx, bool keepLabels) {
  TakeLocalDefinitions(cx);
  if (keepLabels) {
    for (int slot = kSymbolSlots - 1; slot >= cx.LocalSymbolLow; --slot) {
      const SymbolEntry local = cx.SymbolTable[slot];
      if (local.Kind != KindLabel) continue;
      const std::string name = Format("lbl%4hX", static_cast<unsigned short>(local.Value));
      const int global = AddSymbol(cx, false, name.c_str(), KindLabel, static_cast<std::int32_t>(local.Value));
      if (global < 0) continue;
      cx.SymbolTable[global].RefHead = local.RefHead;
      cx.SymbolDefinition[global] = cx.SymbolDefinition[slot];  // its definition takes the final address
    }
  }
  cx.LocalSymbolLow = kNoSymbol;
  cx.DataObjectCount = cx.SavedDataObjectCount;
}

void DumpSymbolTree(CompileContext& cx) {
  const LineKind kind = cx.Console ? LineKind::Paged : LineKind::Plain;
  WriteReportLine(cx, "SYMBOL's HASH TREE", kind);
  for (int chain = 0; chain < kHashChains; ++chain) {
    int slot = cx.HashHeads[chain];
    if (slot == kNoSymbol) continue;
    WriteReportLine(cx, Format("%5.5d %5.5d %s", chain, slot, cx.SymbolTable[slot].Name), kind);
    for (slot = cx.SymbolTable[slot].HashNext; slot != kNoSymbol; slot = cx.SymbolTable[slot].HashNext)
      WriteReportLine(cx, Format("%5.5s %5.5d %s", "", slot, cx.SymbolTable[slot].Name), kind);
  }
}

void ResetSymbolTables(CompileContext& cx) {
  cx.GlobalSymbolCount = 0;
  cx.LocalSymbolLow = kNoSymbol;
  for (int& head : cx.HashHeads) head = kNoSymbol;
  cx.DataObjectCount = cx.SavedDataObjectCount = 0;
  cx.InitCount = 0;
  cx.ProcedureCount = 0;
  cx.OperationStoreSize = 0;
  cx.RecordCount = 0;
  cx.FieldCount = 0;
  cx.AllocationCount = 0;
}

int NewDataObject(CompileContext& cx) {
  return TakeEntry(cx, cx.DataObjects, cx.DataObjectCount, kMaxDataObjects, "data objects");
}
// These three fields use -1 for none, so the 0 left by TakeEntry would read as index 0 and is
// replaced.
int NewProcedure(CompileContext& cx) {
  const int p = TakeEntry(cx, cx.Procedures, cx.ProcedureCount, kMaxProcedures, "procedures");
  if (p >= 0) {
    cx.Procedures[p].CallRefHead = -1;
    cx.Procedures[p].NextSameName = -1;
    cx.Procedures[p].ReturnTypeSymbol = -1;
  }
  return p;
}
int NewRecord(CompileContext& cx) { return TakeEntry(cx, cx.Records, cx.RecordCount, kMaxRecords, "records"); }
int NewField(CompileContext& cx) { return TakeEntry(cx, cx.Fields, cx.FieldCount, kMaxFields, "record fields"); }
int NewAllocation(CompileContext& cx) {
  return TakeEntry(cx, cx.Allocations, cx.AllocationCount, kMaxAllocations, "allocations");
}

// The test is written as count > kMaxInitValues - InitCount so a large count cannot overflow the
// sum. For example, InitCount 120 and count 10 fails, since 10 > 8. A count of 0 takes nothing and
// returns the current InitCount.
int NewInitValues(CompileContext& cx, int count) {
  if (count < 0 || count > kMaxInitValues - cx.InitCount) {
    ReportError(cx, Format("Too many initial values (at most %d)", kMaxInitValues));
    return -1;
  }
  const int first = cx.InitCount;
  for (int i = 0; i < count; ++i) {
    cx.InitValues[first + i] = 0;
    cx.InitIsAddress[first + i] = false;
  }
  cx.InitCount += count;
  return first;
}

bool StoreOperationByte(CompileContext& cx, std::uint8_t byte) {
  if (cx.OperationStoreSize >= kOperationStoreSize) {
    ReportError(cx, Format("Operation bodies exceed %d bytes", kOperationStoreSize));
    return false;
  }
  cx.OperationStore[cx.OperationStoreSize++] = byte;
  return true;
}

}  // namespace kestrel
