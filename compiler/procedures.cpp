#include "procedures.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

int CurrentProcSymbol = -1;
int CurrentProc = -1;
int HeaderPosition = 0;
bool ExitJustEmitted = false;
bool PreviousStatementExited = false;
std::uint16_t XcallStore[kXcallCapacity];
int XcallCount = 0;

namespace {

constexpr int kParamLimit = kConsole ? 8 : kMaxProcParams;
constexpr int kFirstJumpSlot = 256;
constexpr int kJumpSlots = 32;
constexpr std::uint16_t kFreeSlot = 0x2800;

int g_xcallSymbol = -1;

enum class HeaderKind { Function, Operation, AsmFunction, Equivalent };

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

bool WordIs(const char* word, const char* text) { return word && std::strcmp(word, text) == 0; }

void ResetFrame() { FrameSlots = ParamSlots = LocalBytes = 0; }

// Resolves a TYPE or SIZE word; false when it is neither.
bool ResolveTypeWord(const char* word, int& number, int& symbol) {
  const int s = FindSymbol(0, word, KindType | KindSize);
  if (s < 0) return false;
  number = SymbolTable[s].Info;
  symbol = (SymbolTable[s].Kind & KindType) ? s : -1;
  return true;
}

bool ParsesAsConstant(const char* word) {
  int type = -1;
  const int saved = ConstantDataSize;
  ParseConstant(false, word, type);
  ConstantDataSize = saved;  // a literal tested here is not stored
  return type > 0;
}

// Scans a word as the C library's "%x" does; false when nothing converts.
bool ScanHex(const char* word, unsigned long& value) {
  char* end = nullptr;
  if (!std::isxdigit(static_cast<unsigned char>(word[0])) && word[0] != '+' && word[0] != '-') return false;
  value = std::strtoul(word, &end, 16);
  return end != word;
}

void CompileHeader(HeaderKind kind) {
  const HeaderTexts& t = Texts(kind);
  CurrentProc = -1;
  CurrentProcSymbol = -1;
  if (kind == HeaderKind::Equivalent) EndLocalScope(false);
  BlockState = kind == HeaderKind::Operation ? 1 : kind == HeaderKind::AsmFunction ? 5 : 2;
  ResetFrame();
  if (kind == HeaderKind::Function || kind == HeaderKind::Equivalent) StartFunctionBlocks();

  const char* typeWord = StatementWord(1);
  if (!typeWord) {
    ReportError(t.noType);
    return;
  }
  int returnType = 0, returnSymbol = -1;
  if (!ResolveTypeWord(typeWord, returnType, returnSymbol)) {
    ReportError(t.unknownType);
    return;
  }
  const char* name = StatementWord(2);
  if (!name) {
    ReportError(t.noName);
    return;
  }
  int symbol = FindSymbol(0, name, KindAny);
  if (symbol >= 0 && (SymbolTable[symbol].Kind & (KindCallable | KindOperator)) == 0) {
    ReportError(t.nonUnique);
    return;
  }
  if (!IsValidSymbol(name)) return;

  SavedDataObjectCount = DataObjectCount;
  HeaderPosition = ObjectPosition;
  const bool isFunction = kind == HeaderKind::Function || kind == HeaderKind::Equivalent;
  if (symbol < 0) {
    if (isFunction)
      symbol = AddSymbol(false, name, KindCallable | KindOperator | KindLabel, ObjectPosition);
    else
      symbol = AddSymbol(false, name, KindCallable | KindOperator, kind == HeaderKind::Operation ? -1 : 0xffff);
    if (symbol < 0) return;
  }
  const int record = NewProcedure();
  if (record < 0) return;
  ProcedureRecord& p = Procedures[record];
  p.ProcKind = isFunction ? 1 : 2;
  p.Address = isFunction ? ObjectPosition : OperationStoreSize;
  p.ReturnTypeNumber = returnType;
  p.ReturnTypeSymbol = returnSymbol;
  p.NextSameName = SymbolTable[symbol].Info;
  SymbolTable[symbol].Info = record;
  CurrentProc = record;
  CurrentProcSymbol = symbol;

  if (isFunction && returnType != 0) {
    const int exitValue = AddSymbol(true, "EXIT_VALUE", KindVariable | KindParameter, 0);
    const int object = exitValue >= 0 ? NewDataObject() : -1;
    if (object >= 0) {
      DataObjects[object] = DataObject{-1, returnType, returnSymbol, 0, 0, 0};
      SymbolTable[exitValue].Info = object;
    }
  }
  if (!isFunction) {
    if (const char* extra = StatementWord(3)) {
      if (WordIs(extra, "TRANSPARANT") || WordIs(extra, "TRANS"))
        p.Transparent = -1;
      else
        ReportError(t.noTransparent);
    }
  }
  if (kind == HeaderKind::AsmFunction) {
    // Slot 256 is the jump through "asm_int_trap": once a line has placed
    // that label, the slot is no longer free for ASMFUNCTIONs.
    const int trap = FindSymbol(1, "asm_int_trap", KindAsmLabel);
    const bool trapPlaced = trap >= 0 && static_cast<std::uint32_t>(SymbolTable[trap].Value) < kPlaceholder;
    int slot = -1;
    for (int s = kFirstJumpSlot + (trapPlaced ? 1 : 0); s < kFirstJumpSlot + kJumpSlots && slot < 0; ++s)
      if (AsmWords[s] == kFreeSlot) slot = s;
    if (slot < 0) {
      ReportError("Maximum number of ASMFUNCTION blocks exceeded (32)");
      return;
    }
    AsmWords[slot] = static_cast<std::uint16_t>(kFreeSlot + AsmWordCount);
    if (StoreOperationByte(static_cast<std::uint8_t>(InternalTokenTable[36] & 0xFF)) &&
        StoreOperationByte(static_cast<std::uint8_t>(slot - kFirstJumpSlot)))
      p.BodyLength = 2;
  }
}

// Whether two procedure records take the same parameters.
bool SameSignature(const ProcedureRecord& a, const ProcedureRecord& b) {
  if (a.ParamCount != b.ParamCount) return false;
  const int n = a.ParamCount >= 0 ? a.ParamCount : -a.ParamCount;
  for (int i = 0; i < n && i < kMaxParams; ++i)
    if (a.ParamTypeNumbers[i] != b.ParamTypeNumbers[i] || a.ParamTypeSymbols[i] != b.ParamTypeSymbols[i]) return false;
  return true;
}

// Enters the parameter or local named by the word after the type: a local
// symbol with a data object at the next frame slot.  Returns the data
// object, or -1 (after reporting) when nothing was entered.
int DeclareFrameVariable(std::uint32_t kind, int type, int typeSymbol, const char* notUnique,
                         const char* illegalName) {
  const char* name = StatementWord(2);
  if (!name) {
    ReportError("Expecting a unique variable name\n");
    return -1;
  }
  if (FindSymbol(-1, name, KindAny) >= 0) {
    ReportError(notUnique);
    return -1;
  }
  if (ParsesAsConstant(name)) ReportWarning(illegalName);
  const int symbol = AddSymbol(true, name, kind, 0);
  if (symbol < 0) return -1;
  const int object = NewDataObject();
  if (object < 0) return -1;
  DataObjects[object] = DataObject{FrameSlots, type, typeSymbol, 1, 0, 0};
  SymbolTable[symbol].Info = object;
  return object;
}

void EndProcedure(bool keepLabels) {
  BlockState = 0;
  ResetFrame();
  EndLocalScope(keepLabels);
  CurrentProc = -1;
  CurrentProcSymbol = -1;
}

// Appends the little-endian bytes of `value`, `size` bytes.
void EmitValueBytes(std::uint32_t value, int size) {
  for (int b = 0; b < size; ++b) EmitByte(static_cast<std::uint8_t>(b < 4 ? value >> (8 * b) : 0));
}

}  // namespace

