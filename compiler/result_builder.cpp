/*
 * Collects the program description returned with a compile result: Definition records for declared
 * symbols, procedures and fields, and Reference records for their uses, each placed at a word of
 * the current statement. While compiling, the Define*Place functions create definitions and link
 * them through SymbolDefinition, ProcedureDefinition and FieldDefinition, with -1 meaning none.
 * RecordReference adds uses, and every one of these finds its word by address in the statement
 * text. At the end, TakeDefinitions fills in kinds, types, sizes and addresses from the tables for
 * global symbols, procedures and fields, attaches parameters to their procedures, drops duplicate
 * uses and moves both lists into the result.
 */
#include <algorithm>
#include <cstring>

#include "compile_context.h"

namespace kestrel {

namespace {

// The definition kind of a symbol, by its kind bits.
DefinitionKind KindOf(std::uint32_t kind) {
  // Bits are tested in a fixed order and the first match wins. A kind with KindVariable and
  // KindParameter is a Parameter whatever else is set. A kind with none of the tested bits, zero
  // included, comes out as Size.
  if (kind & KindVariable) {
    if (kind & KindParameter) return DefinitionKind::Parameter;
    if (kind & KindLocal) return DefinitionKind::Local;
    return (kind & KindAlias) ? DefinitionKind::Alias : DefinitionKind::Variable;
  }
  if (kind & KindCallable) return DefinitionKind::Function;
  if (kind & KindLabel) return DefinitionKind::Label;
  if (kind & KindRecord) return DefinitionKind::Record;
  if (kind & KindAllocation) return (kind & KindSequence) ? DefinitionKind::Sequence : DefinitionKind::Allocation;
  if (kind & KindDefine) return DefinitionKind::Define;
  if (kind & KindKeyword) return DefinitionKind::Keyword;
  if (kind & KindAsmXcall) return DefinitionKind::AsmXcall;
  if (kind & KindAsmEquate) return DefinitionKind::AsmEquate;
  if (kind & KindAsmLabel) return DefinitionKind::AsmLabel;
  if (kind & KindType) return DefinitionKind::Type;
  return DefinitionKind::Size;
}

// True when the file at the top of the file stack is a library; false with no file open.
bool InLibrary(CompileContext& cx) { return cx.fileTop >= 0 && cx.fileStack[cx.fileTop].IsLibrary; }

// The name of the record with index `record` (its global symbol).
std::string RecordName(CompileContext& cx, int record) {
  // Returns the first global record symbol whose Info is the record index, or an empty name when
  // none matches; local slots are not searched.
  for (int s = 0; s < cx.GlobalSymbolCount; ++s)
    if ((cx.SymbolTable[s].Kind & KindRecord) && cx.SymbolTable[s].Info == record) return cx.SymbolTable[s].Name;
  return std::string();
}

// The name of a TYPE symbol, or (without one) of the first SIZE of that
// type number.
std::string TypeNameOf(CompileContext& cx, int typeSymbol, int typeNumber) {
  // A symbol index in range wins. Otherwise the global SIZE symbols are searched by type number,
  // and the first match names the type.
  if (typeSymbol >= 0 && typeSymbol < kSymbolSlots) return cx.SymbolTable[typeSymbol].Name;
  for (int s = 0; s < cx.GlobalSymbolCount; ++s)
    if ((cx.SymbolTable[s].Kind & KindSize) && cx.SymbolTable[s].Info == typeNumber) return cx.SymbolTable[s].Name;
  return std::string();
}

// A data object's type, elements, size and address.
void TakeDataObject(CompileContext& cx, Definition& d, int object) {
  if (object < 0 || object >= cx.DataObjectCount) return;
  const DataObject& o = cx.DataObjects[object];
  d.typeNumber = o.TypeNumber;
  d.typeName = TypeNameOf(cx, o.TypeSymbol, o.TypeNumber);
  // An element count of 0 or below shows as one element, so a scalar of a 4-byte type gets
  // elements 1 and size 4.
  d.elements = o.ElementCount > 0 ? o.ElementCount : 1;
  d.size = TypeSize(o.TypeNumber) * d.elements;
  d.address = o.Address;
}

void TakeAllocation(CompileContext& cx, Definition& d, int allocation) {
  if (allocation < 0 || allocation >= cx.AllocationCount) return;
  const AllocationRecord& a = cx.Allocations[allocation];
  d.typeNumber = a.TypeNumber;
  // TypeNumber -1 marks a record-typed allocation whose record index is TypeRef, so it is named
  // after that record's symbol; the element count is taken as stored.
  d.typeName = a.TypeNumber == -1 ? RecordName(cx, a.TypeRef) : TypeNameOf(cx, -1, a.TypeNumber);
  d.elements = a.ElementCount;
  d.size = ElementSize(cx, a.TypeNumber, a.TypeRef) * a.ElementCount;
  d.address = a.Offset;
}

// What the tables say about symbol `slot`, into its definition.
void TakeSymbol(CompileContext& cx, int slot) {
  const int index = cx.SymbolDefinition[slot];
  // Slots with no definition, such as those made while DescribeProgram was off, are skipped.
  if (index < 0) return;
  const SymbolEntry& e = cx.SymbolTable[slot];
  Definition& d = cx.definitions[static_cast<size_t>(index)];
  // Kinds set by DefineProcedurePlace are kept, because KindOf maps every callable to Function and
  // would lose Operation and AsmFunction; TakeProcedure fills in these definitions.
  if (d.kind == DefinitionKind::Function || d.kind == DefinitionKind::Operation ||
      d.kind == DefinitionKind::AsmFunction)
    return;
  // Any other kind is taken again from the kind bits as they stand now, not as they were when the
  // definition was made.
  d.kind = KindOf(e.Kind);
  switch (d.kind) {
    case DefinitionKind::Variable:
    case DefinitionKind::Alias:
    case DefinitionKind::Parameter:
    case DefinitionKind::Local:
      TakeDataObject(cx, d, e.Info);
      break;
    case DefinitionKind::Allocation:
    case DefinitionKind::Sequence:
      TakeAllocation(cx, d, e.Info);
      break;
    case DefinitionKind::Record:
      if (e.Info >= 0 && e.Info < cx.RecordCount) d.size = cx.Records[e.Info].Size;
      break;
    case DefinitionKind::Size:
    case DefinitionKind::Type:
      d.typeNumber = e.Info;
      break;
    case DefinitionKind::Label:
    case DefinitionKind::AsmLabel:
    case DefinitionKind::AsmEquate:
    case DefinitionKind::AsmXcall:
      // Labels and assembler names use their Value, cut to int, as the address.
      d.address = static_cast<int>(e.Value);
      break;
    default:
      break;
  }
}

void TakeProcedure(CompileContext& cx, int record) {
  const int index = cx.ProcedureDefinition[record];
  if (index < 0) return;
  const ProcedureRecord& p = cx.Procedures[record];
  Definition& d = cx.definitions[static_cast<size_t>(index)];
  d.typeNumber = p.ReturnTypeNumber;
  d.typeName = TypeNameOf(cx, p.ReturnTypeSymbol, p.ReturnTypeNumber);
  d.address = p.Address;
  d.open = OpenParams(p);
  // A record with ProcKind 1 reports size 0; every other record reports its body length.
  d.size = p.ProcKind == 1 ? 0 : p.BodyLength;
}

void TakeField(CompileContext& cx, int field) {
  const int index = cx.FieldDefinition[field];
  if (index < 0) return;
  const FieldEntry& f = cx.Fields[field];
  Definition& d = cx.definitions[static_cast<size_t>(index)];
  d.typeNumber = f.TypeNumber;
  // TypeNumber -1 means a record-typed field whose record index is TypeRef.
  d.typeName = f.TypeNumber == -1 ? RecordName(cx, f.TypeRef) : TypeNameOf(cx, -1, f.TypeNumber);
  d.elements = f.ElementCount;
  d.size = ElementSize(cx, f.TypeNumber, f.TypeRef) * f.ElementCount;
  d.address = f.Offset;
}

// A new definition at word `word` of the statement.
int NewDefinition(CompileContext& cx, const char* name, int word, DefinitionKind kind) {
  Definition d;
  d.name = name;
  d.kind = kind;
  d.place = WordPlace(cx, word);
  d.library = InLibrary(cx);
  cx.definitions.push_back(std::move(d));
  // The returned index is what SymbolDefinition, ProcedureDefinition, FieldDefinition and parent
  // store.
  return static_cast<int>(cx.definitions.size()) - 1;
}

// The procedure definition that locals made now belong to.
int CurrentProcedureDefinition(CompileContext& cx) {
  // Returns -1 outside a procedure, so locals made then get no parent.
  return cx.CurrentProc >= 0 && cx.CurrentProc < cx.ProcedureCount ? cx.ProcedureDefinition[cx.CurrentProc] : -1;
}

}  // namespace

SourcePlace WordPlace(CompileContext& cx, int word) {
  SourcePlace place;
  // With no source file open, the place keeps its default values.
  if (cx.fileTop < 0) return place;
  place.file = LineSourceFileIndex(cx, CurrentSourcePath(cx));
  place.line = CurrentSourceLine(cx);
  // A word out of range, -1 included, leaves the current line with no column.
  if (word >= 0 && word < cx.WordCount) {
    place.line = cx.WordLine[word];
    place.column = cx.WordColumn[word];
    place.endColumn = cx.WordEnd[word];
  }
  return place;
}

int WordIndexOf(CompileContext& cx, const char* text) {
  // Words are matched by address, not by text: `text` must point into LineText. A copy of a word's
  // text held elsewhere yields -1, which places a report on the statement only.
  if (text < cx.LineText || text > cx.LineText + kLineTextCapacity) return -1;
  for (int i = 0; i < cx.WordCount; ++i)
    if (Word(cx, i) == text) return i;
  return -1;
}

void DefineSymbolPlace(CompileContext& cx, int slot, const char* name) {
  // The link is cleared first, so that each early return leaves the slot with no definition rather
  // than an older one.
  cx.SymbolDefinition[slot] = -1;
  if (!cx.DescribeProgram) return;  // nor will its procedure records and uses have one
  const int word = WordIndexOf(cx, name);
  if (word < 0) return;
  const int index = NewDefinition(cx, cx.SymbolTable[slot].Name, word, KindOf(cx.SymbolTable[slot].Kind));
  cx.SymbolDefinition[slot] = index;
  // Slots at or above LocalSymbolLow hold locals, which become children of the procedure being
  // compiled.
  if (slot >= cx.LocalSymbolLow) cx.definitions[static_cast<size_t>(index)].parent = CurrentProcedureDefinition(cx);
}

void DefineProcedurePlace(CompileContext& cx, int record, int symbol, const char* name, DefinitionKind kind) {
  cx.ProcedureDefinition[record] = -1;
  // Relies on DefineSymbolPlace having already run for the procedure's symbol; if that symbol has
  // no definition, the record gets none either.
  int index = symbol >= 0 ? cx.SymbolDefinition[symbol] : -1;
  if (index < 0) return;  // a name the compiler made
  if (cx.Procedures[record].NextSameName >= 0) {
    // Another record of that name: an overload, or the body of a prototype.
    const int word = WordIndexOf(cx, name);
    if (word < 0) return;
    index = NewDefinition(cx, cx.SymbolTable[symbol].Name, word, kind);
  }
  // In both cases the kind comes from the caller, and TakeSymbol later leaves it alone.
  cx.definitions[static_cast<size_t>(index)].kind = kind;
  cx.ProcedureDefinition[record] = index;
}

void DefineFieldPlace(CompileContext& cx, int field, const char* name) {
  cx.FieldDefinition[field] = -1;
  if (!cx.DescribeProgram) return;
  const int word = WordIndexOf(cx, name);
  if (word < 0) return;
  const int index = NewDefinition(cx, name, word, DefinitionKind::Field);
  cx.FieldDefinition[field] = index;
  // Without a record being compiled, the field has no parent. The scan does not stop at a match,
  // so if several global symbols name the record, the last one's definition becomes the parent.
  if (cx.CurrentRecord >= 0) {
    // The record's definition: that of the symbol naming it.
    for (int s = 0; s < cx.GlobalSymbolCount; ++s)
      if ((cx.SymbolTable[s].Kind & KindRecord) && cx.SymbolTable[s].Info == cx.CurrentRecord)
        cx.definitions[static_cast<size_t>(index)].parent = cx.SymbolDefinition[s];
  }
}

void MoveDefinitionPlace(CompileContext& cx, int slot, const char* name) {
  const int index = cx.SymbolDefinition[slot];
  const int word = WordIndexOf(cx, name);
  // Nothing moves when the symbol has no definition or the name is not a word of this statement.
  if (index >= 0 && word >= 0) cx.definitions[static_cast<size_t>(index)].place = WordPlace(cx, word);
}

void RecordReference(CompileContext& cx, int slot, const char* name) {
  const int definition = cx.SymbolDefinition[slot];
  // Uses of symbols without a definition, or of names that are not words of the statement, are not
  // recorded.
  if (definition < 0) return;
  const int word = WordIndexOf(cx, name);
  if (word < 0) return;
  cx.references.push_back(Reference{WordPlace(cx, word), definition});
}

void TakeLocalDefinitions(CompileContext& cx) {
  // Local slots are read only here, since TakeDefinitions covers the global slots alone. A local's
  // type, size and address therefore come from whatever those slots hold when this is called.
  for (int slot = kSymbolSlots - 1; slot >= cx.LocalSymbolLow; --slot) TakeSymbol(cx, slot);
}

void TakeDefinitions(CompileContext& cx, CompileResult& result) {
  for (int s = 0; s < cx.GlobalSymbolCount; ++s) TakeSymbol(cx, s);
  for (int p = 0; p < cx.ProcedureCount; ++p) TakeProcedure(cx, p);
  for (int f = 0; f < cx.FieldCount; ++f) TakeField(cx, f);
  // Each procedure's parameters, in order.
  for (int i = 0; i < static_cast<int>(cx.definitions.size()); ++i) {
    const Definition& d = cx.definitions[static_cast<size_t>(i)];
    if (d.kind == DefinitionKind::Parameter && d.parent >= 0)
      cx.definitions[static_cast<size_t>(d.parent)].parameters.push_back(i);
  }
  // A use recorded twice (a word looked up more than once) counts once.
  auto& refs = cx.references;
  // The key leaves out endColumn, so uses of one definition at the same file, line and column
  // count as one. The stable sort keeps the first recorded use of each run for unique to retain.
  auto key = [](const Reference& r) {
    return std::make_tuple(r.place.file, r.place.line, r.place.column, r.definition);
  };
  std::stable_sort(refs.begin(), refs.end(), [&](const Reference& a, const Reference& b) { return key(a) < key(b); });
  refs.erase(
      std::unique(refs.begin(), refs.end(), [&](const Reference& a, const Reference& b) { return key(a) == key(b); }),
      refs.end());
  result.definitions = std::move(cx.definitions);
  result.references = std::move(cx.references);
  // The moved-from vectors are left in an unspecified state, so clearing them gives the context
  // known empty lists.
  cx.definitions.clear();
  cx.references.clear();
}

}  // namespace kestrel
