/*
 * Compiles the block statements of a function body into jump tokens whose targets are generated
 * labels, each named from a per-block serial number. IF, IFFORK, WHILE, REPEAT and BRANCHON push a
 * BlockEntry onto cx.BlockStack; the clause and closing statements find it with Innermost or
 * InnermostLoop, define the labels their jumps refer to, and pop it. A label is looked up first
 * and otherwise entered as pending, so a forward jump can refer to it before it is defined. A
 * branch table is emitted with all 256 entries and trimmed at ENDBRANCH to the range of defined
 * indices. GOTO, GOSUB, CALL and FORK compile their destination or expression and emit the
 * matching token.
 */
#include "control_flow.h"

#include <cstring>
#include <string>

#include "compile_context.h"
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

namespace {

// One entry per value of the byte that BRANCHON selects on, so BRANCH indices run from 0 to 255.
constexpr int kTableEntries = 256;

// Exit label of loop s: the console build has no separate WHILE exit label
// and ends its loops at "x%ld".
std::string LoopExitName(const CompileContext& cx, long s) { return Format(cx.Console ? "x%ld" : "rwx%ld", s); }

// Returns the existing label or enters a new one as pending; the result is negative when AddSymbol
// fails.
int GeneratedLabel(CompileContext& cx, const std::string& name) {
  const int symbol = FindSymbol(cx, 1, name.c_str(), KindLabel);
  if (symbol >= 0) return symbol;
  return AddSymbol(cx, false, name.c_str(), KindLabel, static_cast<std::int32_t>(kLabelPending));
}

// Without a label the jump still gets its two address bytes, so the object stream keeps the same
// layout.
void ReferTo(CompileContext& cx, const std::string& name) {
  const int symbol = GeneratedLabel(cx, name);
  if (symbol >= 0)
    AddLabelRef(cx, symbol);
  else
    ReserveJumpAddress(cx);
}

void Define(CompileContext& cx, const std::string& name) {
  const int symbol = GeneratedLabel(cx, name);
  if (symbol >= 0) DefineLabel(cx, symbol);
}

// A label is pending while its value is still kLabelPending; a missing symbol (negative) counts as
// not pending.
bool IsPending(CompileContext& cx, int symbol) {
  return symbol >= 0 && static_cast<std::uint32_t>(cx.SymbolTable[symbol].Value) == kLabelPending;
}

// BlockStack entries 1..BlockDepth are in use and entry 0 is not, so depth 0 means no block is
// open.
BlockEntry* Innermost(CompileContext& cx) { return cx.BlockDepth > 0 ? &cx.BlockStack[cx.BlockDepth] : nullptr; }

BlockEntry* Push(CompileContext& cx, int kind) {
  // The serial is taken before the depth check, so even a refused block uses up a number.
  const long serial = cx.BlockSerial++;
  if (cx.BlockDepth >= kMaxBlockDepth) {
    ReportError(cx, Format("Blocks nested too deeply (at most %d)", kMaxBlockDepth));
    return nullptr;
  }
  BlockEntry& b = cx.BlockStack[++cx.BlockDepth];
  b = BlockEntry{kind, serial, kind == BlockBranchTable ? 256 : 0};
  return &b;
}

void Pop(CompileContext& cx) {
  if (cx.BlockDepth > 0) --cx.BlockDepth;
}

// The innermost loop, searched outward through the other blocks.
BlockEntry* InnermostLoop(CompileContext& cx) {
  for (int d = cx.BlockDepth; d >= 1; --d)
    if (cx.BlockStack[d].Kind == BlockLoop) return &cx.BlockStack[d];
  return nullptr;
}

// True when at least one word follows the keyword.
bool HasCondition(CompileContext& cx) { return cx.StatementStart + 1 < cx.WordCount; }

// Compiles the condition after the keyword and emits the conditional jump
// to `target`; false (after reporting) when there is none or it fails.
bool ConditionalJump(CompileContext& cx, const char* missingMessage, const std::string& target) {
  if (!HasCondition(cx)) {
    ReportError(cx, missingMessage);
    return false;
  }
  const int result = CompileCondition(cx, cx.StatementStart + 1);
  if (result < 0) {
    ReportError(cx, "Logical expressions must return a BYTE");
    return false;
  }
  // A non-zero result from CompileCondition selects TokLongCondJump2; zero selects
  // TokLongCondJump.
  EmitInternalToken(cx, result != 0 ? TokLongCondJump2 : TokLongCondJump);
  ReferTo(cx, target);
  return true;
}

void Jump(CompileContext& cx, const std::string& target) {
  EmitInternalToken(cx, TokLongJump);
  ReferTo(cx, target);
}

// For example, serial 7 and clause 2 give "a7e2".
std::string ClauseLabel(const BlockEntry& b, int clause) { return Format("a%lde%d", b.Serial, clause); }

// GOTO and GOSUB destinations: a label of the function, entered when new.
// `known` tells whether the name was found unusable for a reason already
// reported (missing, or a symbol of another kind).
int Destination(CompileContext& cx, const char* keyword, bool& known) {
  known = true;
  const char* name = StatementWord(cx, 1);
  if (!name) {
    ReportError(cx, Format("Expecting a label as destination for %s", keyword));
    return -1;
  }
  // From here on a failure has not been reported yet, so the caller reports it itself.
  known = false;
  if (!IsValidSymbol(cx, name)) return -1;
  int symbol = FindSymbol(cx, 0, name, KindAny);
  if (symbol < 0) {
    // An unknown name becomes a pending label, so the jump may come before the label is defined.
    symbol = AddSymbol(cx, true, name, KindLabel, static_cast<std::int32_t>(kLabelPending));
  } else if (cx.SymbolTable[symbol].Kind != KindLabel) {
    ReportError(cx, "Non-unique symbol for label");
    known = true;
    return -1;
  }
  return symbol;
}

void CompileExpressionStatement(CompileContext& cx, ExpressionMode mode, const char* singleWordMessage,
                                const char* valueMessage) {
  // The keyword and at least one more word are needed.
  if (cx.WordCount - cx.StatementStart < 2) {
    ReportError(cx, singleWordMessage);
    return;
  }
  cx.WordCursor = cx.WordCount - 1;
  int typeSymbol = -1, valueBytes = 0;
  const int type = CompileExpression(cx, cx.StatementStart, mode, typeSymbol, valueBytes);
  // A positive type means the expression leaves a value, which these statements do not allow.
  if (type > 0) ReportError(cx, valueMessage);
}

}  // namespace