void ResetProcedures() {
  CurrentProcSymbol = CurrentProc = -1;
  HeaderPosition = 0;
  ExitJustEmitted = false;
  XcallCount = 0;
  g_xcallSymbol = -1;
  ResetFrame();
}

void EmitExitCode() {
  if (ParamSlots == 0 && FrameSlots == 0) {
    EmitInternalToken(17);
  } else if (ParamSlots == FrameSlots) {
    EmitInternalToken(16);
    EmitByte(static_cast<std::uint8_t>(ParamSlots));
  } else if (ParamSlots == 0) {
    EmitInternalToken(19);
    EmitByte(static_cast<std::uint8_t>(FrameSlots));
    EmitByte(static_cast<std::uint8_t>(LocalBytes));
  } else {
    EmitInternalToken(18);
    EmitByte(static_cast<std::uint8_t>(FrameSlots - ParamSlots));
    EmitByte(static_cast<std::uint8_t>(LocalBytes));
    EmitByte(static_cast<std::uint8_t>(ParamSlots));
  }
}

LineDepth FrameDepthAtLineStart() {
  const bool inFunction = CurrentProc >= 0 && Procedures[CurrentProc].ProcKind == 1 &&
                          (BlockState == kFunctionHeader || BlockState == kFunctionBody);
  if (!inFunction) return LineDepth{kDepthUnchecked, 0, false};
  // Parameters lie below the link slots; locals and their bytes above.
  return LineDepth{FrameSlots - ParamSlots, LocalBytes, false};
}

