/*
 * Compiles the statements that open, fill and close procedure blocks: the FUNCTION, OPERATION,
 * ASMFUNCTION and EQUIVALENT headers, BEGIN, PROTOTYPE, PARAMETER, LOCAL, the block ends, RETURN,
 * EXIT and EXITADJ, and the hex lines inside OPERATION and ASMXCALL bodies. A header resets the
 * frame counters (FrameSlots, ParamSlots, LocalBytes), records HeaderPosition and makes a
 * ProcedureRecord the current one. PARAMETER and LOCAL statements then grow the frame, and BEGIN
 * turns the header state into its body state. The end statements emit the exit code from those
 * counters and clear the current procedure. Records that share a name are chained through
 * NextSameName, with the newest one as the head in the symbol's Info.
 */
#include "procedures.h"

#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compile_context.h"
#include "constants.h"
#include "control_flow.h"
#include "expressions.h"
#include "object_stream.h"
#include "profile.h"
#include "report.h"
#include "source_reader.h"
#include "statement_handlers.h"
#include "statements.h"
#include "symbol_table.h"

namespace kestrel {

namespace {

// Parameters a procedure may have in each profile.
constexpr int ParamLimit(bool console) { return console ? 8 : kMaxProcParams; }
// AsmWords entries 256 to 287 are the ASMFUNCTION jump slots. One holding exactly kFreeSlot is
// free; a claimed one holds kFreeSlot plus the assembly word index where the body starts.
constexpr int kFirstJumpSlot = 256;
constexpr int kJumpSlots = 32;
constexpr std::uint16_t kFreeSlot = 0x2800;

enum class HeaderKind { Function, Operation, AsmFunction, Equivalent };

// The messages each header kind reports. noTransparent is null for FUNCTION and EQUIVALENT because
// CompileHeader reads no third word for them.
struct HeaderTexts {
  const char* noType;
  const char* unknownType;
  const char* noName;
  const char* nonUnique;
  const char* noTransparent;
};

const HeaderTexts& Texts(HeaderKind kind) {
  static const HeaderTexts kFunction{"A TYPE or SIZE is required for a FUNCTION", "Unknown TYPE or SIZE for FUNCTION",
                                     "expecting a symbol to reserve as a FUNCTION", "Non-unique symbol for FUNCTION",
                                     nullptr};
  static const HeaderTexts kOperation{"A TYPE or SIZE is required for an OPERATION",
                                      "Unknown TYPE or SIZE for OPERATION",
                                      "expecting a symbol to reserve as an OPERATION",
                                      "Non-unique symbol for OPERATION", "Expecting TRANSPARANT after OPERATION"};
  static const HeaderTexts kAsm{"A TYPE or SIZE is required for an ASMFUNCTION", "Unknown TYPE or SIZE for ASMFUNCTION",
                                "expecting a symbol to reserve as an ASMFUNCTION", "Non-unique symbol for ASMFUNCTION",
                                "Expecting TRANSPARANT after ASMFUNCTION"};
  static const HeaderTexts kEquivalent{"A TYPE or SIZE is required for EQUIVALENT", "Unknown TYPE or SIZE for EQUIVALENT",
                                       "expecting a symbol to reserve as EQUIVALENT", "Non-unique symbol for FUNCTION",
                                       nullptr};
  switch (kind) {
    case HeaderKind::Function: return kFunction;
    case HeaderKind::Operation: return kOperation;
    case HeaderKind::AsmFunction: return kAsm;
    case HeaderKind::Equivalent: break;
  }
  return kEquivalent;
}

// A missing word (null) never matches, so callers can pass StatementWord results straight in.
bool WordIs(const char* word, const char* text) { return word && std::strcmp(word, text) == 0; }

void ResetFrame(CompileContext& cx) { cx.FrameSlots = cx.ParamSlots = cx.LocalBytes = 0; }

// Resolves a TYPE or SIZE word; false when it is neither.
bool ResolveTypeWord(CompileContext& cx, const char* word, int& number, int& symbol) {
  const int s = FindSymbol(cx, 0, word, KindType | KindSize);
  if (s < 0) return false;
  number = cx.SymbolTable[s].Info;
  // Only a TYPE word keeps its symbol; a SIZE word yields -1, so two parameters compare equal by
  // number alone when both are SIZEs.
  symbol = (cx.SymbolTable[s].Kind & KindType) ? s : -1;
  return true;
}

bool ParsesAsConstant(CompileContext& cx, const char* word) {
  int type = -1;
  const int saved = cx.ConstantDataSize;
  ParseConstant(cx, false, word, type);
  cx.ConstantDataSize = saved;  // a literal tested here is not stored
  return type > 0;
}

// Scans a word as the C library's "%x" does; false when nothing converts.
bool ScanHex(const char* word, unsigned long& value) {
  char* end = nullptr;
  if (!std::isxdigit(static_cast<unsigned char>(word[0])) && word[0] != '+' && word[0] != '-') return false;
  value = std::strtoul(word, &end, 16);
  return end != word;
}

void CompileHeader(CompileContext& cx, HeaderKind kind) {
  const HeaderTexts& t = Texts(kind);
  cx.CurrentProc = -1;
  cx.CurrentProcSymbol = -1;
  // EQUIVALENT closes the local scope still open before it starts the new block.
  if (kind == HeaderKind::Equivalent) EndLocalScope(cx, false);
  // Header states are the negatives of their body states, which is why CompileBegin only negates
  // BlockState.
  cx.BlockState = kind == HeaderKind::Operation     ? kOperationHeader
                  : kind == HeaderKind::AsmFunction ? kAsmFunctionHeader
                                                    : kFunctionHeader;
  ResetFrame(cx);
  if (kind == HeaderKind::Function || kind == HeaderKind::Equivalent) StartFunctionBlocks(cx);

  const char* typeWord = StatementWord(cx, 1);
  if (!typeWord) {
    ReportError(cx, t.noType);
    return;
  }
  int returnType = 0, returnSymbol = -1;
  if (!ResolveTypeWord(cx, typeWord, returnType, returnSymbol)) {
    ReportError(cx, t.unknownType);
    return;
  }
  const char* name = StatementWord(cx, 2);
  if (!name) {
    ReportError(cx, t.noName);
    return;
  }
  // An existing symbol is reused only when it is already callable or an operator. A second header
  // for the same name therefore adds another record to its chain (an overload, or a definition
  // after a prototype).
  int symbol = FindSymbol(cx, 0, name, KindAny);
  if (symbol >= 0 && (cx.SymbolTable[symbol].Kind & (KindCallable | KindOperator)) == 0) {
    ReportError(cx, t.nonUnique);
    return;
  }
  if (!IsValidSymbol(cx, name)) return;

  // HeaderPosition lets CompileParameter tell whether any LOCAL has emitted code since the header.
  cx.SavedDataObjectCount = cx.DataObjectCount;
  cx.HeaderPosition = cx.ObjectPosition;
  const bool isFunction = kind == HeaderKind::Function || kind == HeaderKind::Equivalent;
  // A new function name is also a label whose value is the code position. Operations and
  // ASMFUNCTIONs get no label kind.
  if (symbol < 0) {
    if (isFunction)
      symbol = AddSymbol(cx, false, name, KindCallable | KindOperator | KindLabel, cx.ObjectPosition);
    else
      symbol = AddSymbol(cx, false, name, KindCallable | KindOperator, kind == HeaderKind::Operation ? -1 : 0xffff);
    if (symbol < 0) return;
  }
  // The new record becomes the head of the name's chain; the earlier head follows it through
  // NextSameName.
  const int record = NewProcedure(cx);
  if (record < 0) return;
  ProcedureRecord& p = cx.Procedures[record];
  p.ProcKind = isFunction ? 1 : 2;
  // For a function this is the code address. For an OPERATION or ASMFUNCTION it is the offset in
  // the operation store where its body bytes begin.
  p.Address = isFunction ? cx.ObjectPosition : cx.OperationStoreSize;
  p.ReturnTypeNumber = returnType;
  p.ReturnTypeSymbol = returnSymbol;
  p.NextSameName = cx.SymbolTable[symbol].Info;
  cx.SymbolTable[symbol].Info = record;
  DefineProcedurePlace(cx, record, symbol, name,
                       isFunction                      ? DefinitionKind::Function
                       : kind == HeaderKind::Operation ? DefinitionKind::Operation
                                                       : DefinitionKind::AsmFunction);
  cx.CurrentProc = record;
  cx.CurrentProcSymbol = symbol;

  // A function with a return type gets a local EXIT_VALUE at frame slot -1, before the first
  // parameter's slot 0.
  if (isFunction && returnType != 0) {
    const int exitValue = AddSymbol(cx, true, "EXIT_VALUE", KindVariable | KindParameter, 0);
    const int object = exitValue >= 0 ? NewDataObject(cx) : -1;
    if (object >= 0) {
      cx.DataObjects[object] = DataObject{-1, returnType, returnSymbol, 0, 0, 0};
      cx.SymbolTable[exitValue].Info = object;
    }
  }
  // A third word on an OPERATION or ASMFUNCTION header must be TRANSPARANT or TRANS. Anything else
  // is reported and leaves the record opaque.
  if (!isFunction) {
    if (const char* extra = StatementWord(cx, 3)) {
      if (WordIs(extra, "TRANSPARANT") || WordIs(extra, "TRANS"))
        p.Transparent = -1;
      else
        ReportError(cx, t.noTransparent);
    }
  }
  if (kind == HeaderKind::AsmFunction) {
    // Slot 256 is the jump through "asm_int_trap": once a line has placed
    // that label, the slot is no longer free for ASMFUNCTIONs.
    const int trap = FindSymbol(cx, 1, "asm_int_trap", KindAsmLabel);
    const bool trapPlaced = trap >= 0 && static_cast<std::uint32_t>(cx.SymbolTable[trap].Value) < kPlaceholder;
    int slot = -1;
    // The scan starts at 257 once asm_int_trap is placed and takes the first slot that still holds
    // kFreeSlot.
    for (int s = kFirstJumpSlot + (trapPlaced ? 1 : 0); s < kFirstJumpSlot + kJumpSlots && slot < 0; ++s)
      if (cx.AsmWords[s] == kFreeSlot) slot = s;
    if (slot < 0) {
      ReportError(cx, "Maximum number of ASMFUNCTION blocks exceeded (32)");
      return;
    }
    cx.AsmWords[slot] = static_cast<std::uint16_t>(kFreeSlot + cx.AsmWordCount);
    // The body is the AsmCall token's low byte followed by the slot's number from 0 (slot 258
    // gives 2). BodyLength is set only when both bytes were stored.
    if (StoreOperationByte(cx, static_cast<std::uint8_t>(cx.InternalTokenTable[TokAsmCall] & 0xFF)) &&
        StoreOperationByte(cx, static_cast<std::uint8_t>(slot - kFirstJumpSlot)))
      p.BodyLength = 2;
  }
}

// Whether two procedure records take the same parameters.
bool SameSignature(const ProcedureRecord& a, const ProcedureRecord& b) {
  // Fixed and open parameter counts must match, and so must each fixed parameter's type number and
  // type symbol. The comparison stops at kMaxParams.
  if (FixedParams(a) != FixedParams(b) || OpenParams(a) != OpenParams(b)) return false;
  const int n = FixedParams(a);
  for (int i = 0; i < n && i < kMaxParams; ++i)
    if (a.ParamTypeNumbers[i] != b.ParamTypeNumbers[i] || a.ParamTypeSymbols[i] != b.ParamTypeSymbols[i]) return false;
  return true;
}

// Enters the parameter or local named by the word after the type: a local
// symbol with a data object at the next frame slot.  Returns the data
// object, or -1 (after reporting) when nothing was entered.
int DeclareFrameVariable(CompileContext& cx, std::uint32_t kind, int type, int typeSymbol, const char* notUnique,
                         const char* illegalName) {
  // The variable takes the next frame slot, FrameSlots as it stands. The caller increments
  // FrameSlots afterwards, so the slots run 0, 1, 2 in declaration order.
  const char* name = StatementWord(cx, 2);
  if (!name) {
    ReportError(cx, "Expecting a unique variable name\n");
    return -1;
  }
  if (FindSymbol(cx, -1, name, KindAny) >= 0) {
    ReportError(cx, notUnique);
    return -1;
  }
  // A name that would parse as a constant is only warned about; it is still entered.
  if (ParsesAsConstant(cx, name)) ReportWarning(cx, illegalName);
  const int symbol = AddSymbol(cx, true, name, kind, 0);
  if (symbol < 0) return -1;
  const int object = NewDataObject(cx);
  if (object < 0) return -1;
  cx.DataObjects[object] = DataObject{cx.FrameSlots, type, typeSymbol, 1, 0, 0};
  cx.SymbolTable[symbol].Info = object;
  return object;
}

// Only CompileEndFunction keeps the block's labels. Prototypes, operations and assembly blocks
// drop them.
void EndProcedure(CompileContext& cx, bool keepLabels) {
  cx.BlockState = kOutsideBlocks;
  ResetFrame(cx);
  EndLocalScope(cx, keepLabels);
  cx.CurrentProc = -1;
  cx.CurrentProcSymbol = -1;
}

// Appends the little-endian bytes of `value`, `size` bytes.
void EmitValueBytes(CompileContext& cx, std::uint32_t value, int size) {
  // Low byte first, and any byte past the fourth is 0. For example, 0x1234 with size 2 emits 34
  // 12.
  for (int b = 0; b < size; ++b) EmitByte(cx, static_cast<std::uint8_t>(b < 4 ? value >> (8 * b) : 0));
}

}  // namespace

void ResetProcedures(CompileContext& cx) {
  cx.CurrentProcSymbol = cx.CurrentProc = -1;
  cx.HeaderPosition = 0;
  cx.ExitJustEmitted = false;
  cx.XcallCount = 0;
  cx.xcallSymbol = -1;
  ResetFrame(cx);
}

// FrameSlots counts parameters and locals together, and the token is chosen by the frame's shape.
// With 2 parameters and one WORD local, FrameSlots is 3, ParamSlots is 2 and LocalBytes is 2, so
// TokExitFrame is emitted with 1, 2, 2.
void EmitExitCode(CompileContext& cx) {
  if (cx.ParamSlots == 0 && cx.FrameSlots == 0) {
    EmitInternalToken(cx, TokReturn);
  } else if (cx.ParamSlots == cx.FrameSlots) {
    EmitInternalToken(cx, TokExitParams);
    EmitByte(cx, static_cast<std::uint8_t>(cx.ParamSlots));
  } else if (cx.ParamSlots == 0) {
    EmitInternalToken(cx, TokExitLocals);
    EmitByte(cx, static_cast<std::uint8_t>(cx.FrameSlots));
    EmitByte(cx, static_cast<std::uint8_t>(cx.LocalBytes));
  } else {
    EmitInternalToken(cx, TokExitFrame);
    EmitByte(cx, static_cast<std::uint8_t>(cx.FrameSlots - cx.ParamSlots));
    EmitByte(cx, static_cast<std::uint8_t>(cx.LocalBytes));
    EmitByte(cx, static_cast<std::uint8_t>(cx.ParamSlots));
  }
}

// Only function code, in its header or body, has a checked depth. Operations, assembly blocks and
// code outside blocks give kDepthUnchecked.
LineDepth FrameDepthAtLineStart(CompileContext& cx) {
  const bool inFunction = cx.CurrentProc >= 0 && cx.Procedures[cx.CurrentProc].ProcKind == 1 &&
                          (cx.BlockState == kFunctionHeader || cx.BlockState == kFunctionBody);
  if (!inFunction) return LineDepth{kDepthUnchecked, 0, false};
  // Parameters lie below the link slots; locals and their bytes above.
  return LineDepth{cx.FrameSlots - cx.ParamSlots, cx.LocalBytes, false};
}

void CompileFunctionHeader(CompileContext& cx) { CompileHeader(cx, HeaderKind::Function); }
void CompileOperationHeader(CompileContext& cx) { CompileHeader(cx, HeaderKind::Operation); }
void CompileAsmFunctionHeader(CompileContext& cx) { CompileHeader(cx, HeaderKind::AsmFunction); }
void CompileEquivalent(CompileContext& cx) { CompileHeader(cx, HeaderKind::Equivalent); }

// The symbol's Value is the index in XcallStore where this block's words start. Info counts its
// words; CompileXcallBodyLine raises it for each word stored.
void CompileAsmXcall(CompileContext& cx) {
  const char* name = StatementWord(cx, 1);
  if (!name) {
    ReportError(cx, "expecting a symbol to reserve as an ASMXCALL");
    return;
  }
  int symbol = FindSymbol(cx, 0, name, KindAny);
  if (symbol >= 0 && (cx.SymbolTable[symbol].Kind & (KindAsmXcall | KindAsmLabel)) == 0) {
    ReportError(cx, "Non-unique symbol for ASMXCALL");
    return;
  }
  if (!IsValidSymbol(cx, name)) return;
  cx.BlockState = kAsmXcallBody;
  if (symbol < 0) symbol = AddSymbol(cx, false, name, KindAsmXcall | KindAsmLabel, 0);
  cx.xcallSymbol = symbol;
  if (symbol >= 0) {
    cx.SymbolTable[symbol].Value = ProfileSymbolValue(cx.Console, cx.XcallCount);
    cx.SymbolTable[symbol].Info = 0;
  }
}

void CompileAsmHeader(CompileContext& cx) { cx.BlockState = kAsmHeaderBody; }

void CompileBegin(CompileContext& cx) {
  cx.BlockState = -cx.BlockState;  // a header state becomes its body state
  if (cx.CurrentProc < 0) return;
  const int symbol = cx.CurrentProcSymbol;
  // This looks for an earlier record of the same name with the same parameters. A real address
  // there (below 0xfffe) is a conflicting definition. Otherwise, for example a PROTOTYPE record
  // holding 0xffff, that earlier record takes this definition's address and becomes the current
  // one.
  for (int r = cx.SymbolTable[symbol].Info; r >= 0 && r < cx.ProcedureCount; r = cx.Procedures[r].NextSameName) {
    if (r == cx.CurrentProc || !SameSignature(cx.Procedures[r], cx.Procedures[cx.CurrentProc])) continue;
    if (cx.Procedures[r].Address < 0xfffe) {
      ReportError(cx, Format("Conflicting procedure block: '%s' already exists", cx.SymbolTable[symbol].Name));
      break;
    }
    cx.Procedures[r].Address = cx.Procedures[cx.CurrentProc].Address;
    cx.CurrentProc = r;
    break;
  }
  const ProcedureRecord& p = cx.Procedures[cx.CurrentProc];
  // A function that takes no arguments and returns nothing gets its body address as the symbol
  // value.
  if (p.ProcKind == 1 && TakesNoArguments(p) && p.ReturnTypeNumber == 0)
    cx.SymbolTable[symbol].Value = ProfileSymbolValue(cx.Console, p.Address);
}

void CompilePrototype(CompileContext& cx) {
  if (cx.CurrentProc >= 0) {
    ProcedureRecord& p = cx.Procedures[cx.CurrentProc];
    // Code emitted after the header, such as LOCAL initialisers, is taken back by moving the emit
    // position to the header's address.
    if (p.ProcKind == 1 && p.Address <= cx.ObjectPosition) MoveObjectPosition(cx, p.Address);  // drop LOCAL code
    // 0xffff marks the record as a prototype, which lets a later BEGIN with the same signature
    // adopt it.
    p.Address = 0xffff;
  }
  EndProcedure(cx, false);
}

void CompileParameter(CompileContext& cx) {
  const char* typeWord = StatementWord(cx, 1);
  // Every LOCAL emits bytes, so an emit position that has moved since the header means a LOCAL
  // came first.
  if (cx.ObjectPosition != cx.HeaderPosition) {
    ReportError(cx, "PARAMETERs must precede all LOCAL statements");
    return;
  }
  if (cx.CurrentProc >= 0 && OpenParams(cx.Procedures[cx.CurrentProc])) {
    ReportError(
        cx, cx.Console ? "No PARAMETERs allowed after '?^ PARAMETER" : "No PARAMETERs allowed after '?\?\?' PARAMETER");
    return;
  }
  if (!typeWord) {
    ReportError(cx, "Expecting a TYPE or SIZE for PARAMETER");
    return;
  }
  if (WordIs(typeWord, "???")) {
    if (cx.CurrentProc >= 0) {
      OpenParamList(cx.Procedures[cx.CurrentProc]);
    }
    return;
  }
  int type = 0, typeSymbol = -1;
  if (!ResolveTypeWord(cx, typeWord, type, typeSymbol)) {
    ReportError(cx, "Expecting a TYPE or SIZE");
    return;
  }
  const int object =
      DeclareFrameVariable(cx, KindVariable | KindParameter, type, typeSymbol,
                           "PARAMETER name is not unique within block", "illegal symbol for name in PARAM define");
  if (object < 0) return;
  ++cx.FrameSlots;
  ++cx.ParamSlots;
  if (cx.CurrentProc >= 0) {
    ProcedureRecord& p = cx.Procedures[cx.CurrentProc];
    assert(!OpenParams(p));  // a PARAMETER after "???" was refused above
    int index = FixedParams(p);
    // Past the profile's limit, the error is reported and the type is still written at the index
    // just past the last counted parameter; ParamCount stays at the limit.
    if (index >= ParamLimit(cx.Console)) {
      ReportError(cx,
                  cx.Console ? "Too many parameters, 8 parameters allowed" : "Too many parameters in function call");
      index = ParamLimit(cx.Console);  // the entry after the last is overwritten by each further one
    } else {
      ++p.ParamCount;
    }
    if (index < kMaxParams) {
      p.ParamTypeNumbers[index] = type;
      p.ParamTypeSymbols[index] = typeSymbol;
    }
  }
  // A "[ ]" after the name sets the parameter's ElementCount to 2. A wrong or missing bracket is
  // only a warning.
  if (const char* open = StatementWord(cx, 3)) {
    if (!WordIs(open, "[")) {
      ReportWarning(cx, "Expecting '[' in PARAM array definition");
    } else {
      if (!WordIs(StatementWord(cx, 4), "]")) ReportWarning(cx, "Expecting ']' in PARAM array definition");
      cx.DataObjects[object].ElementCount = 2;
    }
  }
}

namespace {

// LOCAL type name: the TYPE or SIZE read and the name declared in the
// frame; the data object, or -1 after reporting.
int DeclareLocal(CompileContext& cx, int& type) {
  const char* typeWord = StatementWord(cx, 1);
  if (!typeWord) {
    ReportError(cx, "Expecting a TYPE or SIZE for LOCAL statement");
    return -1;
  }
  int typeSymbol = -1;
  if (!ResolveTypeWord(cx, typeWord, type, typeSymbol)) {
    ReportError(cx, "Expecting a TYPE or SIZE");
    return -1;
  }
  return DeclareFrameVariable(cx, KindVariable | KindLocal, type, typeSymbol, "LOCAL name is not unique within block",
                              "illegal symbol for name in LOCAL define");
}

// "[ count ]" after the name, at word `next`: the array's element count
// (1 to 128) kept in the data object, `next` moved past it.  False after
// reporting a missing or wrong count.
bool ReadLocalArrayCount(CompileContext& cx, int object, int& next, int& count) {
  // For "LOCAL BYTE buf [ 16 ] 1 2", next is 3 on "[", the count is read at 4, and next ends at 6
  // past "]". Values outside 1 to 128, or words that are not constants, are refused.
  const char* countWord = StatementWord(cx, next + 1);
  if (!countWord || WordIs(countWord, "]")) {
    ReportError(cx, "Expecting an Index for LOCAL array definition");
    return false;
  }
  int countType = -1;
  const std::int32_t n = ParseConstant(cx, false, countWord, countType);
  if (countType <= 0 || n < 1 || n > 128) {
    ReportError(cx, "Index out of range for LOCAL array");
    return false;
  }
  count = n;
  next += 2;
  if (WordIs(StatementWord(cx, next), "]"))
    ++next;
  else
    ReportWarning(cx, "Expecting ']' in LOCAL array definition");
  cx.DataObjects[object].ElementCount = count;
  return true;
}

// ALIAS variable, at word `next`: the LOCAL overlays a GLOBAL or LOCAL
// variable, whose reference is emitted.
void CompileLocalAlias(CompileContext& cx, int next) {
  // An alias emits the overlaid variable's reference from an empty expression stack instead of a
  // slot token. It adds no LocalBytes, though CompileLocal still counts its slot.
  const char* variable = StatementWord(cx, next + 1);
  if (!variable) {
    ReportError(cx, "Expecting a variable to overlay for ALIAS\n");
  } else if (const int v = FindSymbol(cx, 0, variable, KindVariable); v < 0 || cx.SymbolTable[v].Info < 0) {
    ReportError(cx, "No matching GLOBAL or LOCAL allocation in ALIAS\n");
  } else {
    if (StatementWord(cx, next + 2)) ReportWarning(cx, "Offset not allowed in LOCAL ALIAS");
    cx.StackDepth = 0;
    EmitVariableReference(cx, cx.SymbolTable[v].Info, cx.SymbolTable[v].Kind);
  }
}

// A scalar LOCAL of 1, 2 or 4 bytes: an empty slot, or the literal of its
// initial value at word `next`.
void EmitLocalScalar(CompileContext& cx, int type, int size, int next, int valueCount) {
  // With no initial value a zeroed slot is pushed. With one, the literal token and its bytes are
  // emitted, and extra initials are only warned about.
  if (valueCount == 0) {
    EmitInternalToken(cx, SlotToken(size));
  } else {
    const char* word = StatementWord(cx, next);
    int valueType = -1;
    const std::int32_t value = ParseConstant(cx, true, word, valueType);
    if (valueType > 0 && valueType != type) ReportWarning(cx, "Constant SIZE disagrees with declaration");
    EmitInternalToken(cx, LiteralToken(size));
    // A string constant is a data area offset. The relocation is recorded at the first value byte,
    // before it is emitted, so the link can turn it into an EEPROM address.
    if (valueType == kTypeString) AddRelocation(cx, cx.ObjectPosition);
    EmitValueBytes(cx, static_cast<std::uint32_t>(value), size);
    if (valueCount > 1) ReportWarning(cx, "Too many initials for LOCAL define");
  }
  cx.LocalBytes += size;
}

// An array (or a LOCAL of another size): the local array token, its byte
// count (at most 255) and each element's initial value from word `next`
// on, zero for those not given.
void EmitLocalArray(CompileContext& cx, int type, int size, int count, int next, int valueCount) {
  // The whole image must fit the one-byte count. For example, 10 WORDs take 20 bytes, while 130
  // LONGs would take 520 and are refused before anything is emitted.
  const int bytes = count * size;
  if (bytes > 255) {
    ReportError(cx, "LOCAL array larger than 255 bytes");
    return;
  }
  EmitInternalToken(cx, TokLocalArray);
  EmitByte(cx, static_cast<std::uint8_t>(bytes));
  for (int i = 0; i < count; ++i) {
    std::int32_t value = 0;
    int valueType = -1;
    if (i < valueCount) {
      value = ParseConstant(cx, true, StatementWord(cx, next + i), valueType);
      // A string initial in a WORD array is accepted without a warning, since its offset is a WORD
      // value.
      if (valueType > 0 && valueType != type && !(valueType == kTypeString && type == kTypeWord))
        ReportWarning(cx, "Constant SIZE disagrees with declaration");
      if (valueType == kTypeString) AddRelocation(cx, cx.ObjectPosition);
    }
    EmitValueBytes(cx, static_cast<std::uint32_t>(value), size);
  }
  if (valueCount > count) ReportWarning(cx, "Too many initials for LOCAL define");
  cx.LocalBytes += bytes;
}

}  // namespace

void CompileLocal(CompileContext& cx) {
  int type = 0;
  const int object = DeclareLocal(cx, type);
  if (object < 0) return;
  int next = 3;  // offset of the next word after the name
  int count = 1;
  const bool isArray = WordIs(StatementWord(cx, next), "[");
  if (isArray && !ReadLocalArrayCount(cx, object, next, count)) return;
  // A type whose size is not positive is laid out as one byte per element.
  const int size = TypeSize(type) > 0 ? TypeSize(type) : 1;
  if (WordIs(StatementWord(cx, next), "ALIAS")) {
    CompileLocalAlias(cx, next);
  } else {
    // Every word left in the statement after `next` counts as an initial value, and none remain
    // when `next` is already past the end.
    const int valueCount = cx.StatementStart + next < cx.WordCount ? cx.WordCount - (cx.StatementStart + next) : 0;
    // Only non-array scalars of 1, 2 or 4 bytes use the slot and literal tokens. Arrays and other
    // sizes, such as records, go through the local array token.
    if (!isArray && (size == 1 || size == 2 || size == 4))
      EmitLocalScalar(cx, type, size, next, valueCount);
    else
      EmitLocalArray(cx, type, size, count, next, valueCount);
  }
  // Each LOCAL takes exactly one frame slot, whatever its byte size; its bytes are tracked in
  // LocalBytes.
  ++cx.FrameSlots;
}

void CompileEndFunction(CompileContext& cx) {
  if (cx.BlockDepth > 0)
    ReportError(cx, cx.Console ? "Missing ENDIF, ENDREC, LOOP, or UNTIL"
                               : "Missing ENDIF, ENDBRANCH, ENDREC, LOOP, or UNTIL in Function");
  // No exit code is emitted when the previous statement already left the function, which avoids an
  // unreachable second exit.
  if (!cx.PreviousStatementExited) EmitExitCode(cx);
  EndProcedure(cx, true);
}

void CompileEndOperation(CompileContext& cx) { EndProcedure(cx, false); }
void CompileEndAssemble(CompileContext& cx) { EndProcedure(cx, false); }

// RETURN leaves without unwinding any parameters or locals.
void CompileReturn(CompileContext& cx) { EmitInternalToken(cx, TokReturn); }

void CompileExit(CompileContext& cx) {
  EmitExitCode(cx);
  cx.ExitJustEmitted = true;
}

void CompileExitAdj(CompileContext& cx) {
  // The condition is compiled before the token, so EXITADJ leaves the function only on its
  // outcome. All three frame operands are emitted even when they are zero.
  if (cx.StatementStart + 1 >= cx.WordCount || CompileCondition(cx, cx.StatementStart + 1) < 0) {
    ReportError(cx, "Logical expressions must return a BYTE");
    return;
  }
  EmitInternalToken(cx, TokExitAdjust);
  EmitByte(cx, static_cast<std::uint8_t>(cx.FrameSlots - cx.ParamSlots));
  EmitByte(cx, static_cast<std::uint8_t>(cx.LocalBytes));
  EmitByte(cx, static_cast<std::uint8_t>(cx.ParamSlots));
  cx.ExitJustEmitted = true;
}

// Each word is one hex byte of the body, and a bad word is reported without stopping the line.
// BodyLength counts only the bytes the store accepted.
void CompileOperationBodyLine(CompileContext& cx) {
  for (int i = cx.StatementStart; i < cx.WordCount; ++i) {
    const char* word = Word(cx, i);
    unsigned long value = 0;
    if (!ScanHex(word, value)) {
      ReportErrorOn(cx, word, Format("Unknown hex value: '%s'", word));
    } else if (value > 255) {
      ReportErrorOn(cx, word, Format("Hex value out of range: '%s'", word));
    } else if (cx.CurrentProc >= 0 && StoreOperationByte(cx, static_cast<std::uint8_t>(value))) {
      ++cx.Procedures[cx.CurrentProc].BodyLength;
    }
  }
}

// Words may be up to 0x3FFF. Once XcallStore is full, the rest of the line is dropped after a
// single report.
void CompileXcallBodyLine(CompileContext& cx) {
  for (int i = cx.StatementStart; i < cx.WordCount; ++i) {
    const char* word = Word(cx, i);
    unsigned long value = 0;
    if (!ScanHex(word, value)) {
      ReportErrorOn(cx, word, Format("Unknown hex value: '%s'", word));
    } else if (value > 0x3FFF) {
      ReportErrorOn(cx, word, Format("Hex value out of range: '%s'", word));
    } else if (cx.XcallCount >= kXcallCapacity) {
      ReportError(cx, Format("ASMXCALL words exceed %d", kXcallCapacity));
      return;
    } else {
      cx.XcallStore[cx.XcallCount++] = static_cast<std::uint16_t>(value);
      if (cx.xcallSymbol >= 0) ++cx.SymbolTable[cx.xcallSymbol].Info;
    }
  }
}

}  // namespace kestrel
