/*
 * Compiles expressions into the internal token stream by reading the statement's words from right
 * to left. WordCursor starts on the last word, each item moves it leftwards, and a full expression
 * should leave it just left of lowerBound. CompileItem looks at the word under the cursor and
 * dispatches to calls (ending in ")"), indexed elements (ending in "]"), variables, constants
 * joined by "|", record names and EEPROM allocations; it calls itself for arguments and indices,
 * so arguments are emitted from last to first. Calls and indexed EEPROM reads that give a value
 * get a result slot inserted in front of their code afterwards, and InsertResultSlot shifts that
 * code and raises each recorded stack-relative operand byte behind the slot. CompileExpression
 * resets the per-expression state kept in the context (StackDepth, operand marks, expressionStart,
 * itemDepth, assignCandidate) in every mode except Nested.
 */
#include "expressions.h"

#include <cassert>
#include <cstring>
#include <string>

#include "compile_context.h"
#include "compile_run.h"
#include "constants.h"
#include "object_stream.h"
#include "report.h"
#include "source_reader.h"
#include "symbol_table.h"

namespace kestrel {

namespace {

inline constexpr int kMaxOperandMarks = 100;
inline constexpr int kMaxArguments = 8;  // arguments a call collects

// Per-expression state.

// Marks that the expression has been given up.
constexpr int kGiveUp = -2;

// The table holds 16-bit codes, but only the low byte is compared with bytes in the stream.
std::uint8_t Token(CompileContext& cx, InternalToken index) {
  return static_cast<std::uint8_t>(cx.InternalTokenTable[index] & 0xFF);
}

bool IsWord(CompileContext& cx, int i, const char* text) { return std::strcmp(Word(cx, i), text) == 0; }

// Positions of stack-relative operand bytes are kept so InsertResultSlot can adjust them. Past the
// limit only the first overflow is reported, through marksFull, and later bytes are not recorded.
void RecordOperandMark(CompileContext& cx, int position) {
  if (cx.operandMarkCount > kMaxOperandMarks) {
    if (!cx.marksFull) ReportError(cx, "Too many stack-relative variables in one expression (at most 100)");
    cx.marksFull = true;
    return;
  }
  cx.operandMarks[cx.operandMarkCount++] = position;
}

// Opens a one-byte gap at `position` for a result slot holding `token`:
// stack-relative variable bytes at or after it count the new slot, and
// relocations and the references made since `firstRef` move with the code.
void InsertResultSlot(CompileContext& cx, int position, int firstRef, InternalToken token) {
  if (cx.ObjectPosition >= ObjectCapacity(cx.Console)) {
    EmitByte(cx, 0);  // reports the full stream
    return;
  }
  InsertByte(cx, position, firstRef);
  // Entry 0 is the -1 sentinel, so the scan starts at 1. Each stack-relative byte at or after the
  // gap moves one place on, and its offset grows by one because the new slot puts one more value
  // on the stack before that byte runs.
  for (int i = 1; i < cx.operandMarkCount; ++i) {
    if (cx.operandMarks[i] >= position) {
      ++cx.operandMarks[i];
      ++cx.ObjectStream[cx.operandMarks[i]];
    }
  }
  // expressionStart follows the code it marks.
  if (cx.expressionStart > position) ++cx.expressionStart;
  const std::uint16_t code = cx.InternalTokenTable[token];
  // A zero code means the profile gives no token for this slot; the console build does not report
  // it.
  if (code == 0 && !cx.Console) ReportError(cx, "Internal Token Code Requested not Supported by Speccified Processor");
  cx.ObjectStream[position] = static_cast<std::uint8_t>(code & 0xFF);
}

// A message naming the word at fault; the console build words its
// messages without the word.
std::string Msg(const CompileContext& cx, const char* fmt, const char* word) {
  // For the console build the first of these suffixes found in fmt is cut off; for example,
  // "Expecting '[' in expression instead of: %s" becomes "Expecting '[' in expression instead of".
  if (cx.Console) {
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

// The word at `i`, or the empty text when there is none.
const char* WordOrEmpty(CompileContext& cx, int i) { return i >= 0 && i < cx.WordCount ? Word(cx, i) : ""; }

// Declared ahead because structure access, calls and elements compile their indices and arguments
// through it.
int CompileItem(CompileContext& cx, int lowerBound, ExpressionMode mode, int& typeSymbol, int& valueBytes);

// Looks `name` up among the fields of record `record`.
int FindField(CompileContext& cx, int record, const char* name) {
  const RecordEntry& r = cx.Records[record];
  // Only the record's own field range is searched, also bounded by FieldCount. Names are compared
  // on their first kNameLength characters, and the first match wins.
  for (int f = r.FirstField; f < r.FirstField + r.FieldCount && f < cx.FieldCount; ++f)
    if (std::strncmp(cx.Fields[f].Name, name, kNameLength) == 0) return f;
  return -1;
}

// Token 0, 1 or 2 for EEPROM elements of 1, 2 or 4 bytes.
void EmitEepromElementToken(CompileContext& cx, int elementSize) {
  EmitInternalToken(cx, EepromReadToken(elementSize));
}

// Compiles the structure access that precedes the allocation or field name
// under the cursor, for a record `record` at EEPROM offset `base`.
// Returns the value bytes pushed, or kGiveUp.
int CompileStructureAccess(CompileContext& cx, int lowerBound, int record, int base, bool relocate) {
  // Structure paths are written to the left of the name. "! NAME" gives the name's own offset, and
  // "FIELD @ NAME" adds the field's offset to it; the word just before the cursor decides which
  // form applies.
  const int before = cx.WordCursor - 1;
  if (before < lowerBound || (!IsWord(cx, before, "!") && !IsWord(cx, before, "@"))) {
    ReportError(
        cx, Msg(cx, "Field connector or terminator required in record structure near: %s", Word(cx, cx.WordCursor)));
    return kGiveUp;
  }
  if (IsWord(cx, before, "!")) {
    // For example, with allocation NAME at offset 100, "! NAME" pushes 100.
    EmitWordLiteral(cx, static_cast<std::uint16_t>(base), relocate);
    cx.WordCursor = before - 1;
    return 2;
  }
  const int fieldWord = before - 1;  // the word before "@"
  if (fieldWord < lowerBound) {
    ReportError(cx, "Expecting a field name to precede '@'");
    return kGiveUp;
  }
  if (!IsWord(cx, fieldWord, "]")) {
    const int field = FindField(cx, record, Word(cx, fieldWord));
    if (field < 0) {
      ReportError(cx, "Field names must precede '@' symbol");
      return kGiveUp;
    }
    const FieldEntry& f = cx.Fields[field];
    // A field that is itself a record continues the path to its left, with base moved by the
    // field's offset, so "X @ INNER @ NAME" adds both offsets.
    if (f.TypeNumber == -1) {
      cx.WordCursor = fieldWord;
      return CompileStructureAccess(cx, lowerBound, f.TypeRef, base + f.Offset, relocate);
    }
    // For example, with field B at offset 4 of an allocation at 100, "B @ NAME" pushes 104.
    EmitWordLiteral(cx, static_cast<std::uint16_t>(base + f.Offset), relocate);
    cx.WordCursor = fieldWord - 1;
    return 2;
  }

  // FIELD [ index ] @ NAME: an element of an array field.
  const int elementStart = cx.ObjectPosition;
  const int firstRef = cx.RefCount;
  const int depthBefore = cx.StackDepth;
  cx.WordCursor = fieldWord - 1;
  // An empty "[ ]" is refused.
  if (cx.WordCursor < lowerBound || IsWord(cx, cx.WordCursor, "[")) {
    ReportError(cx, "Expecting an array index for structure");
    return kGiveUp;
  }
  int indexSymbol = -1, indexBytes = 0;
  ++cx.itemDepth;
  const int indexType = CompileItem(cx, lowerBound, ExpressionMode::Nested, indexSymbol, indexBytes);
  --cx.itemDepth;
  if (indexType == kGiveUp) return kGiveUp;
  if (indexType != kTypeWord)
    ReportError(cx, cx.Console
                        ? std::string("Structure Array Index must be a WORD")
                        : Format("Structure Array Index must be of type WORD near %s", WordOrEmpty(cx, cx.WordCursor)));
  if (cx.WordCursor < lowerBound) {
    ReportError(cx, "Expecting '[' in structure array");
    return kGiveUp;
  }
  if (!IsWord(cx, cx.WordCursor, "[")) {
    ReportErrorOn(cx, Word(cx, cx.WordCursor),
                  Msg(cx, "Expecting '[' in structure array instead of: %s", Word(cx, cx.WordCursor)));
    return kGiveUp;
  }
  --cx.WordCursor;
  const int field = cx.WordCursor >= lowerBound ? FindField(cx, record, Word(cx, cx.WordCursor)) : -1;
  if (field < 0) {
    ReportErrorOn(cx, WordOrEmpty(cx, cx.WordCursor),
                  Msg(cx, "Non Existant Field Name in Structure Array near %s", WordOrEmpty(cx, cx.WordCursor)));
    return kGiveUp;
  }
  const FieldEntry& f = cx.Fields[field];
  // The discard below drops the index's bytes plus the two bytes of the offset or record size
  // literal.
  int pushed = indexBytes + 2;
  if (f.TypeNumber == -1) {
    // For a record-typed array field, the index, the record size and the inner path's address are
    // pushed in that order and taken by TokRecordIndex.
    EmitWordLiteral(cx, static_cast<std::uint16_t>(cx.Records[f.TypeRef].Size), false);
    const int inner = CompileStructureAccess(cx, lowerBound, f.TypeRef, base + f.Offset, relocate);
    if (inner == kGiveUp) return kGiveUp;
    pushed += inner;
    EmitInternalToken(cx, TokRecordIndex);
  } else {
    EmitWordLiteral(cx, static_cast<std::uint16_t>(base + f.Offset), relocate);
    --cx.WordCursor;
    // Otherwise the index and the field's offset feed an EEPROM read whose size comes from the
    // field's type.
    EmitEepromElementToken(cx, TypeSize(f.TypeNumber));
  }
  // As with a call, the pushed values are discarded and a word slot is inserted at elementStart,
  // so the element counts as one value on the stack.
  EmitArgumentDiscard(cx, pushed);
  InsertResultSlot(cx, elementStart, firstRef, TokSlotWord);
  cx.StackDepth = depthBefore + 1;
  return 2;
}

// The arguments of a call, in order.
struct CallArguments {
  int types[kMaxArguments];    // type number of each
  int symbols[kMaxArguments];  // type symbol of each, -1 for none
  int count = 0;
  int bytes = 0;  // value bytes they pushed
};

// "( arguments )" read from the ")" under the cursor leftwards: each
// argument compiled, the cursor left on "(".  False (after reporting)
// when the expression is given up.
bool CollectArguments(CompileContext& cx, int lowerBound, CallArguments& args) {
  --cx.WordCursor;  // step over ")"
  if (cx.WordCursor < lowerBound) {
    ReportError(cx, "Meaningless expression ')'");
    // With nothing before ")", all eight arguments are marked unknown (-1) and true is returned,
    // so the caller still goes on to look for a callee.
    args.count = kMaxArguments;  // a call of any arguments, none known
    for (int i = 0; i < args.count; ++i) args.types[i] = args.symbols[i] = -1;
    return true;
  }
  int types[kMaxArguments], symbols[kMaxArguments];
  // Each nested item leaves the cursor on the word before it, which for well-formed input is the
  // next argument or "(".
  while (cx.WordCursor >= lowerBound && !IsWord(cx, cx.WordCursor, "(") && args.count < kMaxArguments) {
    int symbol = -1, bytes = 0;
    ++cx.itemDepth;
    const int type = CompileItem(cx, lowerBound, ExpressionMode::Nested, symbol, bytes);
    --cx.itemDepth;
    if (type == kGiveUp) return false;
    types[args.count] = type;
    symbols[args.count] = symbol;
    args.bytes += bytes;
    ++args.count;
    if (cx.Console) {
      // Only the console build reports a ninth argument; in other builds the loop simply stops at
      // eight.
      if (args.count == kMaxArguments && cx.WordCursor >= lowerBound && !IsWord(cx, cx.WordCursor, "(")) {
        ReportError(cx, "Too many arguments in expression");
        return false;
      }
    }
  }
  // Arguments were compiled from the last to the first.
  for (int i = 0; i < args.count; ++i) {
    // For example, F ( A B C ) compiles C, B, A in that order, and the reversal puts A at index 0.
    args.types[i] = types[args.count - 1 - i];
    args.symbols[i] = symbols[args.count - 1 - i];
  }
  // Reaching the left end of the expression means no "(" was found.
  if (cx.WordCursor < lowerBound) {
    ReportError(cx, cx.Console ? "No cooresponding '(' for ')' in expression"
                               : "Expecting a Called function and '(' at the beginning of expression");
    return false;
  }
  return true;
}

// NAME before "(": the symbol called, the cursor left on NAME; -1 (after
// reporting) when there is none.
int FindCallee(CompileContext& cx, int lowerBound, ExpressionMode mode) {
  // Only the console build insists that the cursor stands on "(" here.
  if (cx.Console) {
    if (cx.WordCursor >= lowerBound && !IsWord(cx, cx.WordCursor, "(")) {
      ReportError(cx, "Expecting '(' in expression");
      return -1;
    }
  }
  --cx.WordCursor;  // step over "("
  if (cx.WordCursor < lowerBound) {
    ReportError(cx, "Missing FUNCTION or pointer to FUNCTION");
    return -1;
  }
  const char* name = Word(cx, cx.WordCursor);
  // The lookup mask 7 of calls (KindCallable, KindOperator and the unused
  // bit 4); a fork takes functions only.
  const std::uint32_t mask = mode == ExpressionMode::Fork ? KindCallable : 0x7u;
  const int symbol = FindSymbol(cx, 0, name, mask);
  if (symbol < 0) ReportErrorOn(cx, name, Msg(cx, "Expecting a FUNCTION or pointer to FUNCTION for: %s", name));
  return symbol;
}

// The first record of `symbol` whose parameters take the arguments: as
// many as its fixed parameters (or more after "???"), of their types; -1
// (after reporting) when none does.
int ChooseOverload(CompileContext& cx, int symbol, const CallArguments& args) {
  // Procedures sharing a name are chained from the symbol's Info through NextSameName. The first
  // one that fits is taken, so the order of the chain decides between overloads.
  for (int p = cx.SymbolTable[symbol].Info; p >= 0 && p < cx.ProcedureCount; p = cx.Procedures[p].NextSameName) {
    const ProcedureRecord& r = cx.Procedures[p];
    const int fixed = FixedParams(r);
    if (OpenParams(r) ? args.count < fixed : args.count != fixed) continue;
    bool match = true;
    for (int i = 0; i < fixed && i < kMaxParams && match; ++i) {
      // Type numbers must be equal, and type symbols must be equal unless either side is -1.
      match = r.ParamTypeNumbers[i] == args.types[i] && (r.ParamTypeSymbols[i] == args.symbols[i] ||
                                                          r.ParamTypeSymbols[i] == -1 || args.symbols[i] == -1);
    }
    if (match) return p;
  }
  const char* name = Word(cx, cx.WordCursor);  // as written, not cut to a symbol's length
  ReportError(cx, cx.Console
                      ? Format("No matching calling string for: '%s'", name)
                      : Format("No matching calling string (wrong number or type of parameters) for: '%s'", name));
  return -1;
}

// FORK NAME ( ): a function without arguments started as a task.
bool EmitFork(CompileContext& cx, int chosen, const CallArguments& args) {
  const ProcedureRecord& proc = cx.Procedures[chosen];
  // Only ProcKind 1 procedures can be forked, and only with an empty argument list.
  if (proc.ProcKind != 1 || args.count != 0) {
    const char* name = Word(cx, cx.WordCursor);
    ReportErrorOn(cx, name, Format("No arguments allowed in FORK to: '%s'", name));
    return false;
  }
  EmitInternalToken(cx, TokFork);
  AddProcRef(cx, chosen, RefProcedure);
  EmitArgumentDiscard(cx, args.bytes);
  return true;
}

// A transparent operation at the top of an expression whose first token
// is a result slot: the slot's place takes the last reference byte and
// the operation becomes a store.  True when the assignment was optimised;
// `argBytes` then no longer counts the slot.
bool OptimizeAssignment(CompileContext& cx, const ProcedureRecord& proc, bool topItem, int& argBytes) {
  const std::uint8_t first = cx.ObjectStream[cx.expressionStart];
  const std::uint8_t last = cx.ObjectPosition > 0 ? cx.ObjectStream[cx.ObjectPosition - 1] : 0;
  const bool slotFirst =
      cx.ObjectPosition > cx.expressionStart &&
      (first == Token(cx, TokSlotByte) || first == Token(cx, TokSlotWord) || first == Token(cx, TokSlotLong));
  // The optimisation needs all of these: the outermost call, assignCandidate still set (indexing
  // an array variable clears it), the option enabled, a transparent operation, a result slot at
  // the start of the rightmost argument (which is emitted first), and a last emitted byte below
  // the TokFirstOperation code.
  if (!(topItem && cx.assignCandidate && cx.OptimizeAssignments && proc.Transparent != 0 && slotFirst &&
        last < Token(cx, TokFirstOperation)))
    return false;
  // The slot no longer takes stack space, so its 1, 2 or 4 bytes leave the discard count.
  argBytes -= first == Token(cx, TokSlotByte) ? 1 : first == Token(cx, TokSlotWord) ? 2 : 4;
  // A stack-relative reference byte is lowered by one as it moves to the start. The reference's
  // old place takes TokAssign, and the operation's body is not copied.
  cx.ObjectStream[cx.expressionStart] =
      static_cast<std::uint8_t>((last & Token(cx, TokStackRelative)) != 0 ? last - 1 : last);
  cx.ObjectStream[cx.ObjectPosition - 1] = Token(cx, TokAssign);
  return true;
}

// The call itself: an operation's body copied in place (or an optimised
// assignment), or the call token and the function's address; then the
// arguments' discard and the result's slot in front of the call.
void EmitCallOrInline(CompileContext& cx, int chosen, bool topItem, int argBytes, int callStart, int firstRef) {
  const ProcedureRecord& proc = cx.Procedures[chosen];
  bool optimized = false;
  // For ProcKind 2 operations, BodyLength bytes are copied from OperationStore at Address,
  // stopping at the end of the store. Other procedures get TokCall and a procedure reference
  // through AddProcRef.
  if (proc.ProcKind == 2) {
    optimized = OptimizeAssignment(cx, proc, topItem, argBytes);
    if (!optimized)
      for (int i = 0; i < proc.BodyLength && proc.Address + i < cx.OperationStoreSize; ++i)
        EmitByte(cx, cx.OperationStore[proc.Address + i]);
  } else {
    EmitInternalToken(cx, TokCall);
    AddProcRef(cx, chosen, RefProcedure);
  }
  // The console build emits no discard after an optimised assignment.
  if (!(cx.Console && optimized)) EmitArgumentDiscard(cx, argBytes);
  // A result of another size gets no slot.
  const int returnSize = proc.ReturnTypeNumber != 0 ? TypeSize(proc.ReturnTypeNumber) : 0;
  // The slot goes in front at callStart after the arguments and call are emitted, moving them, and
  // the references made since firstRef, on by one byte.
  if (returnSize == 1 || returnSize == 2 || returnSize == 4)
    InsertResultSlot(cx, callStart, firstRef, SlotToken(returnSize));
}

// NAME ( arguments ): the cursor stands on ")".
int CompileCall(CompileContext& cx, int lowerBound, ExpressionMode mode, int& typeSymbol, int& valueBytes) {
  // Only the outermost item (itemDepth 0) may use the assignment optimisation.
  const bool topItem = cx.itemDepth == 0;
  const int callStart = cx.ObjectPosition;
  const int firstRef = cx.RefCount;
  CallArguments args;
  if (!CollectArguments(cx, lowerBound, args)) return kGiveUp;
  const int symbol = FindCallee(cx, lowerBound, mode);
  if (symbol < 0) return kGiveUp;
  const int chosen = ChooseOverload(cx, symbol, args);
  if (chosen < 0) return kGiveUp;
  const ProcedureRecord& proc = cx.Procedures[chosen];
  if (mode == ExpressionMode::Fork) {
    if (!EmitFork(cx, chosen, args)) return kGiveUp;
  } else {
    // The arguments' stack entries are replaced by a single entry for the result when the
    // procedure returns something.
    cx.StackDepth -= args.count;
    const int returnSize = proc.ReturnTypeNumber != 0 ? TypeSize(proc.ReturnTypeNumber) : 0;
    // valueBytes counts only the result, since the argument bytes are discarded after the call. A
    // record return type (-1) has TypeSize -1, so it adds nothing.
    if (returnSize == 1 || returnSize == 2 || returnSize == 4) valueBytes += returnSize;
    if (proc.ReturnTypeNumber != 0) ++cx.StackDepth;
    EmitCallOrInline(cx, chosen, topItem, args.bytes, callStart, firstRef);
  }
  typeSymbol = proc.ReturnTypeSymbol;
  --cx.WordCursor;  // step over the name
  // Zero means the procedure gives no result.
  return proc.ReturnTypeNumber;
}

// NAME [ index ]: the cursor stands on "]".
int CompileElement(CompileContext& cx, int lowerBound, int& typeSymbol, int& valueBytes) {
  const int elementStart = cx.ObjectPosition;
  const int firstRef = cx.RefCount;
  const int depthBefore = cx.StackDepth;
  --cx.WordCursor;  // step over "]"
  int indexSymbol = -1, indexBytes = 0;
  ++cx.itemDepth;
  // The index is compiled first, because it is the item to the right of "[".
  const int indexType =
      cx.WordCursor >= lowerBound ? CompileItem(cx, lowerBound, ExpressionMode::Nested, indexSymbol, indexBytes) : -1;
  --cx.itemDepth;
  if (indexType == kGiveUp) return kGiveUp;
  if (cx.WordCursor < lowerBound) {
    ReportError(cx, "Meaningless Line, A Function Name Expected as the first word of this line.");
    return kGiveUp;
  }
  if (!IsWord(cx, cx.WordCursor, "[")) {
    ReportErrorOn(cx, Word(cx, cx.WordCursor),
                  Msg(cx, "Expecting '[' in expression instead of: %s", Word(cx, cx.WordCursor)));
    return kGiveUp;
  }
  --cx.WordCursor;
  if (cx.WordCursor < lowerBound) {
    ReportError(cx, "Missing array name");
    return kGiveUp;
  }
  const char* name = Word(cx, cx.WordCursor);
  const int symbol = FindSymbol(cx, 0, name, KindVariable | KindAllocation);
  // A variable array takes a BYTE index. The index, the variable's reference and an array-element
  // token sized by the element type combine into one stack value.
  if (symbol >= 0 && (cx.SymbolTable[symbol].Kind & KindVariable) != 0) {
    const int object = cx.SymbolTable[symbol].Info;
    if (object < 0 || object >= cx.DataObjectCount) {
      ReportErrorOn(cx, name, Msg(cx, "Unknown symbol type associated with '[' for: %s", name));
      return kGiveUp;
    }
    const DataObject d = cx.DataObjects[object];
    if (indexType != kTypeByte) ReportErrorOn(cx, name, Msg(cx, "Index on array variable: %s must be a BYTE", name));
    // Indexing disables the assignment optimisation for the rest of this expression.
    cx.assignCandidate = false;
    if (d.ElementCount <= 1) ReportErrorOn(cx, name, Msg(cx, "Index on non-array variable: %s", name));
    EmitVariableReference(cx, object, cx.SymbolTable[symbol].Kind);
    const int size = TypeSize(d.TypeNumber);
    EmitInternalToken(cx, ArrayElementToken(size));
    cx.StackDepth = depthBefore + 1;  // index and array become one element
    valueBytes += indexBytes;
    typeSymbol = d.TypeSymbol;
    --cx.WordCursor;
    return d.TypeNumber;
  }
  if (symbol >= 0) {
    const int a = cx.SymbolTable[symbol].Info;
    if (a < 0 || a >= cx.AllocationCount) {
      ReportErrorOn(cx, name, Msg(cx, "Unknown symbol type associated with '[' for: %s", name));
      return kGiveUp;
    }
    const AllocationRecord alloc = cx.Allocations[a];
    // SEQUENCE offsets are plain numbers, so their literals get no relocation, while other
    // allocations' offsets do.
    const bool relocate = (cx.SymbolTable[symbol].Kind & KindSequence) == 0;
    // An allocation array takes a WORD index, and its element is always delivered in a word slot
    // as a WORD, whatever the element's own type.
    if (indexType != kTypeWord) ReportErrorOn(cx, name, Msg(cx, "Structure Array Index must be a WORD near %s", name));
    int pushed = indexBytes + 2;
    // For a record allocation, the path left of the name (as in "B @ NAME [ i ]") is compiled
    // after the record size literal, and TokRecordIndex combines the index, size and address.
    if (alloc.TypeNumber == -1) {
      EmitWordLiteral(cx, static_cast<std::uint16_t>(cx.Records[alloc.TypeRef].Size), false);
      const int inner = CompileStructureAccess(cx, lowerBound, alloc.TypeRef, alloc.Offset, relocate);
      if (inner == kGiveUp) return kGiveUp;
      pushed += inner;
      EmitInternalToken(cx, TokRecordIndex);
    } else {
      EmitWordLiteral(cx, static_cast<std::uint16_t>(alloc.Offset), relocate);
      EmitEepromElementToken(cx, TypeSize(alloc.TypeNumber));
      --cx.WordCursor;
    }
    EmitArgumentDiscard(cx, pushed);
    InsertResultSlot(cx, elementStart, firstRef, TokSlotWord);
    cx.StackDepth = depthBefore + 1;
    valueBytes += 2;
    typeSymbol = -1;
    return kTypeWord;
  }
  ReportErrorOn(cx, name, Msg(cx, "Unknown symbol type associated with '[' for: %s", name));
  return kGiveUp;
}

// A constant, possibly ORed with others by "|".
int CompileConstant(CompileContext& cx, int lowerBound, int type, std::int32_t value, int& valueBytes) {
  const char* word = Word(cx, cx.WordCursor);
  // Non-string constants are parsed again with warnings on, only to get their range warnings; the
  // value passed in is the one used.
  if (type != kTypeString) {
    int again = 0;
    ParseConstant(cx, true, word, again);  // range warnings
  }
  for (;;) {
    const int bar = cx.WordCursor - 1;
    // bar must be above lowerBound so that the constant left of it is inside the expression. For
    // example, "1 | 2 | 4" with all three of one type gives 7, read right to left.
    if (bar <= lowerBound || !IsWord(cx, bar, "|")) break;
    int otherType = -1;
    const std::int32_t other = ParseConstant(cx, false, Word(cx, bar - 1), otherType);
    if (otherType < 0) {
      ReportErrorOn(cx, Word(cx, bar - 1),
                    Msg(cx, "Constant connector '|' can only OR constants near %s", Word(cx, bar - 1)));
      return kGiveUp;
    }
    if (otherType != type) {
      ReportErrorOn(cx, Word(cx, bar - 1),
                    Msg(cx, "Constant connector can only OR constants of same type near %s", Word(cx, bar - 1)));
      return kGiveUp;
    }
    value |= other;
    cx.WordCursor = bar - 1;
  }
  // Literal bytes follow the token low byte first; for example, the word 0x1234 is emitted as 34
  // 12.
  const std::uint32_t v = static_cast<std::uint32_t>(value);
  switch (TypeSize(type)) {
    case 1:
      EmitInternalToken(cx, TokLiteralByte);
      EmitByte(cx, static_cast<std::uint8_t>(v));
      break;
    case 2:
      EmitInternalToken(cx, TokLiteralWord);
      // A string constant's value is an address in the output, so its two bytes get a relocation
      // and the item becomes a WORD.
      if (type == kTypeString) AddRelocation(cx, cx.ObjectPosition);
      EmitByte(cx, static_cast<std::uint8_t>(v));
      EmitByte(cx, static_cast<std::uint8_t>(v >> 8));
      if (type == kTypeString) type = kTypeWord;
      break;
    // Any size other than 1 or 2 is emitted as four bytes.
    default:
      EmitInternalToken(cx, TokLiteralLong);
      for (int b = 0; b < 4; ++b) EmitByte(cx, static_cast<std::uint8_t>(v >> (8 * b)));
      break;
  }
  valueBytes += TypeSize(type);
  --cx.WordCursor;
  return type;
}

// One item of an expression, ending at the cursor.
int CompileItem(CompileContext& cx, int lowerBound, ExpressionMode mode, int& typeSymbol, int& valueBytes) {
  typeSymbol = -1;
  const char* word = Word(cx, cx.WordCursor);
  // Items ending in ")" or "]" are handled whole by their own functions, which also keep
  // StackDepth.
  if (IsWord(cx, cx.WordCursor, ")")) return CompileCall(cx, lowerBound, mode, typeSymbol, valueBytes);
  if (IsWord(cx, cx.WordCursor, "]")) return CompileElement(cx, lowerBound, typeSymbol, valueBytes);

  const int before = cx.StackDepth;
  int result = kGiveUp;
  // Names are tried in this order: variable, constant, record name, allocation; the first that
  // fits is used.
  if (const int v = FindSymbol(cx, 0, word, KindVariable); v >= 0) {
    const int object = cx.SymbolTable[v].Info;
    if (object >= 0 && object < cx.DataObjectCount) {
      const DataObject& d = cx.DataObjects[object];
      // An array named without an index gets a warning and is referenced as its first element.
      if (d.ElementCount > 1)
        ReportWarningOn(cx, word, Msg(cx, "Array variable named: %s without index. [0] assumed", word));
      EmitVariableReference(cx, object, cx.SymbolTable[v].Kind);
      typeSymbol = d.TypeSymbol;
      result = d.TypeNumber;
      --cx.WordCursor;
    }
  }
  if (result == kGiveUp) {
    int type = -1;
    const std::int32_t value = ParseConstant(cx, false, word, type);
    if (type > 0) {
      result = CompileConstant(cx, lowerBound, type, value, valueBytes);
      if (result == kGiveUp) return kGiveUp;
    }
  }
  if (result == kGiveUp) {
    if (const int r = FindSymbol(cx, 0, word, KindRecord);
        r >= 0 && cx.SymbolTable[r].Info >= 0 && cx.SymbolTable[r].Info < cx.RecordCount) {
      // A record name stands for its Size, pushed as a WORD literal and never relocated.
      EmitWordLiteral(cx, static_cast<std::uint16_t>(cx.Records[cx.SymbolTable[r].Info].Size), false);
      valueBytes += 2;
      result = kTypeWord;
      --cx.WordCursor;
    } else if (const int a = FindSymbol(cx, 0, word, KindAllocation);
               a >= 0 && cx.SymbolTable[a].Info >= 0 && cx.SymbolTable[a].Info < cx.AllocationCount) {
      const AllocationRecord& alloc = cx.Allocations[cx.SymbolTable[a].Info];
      const bool relocate = (cx.SymbolTable[a].Kind & KindSequence) == 0;
      // A record-typed allocation needs a "!" or "@" path to its left, while a plain allocation
      // pushes its offset.
      if (alloc.TypeNumber == -1) {
        const int pushed = CompileStructureAccess(cx, lowerBound, alloc.TypeRef, alloc.Offset, relocate);
        if (pushed == kGiveUp) return kGiveUp;
        valueBytes += pushed;
      } else {
        EmitWordLiteral(cx, static_cast<std::uint16_t>(alloc.Offset), relocate);
        valueBytes += 2;
        --cx.WordCursor;
      }
      result = kTypeWord;
    }
  }
  if (result == kGiveUp) {
    // An "@" to the left of the unknown word gets a message of its own.
    const bool at = cx.WordCursor - 1 >= lowerBound && IsWord(cx, cx.WordCursor - 1, "@");
    ReportErrorOn(
        cx, word,
        Msg(cx, at ? "Unexpected '@' symbol outside of structure near %s" : "Unknown item in expression near %s",
            word));
    return kGiveUp;
  }
  // Each of these items leaves exactly one value on the stack.
  cx.StackDepth = before + 1;
  return result;
}

}  // namespace

// For example, type 10 gives 2, type 0 gives 0, and -1 (a record) gives -1, because the C++
// remainder keeps the sign.
int TypeSize(int typeNumber) { return ((typeNumber - 1) % 8) + 1; }

void EmitArgumentDiscard(CompileContext& cx, int bytes) {
  // Counts 1 to 4 use consecutive tokens from TokDiscard1; for example, 3 bytes emit TokDiscard1 +
  // 2. Larger counts use TokDiscardN followed by the count as one byte.
  if (bytes <= 0) return;
  if (bytes <= 4) {
    EmitInternalToken(cx, static_cast<InternalToken>(TokDiscard1 + bytes - 1));
  } else {
    EmitInternalToken(cx, TokDiscardN);
    EmitByte(cx, static_cast<std::uint8_t>(bytes));
  }
}

void EmitVariableReference(CompileContext& cx, int dataObject, unsigned kind) {
  assert(dataObject >= 0 && dataObject < cx.DataObjectCount);  // the callers check the symbol's Info
  const DataObject& d = cx.DataObjects[dataObject];
  const std::uint8_t mark = Token(cx, TokStackRelative);
  int byte;
  bool stackRelative = true;
  // Locals and parameters are addressed from the stack top, so their offsets grow with StackDepth;
  // for example, FrameSlots 2, StackDepth 1 and local Address 0 give 3.
  if ((kind & KindLocal) != 0) {
    byte = cx.FrameSlots + cx.StackDepth - d.Address;
  } else if ((kind & KindParameter) != 0) {
    // A parameter with a negative Address is at FrameSlots + StackDepth + 3, and others count back
    // from there by ParamSlots. For example, FrameSlots 2, StackDepth 0, ParamSlots 2 and Address
    // 1 give 4.
    byte = d.Address < 0 ? cx.FrameSlots + cx.StackDepth + 3
                         : cx.FrameSlots + cx.StackDepth + 3 - cx.ParamSlots + d.Address;
  } else {
    // Static data is addressed by its Address alone and gets no mark.
    byte = d.Address;
    stackRelative = false;
  }
  if (stackRelative) {
    // The byte's position is recorded so an inserted result slot can raise its offset, and the
    // mark bit flags the byte as stack-relative.
    RecordOperandMark(cx, cx.ObjectPosition);
    byte |= mark;
  }
  // Only the low byte is emitted.
  EmitByte(cx, static_cast<std::uint8_t>(byte & 0xFF));
}

int CompileExpression(CompileContext& cx, int lowerBound, ExpressionMode mode, int& typeSymbol, int& valueBytes) {
  typeSymbol = -1;
  valueBytes = 0;
  // Nested mode continues the enclosing expression's state. Any other mode starts fresh, with
  // entry 0 of the marks holding the -1 sentinel.
  if (mode != ExpressionMode::Nested) {
    cx.StackDepth = 0;
    cx.operandMarks[0] = -1;
    cx.operandMarkCount = 1;
    cx.marksFull = false;
    cx.assignCandidate = true;
    cx.expressionStart = cx.ObjectPosition;
    cx.itemDepth = 0;
  }
  // An empty word range gives -1, as does any item that gives up.
  if (cx.WordCursor < lowerBound) return -1;
  int type = CompileItem(cx, lowerBound, mode, typeSymbol, valueBytes);
  if (type == kGiveUp) return -1;
  // A non-nested expression must use every word down to lowerBound. Leftover words are reported,
  // but the type is still returned.
  if (mode != ExpressionMode::Nested && cx.WordCursor != lowerBound - 1)
    ReportError(cx, "Extra code at the beginning of expression ignored");
  return type;
}

int CompileCondition(CompileContext& cx, int firstWord) {
  // The condition runs from firstWord to the statement's last word.
  cx.WordCursor = cx.WordCount - 1;
  int typeSymbol = -1, valueBytes = 0;
  const int type = CompileExpression(cx, firstWord, ExpressionMode::TopLevel, typeSymbol, valueBytes);
  if (type != kTypeByte) {
    ReportError(cx, "Byte SIZE required for logical evaluation");
    return -1;
  }
  // Returns 0 when the item counted no value bytes, as with a bare variable reference, and 1 after
  // emitting the condition's discard when it did.
  if (valueBytes == 0) return 0;
  DiscardConditionValue(cx);
  return 1;
}

void DiscardConditionValue(CompileContext& cx) {
  // The one-byte value is discarded only when the profile gives both long conditional jump tokens
  // the same code.
  if (cx.InternalTokenTable[TokLongCondJump] == cx.InternalTokenTable[TokLongCondJump2])
    EmitInternalToken(cx, TokDiscard1);
}

}  // namespace kestrel