void CompileFunctionHeader() { CompileHeader(HeaderKind::Function); }
void CompileOperationHeader() { CompileHeader(HeaderKind::Operation); }
void CompileAsmFunctionHeader() { CompileHeader(HeaderKind::AsmFunction); }
void CompileEquivalent() { CompileHeader(HeaderKind::Equivalent); }

void CompileAsmXcall() {
  const char* name = StatementWord(1);
  if (!name) {
    ReportError("expecting a symbol to reserve as an ASMXCALL");
    return;
  }
  int symbol = FindSymbol(0, name, KindAny);
  if (symbol >= 0 && (SymbolTable[symbol].Kind & (KindAsmXcall | KindAsmLabel)) == 0) {
    ReportError("Non-unique symbol for ASMXCALL");
    return;
  }
  if (!IsValidSymbol(name)) return;
  BlockState = -6;
  if (symbol < 0) symbol = AddSymbol(false, name, KindAsmXcall | KindAsmLabel, 0);
  g_xcallSymbol = symbol;
  if (symbol >= 0) {
    SymbolTable[symbol].Value = static_cast<SymbolValueT>(XcallCount);
    SymbolTable[symbol].Info = 0;
  }
}

void CompileAsmHeader() { BlockState = -7; }

void CompileBegin() {
  BlockState = -BlockState;
  if (CurrentProc < 0) return;
  const int symbol = CurrentProcSymbol;
  for (int r = SymbolTable[symbol].Info; r >= 0 && r < ProcedureCount; r = Procedures[r].NextSameName) {
    if (r == CurrentProc || !SameSignature(Procedures[r], Procedures[CurrentProc])) continue;
    if (Procedures[r].Address < 0xfffe) {
      ReportError(Format("Conflicting procedure block: '%s' already exists", SymbolTable[symbol].Name));
      break;
    }
    Procedures[r].Address = Procedures[CurrentProc].Address;
    CurrentProc = r;
    break;
  }
  const ProcedureRecord& p = Procedures[CurrentProc];
  if (p.ProcKind == 1 && p.ParamCount == 0 && p.ReturnTypeNumber == 0)
    SymbolTable[symbol].Value = static_cast<SymbolValueT>(p.Address);
}

void CompilePrototype() {
  if (CurrentProc >= 0) {
    ProcedureRecord& p = Procedures[CurrentProc];
    if (p.ProcKind == 1 && p.Address <= ObjectPosition) ObjectPosition = p.Address;  // drop LOCAL code
    p.Address = 0xffff;
  }
  EndProcedure(false);
}

