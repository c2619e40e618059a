#include "declarations.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "compile_context.h"
#include "compile_run.h"
#include "constants.h"
#include "profile.h"
#include "report.h"
#include "source_reader.h"
#include "statements.h"
#include "symbol_table.h"

namespace kestrel {

void ResetDeclarations(CompileContext& cx) {
  for (int& c : cx.SequenceCounters) c = 0;
  cx.CurrentRecord = -1;
}

int ElementSize(CompileContext& cx, int typeNumber, int typeRef) {
  if (typeNumber == -1) return typeRef >= 0 && typeRef < cx.RecordCount ? cx.Records[typeRef].Size : 0;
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

bool ResolveType(CompileContext& cx, const char* word, std::uint32_t mask, ElementType& type) {
  const int symbol = FindSymbol(cx, 0, word, mask);
  if (symbol < 0) return false;
  const SymbolEntry& e = cx.SymbolTable[symbol];
  if (e.Kind & KindRecord) {
    type = {-1, e.Info};
  } else if (e.Kind & KindSize) {
    type = {e.Info, -1};
  } else {
    type = {e.Info, symbol};
  }
  return true;
}

int ElementTypeSize(CompileContext& cx, const ElementType& type) { return ElementSize(cx, type.number, type.ref); }

bool IsWordAt(CompileContext& cx, int i, const char* text) {
  return i < cx.WordCount && std::strcmp(Word(cx, i), text) == 0;
}

bool ParsesAsConstant(CompileContext& cx, const char* word) {
  int type = -1;
  ParseConstant(cx, false, word, type);
  return type >= 0;
}

// Parses a count or index with ParseConstant (reporting); false when it is
// no constant or lies outside low..high.
bool ParseBounded(CompileContext& cx, const char* word, int low, int high, int& value) {
  int type = -1;
  const std::int32_t v = ParseConstant(cx, true, word, type);
  if (type < 0 || v < low || v > high) return false;
  value = v;
  return true;
}

// Takes a data object and a global symbol for it together, so that a full
// table leaves neither behind.
int NewVariable(CompileContext& cx, const char* name, std::uint32_t kind, int& object) {
  object = NewDataObject(cx);
  if (object < 0) return -1;
  const int symbol = AddSymbol(cx, false, name, kind, 0);
  if (symbol < 0) {
    --cx.DataObjectCount;
    return -1;
  }
  cx.SymbolTable[symbol].Info = object;
  return symbol;
}

// The same for an allocation record.
int NewAllocationName(CompileContext& cx, const char* name, std::uint32_t kind, int& allocation) {
  allocation = NewAllocation(cx);
  if (allocation < 0) return -1;
  const int symbol = AddSymbol(cx, false, name, kind, 0);
  if (symbol < 0) {
    --cx.AllocationCount;
    return -1;
  }
  cx.SymbolTable[symbol].Info = allocation;
  return symbol;
}

// The messages about an array count "count ]" (read after its "[").
struct ArrayCountTexts {
  const char* missing;     // no count
  const char* outOfRange;  // a count that is no constant from 1 to 65536
  const char* noClose;     // no "]" after it (a warning)
};

// The tail of an ALLOCATE, SEQUENCE or FIELD array: "count ]" from word
// i.  False (after reporting) when the count is missing or out of range.
bool ArrayCount(CompileContext& cx, int i, const ArrayCountTexts& texts, int& count) {
  if (i >= cx.WordCount) {
    ReportError(cx, texts.missing);
    return false;
  }
  if (!ParseBounded(cx, Word(cx, i++), 1, 65536, count)) {
    ReportError(cx, texts.outOfRange);
    return false;
  }
  if (!IsWordAt(cx, i, "]")) ReportWarning(cx, texts.noClose);
  return true;
}

// The end of `count` elements of `type` placed at `start`; false (after
// reporting `overflow`, which names the limit) when it lies beyond the
// EEPROM data area.
bool DataEnd(CompileContext& cx, long long start, const ElementType& type, int count, const char* overflow, int& end) {
  const long long next = start + static_cast<long long>(ElementTypeSize(cx, type)) * count;
  if (next > kMaxDataBytes) {
    ReportError(cx, Format(overflow, kMaxDataBytes));
    return false;
  }
  end = static_cast<int>(next);
  return true;
}

// The optional offset of an overlay at word i; 0 (with a warning) when it
// is no constant of 0 or more.
int OverlayOffset(CompileContext& cx, int& i) {
  if (i >= cx.WordCount) return 0;
  int type = -1;
  const std::int32_t offset = ParseConstant(cx, true, Word(cx, i++), type);
  if (type < 0 || offset < 0) {
    ReportWarning(cx, "unrecognizable or illegal offset in ALIAS");
    return 0;
  }
  return offset;
}

// The static address of the global variable `symbol`.
int VariableAddress(CompileContext& cx, int symbol) {
  const int object = cx.SymbolTable[symbol].Info;
  return object >= 0 && object < cx.DataObjectCount ? cx.DataObjects[object].Address : 0;
}

}  // namespace

// GLOBAL type name {[ count ]} {ALIAS variable {offset}} {values...}
void CompileGlobal(CompileContext& cx) {
  int i = cx.StatementStart + 1;
  if (i >= cx.WordCount) {
    ReportError(cx, "Expecting a TYPE or SIZE for GLOBAL statement");
    return;
  }
  ElementType type;
  if (!ResolveType(cx, Word(cx, i), kSizeOnly, type)) {
    ReportError(cx, "Expecting a TYPE or SIZE");
    return;
  }
  if (++i >= cx.WordCount) {
    ReportError(cx, "Expecting a variable name for GLOBAL\n");
    return;
  }
  const char* name = Word(cx, i++);
  if (FindSymbol(cx, 0, name, KindAny) >= 0) {
    ReportError(cx, "Variable name is not unique");
    return;
  }
  if (ParsesAsConstant(cx, name)) {
    ReportWarning(cx, "illegal symbol for name in GLOBAL define");
    return;
  }
  int object = -1;
  const int symbol = NewVariable(cx, name, KindVariable, object);
  if (symbol < 0) return;
  DataObject& d = cx.DataObjects[object];
  d = DataObject{cx.StaticNext, type.number, -1, 1, cx.InitCount, static_cast<std::uint8_t>(cx.WatchMark ? 1 : 0)};
  cx.SymbolTable[symbol].Value = ProfileSymbolValue(cx.Console, d.Address);

  if (IsWordAt(cx, i, "[")) {
    if (++i >= cx.WordCount) {
      ReportError(cx, "Expecting an Index for GLOBAL array definition");
      return;
    }
    int count = 0;
    if (!ParseBounded(cx, Word(cx, i++), 1, kMaxGlobalArray, count)) {
      ReportError(cx, "Index out of range for GLOBAL array");
      return;
    }
    d.ElementCount = count;
    if (IsWordAt(cx, i, "]"))
      ++i;
    else
      ReportWarning(cx, "Expecting ']' in GLOBAL array definition");
  }

  if (IsWordAt(cx, i, "ALIAS")) {
    if (++i >= cx.WordCount) {
      ReportError(cx, "Expecting a variable to overlay for ALIAS\n");
      return;
    }
    const int base = FindSymbol(cx, 1, Word(cx, i++), KindVariable);
    if (base < 0) {
      ReportError(cx, "No GLOBAL allocation matching name in ALIAS\n");
      return;
    }
    d.Address = VariableAddress(cx, base) + OverlayOffset(cx, i);
    cx.SymbolTable[symbol].Value = ProfileSymbolValue(cx.Console, d.Address);
    if (i < cx.WordCount) ReportWarning(cx, "No initials for GLOBAL ALIAS");
    return;
  }

  const int first = NewInitValues(cx, d.ElementCount);
  if (first < 0) return;
  d.InitIndex = first;
  cx.StaticNext += ElementTypeSize(cx, type) * d.ElementCount;
  for (int slot = 0; i < cx.WordCount; ++i, ++slot) {
    if (slot >= d.ElementCount) {
      ReportWarning(cx, "Too many initials for GLOBAL define");
      break;
    }
    int valueType = -1;
    const std::int32_t value = ParseConstant(cx, true, Word(cx, i), valueType);
    if (valueType < 0 && cx.LineStatus < 0) return;  // the constant is in error
    if (valueType != type.number && !(valueType == kTypeString && type.number == kTypeWord))
      ReportWarning(cx, "Constant SIZE disagrees with declaration");
    cx.InitValues[first + slot] = value;
    cx.InitIsAddress[first + slot] = valueType == kTypeString;
  }
}

// ALIAS type name variable {offset}
void CompileAlias(CompileContext& cx) {
  int i = cx.StatementStart + 1;
  if (i >= cx.WordCount) {
    ReportError(cx, "Expecting a TYPE or SIZE for ALIAS");
    return;
  }
  ElementType type;
  if (!ResolveType(cx, Word(cx, i), kSizeOnly, type)) {
    ReportError(cx, "Expecting a TYPE or SIZE");
    return;
  }
  if (++i >= cx.WordCount) {
    ReportError(cx, "Expecting a variable name for ALIAS\n");
    return;
  }
  const char* name = Word(cx, i++);
  if (FindSymbol(cx, 0, name, KindAny) >= 0) {
    ReportError(cx, "Variable name is not unique");
    return;
  }
  int object = -1;
  const int symbol = NewVariable(cx, name, KindVariable | KindAlias, object);
  if (symbol < 0) return;
  DataObject& d = cx.DataObjects[object];
  d = DataObject{0, type.number, -1, 0, cx.InitCount, static_cast<std::uint8_t>(cx.WatchMark ? 1 : 0)};
  if (i >= cx.WordCount) {
    ReportError(cx, "Expecting a variable to overlay for ALIAS\n");
    return;
  }
  const int base = FindSymbol(cx, 1, Word(cx, i++), KindVariable);
  if (base < 0) {
    ReportError(cx, "No GLOBAL allocation matching name in ALIAS\n");
    return;
  }
  d.Address = VariableAddress(cx, base) + OverlayOffset(cx, i);
  cx.SymbolTable[symbol].Value = ProfileSymbolValue(cx.Console, d.Address);
}

// ALLOCATE offset, or ALLOCATE type name {[ count ]}
void CompileAllocate(CompileContext& cx) {
  int i = cx.StatementStart + 1;
  if (i >= cx.WordCount) {
    ReportError(cx, "Expecting an offset, TYPE, SIZE or RECORD for ALLOCATE");
    return;
  }
  ElementType type;
  if (!ResolveType(cx, Word(cx, i), kSizeOrRecord, type)) {
    int offset = 0;
    if (!ParseBounded(cx, Word(cx, i), 0, 65535, offset)) {
      ReportError(cx, "Expecting an Initial offset for ALLOCs");
      return;
    }
    cx.AllocateBase = offset;
    if (i + 1 < cx.WordCount) ReportError(cx, "Unexpected information following ALLOCATE offset");
    return;
  }
  if (++i >= cx.WordCount) {
    ReportError(cx, "Expecting an ALLOCATE name\n");
    return;
  }
  const char* name = Word(cx, i++);
  if (FindSymbol(cx, 0, name, KindAny) >= 0) {
    ReportError(cx, "ALLOCATE name is not unique");
    return;
  }
  int allocation = -1;
  if (NewAllocationName(cx, name, KindAllocation, allocation) < 0) return;
  AllocationRecord& a = cx.Allocations[allocation];
  a = AllocationRecord{cx.ConstantDataSize, type.number, type.ref, 1};

  if (i < cx.WordCount) {
    if (IsWordAt(cx, i, "["))
      ++i;
    else
      ReportWarning(cx, "Expecting an '[' for ALLOCATE array count");
    static constexpr ArrayCountTexts kTexts{"Expecting a count for array ALLOCATE",
                                            "Count out of range for array ALLOCATE", "Expecting ']' in array ALLOCATE"};
    if (!ArrayCount(cx, i, kTexts, a.ElementCount)) return;
  }
  static_assert(kConstantDataCapacity == kMaxDataBytes);
  if (!DataEnd(cx, cx.ConstantDataSize, type, a.ElementCount, "Constant data area full (%d bytes)",
               cx.ConstantDataSize))
    return;
  DefineConstantData(cx, cx.ConstantDataSize);  // the reserved bytes are 0 until INITIAL sets them
}

namespace {

// Reads "[ index ]" leftwards from the "]" at `close`; `next` becomes the
// position of the word before "[".
bool ReadIndexLeftwards(CompileContext& cx, int close, long long& index, int& next) {
  const int k = cx.StatementStart;
  if (close - 1 <= k) {
    ReportError(cx, "Expecting and array index for INITIAL");
    return false;
  }
  int value = 0;
  if (!ParseBounded(cx, Word(cx, close - 1), 0, 65535, value)) {
    ReportError(cx, "Index out of range for array INITIAL directive");
    return false;
  }
  if (close - 2 <= k || !IsWordAt(cx, close - 2, "[")) {
    ReportError(cx, "Expecting '[' in array INITIAL directive");
    return false;
  }
  index = value;
  next = close - 3;
  return true;
}

int FindField(CompileContext& cx, int record, const char* name) {
  if (record < 0 || record >= cx.RecordCount) return -1;
  const RecordEntry& r = cx.Records[record];
  for (int f = r.FirstField; f < r.FirstField + r.FieldCount && f < cx.FieldCount; ++f)
    if (std::strncmp(cx.Fields[f].Name, name, kNameLength) == 0) return f;
  return -1;
}

// Writes one element of `size` bytes, lowest byte first, and advances the
// address; the constant data area is never written beyond its end.
bool WriteElement(CompileContext& cx, long long& address, int size, std::uint32_t value) {
  if (address < 0 || address + size > kConstantDataCapacity) {
    ReportError(cx, Format("INITIAL data beyond the end of the constant data area (%d bytes)", kConstantDataCapacity));
    return false;
  }
  DefineConstantData(cx, static_cast<int>(address + size));
  for (int b = 0; b < size; ++b)
    cx.ConstantDataArea[address + b] = b < 4 ? static_cast<std::uint8_t>(value >> (8 * b)) : 0;
  address += size;
  return true;
}

// The designator's last word: the last "]" or ALLOCATE name of the
// statement; -1 (after reporting) when there is none.  A SEQUENCE name on
// the way is reported and passed over.
int FindInitialDesignatorEnd(CompileContext& cx) {
  const int k = cx.StatementStart;
  int end = -1;
  for (int j = cx.WordCount - 1; j > k && end < 0; --j) {
    if (IsWordAt(cx, j, "]")) {
      end = j;
      break;
    }
    const int symbol = FindSymbol(cx, 0, Word(cx, j), KindAllocation);
    if (symbol < 0) continue;
    if (cx.SymbolTable[symbol].Kind & KindSequence)
      ReportError(cx, "SEQUENCE value cannot be INITIALIZED");
    else
      end = j;
  }
  if (end < 0) ReportError(cx, "Expecting an ALLOCATE name");
  return end;
}

// The ALLOCATE name at `end`, or NAME [ index ] ending there: the name's
// place, and the element's type and address in the constant data area.
// False when nothing is to be written (after reporting a wrong name).
bool LocateInitialElement(CompileContext& cx, int end, int& namePos, ElementType& current, long long& address) {
  const int k = cx.StatementStart;
  namePos = end;
  long long index = 0;
  if (IsWordAt(cx, end, "]")) {
    if (!ReadIndexLeftwards(cx, end, index, namePos)) return false;
    const int symbol = namePos > k ? FindSymbol(cx, 0, Word(cx, namePos), KindAllocation) : -1;
    if (symbol >= 0 && (cx.SymbolTable[symbol].Kind & KindSequence)) {
      ReportError(cx, "SEQUENCE value cannot be INITIALIZED");
      return false;
    }
    if (symbol < 0) {
      ReportError(cx, "Allocation name required for INITIAL directive");
      return false;
    }
  }
  const int allocation = cx.SymbolTable[FindSymbol(cx, 0, Word(cx, namePos), KindAllocation)].Info;
  if (allocation < 0 || allocation >= cx.AllocationCount) return false;
  const AllocationRecord& a = cx.Allocations[allocation];
  current = {a.TypeNumber, a.TypeRef};
  address = a.Offset + index * ElementTypeSize(cx, current);
  return true;
}

// FIELD {[ index ]} @ ... before the ALLOCATE name, read right to left:
// each field's offset (and element) added to `address`, `current` become
// the field's type.  False after reporting a wrong field.
bool ReadInitialFields(CompileContext& cx, int namePos, ElementType& current, long long& address) {
  const int k = cx.StatementStart;
  for (int pos = namePos; pos - 1 > k;) {
    if (!IsWordAt(cx, pos - 1, "@")) {
      ReportError(cx, "Missing structure connector in INITIAL");
      return false;
    }
    if (current.number != -1) {
      ReportError(cx, "FIELD expression does not resolve to a SIZE");
      return false;
    }
    int fieldPos = pos - 2;
    long long fieldIndex = 0;
    if (fieldPos > k && IsWordAt(cx, fieldPos, "]") && !ReadIndexLeftwards(cx, fieldPos, fieldIndex, fieldPos))
      return false;
    const int field = fieldPos > k ? FindField(cx, current.ref, Word(cx, fieldPos)) : -1;
    if (field < 0) {
      ReportError(cx, "Expecting a FIELD name in INITIAL");
      return false;
    }
    const FieldEntry& f = cx.Fields[field];
    address += f.Offset + fieldIndex * ElementSize(cx, f.TypeNumber, f.TypeRef);
    current = {f.TypeNumber, f.TypeRef};
    pos = fieldPos;
  }
  return true;
}

// The full profile's "constant | constant ..." after the value at `v`:
// each following constant, of the same type, ORed into `value`; `v` left
// on the last one.  False after reporting a wrong connection.
bool OrConnectedConstants(CompileContext& cx, int& v, int type, std::int32_t& value) {
  while (IsWordAt(cx, v + 1, "|")) {
    v += 2;
    if (v >= cx.WordCount) {
      ReportError(cx, "Expected a constant to follow connector '|' before end of line");
      return false;
    }
    int moreType = -1;
    const std::int32_t more = ParseConstant(cx, true, Word(cx, v), moreType);
    if (moreType < 0) {
      ReportErrorOn(cx, Word(cx, v), Format("Constant connector '|' can only OR constants near %s", Word(cx, v)));
      return false;
    }
    if (moreType != type) {
      ReportErrorOn(cx, Word(cx, v),
                    Format("Constant connector can only OR constants of same type near %s", Word(cx, v)));
      return false;
    }
    value |= more;
  }
  return true;
}

// The values after the designator's `end`: each character of a quoted
// text, or each constant, written as an element of `size` bytes from
// `address` on; the first wrong value ends the statement.
void WriteInitialValues(CompileContext& cx, int end, int size, long long address) {
  for (int v = end + 1; v < cx.WordCount; ++v) {
    const char* word = Word(cx, v);
    if (word[0] == '\'') {
      for (const char* c = word + 1; *c; ++c)
        if (!WriteElement(cx, address, size, static_cast<unsigned char>(*c))) return;
      continue;
    }
    int type = -1;
    std::int32_t value = ParseConstant(cx, true, word, type);
    if (type < 0) {
      ReportError(cx, cx.Console ? std::string("Invalid Constant in INITIALIZE")
                                 : Format("Invalid Constant in INITIALIZE near: %s", word));
      return;
    }
    if (!cx.Console) {
      if (!OrConnectedConstants(cx, v, type, value)) return;
    }
    if (!WriteElement(cx, address, size, static_cast<std::uint32_t>(value))) return;
  }
}

}  // namespace

// INITIAL designator values...
void CompileInitial(CompileContext& cx) {
  const int end = FindInitialDesignatorEnd(cx);
  if (end < 0) return;
  int namePos = end;
  ElementType current;
  long long address = 0;
  if (!LocateInitialElement(cx, end, namePos, current, address)) return;
  if (!ReadInitialFields(cx, namePos, current, address)) return;
  // Only elements of a standard size take values.
  if (current.number == -1) {
    ReportError(cx, "Only FIELDs of standard SIZE may be initialized");
    return;
  }
  WriteInitialValues(cx, end, ElementTypeSize(cx, current), address);
}

// SEQUENCE number offset, or SEQUENCE number type name {[ count ]}
void CompileSequence(CompileContext& cx) {
  int i = cx.StatementStart + 1;
  if (i >= cx.WordCount) {
    ReportError(cx, "Expecting a SEQUENCE number");
    return;
  }
  int number = 0;
  if (!ParseBounded(cx, Word(cx, i), 0, kSequenceCounters - 1, number)) {
    ReportError(cx, "Expecting a TYPE, SIZE or RECORD for SEQUENCE");
    return;
  }
  int& counter = cx.SequenceCounters[number];
  if (++i >= cx.WordCount) {
    ReportError(cx, "Expecting an offset, TYPE, SIZE or RECORD for SEQUENCE");
    return;
  }
  ElementType type;
  if (!ResolveType(cx, Word(cx, i), kSizeOrRecord, type)) {
    int offset = 0;
    if (!ParseBounded(cx, Word(cx, i), 0, 65535, offset)) {
      ReportError(cx, "Expecting a TYPE, SIZE or RECORD");
      return;
    }
    counter = offset;
    if (i + 1 < cx.WordCount) ReportError(cx, "Unexpected information following SEQUENCE offset");
    return;
  }
  if (++i >= cx.WordCount) {
    ReportError(cx, "Expecting a SEQUENCE name\n");
    return;
  }
  const char* name = Word(cx, i++);
  if (FindSymbol(cx, 0, name, KindAny) >= 0) {
    ReportError(cx, "SEQUENCE name is not unique");
    return;
  }
  int allocation = -1;
  const int symbol = NewAllocationName(cx, name, KindAllocation | KindSequence, allocation);
  if (symbol < 0) return;
  cx.SymbolTable[symbol].Value = ProfileSymbolValue(cx.Console, counter);
  AllocationRecord& a = cx.Allocations[allocation];
  a = AllocationRecord{counter, type.number, type.ref, 1};
  static constexpr ArrayCountTexts kTexts{"Expecting an Index for array SEQUENCE",
                                          "Index out of range for array SEQUENCE", "Expecting ']' in array SEQUENCE"};
  if (IsWordAt(cx, i, "[") && !ArrayCount(cx, i + 1, kTexts, a.ElementCount)) return;
  DataEnd(cx, counter, type, a.ElementCount, "SEQUENCE offset exceeds %d", counter);
}

// RECORD name
void CompileRecord(CompileContext& cx) {
  const char* name = StatementWord(cx, 1);
  if (!name) {
    ReportError(cx, "A RECORD name was expected");
    return;
  }
  cx.BlockState = kRecordBlock;
  cx.CurrentRecord = -1;
  if (FindSymbol(cx, 0, name, KindAny) >= 0) {
    ReportError(cx, "RECORD name must be unique");
    return;
  }
  if (!IsValidSymbol(cx, name)) {
    ReportError(cx, "Invalid symbol for RECORD name");
    return;
  }
  const int record = NewRecord(cx);
  if (record < 0) return;
  const int symbol = AddSymbol(cx, false, name, KindRecord, 0);
  if (symbol < 0) {
    --cx.RecordCount;
    return;
  }
  cx.SymbolTable[symbol].Info = record;
  cx.Records[record] = RecordEntry{0, 0, cx.FieldCount};
  cx.CurrentRecord = record;
}

// FIELD type name {[ count ]}
void CompileField(CompileContext& cx) {
  int i = cx.StatementStart + 1;
  if (i >= cx.WordCount) {
    ReportError(cx, "Expecting a TYPE, SIZE or RECORD for FIELD");
    return;
  }
  ElementType type;
  if (!ResolveType(cx, Word(cx, i), kSizeOrRecord, type)) {
    ReportError(cx, "Expecting a TYPE, SIZE or RECORD");
    return;
  }
  if (++i >= cx.WordCount) {
    ReportError(cx, "A FIELD name was expected");
    return;
  }
  const char* name = Word(cx, i++);
  if (cx.CurrentRecord >= 0 && FindField(cx, cx.CurrentRecord, name) >= 0) {
    ReportError(cx, "FIELD name must be unique within RECORD scope");
    return;
  }
  if (!IsValidSymbol(cx, name)) {
    ReportError(cx, "Invalid symbol for RECORD name");
    return;
  }
  if (cx.CurrentRecord < 0) return;  // the RECORD itself was refused
  RecordEntry& r = cx.Records[cx.CurrentRecord];
  if (r.FirstField + r.FieldCount != cx.FieldCount) return;  // fields of one record stay together
  const int field = NewField(cx);
  if (field < 0) return;
  DefineFieldPlace(cx, field, name);
  FieldEntry& f = cx.Fields[field];
  std::strncpy(f.Name, name, kNameLength);
  f.Name[kNameLength] = '\0';
  f.Offset = r.Size;
  f.ElementCount = 1;
  f.TypeNumber = type.number;
  f.TypeRef = type.ref;
  ++r.FieldCount;
  static constexpr ArrayCountTexts kTexts{"Expecting an Index for FIELD array", "Index out of range for FIELD array",
                                          "Expecting ']' in FIELD array definition"};
  if (IsWordAt(cx, i, "[") && !ArrayCount(cx, i + 1, kTexts, f.ElementCount)) return;
  DataEnd(cx, r.Size, type, f.ElementCount, "RECORD size exceeds %d bytes", r.Size);
}

// ENDRECORD
void CompileEndRecord(CompileContext& cx) {
  cx.BlockState = kOutsideBlocks;
  cx.CurrentRecord = -1;
}

}  // namespace kestrel