// Two zero bytes take the place of the jump address.
void ReserveJumpAddress(CompileContext& cx) {
  EmitByte(cx, 0);
  EmitByte(cx, 0);
}

void ResetControlFlow(CompileContext& cx) {
  cx.BlockDepth = 0;
  cx.BlockSerial = 0;
}

void StartFunctionBlocks(CompileContext& cx) {
  cx.BlockDepth = 0;
  // The header takes a serial number, so labels of the next function's blocks do not repeat the
  // previous function's.
  ++cx.BlockSerial;
}

void RemoveObjectBytes(CompileContext& cx, int p, int count) {
  // Nothing is removed unless the whole range lies within the bytes emitted so far.
  if (count <= 0 || p < 0 || p + count > cx.ObjectPosition) return;
  const int end = cx.ObjectPosition;
  RemoveBytes(cx, p, count, end);
  MoveObjectPosition(cx, cx.ObjectPosition - count);
  // Only marks at or after the end of the removed range move down; a mark before it stays where it
  // is.
  for (int* q : {&cx.LineStartMark, &cx.HeaderPosition})
    if (*q >= p + count && *q <= end) *q -= count;
}

// ---- Conditional blocks ------------------------------------------------------

void CompileIf(CompileContext& cx) {
  BlockEntry* b = Push(cx, BlockConditional);
  if (!b) return;
  const BlockEntry block = *b;
  ConditionalJump(cx, "Expecting a logical expression for IF", ClauseLabel(block, 0));
}

