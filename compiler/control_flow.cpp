#include "control_flow.h"

#include <cstring>
#include <string>

#include "constants.h"
#include "expressions.h"
#include "object_stream.h"
#include "procedures.h"
#include "profile.h"
#include "report.h"
#include "source_reader.h"
#include "statement_handlers.h"
#include "statements.h"
#include "symbol_table.h"

namespace kestrel {

BlockEntry BlockStack[kMaxBlockDepth + 1];
int BlockDepth = 0;
long BlockSerial = 0;

namespace {

constexpr int kTableEntries = 256;

// Exit label of loop s: the console build has no separate WHILE exit label
// and ends its loops at "x%ld".
std::string LoopExitName(long s) { return Format(kConsole ? "x%ld" : "rwx%ld", s); }

int GeneratedLabel(const std::string& name) {
  const int symbol = FindSymbol(1, name.c_str(), KindLabel);
  if (symbol >= 0) return symbol;
  return AddSymbol(false, name.c_str(), KindLabel, static_cast<std::int32_t>(kLabelPending));
}

void ReferTo(const std::string& name) {
  const int symbol = GeneratedLabel(name);
  if (symbol >= 0)
    AddLabelRef(symbol);
  else
    ReserveJumpAddress();
}

void Define(const std::string& name) {
  const int symbol = GeneratedLabel(name);
  if (symbol >= 0) DefineLabel(symbol);
}

bool IsPending(int symbol) {
  return symbol >= 0 && static_cast<std::uint32_t>(SymbolTable[symbol].Value) == kLabelPending;
}

BlockEntry* Innermost() { return BlockDepth > 0 ? &BlockStack[BlockDepth] : nullptr; }

BlockEntry* Push(int kind) {
  const long serial = BlockSerial++;
  if (BlockDepth >= kMaxBlockDepth) {
    ReportError(Format("Blocks nested too deeply (at most %d)", kMaxBlockDepth));
    return nullptr;
  }
  BlockEntry& b = BlockStack[++BlockDepth];
  b = BlockEntry{kind, serial, kind == BlockBranchTable ? 256 : 0};
  return &b;
}

void Pop() {
  if (BlockDepth > 0) --BlockDepth;
}

// The innermost loop, searched outward through the other blocks.
BlockEntry* InnermostLoop() {
  for (int d = BlockDepth; d >= 1; --d)
    if (BlockStack[d].Kind == BlockLoop) return &BlockStack[d];
  return nullptr;
}

bool HasCondition() { return StatementStart + 1 < WordCount; }

// Compiles the condition after the keyword and emits the conditional jump
// to `target`; false (after reporting) when there is none or it fails.
bool ConditionalJump(const char* missingMessage, const std::string& target) {
  if (!HasCondition()) {
    ReportError(missingMessage);
    return false;
  }
  const int result = CompileCondition(StatementStart + 1);
  if (result < 0) {
    ReportError("Logical expressions must return a BYTE");
    return false;
  }
  EmitInternalToken(result != 0 ? 33 : 24);
  ReferTo(target);
  return true;
}

void Jump(const std::string& target) {
  EmitInternalToken(22);
  ReferTo(target);
}

std::string ClauseLabel(const BlockEntry& b, int clause) { return Format("a%lde%d", b.Serial, clause); }

// GOTO and GOSUB destinations: a label of the function, entered when new.
// `known` tells whether the name was found unusable for a reason already
// reported (missing, or a symbol of another kind).
int Destination(const char* keyword, bool& known) {
  known = true;
  const char* name = StatementWord(1);
  if (!name) {
    ReportError(Format("Expecting a label as destination for %s", keyword));
    return -1;
  }
  known = false;
  if (!IsValidSymbol(name)) return -1;
  int symbol = FindSymbol(0, name, KindAny);
  if (symbol < 0) {
    symbol = AddSymbol(true, name, KindLabel, static_cast<std::int32_t>(kLabelPending));
  } else if (SymbolTable[symbol].Kind != KindLabel) {
    ReportError("Non-unique symbol for label");
    known = true;
    return -1;
  }
  return symbol;
}

void CompileExpressionStatement(ExpressionMode mode, const char* singleWordMessage, const char* valueMessage) {
  if (WordCount - StatementStart < 2) {
    ReportError(singleWordMessage);
    return;
  }
  WordCursor = WordCount - 1;
  int typeSymbol = -1, valueBytes = 0;
  const int type = CompileExpression(StatementStart, mode, typeSymbol, valueBytes);
  if (type > 0) ReportError(valueMessage);
}

}  // namespace

void ReserveJumpAddress() {
  EmitByte(0);
  EmitByte(0);
}

void ResetControlFlow() {
  BlockDepth = 0;
  BlockSerial = 0;
}

void StartFunctionBlocks() {
  BlockDepth = 0;
  ++BlockSerial;
}

void RemoveObjectBytes(int p, int count) {
  if (count <= 0 || p < 0 || p + count > ObjectPosition) return;
  const int end = ObjectPosition;
  RemoveBytes(p, count, end);
  ObjectPosition -= count;
  for (int* q : {&LineStartMark, &HeaderPosition})
    if (*q >= p + count && *q <= end) *q -= count;
}

// ---- Conditional blocks ------------------------------------------------------

void CompileIf() {
  BlockEntry* b = Push(BlockConditional);
  if (!b) return;
  const BlockEntry block = *b;
  ConditionalJump("Expecting a logical expression for IF", ClauseLabel(block, 0));
}

void CompileElseIf() {
  int conditionStart = StatementStart + 1;
  if (!kConsole && std::strcmp(Word(StatementStart), "ELSE") == 0) {
    ReportWarning("ELSEIF substituted for ELSE IF. Correct to comply with Kestrel Standard.");
    ++StatementStart;  // the condition follows "IF"
    conditionStart = StatementStart + 1;
  }
  (void)conditionStart;
  BlockEntry* b = Innermost();
  if (!b || b->Kind != BlockConditional) {
    ReportError("ELSEIF without prior IF");
    return;
  }
  Jump(Format("x%ld", b->Serial));
  SetLineStart(ObjectPosition);
  Define(ClauseLabel(*b, b->Clause));
  ++b->Clause;
  ConditionalJump("Expecting a logical expression for ELSEIF", ClauseLabel(*b, b->Clause));
}

void CompileElse() {
  BlockEntry* b = Innermost();
  if (!b || b->Kind != BlockConditional) {
    ReportError("ELSE without prior IF");
    return;
  }
  if (!kConsole && StatementWord(1)) {
    ReportError("ELSE with unknown text following. Could you mean ELSEIF?");
    return;
  }
  Jump(Format("x%ld", b->Serial));
  SetLineStart(ObjectPosition);
  const std::string clause = ClauseLabel(*b, b->Clause);
  const int symbol = FindSymbol(1, clause.c_str(), KindLabel);
  if (!kConsole && !IsPending(symbol))
    ReportError("IF with more than one ELSE clause. Could you mean ELSEIF?");
  else
    Define(clause);
  ++b->Clause;
}

void CompileEndIf() {
  BlockEntry* b = Innermost();
  if (!b) {
    ReportError("ENDIF without prior IF");
    return;
  }
  if (b->Kind != BlockConditional) {
    ReportError("ENDIF encountered when LOOP or UNTIL expected");
    return;
  }
  for (const std::string& name : {Format("x%ld", b->Serial), ClauseLabel(*b, b->Clause)}) {
    const int symbol = FindSymbol(1, name.c_str(), KindLabel);
    if (IsPending(symbol)) DefineLabel(symbol);
  }
  Pop();
}

void CompileIfFork() {
  BlockEntry* b = Push(BlockConditional);
  const char* name = StatementWord(1);
  const char* forkedMessage = "FORKed functions can not have parameters or return values: '%s'";
  if (!name) {
    ReportError(Format(forkedMessage, Word(StatementStart)));
    ReportError("Expecting a function name for IFFORK");
    return;
  }
  const int symbol = FindSymbol(0, name, KindCallable);
  if (symbol < 0) {
    ReportError(Format(forkedMessage, name));
    ReportError("Expecting a FUNCTION or pointer to FUNCTION");
    return;
  }
  int record = -1;
  for (int r = SymbolTable[symbol].Info; r >= 0 && r < ProcedureCount && record < 0; r = Procedures[r].NextSameName)
    if (Procedures[r].ParamCount == 0) record = r;
  if (record < 0) {
    ReportError(Format(forkedMessage, name));
    return;
  }
  if (Procedures[record].ProcKind != 1) {
    ReportError(Format("No arguments allowed in IFFORK to: '%s'", name));
    return;
  }
  // The fork's result goes into a zero byte pushed for it, the condition
  // of the jump that follows.  The module's IFFORK token consumes that
  // byte itself: no discard goes between the two.
  EmitInternalToken(13);
  EmitInternalToken(40);
  AddProcRef(record, RefProcedure);
  EmitInternalToken(33);
  if (b) ReferTo(ClauseLabel(*b, 0));
}

// ---- Branch tables -------------------------------------------------------------

void CompileBranchOn() {
  const bool supported = InternalTokenTable[24] != 0;
  if (!supported) ReportError("BRANCHON is not supported in this processor version");
  BlockEntry* b = Push(BlockBranchTable);
  if (!supported || !b) return;
  const long s = b->Serial;
  if (!HasCondition()) {
    ReportError("Expecting a byte expression for BRANCHON");
    return;
  }
  const int result = CompileCondition(StatementStart + 1);
  if (result < 0) {
    ReportError("BRANCHON expressions must return a BYTE");
    return;
  }
  EmitInternalToken(result != 0 ? 42 : 41);
  Define(Format("a%ldbc", s));
  EmitByte(255);
  Define(Format("a%ldbs", s));
  EmitByte(0);
  for (int i = 0; i < kTableEntries; ++i) {
    const int before = RefCount;
    ReferTo(Format("a%ldb%d", s, i));
    if (RefCount > before) Refs[RefCount - 1].TableEntry = 1;
  }
  Define(Format("a%ldbdef", s));
}

void CompileBranch() {
  BlockEntry* b = Innermost();
  if (!b || b->Kind != BlockBranchTable) {
    ReportError("BRANCH without prior BRANCHON");
    return;
  }
  const char* indexWord = StatementWord(1);
  if (!indexWord) {
    ReportError("Expecting a BRANCH index number");
    return;
  }
  int type = -1;
  const std::int32_t index = ParseConstant(true, indexWord, type);
  if (type < 0 || index < 0 || index > 255) {
    ReportError("BRANCH index illegal. Valid values: 0<=index<256 ");
    return;
  }
  Jump(Format("brx%ld", b->Serial));
  SetLineStart(ObjectPosition);
  const int entry = GeneratedLabel(Format("a%ldb%d", b->Serial, index));
  if (entry >= 0 && !IsPending(entry))
    ReportError(Format("BRANCH with index %d already exists in this BRANCH block", index));
  else if (entry >= 0)
    DefineLabel(entry);
}

void CompileEndBranch() {
  BlockEntry* b = Innermost();
  if (!b) {
    ReportError("ENDBRANCH without prior BRANCH");
    return;
  }
  if (b->Kind != BlockBranchTable) {
    ReportError("ENDBRANCH encountered when IF, LOOP, or UNTIL expected");
    return;
  }
  const long s = b->Serial;
  Pop();
  Define(Format("brx%ld", s));
  const int def = FindSymbol(1, Format("a%ldbdef", s).c_str(), KindLabel);
  if (def < 0) {
    ReportError("ENDBRANCH internal error: could not find default branch");
    return;
  }
  int entries[kTableEntries];
  int first = -1, last = -1;
  for (int i = 0; i < kTableEntries; ++i) {
    entries[i] = FindSymbol(1, Format("a%ldb%d", s, i).c_str(), KindLabel);
    if (entries[i] < 0) {
      ReportError("ENDBRANCH internal error: could not find expected branch symbol");
      return;
    }
    if (IsPending(entries[i])) {
      SymbolTable[entries[i]].Value = SymbolTable[def].Value;
    } else {
      if (first < 0) first = i;
      last = i;
    }
  }
  const int countSymbol = FindSymbol(1, Format("a%ldbc", s).c_str(), KindLabel);
  if (countSymbol < 0) {
    ReportError("ENDBRANCH internal error: could not find table count ref");
    return;
  }
  const int startSymbol = FindSymbol(1, Format("a%ldbs", s).c_str(), KindLabel);
  if (startSymbol < 0) {
    ReportError("ENDBRANCH internal error: could not find table start ref");
    return;
  }
  const int countAt = static_cast<int>(SymbolTable[countSymbol].Value);
  const int startAt = static_cast<int>(SymbolTable[startSymbol].Value);
  const int tableAt = startAt + 1;
  if (first < 0) {
    ReportWarning("BRANCH has only the default branch");
    first = last = 0;
  }
  ObjectStream[countAt] = static_cast<std::uint8_t>(last - first);
  ObjectStream[startAt] = static_cast<std::uint8_t>(first);
  for (int i = 0; i < kTableEntries; ++i)
    if (i < first || i > last) KillLabelRefs(entries[i]);
  RemoveObjectBytes(tableAt + 2 * (last + 1), 2 * (kTableEntries - 1 - last));
  RemoveObjectBytes(tableAt, 2 * first);
}

// ---- Loops ---------------------------------------------------------------------

void CompileWhile() {
  BlockEntry* b = Push(BlockLoop);
  if (!b) return;
  const long s = b->Serial;
  Define(Format("r%ld", s));
  ConditionalJump("Expecting a logical expression for WHILE", LoopExitName(s));
}

void CompileRepeat() {
  BlockEntry* b = Push(BlockLoop);
  if (b) Define(Format("r%ld", b->Serial));
}

void CompileStop() {
  BlockEntry* loop = InnermostLoop();
  if (!loop) {
    ReportError("STOP without prior REPEAT or WHILE");
    return;
  }
  Jump(LoopExitName(loop->Serial));
}

void CompileSkip() {
  BlockEntry* loop = InnermostLoop();
  if (!loop) {
    ReportError("SKIP without prior REPEAT or WHILE");
    return;
  }
  Jump(Format("l%ld", loop->Serial));
}

void CompileUntil() {
  BlockEntry* b = Innermost();
  if (!b || b->Kind != BlockLoop) {
    ReportError("UNTIL without prior REPEAT or WHILE");
    return;
  }
  const long s = b->Serial;
  Define(Format("l%ld", s));
  if (!ConditionalJump("Expecting a logical expression for UNTIL", Format("r%ld", s))) return;
  Define(LoopExitName(s));
  Pop();
}

void CompileLoop() {
  BlockEntry* b = Innermost();
  if (!b || b->Kind != BlockLoop) {
    ReportError("LOOP without prior REPEAT or WHILE");
    return;
  }
  const long s = b->Serial;
  Define(Format("l%ld", s));
  Jump(Format("r%ld", s));
  Define(LoopExitName(s));
  Pop();
}

// ---- Jumps and calls -----------------------------------------------------------

void CompileGoto() {
  bool known = false;
  const int symbol = Destination("GOTO", known);
  if (symbol < 0) {
    if (!known) ReportError(Format("Unknown Destination for GOTO: '%s'", StatementWord(1)));
    return;
  }
  EmitInternalToken(22);
  AddLabelRef(symbol);
}

void CompileGosub() {
  // As for GOTO, a new name is entered as a label of this function, so a
  // subroutine may follow the GOSUB; the destination must then be one.
  const char* name = StatementWord(1);
  bool known = false;
  if (Destination("GOSUB", known) < 0 && known) return;
  const int symbol = FindSymbol(-1, name, KindLabel);
  if (symbol < 0) {
    ReportError(Format("Unknown Destination for GOSUB: '%s'", name));
    return;
  }
  ReportWarning("Non-hierarchical use of GOSUB may corrupt stack");
  EmitInternalToken(20);
  AddLabelRef(symbol);
  GosubLine = true;
}

void CompileCall() {
  ++StatementStart;
  CompileImplicitCall();
}

void CompileImplicitCall() {
  const std::string single =
      kConsole ? std::string("Meaningless Expression in implicit CALL")
               : Format("Meaningless Expression (missing parameters?) in implicit CALL near: %s",
                        StatementStart < WordCount ? Word(StatementStart) : "");
  CompileExpressionStatement(ExpressionMode::TopLevel, single.c_str(), "CALL Expressions cannot return a value");
}

void CompileFork() {
  if (InternalTokenTable[39] == 0) {
    ReportError("FORK is not allowed in this processor, possibly IFFORK is.");
    return;
  }
  ++StatementStart;
  if (StatementStart >= WordCount) return;
  CompileExpressionStatement(ExpressionMode::Fork, "Meaningless Expression in FORK", "FORK Expressions cannot return a value");
}

}  // namespace kestrel
