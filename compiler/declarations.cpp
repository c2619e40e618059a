#include "declarations.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "compile_run.h"
#include "constants.h"
#include "profile.h"
#include "report.h"
#include "source_reader.h"
#include "statements.h"
#include "symbol_table.h"

namespace kestrel {

int SequenceCounters[kSequenceCounters];
int CurrentRecord = -1;

void ResetDeclarations() {
  for (int& c : SequenceCounters) c = 0;
  CurrentRecord = -1;
}

int ElementSize(int typeNumber, int typeRef) {
  if (typeNumber == -1) return typeRef >= 0 && typeRef < RecordCount ? Records[typeRef].Size : 0;
  return ((typeNumber - 1) % 8) + 1;
}

namespace {

// The element type a declaration names: a type number, or -1 with the
// record index in `ref`.
struct ElementType {
  int number = -1;
  int ref = -1;
};

constexpr std::uint32_t kSizeOnly = KindSize;
constexpr std::uint32_t kSizeOrRecord = KindType | KindRecord | KindSize;

bool ResolveType(const char* word, std::uint32_t mask, ElementType& type) {
  const int symbol = FindSymbol(0, word, mask);
  if (symbol < 0) return false;
  const SymbolEntry& e = SymbolTable[symbol];
  if (e.Kind & KindRecord) {
    type = {-1, e.Info};
  } else if (e.Kind & KindSize) {
    type = {e.Info, -1};
  } else {
    type = {e.Info, symbol};
  }
  return true;
}

int TypeSize(const ElementType& type) { return ElementSize(type.number, type.ref); }

bool WordIs(int i, const char* text) { return i < WordCount && std::strcmp(Word(i), text) == 0; }

bool ParsesAsConstant(const char* word) {
  int type = -1;
  ParseConstant(false, word, type);
  return type >= 0;
}

// Parses a count or index with ParseConstant (reporting); false when it is
// no constant or lies outside low..high.
bool ParseBounded(const char* word, int low, int high, int& value) {
  int type = -1;
  const std::int32_t v = ParseConstant(true, word, type);
  if (type < 0 || v < low || v > high) return false;
  value = v;
  return true;
}

// Takes a data object and a global symbol for it together, so that a full
// table leaves neither behind.
int NewVariable(const char* name, std::uint32_t kind, int& object) {
  object = NewDataObject();
  if (object < 0) return -1;
  const int symbol = AddSymbol(false, name, kind, 0);
  if (symbol < 0) {
    --DataObjectCount;
    return -1;
  }
  SymbolTable[symbol].Info = object;
  return symbol;
}

// The same for an allocation record.
int NewAllocationName(const char* name, std::uint32_t kind, int& allocation) {
  allocation = NewAllocation();
  if (allocation < 0) return -1;
  const int symbol = AddSymbol(false, name, kind, 0);
  if (symbol < 0) {
    --AllocationCount;
    return -1;
  }
  SymbolTable[symbol].Info = allocation;
  return symbol;
}

// The optional offset of an overlay at word i; 0 (with a warning) when it
// is no constant of 0 or more.
int OverlayOffset(int& i) {
  if (i >= WordCount) return 0;
  int type = -1;
  const std::int32_t offset = ParseConstant(true, Word(i++), type);
  if (type < 0 || offset < 0) {
    ReportWarning("unrecognizable or illegal offset in ALIAS");
    return 0;
  }
  return offset;
}

// The static address of the global variable `symbol`.
int VariableAddress(int symbol) {
  const int object = SymbolTable[symbol].Info;
  return object >= 0 && object < DataObjectCount ? DataObjects[object].Address : 0;
}

}  // namespace

// GLOBAL type name {[ count ]} {ALIAS variable {offset}} {values...}
void CompileGlobal() {
  int i = StatementStart + 1;
  if (i >= WordCount) {
    ReportError("Expecting a TYPE or SIZE for GLOBAL statement");
    return;
  }
  ElementType type;
  if (!ResolveType(Word(i), kSizeOnly, type)) {
    ReportError("Expecting a TYPE or SIZE");
    return;
  }
  if (++i >= WordCount) {
    ReportError("Expecting a variable name for GLOBAL\n");
    return;
  }
  const char* name = Word(i++);
  if (FindSymbol(0, name, KindAny) >= 0) {
    ReportError("Variable name is not unique");
    return;
  }
  if (ParsesAsConstant(name)) {
    ReportWarning("illegal symbol for name in GLOBAL define");
    return;
  }
  int object = -1;
  const int symbol = NewVariable(name, KindVariable, object);
  if (symbol < 0) return;
  DataObject& d = DataObjects[object];
  d = DataObject{StaticNext, type.number, -1, 1, InitCount, static_cast<std::uint8_t>(WatchMark ? 1 : 0)};
  SymbolTable[symbol].Value = static_cast<SymbolValueT>(d.Address);

  if (WordIs(i, "[")) {
    if (++i >= WordCount) {
      ReportError("Expecting an Index for GLOBAL array definition");
      return;
    }
    int count = 0;
    if (!ParseBounded(Word(i++), 1, kMaxGlobalArray, count)) {
      ReportError("Index out of range for GLOBAL array");
      return;
    }
    d.ElementCount = count;
    if (WordIs(i, "]"))
      ++i;
    else
      ReportWarning("Expecting ']' in GLOBAL array definition");
  }

  if (WordIs(i, "ALIAS")) {
    if (++i >= WordCount) {
      ReportError("Expecting a variable to overlay for ALIAS\n");
      return;
    }
    const int base = FindSymbol(1, Word(i++), KindVariable);
    if (base < 0) {
      ReportError("No GLOBAL allocation matching name in ALIAS\n");
      return;
    }
    d.Address = VariableAddress(base) + OverlayOffset(i);
    SymbolTable[symbol].Value = static_cast<SymbolValueT>(d.Address);
    if (i < WordCount) ReportWarning("No initials for GLOBAL ALIAS");
    return;
  }

  const int first = NewInitValues(d.ElementCount);
  if (first < 0) return;
  d.InitIndex = first;
  StaticNext += TypeSize(type) * d.ElementCount;
  for (int slot = 0; i < WordCount; ++i, ++slot) {
    if (slot >= d.ElementCount) {
      ReportWarning("Too many initials for GLOBAL define");
      break;
    }
    int valueType = -1;
    const std::int32_t value = ParseConstant(true, Word(i), valueType);
    if (valueType < 0 && LineStatus < 0) return;  // the constant is in error
    if (valueType != type.number && !(valueType == kTypeString && type.number == kTypeWord))
      ReportWarning("Constant SIZE disagrees with declaration");
    InitValues[first + slot] = value;
    InitIsAddress[first + slot] = valueType == kTypeString;
  }
}

// ALIAS type name variable {offset}
void CompileAlias() {
  int i = StatementStart + 1;
  if (i >= WordCount) {
    ReportError("Expecting a TYPE or SIZE for ALIAS");
    return;
  }
  ElementType type;
  if (!ResolveType(Word(i), kSizeOnly, type)) {
    ReportError("Expecting a TYPE or SIZE");
    return;
  }
  if (++i >= WordCount) {
    ReportError("Expecting a variable name for ALIAS\n");
    return;
  }
  const char* name = Word(i++);
  if (FindSymbol(0, name, KindAny) >= 0) {
    ReportError("Variable name is not unique");
    return;
  }
  int object = -1;
  const int symbol = NewVariable(name, KindVariable | KindAlias, object);
  if (symbol < 0) return;
  DataObject& d = DataObjects[object];
  d = DataObject{0, type.number, -1, 0, InitCount, static_cast<std::uint8_t>(WatchMark ? 1 : 0)};
  if (i >= WordCount) {
    ReportError("Expecting a variable to overlay for ALIAS\n");
    return;
  }
  const int base = FindSymbol(1, Word(i++), KindVariable);
  if (base < 0) {
    ReportError("No GLOBAL allocation matching name in ALIAS\n");
    return;
  }
  d.Address = VariableAddress(base) + OverlayOffset(i);
  SymbolTable[symbol].Value = static_cast<SymbolValueT>(d.Address);
}

// ALLOCATE offset, or ALLOCATE type name {[ count ]}
void CompileAllocate() {
  int i = StatementStart + 1;
  if (i >= WordCount) {
    ReportError("Expecting an offset, TYPE, SIZE or RECORD for ALLOCATE");
    return;
  }
  ElementType type;
  if (!ResolveType(Word(i), kSizeOrRecord, type)) {
    int offset = 0;
    if (!ParseBounded(Word(i), 0, 65535, offset)) {
      ReportError("Expecting an Initial offset for ALLOCs");
      return;
    }
    AllocateBase = offset;
    if (i + 1 < WordCount) ReportError("Unexpected information following ALLOCATE offset");
    return;
  }
  if (++i >= WordCount) {
    ReportError("Expecting an ALLOCATE name\n");
    return;
  }
  const char* name = Word(i++);
  if (FindSymbol(0, name, KindAny) >= 0) {
    ReportError("ALLOCATE name is not unique");
    return;
  }
  int allocation = -1;
  if (NewAllocationName(name, KindAllocation, allocation) < 0) return;
  AllocationRecord& a = Allocations[allocation];
  a = AllocationRecord{ConstantDataSize, type.number, type.ref, 1};

  if (i < WordCount) {
    if (WordIs(i, "["))
      ++i;
    else
      ReportWarning("Expecting an '[' for ALLOCATE array count");
    if (i >= WordCount) {
      ReportError("Expecting a count for array ALLOCATE");
      return;
    }
    int count = 0;
    if (!ParseBounded(Word(i++), 1, 65536, count)) {
      ReportError("Count out of range for array ALLOCATE");
      return;
    }
    a.ElementCount = count;
    if (!WordIs(i, "]")) ReportWarning("Expecting ']' in array ALLOCATE");
  }
  const long long bytes = static_cast<long long>(TypeSize(type)) * a.ElementCount;
  if (bytes > kConstantDataCapacity - ConstantDataSize) {
    ReportError(Format("Constant data area full (%d bytes)", kConstantDataCapacity));
    return;
  }
  ConstantDataSize += static_cast<int>(bytes);
}

namespace {

// Reads "[ index ]" leftwards from the "]" at `close`; `next` becomes the
// position of the word before "[".
bool ReadIndexLeftwards(int close, long long& index, int& next) {
  const int k = StatementStart;
  if (close - 1 <= k) {
    ReportError("Expecting and array index for INITIAL");
    return false;
  }
  int value = 0;
  if (!ParseBounded(Word(close - 1), 0, 65535, value)) {
    ReportError("Index out of range for array INITIAL directive");
    return false;
  }
  if (close - 2 <= k || !WordIs(close - 2, "[")) {
    ReportError("Expecting '[' in array INITIAL directive");
    return false;
  }
  index = value;
  next = close - 3;
  return true;
}

int FindField(int record, const char* name) {
  if (record < 0 || record >= RecordCount) return -1;
  const RecordEntry& r = Records[record];
  for (int f = r.FirstField; f < r.FirstField + r.FieldCount && f < FieldCount; ++f)
    if (std::strncmp(Fields[f].Name, name, kNameLength) == 0) return f;
  return -1;
}

// Writes one element of `size` bytes, lowest byte first, and advances the
// address; the constant data area is never written beyond its end.
bool WriteElement(long long& address, int size, std::uint32_t value) {
  if (address < 0 || address + size > kConstantDataCapacity) {
    ReportError(Format("INITIAL data beyond the end of the constant data area (%d bytes)", kConstantDataCapacity));
    return false;
  }
  for (int b = 0; b < size; ++b)
    ConstantDataArea[address + b] = b < 4 ? static_cast<std::uint8_t>(value >> (8 * b)) : 0;
  address += size;
  return true;
}

}  // namespace

// INITIAL designator values...
void CompileInitial() {
  const int k = StatementStart;
  // 1. The designator ends at the last "]" or ALLOCATE name.
  int end = -1;
  for (int j = WordCount - 1; j > k && end < 0; --j) {
    if (WordIs(j, "]")) {
      end = j;
      break;
    }
    const int symbol = FindSymbol(0, Word(j), KindAllocation);
    if (symbol < 0) continue;
    if (SymbolTable[symbol].Kind & KindSequence)
      ReportError("SEQUENCE value cannot be INITIALIZED");
    else
      end = j;
  }
  if (end < 0) {
    ReportError("Expecting an ALLOCATE name");
    return;
  }

  // 2.-3. The ALLOCATE name and its element index.
  int namePos = end;
  long long index = 0;
  if (WordIs(end, "]")) {
    if (!ReadIndexLeftwards(end, index, namePos)) return;
    const int symbol = namePos > k ? FindSymbol(0, Word(namePos), KindAllocation) : -1;
    if (symbol >= 0 && (SymbolTable[symbol].Kind & KindSequence)) {
      ReportError("SEQUENCE value cannot be INITIALIZED");
      return;
    }
    if (symbol < 0) {
      ReportError("Allocation name required for INITIAL directive");
      return;
    }
  }
  const int allocation = SymbolTable[FindSymbol(0, Word(namePos), KindAllocation)].Info;
  if (allocation < 0 || allocation >= AllocationCount) return;
  const AllocationRecord& a = Allocations[allocation];
  ElementType current{a.TypeNumber, a.TypeRef};
  long long address = a.Offset + index * TypeSize(current);

  // 4. Fields, right to left.
  for (int pos = namePos; pos - 1 > k;) {
    if (!WordIs(pos - 1, "@")) {
      ReportError("Missing structure connector in INITIAL");
      return;
    }
    if (current.number != -1) {
      ReportError("FIELD expression does not resolve to a SIZE");
      return;
    }
    int fieldPos = pos - 2;
    long long fieldIndex = 0;
    if (fieldPos > k && WordIs(fieldPos, "]") && !ReadIndexLeftwards(fieldPos, fieldIndex, fieldPos)) return;
    const int field = fieldPos > k ? FindField(current.ref, Word(fieldPos)) : -1;
    if (field < 0) {
      ReportError("Expecting a FIELD name in INITIAL");
      return;
    }
    const FieldEntry& f = Fields[field];
    address += f.Offset + fieldIndex * ElementSize(f.TypeNumber, f.TypeRef);
    current = {f.TypeNumber, f.TypeRef};
    pos = fieldPos;
  }

  // 5. Only elements of a standard size take values.
  if (current.number == -1) {
    ReportError("Only FIELDs of standard SIZE may be initialized");
    return;
  }

  // 6. The values.
  const int size = TypeSize(current);
  for (int v = end + 1; v < WordCount; ++v) {
    const char* word = Word(v);
    if (word[0] == '\'') {
      for (const char* c = word + 1; *c; ++c)
        if (!WriteElement(address, size, static_cast<unsigned char>(*c))) return;
      continue;
    }
    int type = -1;
    std::int32_t value = ParseConstant(true, word, type);
    if (type < 0) {
      ReportError(kConsole ? std::string("Invalid Constant in INITIALIZE")
                           : Format("Invalid Constant in INITIALIZE near: %s", word));
      return;
    }
    if constexpr (!kConsole) {
      while (WordIs(v + 1, "|")) {
        v += 2;
        if (v >= WordCount) {
          ReportError("Expected a constant to follow connector '|' before end of line");
          return;
        }
        int moreType = -1;
        const std::int32_t more = ParseConstant(true, Word(v), moreType);
        if (moreType < 0) {
          ReportError(Format("Constant connector '|' can only OR constants near %s", Word(v)));
          return;
        }
        if (moreType != type) {
          ReportError(Format("Constant connector can only OR constants of same type near %s", Word(v)));
          return;
        }
        value |= more;
      }
    }
    if (!WriteElement(address, size, static_cast<std::uint32_t>(value))) return;
  }
}

// SEQUENCE number offset, or SEQUENCE number type name {[ count ]}
void CompileSequence() {
  int i = StatementStart + 1;
  if (i >= WordCount) {
    ReportError("Expecting a SEQUENCE number");
    return;
  }
  int number = 0;
  if (!ParseBounded(Word(i), 0, kSequenceCounters - 1, number)) {
    ReportError("Expecting a TYPE, SIZE or RECORD for SEQUENCE");
    return;
  }
  int& counter = SequenceCounters[number];
  if (++i >= WordCount) {
    ReportError("Expecting an offset, TYPE, SIZE or RECORD for SEQUENCE");
    return;
  }
  ElementType type;
  if (!ResolveType(Word(i), kSizeOrRecord, type)) {
    int offset = 0;
    if (!ParseBounded(Word(i), 0, 65535, offset)) {
      ReportError("Expecting a TYPE, SIZE or RECORD");
      return;
    }
    counter = offset;
    if (i + 1 < WordCount) ReportError("Unexpected information following SEQUENCE offset");
    return;
  }
  if (++i >= WordCount) {
    ReportError("Expecting a SEQUENCE name\n");
    return;
  }
  const char* name = Word(i++);
  if (FindSymbol(0, name, KindAny) >= 0) {
    ReportError("SEQUENCE name is not unique");
    return;
  }
  int allocation = -1;
  const int symbol = NewAllocationName(name, KindAllocation | KindSequence, allocation);
  if (symbol < 0) return;
  SymbolTable[symbol].Value = static_cast<SymbolValueT>(counter);
  AllocationRecord& a = Allocations[allocation];
  a = AllocationRecord{counter, type.number, type.ref, 1};
  if (WordIs(i, "[")) {
    if (++i >= WordCount) {
      ReportError("Expecting an Index for array SEQUENCE");
      return;
    }
    int count = 0;
    if (!ParseBounded(Word(i++), 1, 65536, count)) {
      ReportError("Index out of range for array SEQUENCE");
      return;
    }
    a.ElementCount = count;
    if (!WordIs(i, "]")) ReportWarning("Expecting ']' in array SEQUENCE");
  }
  const long long next = counter + static_cast<long long>(TypeSize(type)) * a.ElementCount;
  if (next > kMaxDataBytes) {
    ReportError(Format("SEQUENCE offset exceeds %d", kMaxDataBytes));
    return;
  }
  counter = static_cast<int>(next);
}

// RECORD name
void CompileRecord() {
  const char* name = StatementWord(1);
  if (!name) {
    ReportError("A RECORD name was expected");
    return;
  }
  BlockState = 4;
  CurrentRecord = -1;
  if (FindSymbol(0, name, KindAny) >= 0) {
    ReportError("RECORD name must be unique");
    return;
  }
  if (!IsValidSymbol(name)) {
    ReportError("Invalid symbol for RECORD name");
    return;
  }
  const int record = NewRecord();
  if (record < 0) return;
  const int symbol = AddSymbol(false, name, KindRecord, 0);
  if (symbol < 0) {
    --RecordCount;
    return;
  }
  SymbolTable[symbol].Info = record;
  Records[record] = RecordEntry{0, 0, FieldCount};
  CurrentRecord = record;
}

// FIELD type name {[ count ]}
void CompileField() {
  int i = StatementStart + 1;
  if (i >= WordCount) {
    ReportError("Expecting a TYPE, SIZE or RECORD for FIELD");
    return;
  }
  ElementType type;
  if (!ResolveType(Word(i), kSizeOrRecord, type)) {
    ReportError("Expecting a TYPE, SIZE or RECORD");
    return;
  }
  if (++i >= WordCount) {
    ReportError("A FIELD name was expected");
    return;
  }
  const char* name = Word(i++);
  if (CurrentRecord >= 0 && FindField(CurrentRecord, name) >= 0) {
    ReportError("FIELD name must be unique within RECORD scope");
    return;
  }
  if (!IsValidSymbol(name)) {
    ReportError("Invalid symbol for RECORD name");
    return;
  }
  if (CurrentRecord < 0) return;  // the RECORD itself was refused
  RecordEntry& r = Records[CurrentRecord];
  if (r.FirstField + r.FieldCount != FieldCount) return;  // fields of one record stay together
  const int field = NewField();
  if (field < 0) return;
  FieldEntry& f = Fields[field];
  std::strncpy(f.Name, name, kNameLength);
  f.Name[kNameLength] = '\0';
  f.Offset = r.Size;
  f.ElementCount = 1;
  f.TypeNumber = type.number;
  f.TypeRef = type.ref;
  ++r.FieldCount;
  if (WordIs(i, "[")) {
    if (++i >= WordCount) {
      ReportError("Expecting an Index for FIELD array");
      return;
    }
    int count = 0;
    if (!ParseBounded(Word(i++), 1, 65536, count)) {
      ReportError("Index out of range for FIELD array");
      return;
    }
    f.ElementCount = count;
    if (!WordIs(i, "]")) ReportWarning("Expecting ']' in FIELD array definition");
  }
  const long long size = r.Size + static_cast<long long>(TypeSize(type)) * f.ElementCount;
  if (size > kMaxDataBytes) {
    ReportError(Format("RECORD size exceeds %d bytes", kMaxDataBytes));
    return;
  }
  r.Size = static_cast<int>(size);
}

// ENDRECORD
void CompileEndRecord() {
  BlockState = 0;
  CurrentRecord = -1;
}

}  // namespace kestrel