void CompileElseIf(CompileContext& cx) {
  int conditionStart = cx.StatementStart + 1;
  // In the full profile "ELSE IF" is accepted with a warning; moving StatementStart past ELSE
  // makes the condition start after IF.
  if (!cx.Console && std::strcmp(Word(cx, cx.StatementStart), "ELSE") == 0) {
    ReportWarning(cx, "ELSEIF substituted for ELSE IF. Correct to comply with Kestrel Standard.");
    ++cx.StatementStart;  // the condition follows "IF"
    conditionStart = cx.StatementStart + 1;
  }
  (void)conditionStart;
  BlockEntry* b = Innermost(cx);
  if (!b || b->Kind != BlockConditional) {
    ReportError(cx, "ELSEIF without prior IF");
    return;
  }
  // The clause just ended jumps to the block exit "x<serial>" instead of running into the next
  // clause.
  Jump(cx, Format("x%ld", b->Serial));
  SetLineStart(cx, cx.ObjectPosition);
  // Defining the current clause label catches the previous condition's false jump. For example, an
  // IF with serial 3 jumps to a3e0; the first ELSEIF defines a3e0 and its own condition jumps to
  // a3e1.
  Define(cx, ClauseLabel(*b, b->Clause));
  ++b->Clause;
  ConditionalJump(cx, "Expecting a logical expression for ELSEIF", ClauseLabel(*b, b->Clause));
}

void CompileElse(CompileContext& cx) {
  BlockEntry* b = Innermost(cx);
  if (!b || b->Kind != BlockConditional) {
    ReportError(cx, "ELSE without prior IF");
    return;
  }
  if (!cx.Console && StatementWord(cx, 1)) {
    ReportError(cx, "ELSE with unknown text following. Could you mean ELSEIF?");
    return;
  }
  Jump(cx, Format("x%ld", b->Serial));
  SetLineStart(cx, cx.ObjectPosition);
  const std::string clause = ClauseLabel(*b, b->Clause);
  // After an ELSE the next clause label has never been referenced, so a second ELSE finds no
  // symbol, sees nothing pending and is refused.
  const int symbol = FindSymbol(cx, 1, clause.c_str(), KindLabel);
  if (!cx.Console && !IsPending(cx, symbol))
    ReportError(cx, "IF with more than one ELSE clause. Could you mean ELSEIF?");
  else
    Define(cx, clause);
  ++b->Clause;
}

void CompileEndIf(CompileContext& cx) {
  BlockEntry* b = Innermost(cx);
  if (!b) {
    ReportError(cx, "ENDIF without prior IF");
    return;
  }
  if (b->Kind != BlockConditional) {
    ReportError(cx, "ENDIF encountered when LOOP or UNTIL expected");
    return;
  }
  // Each label is defined only if it was referenced and is still pending. An IF without ELSE
  // leaves its last clause label pending, so the false jump lands at ENDIF; the exit label exists
  // only once an ELSE or ELSEIF has jumped to it.
  for (const std::string& name : {Format("x%ld", b->Serial), ClauseLabel(*b, b->Clause)}) {
    const int symbol = FindSymbol(cx, 1, name.c_str(), KindLabel);
    if (IsPending(cx, symbol)) DefineLabel(cx, symbol);
  }
  Pop(cx);
}

