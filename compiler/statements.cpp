#include "statements.h"

#include <cstring>
#include <string>

#include "assembler.h"
#include "compile_context.h"
#include "control_flow.h"
#include "declarations.h"
#include "directives.h"
#include "object_stream.h"
#include "procedures.h"
#include "profile.h"
#include "report.h"
#include "source_reader.h"
#include "statement_handlers.h"
#include "symbol_table.h"

namespace kestrel {

void ResetStatementState(CompileContext& cx) {
  cx.StatementStart = 0;
  cx.BlockState = kOutsideBlocks;
  cx.Handled = false;
  cx.BreakMark = cx.WatchMark = cx.GosubLine = false;
  ResetDeclarations(cx);
  ResetProcedures(cx);
  ResetControlFlow(cx);
}

void VerboseListing(CompileContext& cx) {
  std::string line = Format("%5d ", CurrentSourceLine(cx));
  for (int i = 0; i < cx.WordCount; ++i) {
    line += EscapeText(Word(cx, i));
    line += '|';
  }
  WriteReportLine(cx, line);
  if constexpr (kConsole)
    WriteReportLine(cx, Format("    refs= %d  syms=%d  objs=%d  procs=%d  lines=%d", cx.RefCount, cx.GlobalSymbolCount,
                               cx.ObjectPosition, cx.ProcedureCount, cx.CodeLineCount));
  else
    WriteReportLine(
        cx, Format("    refs= %d  syms=%d  objs=%d  procs=%d  absorbs=%d lines=%d", cx.RefCount, cx.GlobalSymbolCount,
                   cx.ObjectPosition, cx.ProcedureCount, cx.BlockDepth, cx.CodeLineCount));
}

const char* StatementWord(CompileContext& cx, int offset) {
  const int i = cx.StatementStart + offset;
  return i >= 0 && i < cx.WordCount ? Word(cx, i) : nullptr;
}

namespace {

// The word at StatementStart; empty beyond the end of the statement.
const char* Current(CompileContext& cx) { return cx.StatementStart < cx.WordCount ? Word(cx, cx.StatementStart) : ""; }

bool Is(CompileContext& cx, const char* keyword, const char* shortForm = nullptr) {
  const char* w = Current(cx);
  return std::strcmp(w, keyword) == 0 || (shortForm && std::strcmp(w, shortForm) == 0);
}

bool StatementEmpty(CompileContext& cx) { return Current(cx)[0] == '\0'; }

// Block states as bits of a mask.
constexpr unsigned State(int s) { return 1u << (s + 8); }
constexpr unsigned kAnywhere = ~0u;
constexpr unsigned kOutside = State(kOutsideBlocks);
constexpr unsigned kCode = State(kFunctionBody);

struct KeywordBranch {
  const char* keyword;
  const char* shortForm;
  unsigned where;     // block states in which the statement is accepted
  bool fullOnly;      // the console build has no such statement
  void (*compile)(CompileContext&);
  const char* misplaced;  // message outside `where`
};

void CompileRemark(CompileContext&) {}

// The line prefixes and ANOTE, matched ahead of the keyword table.
constexpr const char* kIfDef = "IFDEF";
constexpr const char* kIfDefined = "IFDEFINED";
constexpr const char* kIfNDef = "IFNDEF";
constexpr const char* kIfNotDefined = "IFNOTDEFINED";
constexpr const char* kBreak = "BREAK";
constexpr const char* kWatch = "WATCH";
constexpr const char* kAnote = "ANOTE";

// The keyword branches in the order in which they are tried.
const KeywordBranch kKeywords[] = {
    {"SCHEMA", nullptr, kAnywhere, false, CompileSchema, nullptr},
    {"LIBPATH", nullptr, kAnywhere, true, CompileLibPath, nullptr},
    {"LIBRARY", "LIB", kAnywhere, false, CompileLibrary, nullptr},
    {"INCLUDE", "INC", kAnywhere, false, CompileInclude, nullptr},
    {"MEMORY", "MEM", kOutside, false, CompileMemory, "MEMORY only allowed outside of code blocks"},
    {"INTERNALS", nullptr, kOutside, false, CompileInternals, "INTERNALS only allowed outside of code blocks"},
    {"KEYWORD", "KEY", kOutside, false, CompileKeyword, "KEYWORD only allowed outside of code blocks"},
    {"SIZE", nullptr, kOutside, false, CompileSize, "SIZE is only allowed outside of code blocks"},
    {"TYPE", nullptr, kOutside, false, CompileType, "TYPE is only allowed outside of code blocks"},
    {"DEFINE", "DEF", State(kOutsideBlocks) | State(kOperationHeader) | State(kFunctionHeader), false, CompileDefine,
     "DEFINEs must occur outside blocks, or in block headers"},
    {"REMARK", "REM", kAnywhere, false, CompileRemark, nullptr},
    {"SEGMENT", "SEG", kAnywhere, true, CompileSegment, nullptr},
    {"GLOBAL", nullptr, kOutside, false, CompileGlobal, "GLOBAL statements only allowed outside program blocks"},
    {"ALLOCATE", "ALLOC", kOutside, false, CompileAllocate, "ALLOCATE statements only allowed outside program blocks"},
    {"INITIAL", "INIT", kOutside, false, CompileInitial, "INITIAL statements only allowed outside program blocks"},
    {"ALIAS", nullptr, kOutside, false, CompileAlias, "ALIAS statements only allowed outside program blocks"},
    {"BEGIN", nullptr, State(kOperationHeader) | State(kFunctionHeader) | State(kAsmFunctionHeader), false,
     CompileBegin, "BEGIN statements only allowed in program blocks"},
    {"VECTOR", nullptr, kOutside, false, CompileVector, "VECTOR statements only allowed outside program blocks"},
    {"PROTOTYPE", "PROTO", State(kOperationHeader) | State(kFunctionHeader), false, CompilePrototype,
     "PROTOTYPE statements only allowed in program blocks"},
    {"ASMXCALL", nullptr, kOutside, true, CompileAsmXcall, "ASMXCALL definitions only allowed outside program blocks"},
    {"OPERATION", "OPER", kOutside, false, CompileOperationHeader, "OPERATIONs only allowed outside program blocks"},
    {"ENDOPERATION", "ENDOP", State(kOperationHeader) | State(kOperationBody), false, CompileEndOperation,
     "ENDOPERATION only allowed inside OPERATION block"},
    {"ASMHEADER", nullptr, kOutside, true, CompileAsmHeader, "ASM Headers only allowed outside program blocks"},
    {"ASMFUNCTION", "ASMFUN", kOutside, true, CompileAsmFunctionHeader,
     "ASMFUNCTIONs only allowed outside program blocks"},
    {"ENDASSEMBLE", "ENDASM",
     State(kAsmFunctionHeader) | State(kAsmFunctionBody) | State(kAsmXcallBody) | State(kAsmHeaderBody), true,
     CompileEndAssemble, "ENDASSEMBLE only allowed inside ASSEMBLE block"},
    {"FUNCTION", "FUNC", kOutside, false, CompileFunctionHeader, "FUNCTIONs only allowed outside program blocks"},
    {"EQUIVALENT", "EQUIV", State(kOperationHeader), false, CompileEquivalent,
     "EQUIVALENT only allowed inside program parameter blocks"},
    {"SEQUENCE", "SEQ", kOutside, false, CompileSequence, "SEQUENCE statements only allowed outside program blocks"},
    {"RETURN", nullptr, kCode, false, CompileReturn, "RETURN statements only allowed in program blocks"},
    {"ENDFUNCTION", "ENDFUN", State(kFunctionHeader) | State(kFunctionBody), false, CompileEndFunction,
     "ENDFUNCTION only allowed inside FUNCTION block"},
    {"EXIT", nullptr, kCode, false, CompileExit, "EXIT statements only allowed in program blocks"},
    {"EXITADJ", nullptr, kCode, false, CompileExitAdj, "EXITADJ statements only allowed in program blocks"},
    {"PARAMETER", "PARAM", State(kOperationHeader) | State(kFunctionHeader) | State(kAsmFunctionHeader), false,
     CompileParameter, "PARAMETERs only allowed at start of code blocks"},
    {"LOCAL", nullptr, State(kFunctionHeader), false, CompileLocal, "LOCALs only allowed at start of procedure blocks"},
    {"IF", nullptr, kCode, false, CompileIf, "IFs only allowed inside code blocks"},
    {"ELSEIF", nullptr, kCode, false, CompileElseIf, "ELSEIF only allowed inside code blocks"},
    {"ELSE", nullptr, kCode, false, CompileElse, "ELSE only allowed inside code blocks"},
    {"ENDIF", nullptr, kCode, false, CompileEndIf, "ENDIF only allowed inside code blocks"},
    {"BRANCHON", nullptr, kCode, true, CompileBranchOn, "BRANCHs only allowed inside code blocks"},
    {"BRANCH", "BRA", kCode, true, CompileBranch, "BRANCH only allowed inside code blocks"},
    {"ENDBRANCH", "ENDBR", kCode, true, CompileEndBranch, "ENDBRANCH only allowed inside code blocks"},
    {"WHILE", nullptr, kCode, false, CompileWhile, "WHILE only allowed inside code blocks"},
    {"REPEAT", "REP", kCode, false, CompileRepeat, "REPEAT only allowed inside code blocks"},
    {"STOP", nullptr, kCode, false, CompileStop, "STOP only allowed inside code blocks"},
    {"SKIP", nullptr, kCode, false, CompileSkip, "SKIP only allowed inside code blocks"},
    {"UNTIL", nullptr, kCode, false, CompileUntil, "UNTIL only allowed inside code blocks"},
    {"LOOP", nullptr, kCode, false, CompileLoop, "LOOP only allowed inside code blocks"},
    {"IFFORK", nullptr, kCode, true, CompileIfFork, "IFFORKs only allowed inside code blocks"},
    {"GOTO", nullptr, kCode, false, CompileGoto, "GOTO only allowed inside code blocks"},
    {"GOSUB", nullptr, kCode, false, CompileGosub, "GOSUB only allowed inside code blocks"},
    {"RECORD", "REC", kOutside, false, CompileRecord, "RECORD only allowed outside code blocks"},
    {"FIELD", nullptr, State(kRecordBlock), false, CompileField, "FIELD only allowed inside RECORD blocks"},
    {"ENDRECORD", "ENDREC", State(kRecordBlock), false, CompileEndRecord,
     "ENDRECORD only allowed inside a RECORD block"},
    {"CALL", nullptr, kCode, false, CompileCall, "CALL only allowed inside code blocks"},
    {"FORK", nullptr, kCode, true, CompileFork, "FORK only allowed inside code blocks"},
};

bool Matches(CompileContext& cx, const KeywordBranch& k) {
  if (Is(cx, k.keyword, k.shortForm)) return true;
  // The ELSEIF branch also takes "ELSE IF" (before the ELSE branch).
  if (!kConsole && k.compile == CompileElseIf && Is(cx, "ELSE")) {
    const char* next = StatementWord(cx, 1);
    return next && std::strcmp(next, "IF") == 0;
  }
  return false;
}

void KeywordBranches(CompileContext& cx) {
  for (const KeywordBranch& k : kKeywords) {
    if (kConsole && k.fullOnly) continue;
    if (!Matches(cx, k)) continue;
    cx.Handled = true;
    if (cx.BlockState < -8 || cx.BlockState > 23 || !(k.where & State(cx.BlockState)))
      ReportError(cx, k.misplaced);
    else
      k.compile(cx);
    return;
  }
}

// IFDEF / IFNDEF name: a failed test skips the line without a report.
void ConditionalPrefix(CompileContext& cx, const char* keyword, const char* longForm, bool wantDefined) {
  if (!Is(cx, keyword, longForm)) return;
  const char* name = StatementWord(cx, 1);
  if (!name) {
    ReportError(cx, "Expecting a DEFINE symbol to test for");
    cx.Handled = true;
    return;
  }
  const bool defined = FindSymbol(cx, 0, name, KindDefine) >= 0;
  if (defined == wantDefined)
    cx.StatementStart += 2;
  else
    cx.Handled = true;
}

// Replaces word i of the statement by the `count` words stored from slot
// `from`; each takes the place of the word it replaces.
void InsertDefineWords(CompileContext& cx, int i, int from, int count) {
  const size_t behind = sizeof(int) * static_cast<size_t>(cx.WordCount - i - 1);
  for (int* table : {cx.WordList, cx.WordLine, cx.WordColumn, cx.WordEnd})
    std::memmove(&table[i + count], &table[i + 1], behind);
  const int line = cx.WordLine[i], column = cx.WordColumn[i], end = cx.WordEnd[i];
  for (int k = 0; k < count; ++k) {
    cx.WordList[i + k] = cx.WordList[from + k];
    cx.WordLine[i + k] = line;
    cx.WordColumn[i + k] = column;
    cx.WordEnd[i + k] = end;
  }
  cx.WordCount += count - 1;
}

// Replaces each word that names a define by the define's words, pass
// after pass until a pass replaces nothing.  A define that names itself
// (directly or through others) would never end, so the passes are
// limited; the word list is shared with the stored replacements, so a
// statement never grows into their slots.
void ReplaceDefines(CompileContext& cx) {
  const int first = cx.StatementStart + (Is(cx, "DEFINE", "DEF") ? 2 : 0);
  for (int pass = 0;; ++pass) {
    bool replaced = false;
    for (int i = first; i < cx.WordCount;) {
      const int symbol = FindSymbol(cx, 0, Word(cx, i), KindDefine);
      if (symbol < 0 || cx.SymbolTable[symbol].Info <= 0) {
        ++i;
        continue;
      }
      if (pass >= kMaxDefinePasses) {
        ReportErrorOn(cx, Word(cx, i),
                      Format("DEFINE replacement does not end (a DEFINE names itself): %s", Word(cx, i)));
        cx.Handled = true;
        return;
      }
      const int count = cx.SymbolTable[symbol].Info;
      const int from = static_cast<int>(cx.SymbolTable[symbol].Value);
      if (cx.WordCount - 1 + count > cx.DefineWordTop) {
        ReportError(cx, "Too many words in a single line");
        cx.Handled = true;
        return;
      }
      InsertDefineWords(cx, i, from, count);
      i += count;
      replaced = true;
    }
    if (!replaced) return;
  }
}

// ": name" defines a label in a function body; the statement goes on
// after the label name.
void CompileLabel(CompileContext& cx) {
  ++cx.StatementStart;  // past the colon
  if (cx.BlockState != kFunctionBody) {
    ReportError(cx, "Labels are only allowed inside code blocks");
    return;
  }
  const char* name = StatementWord(cx, 0);
  if (!name) {
    ReportError(cx, "Expecting a label name after ':'");
    cx.Handled = true;
    return;
  }
  if (!IsValidSymbol(cx, name)) {
    ReportErrorOn(cx, name, Format("Invalid symbol for label: %s", name));
    cx.Handled = true;
    return;
  }
  int symbol = FindSymbol(cx, 0, name, KindAny);
  if (symbol < 0) {
    symbol = AddSymbol(cx, true, name, KindLabel, static_cast<std::int32_t>(kLabelPending));
    if (symbol < 0) {
      cx.Handled = true;
      return;
    }
  }
  const SymbolEntry& e = cx.SymbolTable[symbol];
  if ((e.Kind & KindLabel) && static_cast<std::uint32_t>(e.Value) == kLabelPending) {
    DefineLabel(cx, symbol);
    MoveDefinitionPlace(cx, symbol, name);  // a GOTO before it entered the name
    ++cx.StatementStart;
  } else {
    ReportErrorOn(cx, name, Format("Non-unique symbol for label: %s", name));
    cx.Handled = true;
  }
}

// BREAK and WATCH prefixes, and ANOTE.
void DebugMarks(CompileContext& cx) {
  if (Is(cx, kBreak)) {
    cx.BreakMark = true;
    ++cx.StatementStart;
  }
  if (Is(cx, kWatch)) {
    cx.WatchMark = true;
    ++cx.StatementStart;
  }
  if (Is(cx, kAnote)) {
    std::string line = "  ANOTE: ";
    for (int i = cx.StatementStart + 1; i < cx.WordCount; ++i) {
      line += EscapeText(Word(cx, i));
      line += ' ';
    }
    WriteReportLine(cx, line, LineKind::Paged);
    cx.Handled = true;
  }
}

// The branches of the directives of the dispatch; every other branch
// compiles a statement.
bool IsDirectiveBranch(const KeywordBranch& k) {
  static void (*const kDirectives[])(CompileContext&) = {
      CompileSchema, CompileLibPath, CompileLibrary, CompileInclude, CompileMemory,  CompileInternals, CompileKeyword,
      CompileSize,   CompileType,    CompileDefine,  CompileRemark,  CompileSegment, CompileVector};
  for (auto* d : kDirectives)
    if (k.compile == d) return true;
  return false;
}

// The StatementPlace bits of a branch's block states.
unsigned PlacesOf(const KeywordBranch& k) {
  unsigned places = 0;
  if (k.where & State(kOutsideBlocks)) places |= kPlaceOutside;
  if (k.where & State(kFunctionHeader)) places |= kPlaceHeader;
  if (k.where & State(kFunctionBody)) places |= kPlaceCode;
  if (k.where & State(kRecordBlock)) places |= kPlaceRecord;
  return places;
}

}  // namespace

std::vector<StatementKeyword> StatementKeywords() {
  std::vector<StatementKeyword> words = {{kIfDef, true},  {kIfDefined, true}, {kIfNDef, true}, {kIfNotDefined, true},
                                         {kBreak, false}, {kWatch, false},    {kAnote, false}};
  for (const KeywordBranch& k : kKeywords) {
    if (kConsole && k.fullOnly) continue;
    const bool directive = IsDirectiveBranch(k);
    words.push_back({k.keyword, directive, PlacesOf(k)});
    if (k.shortForm) words.push_back({k.shortForm, directive, PlacesOf(k)});
  }
  return words;
}

int CompileStatement(CompileContext& cx) {
  cx.StatementStart = 0;
  cx.Handled = false;
  // Blank and comment lines between EXIT and ENDFUNCTION keep the exit.
  cx.PreviousStatementExited = cx.ExitJustEmitted;
  if (!StatementEmpty(cx)) cx.ExitJustEmitted = false;

  // 1. Conditional prefixes: one IFDEF, then one IFNDEF.
  ConditionalPrefix(cx, kIfDef, kIfDefined, true);
  if (!cx.Handled) ConditionalPrefix(cx, kIfNDef, kIfNotDefined, false);

  // 2. DEFINE replacement (not on a line that the prefix skipped).
  if (!cx.Handled) ReplaceDefines(cx);

  // 3. Verbose listing.
  if (cx.VerboseMode) VerboseListing(cx);

  // 4. Assembly lines of ASMFUNCTION and ASMHEADER bodies.
  if (!kConsole && !cx.Handled && cx.LineStatus == 0 &&
      (cx.BlockState == kAsmFunctionBody || cx.BlockState == kAsmHeaderBody) && !StatementEmpty(cx) &&
      !Is(cx, "ENDASSEMBLE", "ENDASM")) {
    cx.AsmFourteenBit = FindSymbol(cx, 0, "VOLMARASM", KindDefine) >= 0;
    if (!AssembleLine(cx)) ReportError(cx, "Unknown Assembly OpCode");
    cx.Handled = true;
  }

  // 5. Label.
  if (!cx.Handled && Is(cx, ":")) CompileLabel(cx);

  // 6. Debug marks.
  if (!cx.Handled) DebugMarks(cx);

  // 7. Keyword branches.
  if (!cx.Handled) KeywordBranches(cx);

  // 8. Implicit call in a function body.
  if (!cx.Handled && cx.LineStatus == 0 && cx.BlockState == kFunctionBody && !StatementEmpty(cx)) {
    CompileImplicitCall(cx);
    cx.Handled = true;
  }

  // 9. Body lines of operations and ASMXCALLs.
  if (!cx.Handled && cx.LineStatus == 0 && !StatementEmpty(cx)) {
    if (cx.BlockState == kOperationBody) {
      CompileOperationBodyLine(cx);
      cx.Handled = true;
    } else if (!kConsole && cx.BlockState == kAsmXcallBody) {
      CompileXcallBodyLine(cx);
      cx.Handled = true;
    }
  }

  // 10. Nothing took the statement.
  if (!cx.Handled && cx.LineStatus == 0 && !StatementEmpty(cx))
    ReportError(cx, "Illegal statement or expression outside block");
  return cx.LineStatus;
}

}  // namespace kestrel