void CompileParameter() {
  const char* typeWord = StatementWord(1);
  if (ObjectPosition != HeaderPosition) {
    ReportError("PARAMETERs must precede all LOCAL statements");
    return;
  }
  if (CurrentProc >= 0 && Procedures[CurrentProc].ParamCount < 0) {
    ReportError(kConsole ? "No PARAMETERs allowed after '?^ PARAMETER" : "No PARAMETERs allowed after '?\?\?' PARAMETER");
    return;
  }
  if (!typeWord) {
    ReportError("Expecting a TYPE or SIZE for PARAMETER");
    return;
  }
  if (WordIs(typeWord, "???")) {
    if (CurrentProc >= 0) {
      ProcedureRecord& p = Procedures[CurrentProc];
      p.ParamCount = -(p.ParamCount + 1);
    }
    return;
  }
  int type = 0, typeSymbol = -1;
  if (!ResolveTypeWord(typeWord, type, typeSymbol)) {
    ReportError("Expecting a TYPE or SIZE");
    return;
  }
  const int object = DeclareFrameVariable(KindVariable | KindParameter, type, typeSymbol,
                                          "PARAMETER name is not unique within block",
                                          "illegal symbol for name in PARAM define");
  if (object < 0) return;
  ++FrameSlots;
  ++ParamSlots;
  if (CurrentProc >= 0) {
    ProcedureRecord& p = Procedures[CurrentProc];
    int index = p.ParamCount;
    if (p.ParamCount >= kParamLimit) {
      ReportError(kConsole ? "Too many parameters, 8 parameters allowed" : "Too many parameters in function call");
      index = kParamLimit;  // the entry after the last is overwritten by each further one
    } else {
      ++p.ParamCount;
    }
    if (index < kMaxParams) {
      p.ParamTypeNumbers[index] = type;
      p.ParamTypeSymbols[index] = typeSymbol;
    }
  }
  if (const char* open = StatementWord(3)) {
    if (!WordIs(open, "[")) {
      ReportWarning("Expecting '[' in PARAM array definition");
    } else {
      if (!WordIs(StatementWord(4), "]")) ReportWarning("Expecting ']' in PARAM array definition");
      DataObjects[object].ElementCount = 2;
    }
  }
}

void CompileLocal() {
  const char* typeWord = StatementWord(1);
  if (!typeWord) {
    ReportError("Expecting a TYPE or SIZE for LOCAL statement");
    return;
  }
  int type = 0, typeSymbol = -1;
  if (!ResolveTypeWord(typeWord, type, typeSymbol)) {
    ReportError("Expecting a TYPE or SIZE");
    return;
  }
  const int object = DeclareFrameVariable(KindVariable | KindLocal, type, typeSymbol,
                                          "LOCAL name is not unique within block",
                                          "illegal symbol for name in LOCAL define");
  if (object < 0) return;

  int next = 3;  // offset of the next word after the name
  int count = 1;
  bool isArray = false;
  if (WordIs(StatementWord(next), "[")) {
    isArray = true;
    const char* countWord = StatementWord(next + 1);
    if (!countWord || WordIs(countWord, "]")) {
      ReportError("Expecting an Index for LOCAL array definition");
      return;
    }
    int countType = -1;
    const std::int32_t n = ParseConstant(false, countWord, countType);
    if (countType <= 0 || n < 1 || n > 128) {
      ReportError("Index out of range for LOCAL array");
      return;
    }
    count = n;
    next += 2;
    if (WordIs(StatementWord(next), "]"))
      ++next;
    else
      ReportWarning("Expecting ']' in LOCAL array definition");
    DataObjects[object].ElementCount = count;
  }

  const int size = TypeSize(type) > 0 ? TypeSize(type) : 1;
  if (WordIs(StatementWord(next), "ALIAS")) {
    const char* variable = StatementWord(next + 1);
    if (!variable) {
      ReportError("Expecting a variable to overlay for ALIAS\n");
    } else if (const int v = FindSymbol(0, variable, KindVariable); v < 0 || SymbolTable[v].Info < 0) {
      ReportError("No matching GLOBAL or LOCAL allocation in ALIAS\n");
    } else {
      if (StatementWord(next + 2)) ReportWarning("Offset not allowed in LOCAL ALIAS");
      StackDepth = 0;
      EmitVariableReference(SymbolTable[v].Info, SymbolTable[v].Kind);
    }
    ++FrameSlots;
    return;
  }

  const bool scalar = !isArray && (size == 1 || size == 2 || size == 4);
  const int valueCount = StatementStart + next < WordCount ? WordCount - (StatementStart + next) : 0;
  if (scalar) {
    if (valueCount == 0) {
      EmitInternalToken(size == 1 ? 13 : size == 2 ? 14 : 15);
    } else {
      const char* word = StatementWord(next);
      int valueType = -1;
      const std::int32_t value = ParseConstant(true, word, valueType);
      if (valueType > 0 && valueType != type) ReportWarning("Constant SIZE disagrees with declaration");
      EmitInternalToken(size == 1 ? 4 : size == 2 ? 5 : 6);
      if (valueType == kTypeString) AddRelocation(ObjectPosition);
      EmitValueBytes(static_cast<std::uint32_t>(value), size);
      if (valueCount > 1) ReportWarning("Too many initials for LOCAL define");
    }
    LocalBytes += size;
  } else {
    const int bytes = count * size;
    if (bytes > 255) {
      ReportError("LOCAL array larger than 255 bytes");
      ++FrameSlots;
      return;
    }
    EmitInternalToken(7);
    EmitByte(static_cast<std::uint8_t>(bytes));
    for (int i = 0; i < count; ++i) {
      std::int32_t value = 0;
      int valueType = -1;
      if (i < valueCount) {
        value = ParseConstant(true, StatementWord(next + i), valueType);
        if (valueType > 0 && valueType != type && !(valueType == kTypeString && type == kTypeWord))
          ReportWarning("Constant SIZE disagrees with declaration");
        if (valueType == kTypeString) AddRelocation(ObjectPosition);
      }
      EmitValueBytes(static_cast<std::uint32_t>(value), size);
    }
    if (valueCount > count) ReportWarning("Too many initials for LOCAL define");
    LocalBytes += bytes;
  }
  ++FrameSlots;
}