void CompileIfFork(CompileContext& cx) {
  // The block is pushed before the name is checked, so an ENDIF still finds it when the statement
  // fails.
  BlockEntry* b = Push(cx, BlockConditional);
  const char* name = StatementWord(cx, 1);
  const char* forkedMessage = "FORKed functions can not have parameters or return values: '%s'";
  if (!name) {
    ReportError(cx, Format(forkedMessage, Word(cx, cx.StatementStart)));
    ReportError(cx, "Expecting a function name for IFFORK");
    return;
  }
  const int symbol = FindSymbol(cx, 0, name, KindCallable);
  if (symbol < 0) {
    ReportError(cx, Format(forkedMessage, name));
    ReportError(cx, "Expecting a FUNCTION or pointer to FUNCTION");
    return;
  }
  int record = -1;
  // Walks the procedures of the same name through NextSameName and takes the first that
  // TakesNoArguments.
  for (int r = cx.SymbolTable[symbol].Info; r >= 0 && r < cx.ProcedureCount && record < 0;
       r = cx.Procedures[r].NextSameName)
    if (TakesNoArguments(cx.Procedures[r])) record = r;
  if (record < 0) {
    ReportError(cx, Format(forkedMessage, name));
    return;
  }
  if (cx.Procedures[record].ProcKind != 1) {
    ReportErrorOn(cx, name, Format("No arguments allowed in IFFORK to: '%s'", name));
    return;
  }
  // The fork's result goes into a zero byte pushed for it, the condition
  // of the jump that follows.  The module's IFFORK token consumes that
  // byte itself: no discard goes between the two.
  EmitInternalToken(cx, TokSlotByte);
  EmitInternalToken(cx, TokIfFork);
  AddProcRef(cx, record, RefProcedure);
  EmitInternalToken(cx, TokLongCondJump2);
  if (b) ReferTo(cx, ClauseLabel(*b, 0));
}

// ---- Branch tables -------------------------------------------------------------

void CompileBranchOn(CompileContext& cx) {
  // BRANCHON is supported only when TokLongCondJump has a non-zero entry in the internal token
  // table.
  const bool supported = cx.InternalTokenTable[TokLongCondJump] != 0;
  if (!supported) ReportError(cx, "BRANCHON is not supported in this processor version");
  BlockEntry* b = Push(cx, BlockBranchTable);
  if (!supported || !b) return;
  const long s = b->Serial;
  if (!HasCondition(cx)) {
    ReportError(cx, "Expecting a byte expression for BRANCHON");
    return;
  }
  const int result = CompileCondition(cx, cx.StatementStart + 1);
  if (result < 0) {
    ReportError(cx, "BRANCHON expressions must return a BYTE");
    return;
  }
  EmitInternalToken(cx, result != 0 ? TokBranchOnValue : TokBranchOn);
  // Each label is defined just before its byte is emitted, so ENDBRANCH can use the label's value
  // as the place of that byte in the object stream. The count byte (255 for now) and the start
  // byte (0 for now) are followed by 256 two-byte entries and then the default label.
  Define(cx, Format("a%ldbc", s));
  EmitByte(cx, 255);
  Define(cx, Format("a%ldbs", s));
  EmitByte(cx, 0);
  for (int i = 0; i < kTableEntries; ++i) {
    const int before = cx.RefCount;
    ReferTo(cx, Format("a%ldb%d", s, i));
    // Only a reference that was actually added is marked as a table entry.
    if (cx.RefCount > before) cx.Refs[cx.RefCount - 1].TableEntry = 1;
  }
  Define(cx, Format("a%ldbdef", s));
}

void CompileBranch(CompileContext& cx) {
  BlockEntry* b = Innermost(cx);
  if (!b || b->Kind != BlockBranchTable) {
    ReportError(cx, "BRANCH without prior BRANCHON");
    return;
  }
  const char* indexWord = StatementWord(cx, 1);
  if (!indexWord) {
    ReportError(cx, "Expecting a BRANCH index number");
    return;
  }
  int type = -1;
  const std::int32_t index = ParseConstant(cx, true, indexWord, type);
  if (type < 0 || index < 0 || index > 255) {
    ReportError(cx, "BRANCH index illegal. Valid values: 0<=index<256 ");
    return;
  }
  // Each BRANCH first jumps to "brx<serial>", ending the case before it.
  Jump(cx, Format("brx%ld", b->Serial));
  SetLineStart(cx, cx.ObjectPosition);
  // BRANCHON entered every entry label as pending; a label that is already defined means the index
  // is used twice.
  const int entry = GeneratedLabel(cx, Format("a%ldb%d", b->Serial, index));
  if (entry >= 0 && !IsPending(cx, entry))
    ReportError(cx, Format("BRANCH with index %d already exists in this BRANCH block", index));
  else if (entry >= 0)
    DefineLabel(cx, entry);
}

