#include "statements.h"

#include "control_flow.h"
#include "procedures.h"

#include <cstring>
#include <string>

#include "assembler.h"
#include "declarations.h"
#include "directives.h"
#include "object_stream.h"
#include "profile.h"
#include "report.h"
#include "source_reader.h"
#include "statement_handlers.h"
#include "symbol_table.h"

namespace kestrel {

int StatementStart = 0;
int BlockState = 0;
bool Handled = false;
bool BreakMark = false;
bool WatchMark = false;
bool GosubLine = false;
bool VerboseMode = false;

void ResetStatementState() {
  StatementStart = 0;
  BlockState = 0;
  Handled = false;
  BreakMark = WatchMark = GosubLine = false;
  ResetDeclarations();
  ResetProcedures();
  ResetControlFlow();
}

void VerboseListing() {
  std::string line = Format("%5d ", CurrentSourceLine());
  for (int i = 0; i < WordCount; ++i) {
    line += EscapeText(Word(i));
    line += '|';
  }
  WriteReportLine(line);
  if constexpr (kConsole)
    WriteReportLine(Format("    refs= %d  syms=%d  objs=%d  procs=%d  lines=%d", RefCount, GlobalSymbolCount,
                           ObjectPosition, ProcedureCount, CodeLineCount));
  else
    WriteReportLine(Format("    refs= %d  syms=%d  objs=%d  procs=%d  absorbs=%d lines=%d", RefCount,
                           GlobalSymbolCount, ObjectPosition, ProcedureCount, BlockDepth, CodeLineCount));
}

const char* StatementWord(int offset) {
  const int i = StatementStart + offset;
  return i >= 0 && i < WordCount ? Word(i) : nullptr;
}

namespace {

// The word at StatementStart; empty beyond the end of the statement.
const char* Current() { return StatementStart < WordCount ? Word(StatementStart) : ""; }

bool Is(const char* keyword, const char* shortForm = nullptr) {
  const char* w = Current();
  return std::strcmp(w, keyword) == 0 || (shortForm && std::strcmp(w, shortForm) == 0);
}

bool StatementEmpty() { return Current()[0] == '\0'; }

// Block states as bits of a mask.
constexpr unsigned State(int s) { return 1u << (s + 8); }
constexpr unsigned kAnywhere = ~0u;
constexpr unsigned kOutside = State(0);
constexpr unsigned kCode = State(-2);

struct KeywordBranch {
  const char* keyword;
  const char* shortForm;
  unsigned where;     // block states in which the statement is accepted
  bool fullOnly;      // the console build has no such statement
  void (*compile)();
  const char* misplaced;  // message outside `where`
};

void CompileRemark() {}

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
    {"DEFINE", "DEF", State(0) | State(1) | State(2), false, CompileDefine,
     "DEFINEs must occur outside blocks, or in block headers"},
    {"REMARK", "REM", kAnywhere, false, CompileRemark, nullptr},
    {"SEGMENT", "SEG", kAnywhere, true, CompileSegment, nullptr},
    {"GLOBAL", nullptr, kOutside, false, CompileGlobal, "GLOBAL statements only allowed outside program blocks"},
    {"ALLOCATE", "ALLOC", kOutside, false, CompileAllocate,
     "ALLOCATE statements only allowed outside program blocks"},
    {"INITIAL", "INIT", kOutside, false, CompileInitial, "INITIAL statements only allowed outside program blocks"},
    {"ALIAS", nullptr, kOutside, false, CompileAlias, "ALIAS statements only allowed outside program blocks"},
    {"BEGIN", nullptr, State(1) | State(2) | State(5), false, CompileBegin,
     "BEGIN statements only allowed in program blocks"},
    {"VECTOR", nullptr, kOutside, false, CompileVector, "VECTOR statements only allowed outside program blocks"},
    {"PROTOTYPE", "PROTO", State(1) | State(2), false, CompilePrototype,
     "PROTOTYPE statements only allowed in program blocks"},
    {"ASMXCALL", nullptr, kOutside, true, CompileAsmXcall, "ASMXCALL definitions only allowed outside program blocks"},
    {"OPERATION", "OPER", kOutside, false, CompileOperationHeader, "OPERATIONs only allowed outside program blocks"},
    {"ENDOPERATION", "ENDOP", State(1) | State(-1), false, CompileEndOperation,
     "ENDOPERATION only allowed inside OPERATION block"},
    {"ASMHEADER", nullptr, kOutside, true, CompileAsmHeader, "ASM Headers only allowed outside program blocks"},
    {"ASMFUNCTION", "ASMFUN", kOutside, true, CompileAsmFunctionHeader,
     "ASMFUNCTIONs only allowed outside program blocks"},
    {"ENDASSEMBLE", "ENDASM", State(5) | State(-5) | State(-6) | State(-7), true, CompileEndAssemble,
     "ENDASSEMBLE only allowed inside ASSEMBLE block"},
    {"FUNCTION", "FUNC", kOutside, false, CompileFunctionHeader, "FUNCTIONs only allowed outside program blocks"},
    {"EQUIVALENT", "EQUIV", State(1), false, CompileEquivalent,
     "EQUIVALENT only allowed inside program parameter blocks"},
    {"SEQUENCE", "SEQ", kOutside, false, CompileSequence, "SEQUENCE statements only allowed outside program blocks"},
    {"RETURN", nullptr, kCode, false, CompileReturn, "RETURN statements only allowed in program blocks"},
    {"ENDFUNCTION", "ENDFUN", State(2) | State(-2), false, CompileEndFunction,
     "ENDFUNCTION only allowed inside FUNCTION block"},
    {"EXIT", nullptr, kCode, false, CompileExit, "EXIT statements only allowed in program blocks"},
    {"EXITADJ", nullptr, kCode, false, CompileExitAdj, "EXITADJ statements only allowed in program blocks"},
    {"PARAMETER", "PARAM", State(1) | State(2) | State(5), false, CompileParameter,
     "PARAMETERs only allowed at start of code blocks"},
    {"LOCAL", nullptr, State(2), false, CompileLocal, "LOCALs only allowed at start of procedure blocks"},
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
    {"FIELD", nullptr, State(4), false, CompileField, "FIELD only allowed inside RECORD blocks"},
    {"ENDRECORD", "ENDREC", State(4), false, CompileEndRecord, "ENDRECORD only allowed inside a RECORD block"},
    {"CALL", nullptr, kCode, false, CompileCall, "CALL only allowed inside code blocks"},
    {"FORK", nullptr, kCode, true, CompileFork, "FORK only allowed inside code blocks"},
};

bool Matches(const KeywordBranch& k) {
  if (Is(k.keyword, k.shortForm)) return true;
  // The ELSEIF branch also takes "ELSE IF" (before the ELSE branch).
  if (!kConsole && k.compile == CompileElseIf && Is("ELSE")) {
    const char* next = StatementWord(1);
    return next && std::strcmp(next, "IF") == 0;
  }
  return false;
}

void KeywordBranches() {
  for (const KeywordBranch& k : kKeywords) {
    if (kConsole && k.fullOnly) continue;
    if (!Matches(k)) continue;
    Handled = true;
    if (BlockState < -8 || BlockState > 23 || !(k.where & State(BlockState)))
      ReportError(k.misplaced);
    else
      k.compile();
    return;
  }
}

// IFDEF / IFNDEF name: a failed test skips the line without a report.
void ConditionalPrefix(const char* keyword, const char* longForm, bool wantDefined) {
  if (!Is(keyword, longForm)) return;
  const char* name = StatementWord(1);
  if (!name) {
    ReportError("Expecting a DEFINE symbol to test for");
    Handled = true;
    return;
  }
  const bool defined = FindSymbol(0, name, KindDefine) >= 0;
  if (defined == wantDefined)
    StatementStart += 2;
  else
    Handled = true;
}

// Replaces each word that names a define by the define's words, pass
// after pass until a pass replaces nothing.  A define that names itself
// (directly or through others) would never end, so the passes are
// limited; the word list is shared with the stored replacements, so a
// statement never grows into their slots.
void ReplaceDefines() {
  const int first = StatementStart + (Is("DEFINE", "DEF") ? 2 : 0);
  for (int pass = 0;; ++pass) {
    bool replaced = false;
    for (int i = first; i < WordCount;) {
      const int symbol = FindSymbol(0, Word(i), KindDefine);
      if (symbol < 0 || SymbolTable[symbol].Info <= 0) {
        ++i;
        continue;
      }
      if (pass >= kMaxDefinePasses) {
        ReportError(Format("DEFINE replacement does not end (a DEFINE names itself): %s", Word(i)));
        Handled = true;
        return;
      }
      const int count = SymbolTable[symbol].Info;
      const int from = static_cast<int>(SymbolTable[symbol].Value);
      if (WordCount - 1 + count > DefineWordTop) {
        ReportError("Too many words in a single line");
        Handled = true;
        return;
      }
      std::memmove(&WordList[i + count], &WordList[i + 1], sizeof(int) * static_cast<size_t>(WordCount - i - 1));
      for (int k = 0; k < count; ++k) WordList[i + k] = WordList[from + k];
      WordCount += count - 1;
      i += count;
      replaced = true;
    }
    if (!replaced) return;
  }
}

// ": name" defines a label in a function body; the statement goes on
// after the label name.
void CompileLabel() {
  ++StatementStart;  // past the colon
  if (BlockState != -2) {
    ReportError("Labels are only allowed inside code blocks");
    return;
  }
  const char* name = StatementWord(0);
  if (!name) {
    ReportError("Expecting a label name after ':'");
    Handled = true;
    return;
  }
  if (!IsValidSymbol(name)) {
    ReportError(Format("Invalid symbol for label: %s", name));
    Handled = true;
    return;
  }
  int symbol = FindSymbol(0, name, KindAny);
  if (symbol < 0) {
    symbol = AddSymbol(true, name, KindLabel, static_cast<std::int32_t>(kLabelPending));
    if (symbol < 0) {
      Handled = true;
      return;
    }
  }
  const SymbolEntry& e = SymbolTable[symbol];
  if ((e.Kind & KindLabel) && static_cast<std::uint32_t>(e.Value) == kLabelPending) {
    DefineLabel(symbol);
    ++StatementStart;
  } else {
    ReportError(Format("Non-unique symbol for label: %s", name));
    Handled = true;
  }
}

// BREAK and WATCH prefixes, and ANOTE.
void DebugMarks() {
  if (Is(kBreak)) {
    BreakMark = true;
    ++StatementStart;
  }
  if (Is(kWatch)) {
    WatchMark = true;
    ++StatementStart;
  }
  if (Is(kAnote)) {
    std::string line = "  ANOTE: ";
    for (int i = StatementStart + 1; i < WordCount; ++i) {
      line += EscapeText(Word(i));
      line += ' ';
    }
    WriteReportLine(line, LineKind::Paged);
    Handled = true;
  }
}

// The branches of the directives of the dispatch; every other branch
// compiles a statement.
bool IsDirectiveBranch(const KeywordBranch& k) {
  static void (*const kDirectives[])() = {CompileSchema,   CompileLibPath,   CompileLibrary, CompileInclude,
                                          CompileMemory,   CompileInternals, CompileKeyword, CompileSize,
                                          CompileType,     CompileDefine,    CompileRemark,  CompileSegment,
                                          CompileVector};
  for (auto* d : kDirectives)
    if (k.compile == d) return true;
  return false;
}

}  // namespace

