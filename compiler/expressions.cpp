#include "expressions.h"

#include <cstring>
#include <string>

#include "compile_run.h"
#include "constants.h"
#include "object_stream.h"
#include "report.h"
#include "source_reader.h"
#include "symbol_table.h"

namespace kestrel {

int FrameSlots = 0;
int ParamSlots = 0;
int LocalBytes = 0;
int WordCursor = 0;
int StackDepth = 0;

namespace {

inline constexpr int kMaxOperandMarks = 100;
inline constexpr int kMaxArguments = 8;  // arguments a call collects

// Per-expression state.
int g_operandMarks[kMaxOperandMarks + 1];  // positions of stack-relative variable bytes; [0] is -1
int g_operandMarkCount = 1;
bool g_assignCandidate = false;
int g_expressionStart = 0;
int g_itemDepth = 0;  // 0 for the top-level item of an expression
bool g_marksFull = false;

// Marks that the expression has been given up.
constexpr int kGiveUp = -2;

std::uint8_t Token(int index) { return static_cast<std::uint8_t>(InternalTokenTable[index] & 0xFF); }

bool IsWord(int i, const char* text) { return std::strcmp(Word(i), text) == 0; }

void RecordOperandMark(int position) {
  if (g_operandMarkCount > kMaxOperandMarks) {
    if (!g_marksFull) ReportError("Too many stack-relative variables in one expression (at most 100)");
    g_marksFull = true;
    return;
  }
  g_operandMarks[g_operandMarkCount++] = position;
}

// Opens a one-byte gap at `position` for a result slot holding `token`:
// stack-relative variable bytes at or after it count the new slot, and
// relocations and the references made since `firstRef` move with the code.
void InsertResultSlot(int position, int firstRef, int token) {
  if (ObjectPosition >= kObjectCapacity) {
    EmitByte(0);  // reports the full stream
    return;
  }
  InsertByte(position, firstRef);
  for (int i = 1; i < g_operandMarkCount; ++i) {
    if (g_operandMarks[i] >= position) {
      ++g_operandMarks[i];
      ++ObjectStream[g_operandMarks[i]];
    }
  }
  if (g_expressionStart > position) ++g_expressionStart;
  const std::uint16_t code = InternalTokenTable[token];
  if (code == 0 && !kConsole) ReportError("Internal Token Code Requested not Supported by Speccified Processor");
  ObjectStream[position] = static_cast<std::uint8_t>(code & 0xFF);
}

// A message naming the word at fault; the console build words its
// messages without the word.
std::string Msg(const char* fmt, const char* word) {
  if constexpr (kConsole) {
    std::string text = fmt;
    for (const char* part : {" for: %s", " near: %s", " near %s", ": %s"}) {
      const size_t at = text.find(part);
      if (at != std::string::npos) {
        text.erase(at, std::strlen(part));
        break;
      }
    }
    return text;
  }
  return Format(fmt, word);
}

int ResultSlotToken(int size) { return size == 1 ? 13 : size == 2 ? 14 : size == 4 ? 15 : -1; }

// The word at `i`, or the empty text when there is none.
const char* WordOrEmpty(int i) { return i >= 0 && i < WordCount ? Word(i) : ""; }

int CompileItem(int lowerBound, ExpressionMode mode, int& typeSymbol, int& valueBytes);

// Looks `name` up among the fields of record `record`.
int FindField(int record, const char* name) {
  const RecordEntry& r = Records[record];
  for (int f = r.FirstField; f < r.FirstField + r.FieldCount && f < FieldCount; ++f)
    if (std::strncmp(Fields[f].Name, name, kNameLength) == 0) return f;
  return -1;
}

// Token 0, 1 or 2 for EEPROM elements of 1, 2 or 4 bytes.
void EmitEepromElementToken(int elementSize) { EmitInternalToken(elementSize == 1 ? 0 : elementSize == 2 ? 1 : 2); }

// Compiles the structure access that precedes the allocation or field name
// under the cursor, for a record `record` at EEPROM offset `base`.
// Returns the value bytes pushed, or kGiveUp.
int CompileStructureAccess(int lowerBound, int record, int base, bool relocate) {
  const int before = WordCursor - 1;
  if (before < lowerBound || (!IsWord(before, "!") && !IsWord(before, "@"))) {
    ReportError(Msg("Field connector or terminator required in record structure near: %s", Word(WordCursor)));
    return kGiveUp;
  }
  if (IsWord(before, "!")) {
    EmitWordLiteral(static_cast<std::uint16_t>(base), relocate);
    WordCursor = before - 1;
    return 2;
  }
  const int fieldWord = before - 1;  // the word before "@"
  if (fieldWord < lowerBound) {
    ReportError("Expecting a field name to precede '@'");
    return kGiveUp;
  }
  if (!IsWord(fieldWord, "]")) {
    const int field = FindField(record, Word(fieldWord));
    if (field < 0) {
      ReportError("Field names must precede '@' symbol");
      return kGiveUp;
    }
    const FieldEntry& f = Fields[field];
    if (f.TypeNumber == -1) {
      WordCursor = fieldWord;
      return CompileStructureAccess(lowerBound, f.TypeRef, base + f.Offset, relocate);
    }
    EmitWordLiteral(static_cast<std::uint16_t>(base + f.Offset), relocate);
    WordCursor = fieldWord - 1;
    return 2;
  }

  // FIELD [ index ] @ NAME: an element of an array field.
  const int elementStart = ObjectPosition;
  const int firstRef = RefCount;
  const int depthBefore = StackDepth;
  WordCursor = fieldWord - 1;
  if (WordCursor < lowerBound || IsWord(WordCursor, "[")) {
    ReportError("Expecting an array index for structure");
    return kGiveUp;
  }
  int indexSymbol = -1, indexBytes = 0;
  ++g_itemDepth;
  const int indexType = CompileItem(lowerBound, ExpressionMode::Nested, indexSymbol, indexBytes);
  --g_itemDepth;
  if (indexType == kGiveUp) return kGiveUp;
  if (indexType != kTypeWord)
    ReportError(kConsole ? std::string("Structure Array Index must be a WORD")
                         : Format("Structure Array Index must be of type WORD near %s", WordOrEmpty(WordCursor)));
  if (WordCursor < lowerBound) {
    ReportError("Expecting '[' in structure array");
    return kGiveUp;
  }
  if (!IsWord(WordCursor, "[")) {
    ReportError(Msg("Expecting '[' in structure array instead of: %s", Word(WordCursor)));
    return kGiveUp;
  }
  --WordCursor;
  const int field = WordCursor >= lowerBound ? FindField(record, Word(WordCursor)) : -1;
  if (field < 0) {
    ReportError(Msg("Non Existant Field Name in Structure Array near %s", WordOrEmpty(WordCursor)));
    return kGiveUp;
  }
  const FieldEntry& f = Fields[field];
  int pushed = indexBytes + 2;
  if (f.TypeNumber == -1) {
    EmitWordLiteral(static_cast<std::uint16_t>(Records[f.TypeRef].Size), false);
    const int inner = CompileStructureAccess(lowerBound, f.TypeRef, base + f.Offset, relocate);
    if (inner == kGiveUp) return kGiveUp;
    pushed += inner;
    EmitInternalToken(3);
  } else {
    EmitWordLiteral(static_cast<std::uint16_t>(base + f.Offset), relocate);
    --WordCursor;
    EmitEepromElementToken(TypeSize(f.TypeNumber));
  }
  EmitArgumentDiscard(pushed);
  InsertResultSlot(elementStart, firstRef, 14);
  StackDepth = depthBefore + 1;
  return 2;
}

// NAME ( arguments ): the cursor stands on ")".
int CompileCall(int lowerBound, ExpressionMode mode, int& typeSymbol, int& valueBytes) {
  const bool topItem = g_itemDepth == 0;
  const int callStart = ObjectPosition;
  const int firstRef = RefCount;
  int argTypes[kMaxArguments];
  int argSymbols[kMaxArguments];
  int argc = 0;
  int argBytes = 0;
  --WordCursor;  // step over ")"
  if (WordCursor < lowerBound) {
    ReportError("Meaningless expression ')'");
    argc = kMaxArguments;
    for (int i = 0; i < argc; ++i) argTypes[i] = argSymbols[i] = -1;
  } else {
    int types[kMaxArguments], symbols[kMaxArguments];
    while (WordCursor >= lowerBound && !IsWord(WordCursor, "(") && argc < kMaxArguments) {
      int symbol = -1, bytes = 0;
      ++g_itemDepth;
      const int type = CompileItem(lowerBound, ExpressionMode::Nested, symbol, bytes);
      --g_itemDepth;
      if (type == kGiveUp) return kGiveUp;
      types[argc] = type;
      symbols[argc] = symbol;
      argBytes += bytes;
      ++argc;
      if constexpr (kConsole) {
        if (argc == kMaxArguments && WordCursor >= lowerBound && !IsWord(WordCursor, "(")) {
          ReportError("Too many arguments in expression");
          return kGiveUp;
        }
      }
    }
    // Arguments were compiled from the last to the first.
    for (int i = 0; i < argc; ++i) {
      argTypes[i] = types[argc - 1 - i];
      argSymbols[i] = symbols[argc - 1 - i];
    }
    if (WordCursor < lowerBound) {
      ReportError(kConsole ? "No cooresponding '(' for ')' in expression"
                           : "Expecting a Called function and '(' at the beginning of expression");
      return kGiveUp;
    }
  }
  if constexpr (kConsole) {
    if (WordCursor >= lowerBound && !IsWord(WordCursor, "(")) {
      ReportError("Expecting '(' in expression");
      return kGiveUp;
    }
  }
  --WordCursor;  // step over "("
  if (WordCursor < lowerBound) {
    ReportError("Missing FUNCTION or pointer to FUNCTION");
    return kGiveUp;
  }
  const char* name = Word(WordCursor);
  // The lookup mask 7 of calls (KindCallable, KindOperator and the unused
  // bit 4); a fork takes functions only.
  const std::uint32_t mask = mode == ExpressionMode::Fork ? KindCallable : 0x7u;
  const int symbol = FindSymbol(0, name, mask);
  if (symbol < 0) {
    ReportError(Msg("Expecting a FUNCTION or pointer to FUNCTION for: %s", name));
    return kGiveUp;
  }

  int chosen = -1;
  for (int p = SymbolTable[symbol].Info; p >= 0 && p < ProcedureCount && chosen < 0; p = Procedures[p].NextSameName) {
    const ProcedureRecord& r = Procedures[p];
    const int fixed = r.ParamCount >= 0 ? r.ParamCount : -r.ParamCount - 1;
    if (r.ParamCount >= 0 ? argc != r.ParamCount : argc < fixed) continue;
    bool match = true;
    for (int i = 0; i < fixed && i < kMaxParams && match; ++i) {
      match = r.ParamTypeNumbers[i] == argTypes[i] &&
              (r.ParamTypeSymbols[i] == argSymbols[i] || r.ParamTypeSymbols[i] == -1 || argSymbols[i] == -1);
    }
    if (match) chosen = p;
  }
  if (chosen < 0) {
    ReportError(kConsole ? Format("No matching calling string for: '%s'", name)
                         : Format("No matching calling string (wrong number or type of parameters) for: '%s'", name));
    return kGiveUp;
  }
  const ProcedureRecord& proc = Procedures[chosen];

  if (mode == ExpressionMode::Fork) {
    if (proc.ProcKind != 1 || argc != 0) {
      ReportError(Format("No arguments allowed in FORK to: '%s'", name));
      return kGiveUp;
    }
    EmitInternalToken(39);
    AddProcRef(chosen, RefProcedure);
    EmitArgumentDiscard(argBytes);
  } else {
    StackDepth -= argc;
    const int returnSize = proc.ReturnTypeNumber != 0 ? TypeSize(proc.ReturnTypeNumber) : 0;
    if (returnSize == 1 || returnSize == 2 || returnSize == 4) valueBytes += returnSize;
    if (proc.ReturnTypeNumber != 0) ++StackDepth;
    bool optimized = false;
    if (proc.ProcKind == 2) {
      const std::uint8_t first = ObjectStream[g_expressionStart];
      const std::uint8_t last = ObjectPosition > 0 ? ObjectStream[ObjectPosition - 1] : 0;
      const bool slotFirst = ObjectPosition > g_expressionStart &&
                             (first == Token(13) || first == Token(14) || first == Token(15));
      if (topItem && g_assignCandidate && OptimizeAssignments && proc.Transparent != 0 && slotFirst &&
          last < Token(30)) {
        argBytes -= first == Token(13) ? 1 : first == Token(14) ? 2 : 4;
        ObjectStream[g_expressionStart] = static_cast<std::uint8_t>((last & Token(31)) != 0 ? last - 1 : last);
        ObjectStream[ObjectPosition - 1] = Token(26);
        optimized = true;
      } else {
        for (int i = 0; i < proc.BodyLength && proc.Address + i < OperationStoreSize; ++i)
          EmitByte(OperationStore[proc.Address + i]);
      }
    } else {
      EmitInternalToken(20);
      AddProcRef(chosen, RefProcedure);
    }
    // The console build emits no discard after an optimised assignment.
    if (!(kConsole && optimized)) EmitArgumentDiscard(argBytes);
    if (proc.ReturnTypeNumber != 0) {
      const int slotToken = ResultSlotToken(returnSize);
      if (slotToken >= 0) InsertResultSlot(callStart, firstRef, slotToken);
    }
  }
  typeSymbol = proc.ReturnTypeSymbol;
  --WordCursor;  // step over the name
  return proc.ReturnTypeNumber;
}

// NAME [ index ]: the cursor stands on "]".
int CompileElement(int lowerBound, int& typeSymbol, int& valueBytes) {
  const int elementStart = ObjectPosition;
  const int firstRef = RefCount;
  const int depthBefore = StackDepth;
  --WordCursor;  // step over "]"
  int indexSymbol = -1, indexBytes = 0;
  ++g_itemDepth;
  const int indexType = WordCursor >= lowerBound
                            ? CompileItem(lowerBound, ExpressionMode::Nested, indexSymbol, indexBytes)
                            : -1;
  --g_itemDepth;
  if (indexType == kGiveUp) return kGiveUp;
  if (WordCursor < lowerBound) {
    ReportError("Meaningless Line, A Function Name Expected as the first word of this line.");
    return kGiveUp;
  }
  if (!IsWord(WordCursor, "[")) {
    ReportError(Msg("Expecting '[' in expression instead of: %s", Word(WordCursor)));
    return kGiveUp;
  }
  --WordCursor;
  if (WordCursor < lowerBound) {
    ReportError("Missing array name");
    return kGiveUp;
  }
  const char* name = Word(WordCursor);
  const int symbol = FindSymbol(0, name, KindVariable | KindAllocation);
  if (symbol >= 0 && (SymbolTable[symbol].Kind & KindVariable) != 0) {
    const int object = SymbolTable[symbol].Info;
    if (object < 0 || object >= DataObjectCount) {
      ReportError(Msg("Unknown symbol type associated with '[' for: %s", name));
      return kGiveUp;
    }
    const DataObject d = DataObjects[object];
    if (indexType != kTypeByte)
      ReportError(Msg("Index on array variable: %s must be a BYTE", name));
    g_assignCandidate = false;
    if (d.ElementCount <= 1) ReportError(Msg("Index on non-array variable: %s", name));
    EmitVariableReference(object, SymbolTable[symbol].Kind);
    const int size = TypeSize(d.TypeNumber);
    EmitInternalToken(size == 1 ? 27 : size == 2 ? 28 : 29);
    StackDepth = depthBefore + 1;  // index and array become one element
    valueBytes += indexBytes;
    typeSymbol = d.TypeSymbol;
    --WordCursor;
    return d.TypeNumber;
  }
  if (symbol >= 0) {
    const int a = SymbolTable[symbol].Info;
    if (a < 0 || a >= AllocationCount) {
      ReportError(Msg("Unknown symbol type associated with '[' for: %s", name));
      return kGiveUp;
    }
    const AllocationRecord alloc = Allocations[a];
    const bool relocate = (SymbolTable[symbol].Kind & KindSequence) == 0;
    if (indexType != kTypeWord)
      ReportError(Msg("Structure Array Index must be a WORD near %s", name));
    int pushed = indexBytes + 2;
    if (alloc.TypeNumber == -1) {
      EmitWordLiteral(static_cast<std::uint16_t>(Records[alloc.TypeRef].Size), false);
      const int inner = CompileStructureAccess(lowerBound, alloc.TypeRef, alloc.Offset, relocate);
      if (inner == kGiveUp) return kGiveUp;
      pushed += inner;
      EmitInternalToken(3);
    } else {
      EmitWordLiteral(static_cast<std::uint16_t>(alloc.Offset), relocate);
      EmitEepromElementToken(TypeSize(alloc.TypeNumber));
      --WordCursor;
    }
    EmitArgumentDiscard(pushed);
    InsertResultSlot(elementStart, firstRef, 14);
    StackDepth = depthBefore + 1;
    valueBytes += 2;
    typeSymbol = -1;
    return kTypeWord;
  }
  ReportError(Msg("Unknown symbol type associated with '[' for: %s", name));
  return kGiveUp;
}

// A constant, possibly ORed with others by "|".
int CompileConstant(int lowerBound, int type, std::int32_t value, int& valueBytes) {
  const char* word = Word(WordCursor);
  if (type != kTypeString) {
    int again = 0;
    ParseConstant(true, word, again);  // range warnings
  }
  for (;;) {
    const int bar = WordCursor - 1;
    if (bar <= lowerBound || !IsWord(bar, "|")) break;
    int otherType = -1;
    const std::int32_t other = ParseConstant(false, Word(bar - 1), otherType);
    if (otherType < 0) {
      ReportError(Msg("Constant connector '|' can only OR constants near %s", Word(bar - 1)));
      return kGiveUp;
    }
    if (otherType != type) {
      ReportError(Msg("Constant connector can only OR constants of same type near %s", Word(bar - 1)));
      return kGiveUp;
    }
    value |= other;
    WordCursor = bar - 1;
  }
  const std::uint32_t v = static_cast<std::uint32_t>(value);
  switch (TypeSize(type)) {
    case 1:
      EmitInternalToken(TokLiteralByte);
      EmitByte(static_cast<std::uint8_t>(v));
      break;
    case 2:
      EmitInternalToken(TokLiteralWord);
      if (type == kTypeString) AddRelocation(ObjectPosition);
      EmitByte(static_cast<std::uint8_t>(v));
      EmitByte(static_cast<std::uint8_t>(v >> 8));
      if (type == kTypeString) type = kTypeWord;
      break;
    default:
      EmitInternalToken(TokLiteralLong);
      for (int b = 0; b < 4; ++b) EmitByte(static_cast<std::uint8_t>(v >> (8 * b)));
      break;
  }
  valueBytes += TypeSize(type);
  --WordCursor;
  return type;
}

// One item of an expression, ending at the cursor.
int CompileItem(int lowerBound, ExpressionMode mode, int& typeSymbol, int& valueBytes) {
  typeSymbol = -1;
  const char* word = Word(WordCursor);
  if (IsWord(WordCursor, ")")) return CompileCall(lowerBound, mode, typeSymbol, valueBytes);
  if (IsWord(WordCursor, "]")) return CompileElement(lowerBound, typeSymbol, valueBytes);

  const int before = StackDepth;
  int result = kGiveUp;
  if (const int v = FindSymbol(0, word, KindVariable); v >= 0) {
    const int object = SymbolTable[v].Info;
    if (object >= 0 && object < DataObjectCount) {
      const DataObject& d = DataObjects[object];
      if (d.ElementCount > 1)
        ReportWarning(Msg("Array variable named: %s without index. [0] assumed", word));
      EmitVariableReference(object, SymbolTable[v].Kind);
      typeSymbol = d.TypeSymbol;
      result = d.TypeNumber;
      --WordCursor;
    }
  }
  if (result == kGiveUp) {
    int type = -1;
    const std::int32_t value = ParseConstant(false, word, type);
    if (type > 0) {
      result = CompileConstant(lowerBound, type, value, valueBytes);
      if (result == kGiveUp) return kGiveUp;
    }
  }
  if (result == kGiveUp) {
    if (const int r = FindSymbol(0, word, KindRecord); r >= 0 && SymbolTable[r].Info >= 0 &&
                                                       SymbolTable[r].Info < RecordCount) {
      EmitWordLiteral(static_cast<std::uint16_t>(Records[SymbolTable[r].Info].Size), false);
      valueBytes += 2;
      result = kTypeWord;
      --WordCursor;
    } else if (const int a = FindSymbol(0, word, KindAllocation); a >= 0 && SymbolTable[a].Info >= 0 &&
                                                                  SymbolTable[a].Info < AllocationCount) {
      const AllocationRecord& alloc = Allocations[SymbolTable[a].Info];
      const bool relocate = (SymbolTable[a].Kind & KindSequence) == 0;
      if (alloc.TypeNumber == -1) {
        const int pushed = CompileStructureAccess(lowerBound, alloc.TypeRef, alloc.Offset, relocate);
        if (pushed == kGiveUp) return kGiveUp;
        valueBytes += pushed;
      } else {
        EmitWordLiteral(static_cast<std::uint16_t>(alloc.Offset), relocate);
        valueBytes += 2;
        --WordCursor;
      }
      result = kTypeWord;
    }
  }
  if (result == kGiveUp) {
    const bool at = WordCursor - 1 >= lowerBound && IsWord(WordCursor - 1, "@");
    ReportError(Msg(at ? "Unexpected '@' symbol outside of structure near %s" : "Unknown item in expression near %s",
                    word));
    return kGiveUp;
  }
  StackDepth = before + 1;
  return result;
}

}  // namespace

int TypeSize(int typeNumber) { return ((typeNumber - 1) % 8) + 1; }

void EmitArgumentDiscard(int bytes) {
  if (bytes <= 0) return;
  if (bytes <= 4) {
    EmitInternalToken(8 + bytes - 1);
  } else {
    EmitInternalToken(12);
    EmitByte(static_cast<std::uint8_t>(bytes));
  }
}

void EmitVariableReference(int dataObject, unsigned kind) {
  const DataObject& d = DataObjects[dataObject];
  const std::uint8_t mark = Token(31);
  int byte;
  bool stackRelative = true;
  if ((kind & KindLocal) != 0) {
    byte = FrameSlots + StackDepth - d.Address;
  } else if ((kind & KindParameter) != 0) {
    byte = d.Address < 0 ? FrameSlots + StackDepth + 3 : FrameSlots + StackDepth + 3 - ParamSlots + d.Address;
  } else {
    byte = d.Address;
    stackRelative = false;
  }
  if (stackRelative) {
    RecordOperandMark(ObjectPosition);
    byte |= mark;
  }
  EmitByte(static_cast<std::uint8_t>(byte & 0xFF));
}

int CompileExpression(int lowerBound, ExpressionMode mode, int& typeSymbol, int& valueBytes) {
  typeSymbol = -1;
  valueBytes = 0;
  if (mode != ExpressionMode::Nested) {
    StackDepth = 0;
    g_operandMarks[0] = -1;
    g_operandMarkCount = 1;
    g_marksFull = false;
    g_assignCandidate = true;
    g_expressionStart = ObjectPosition;
    g_itemDepth = 0;
  }
  if (WordCursor < lowerBound) return -1;
  int type = CompileItem(lowerBound, mode, typeSymbol, valueBytes);
  if (type == kGiveUp) return -1;
  if (mode != ExpressionMode::Nested && WordCursor != lowerBound - 1)
    ReportError("Extra code at the beginning of expression ignored");
  return type;
}

int CompileCondition(int firstWord) {
  WordCursor = WordCount - 1;
  int typeSymbol = -1, valueBytes = 0;
  const int type = CompileExpression(firstWord, ExpressionMode::TopLevel, typeSymbol, valueBytes);
  if (type != kTypeByte) {
    ReportError("Byte SIZE required for logical evaluation");
    return -1;
  }
  if (valueBytes == 0) return 0;
  DiscardConditionValue();
  return 1;
}

void DiscardConditionValue() {
  if (InternalTokenTable[24] == InternalTokenTable[33]) EmitInternalToken(8);
}

}  // namespace kestrel