void CompileEndBranch(CompileContext& cx) {
  BlockEntry* b = Innermost(cx);
  if (!b) {
    ReportError(cx, "ENDBRANCH without prior BRANCH");
    return;
  }
  if (b->Kind != BlockBranchTable) {
    ReportError(cx, "ENDBRANCH encountered when IF, LOOP, or UNTIL expected");
    return;
  }
  const long s = b->Serial;
  // The block is popped before the checks below, so it is closed even when one of them fails.
  Pop(cx);
  Define(cx, Format("brx%ld", s));
  const int def = FindSymbol(cx, 1, Format("a%ldbdef", s).c_str(), KindLabel);
  if (def < 0) {
    ReportError(cx, "ENDBRANCH internal error: could not find default branch");
    return;
  }
  int entries[kTableEntries];
  int first = -1, last = -1;
  for (int i = 0; i < kTableEntries; ++i) {
    entries[i] = FindSymbol(cx, 1, Format("a%ldb%d", s, i).c_str(), KindLabel);
    if (entries[i] < 0) {
      ReportError(cx, "ENDBRANCH internal error: could not find expected branch symbol");
      return;
    }
    if (IsPending(cx, entries[i])) {
      // An index with no BRANCH gets the default label's value.
      cx.SymbolTable[entries[i]].Value = cx.SymbolTable[def].Value;
    } else {
      if (first < 0) first = i;
      last = i;
    }
  }
  const int countSymbol = FindSymbol(cx, 1, Format("a%ldbc", s).c_str(), KindLabel);
  if (countSymbol < 0) {
    ReportError(cx, "ENDBRANCH internal error: could not find table count ref");
    return;
  }
  const int startSymbol = FindSymbol(cx, 1, Format("a%ldbs", s).c_str(), KindLabel);
  if (startSymbol < 0) {
    ReportError(cx, "ENDBRANCH internal error: could not find table start ref");
    return;
  }
  const int countAt = static_cast<int>(cx.SymbolTable[countSymbol].Value);
  const int startAt = static_cast<int>(cx.SymbolTable[startSymbol].Value);
  const int tableAt = startAt + 1;
  if (first < 0) {
    ReportWarning(cx, "BRANCH has only the default branch");
    // With no BRANCH defined, only entry 0 is kept, and it holds the default.
    first = last = 0;
  }
  // For example, with indices 3 and 5 defined, first is 3 and last is 5, so the count byte is 2
  // and the start byte is 3; entry 4 holds the default.
  cx.ObjectStream[countAt] = static_cast<std::uint8_t>(last - first);
  cx.ObjectStream[startAt] = static_cast<std::uint8_t>(first);
  for (int i = 0; i < kTableEntries; ++i)
    if (i < first || i > last) KillLabelRefs(cx, entries[i]);
  // The tail goes first, so tableAt stays valid for removing the head. In the example, 500 bytes
  // go from tableAt+12, then 6 bytes from tableAt, which leaves entries 3 to 5.
  RemoveObjectBytes(cx, tableAt + 2 * (last + 1), 2 * (kTableEntries - 1 - last));
  RemoveObjectBytes(cx, tableAt, 2 * first);
}

// ---- Loops ---------------------------------------------------------------------

void CompileWhile(CompileContext& cx) {
  BlockEntry* b = Push(cx, BlockLoop);
  if (!b) return;
  const long s = b->Serial;
  // "r<serial>" is the loop top that UNTIL and LOOP jump back to; a false WHILE condition leaves
  // by the exit label.
  Define(cx, Format("r%ld", s));
  ConditionalJump(cx, "Expecting a logical expression for WHILE", LoopExitName(cx, s));
}

void CompileRepeat(CompileContext& cx) {
  BlockEntry* b = Push(cx, BlockLoop);
  if (b) Define(cx, Format("r%ld", b->Serial));
}

void CompileStop(CompileContext& cx) {
  BlockEntry* loop = InnermostLoop(cx);
  if (!loop) {
    ReportError(cx, "STOP without prior REPEAT or WHILE");
    return;
  }
  Jump(cx, LoopExitName(cx, loop->Serial));
}