std::vector<StatementKeyword> StatementKeywords() {
  std::vector<StatementKeyword> words = {{kIfDef, true},  {kIfDefined, true}, {kIfNDef, true}, {kIfNotDefined, true},
                                         {kBreak, false}, {kWatch, false},    {kAnote, false}};
  for (const KeywordBranch& k : kKeywords) {
    if (kConsole && k.fullOnly) continue;
    const bool directive = IsDirectiveBranch(k);
    words.push_back({k.keyword, directive});
    if (k.shortForm) words.push_back({k.shortForm, directive});
  }
  return words;
}

int CompileStatement() {
  StatementStart = 0;
  Handled = false;
  // Blank and comment lines between EXIT and ENDFUNCTION keep the exit.
  PreviousStatementExited = ExitJustEmitted;
  if (!StatementEmpty()) ExitJustEmitted = false;

  // 1. Conditional prefixes: one IFDEF, then one IFNDEF.
  ConditionalPrefix(kIfDef, kIfDefined, true);
  if (!Handled) ConditionalPrefix(kIfNDef, kIfNotDefined, false);

  // 2. DEFINE replacement (not on a line that the prefix skipped).
  if (!Handled) ReplaceDefines();

  // 3. Verbose listing.
  if (VerboseMode) VerboseListing();

  // 4. Assembly lines of ASMFUNCTION and ASMHEADER bodies.
  if (!kConsole && !Handled && LineStatus == 0 && (BlockState == -5 || BlockState == -7) && !StatementEmpty() &&
      !Is("ENDASSEMBLE", "ENDASM")) {
    AsmFourteenBit = FindSymbol(0, "VOLMARASM", KindDefine) >= 0;
    if (!AssembleLine()) ReportError("Unknown Assembly OpCode");
    Handled = true;
  }

  // 5. Label.
  if (!Handled && Is(":")) CompileLabel();

  // 6. Debug marks.
  if (!Handled) DebugMarks();

  // 7. Keyword branches.
  if (!Handled) KeywordBranches();

  // 8. Implicit call in a function body.
  if (!Handled && LineStatus == 0 && BlockState == -2 && !StatementEmpty()) {
    CompileImplicitCall();
    Handled = true;
  }

  // 9. Body lines of operations and ASMXCALLs.
  if (!Handled && LineStatus == 0 && !StatementEmpty()) {
    if (BlockState == -1) {
      CompileOperationBodyLine();
      Handled = true;
    } else if (!kConsole && BlockState == -6) {
      CompileXcallBodyLine();
      Handled = true;
    }
  }

  // 10. Nothing took the statement.
  if (!Handled && LineStatus == 0 && !StatementEmpty()) ReportError("Illegal statement or expression outside block");
  return LineStatus;
}

}  // namespace kestrel