void CompileEndFunction() {
  if (BlockDepth > 0)
    ReportError(kConsole ? "Missing ENDIF, ENDREC, LOOP, or UNTIL" : "Missing ENDIF, ENDBRANCH, ENDREC, LOOP, or UNTIL in Function");
  if (!PreviousStatementExited) EmitExitCode();
  EndProcedure(true);
}

void CompileEndOperation() { EndProcedure(false); }
void CompileEndAssemble() { EndProcedure(false); }

void CompileReturn() { EmitInternalToken(17); }

void CompileExit() {
  EmitExitCode();
  ExitJustEmitted = true;
}

void CompileExitAdj() {
  if (StatementStart + 1 >= WordCount || CompileCondition(StatementStart + 1) < 0) {
    ReportError("Logical expressions must return a BYTE");
    return;
  }
  EmitInternalToken(35);
  EmitByte(static_cast<std::uint8_t>(FrameSlots - ParamSlots));
  EmitByte(static_cast<std::uint8_t>(LocalBytes));
  EmitByte(static_cast<std::uint8_t>(ParamSlots));
  ExitJustEmitted = true;
}

void CompileOperationBodyLine() {
  for (int i = StatementStart; i < WordCount; ++i) {
    const char* word = Word(i);
    unsigned long value = 0;
    if (!ScanHex(word, value)) {
      ReportError(Format("Unknown hex value: '%s'", word));
    } else if (value > 255) {
      ReportError(Format("Hex value out of range: '%s'", word));
    } else if (CurrentProc >= 0 && StoreOperationByte(static_cast<std::uint8_t>(value))) {
      ++Procedures[CurrentProc].BodyLength;
    }
  }
}

void CompileXcallBodyLine() {
  for (int i = StatementStart; i < WordCount; ++i) {
    const char* word = Word(i);
    unsigned long value = 0;
    if (!ScanHex(word, value)) {
      ReportError(Format("Unknown hex value: '%s'", word));
    } else if (value > 0x3FFF) {
      ReportError(Format("Hex value out of range: '%s'", word));
    } else if (XcallCount >= kXcallCapacity) {
      ReportError(Format("ASMXCALL words exceed %d", kXcallCapacity));
      return;
    } else {
      XcallStore[XcallCount++] = static_cast<std::uint16_t>(value);
      if (g_xcallSymbol >= 0) ++SymbolTable[g_xcallSymbol].Info;
    }
  }
}

}  // namespace kestrel