void CompileSkip(CompileContext& cx) {
  BlockEntry* loop = InnermostLoop(cx);
  if (!loop) {
    ReportError(cx, "SKIP without prior REPEAT or WHILE");
    return;
  }
  // SKIP goes to "l<serial>", which UNTIL or LOOP defines just before the loop's test or back
  // jump.
  Jump(cx, Format("l%ld", loop->Serial));
}

void CompileUntil(CompileContext& cx) {
  BlockEntry* b = Innermost(cx);
  if (!b || b->Kind != BlockLoop) {
    ReportError(cx, "UNTIL without prior REPEAT or WHILE");
    return;
  }
  const long s = b->Serial;
  Define(cx, Format("l%ld", s));
  // When the condition fails, the loop stays open and its exit label stays undefined.
  if (!ConditionalJump(cx, "Expecting a logical expression for UNTIL", Format("r%ld", s))) return;
  Define(cx, LoopExitName(cx, s));
  Pop(cx);
}

void CompileLoop(CompileContext& cx) {
  BlockEntry* b = Innermost(cx);
  if (!b || b->Kind != BlockLoop) {
    ReportError(cx, "LOOP without prior REPEAT or WHILE");
    return;
  }
  const long s = b->Serial;
  Define(cx, Format("l%ld", s));
  // The unconditional jump back to the top comes between the SKIP target and the exit.
  Jump(cx, Format("r%ld", s));
  Define(cx, LoopExitName(cx, s));
  Pop(cx);
}

// ---- Jumps and calls -----------------------------------------------------------

void CompileGoto(CompileContext& cx) {
  bool known = false;
  const int symbol = Destination(cx, "GOTO", known);
  if (symbol < 0) {
    // Destination has already reported when `known` is true; only the other failures are reported
    // here.
    if (!known)
      ReportErrorOn(cx, StatementWord(cx, 1), Format("Unknown Destination for GOTO: '%s'", StatementWord(cx, 1)));
    return;
  }
  EmitInternalToken(cx, TokLongJump);
  AddLabelRef(cx, symbol);
}

void CompileGosub(CompileContext& cx) {
  // As for GOTO, a new name is entered as a label of this function, so a
  // subroutine may follow the GOSUB; the destination must then be one.
  const char* name = StatementWord(cx, 1);
  bool known = false;
  if (Destination(cx, "GOSUB", known) < 0 && known) return;
  // Destination has entered a new name as a pending label, so this lookup finds it; when the name
  // was invalid, nothing is found and the failure is reported here.
  const int symbol = FindSymbol(cx, -1, name, KindLabel);
  if (symbol < 0) {
    ReportErrorOn(cx, name, Format("Unknown Destination for GOSUB: '%s'", name));
    return;
  }
  ReportWarning(cx, "Non-hierarchical use of GOSUB may corrupt stack");
  EmitInternalToken(cx, TokCall);
  AddLabelRef(cx, symbol);
  cx.GosubLine = true;
}

void CompileCall(CompileContext& cx) {
  // Skips CALL, so the expression starts at the called name.
  ++cx.StatementStart;
  CompileImplicitCall(cx);
}

void CompileImplicitCall(CompileContext& cx) {
  const std::string single = cx.Console
                                 ? std::string("Meaningless Expression in implicit CALL")
                                 : Format("Meaningless Expression (missing parameters?) in implicit CALL near: %s",
                                          cx.StatementStart < cx.WordCount ? Word(cx, cx.StatementStart) : "");
  CompileExpressionStatement(cx, ExpressionMode::TopLevel, single.c_str(), "CALL Expressions cannot return a value");
}

void CompileFork(CompileContext& cx) {
  if (cx.InternalTokenTable[TokFork] == 0) {
    ReportError(cx, "FORK is not allowed in this processor, possibly IFFORK is.");
    return;
  }
  ++cx.StatementStart;
  // A FORK with nothing after it compiles nothing.
  if (cx.StatementStart >= cx.WordCount) return;
  CompileExpressionStatement(cx, ExpressionMode::Fork, "Meaningless Expression in FORK",
                             "FORK Expressions cannot return a value");
}

}  // namespace kestrel
