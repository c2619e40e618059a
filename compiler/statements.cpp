#include "statements.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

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
#include "statement_words.h"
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
  if (cx.Console)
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

// The place of block state `state` (kestrel/lexicon.h); 0 for none.
std::uint16_t PlaceOf(int state) {
  switch (state) {
    case kOutsideBlocks:
      return kPlaceOutside;
    case kOperationHeader:
      return kPlaceOperationHeader;
    case kOperationBody:
      return kPlaceOperationBody;
    case kFunctionHeader:
      return kPlaceFunctionHeader;
    case kFunctionBody:
      return kPlaceFunctionBody;
    case kRecordBlock:
      return kPlaceRecord;
    case kAsmFunctionHeader:
      return kPlaceAsmFunctionHeader;
    case kAsmFunctionBody:
      return kPlaceAsmFunctionBody;
    case kAsmXcallBody:
      return kPlaceAsmXcallBody;
    case kAsmHeaderBody:
      return kPlaceAsmHeaderBody;
    default:
      return 0;
  }
}

// A keyword's branch of the dispatch; its word, short form, places and
// profile are the lexicon's (kStatementWordTable, in the same order).
struct KeywordBranch {
  const char* keyword;  // the lexicon's word of the same row: checked below
  void (*compile)(CompileContext&);
  const char* misplaced;  // message where the lexicon does not accept it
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
// ORDER: kStatementWordTable from kFirstKeyword on.
constexpr KeywordBranch kKeywords[] = {
    {"SCHEMA", CompileSchema, nullptr},
    {"LIBPATH", CompileLibPath, nullptr},
    {"LIBRARY", CompileLibrary, nullptr},
    {"INCLUDE", CompileInclude, nullptr},
    {"MEMORY", CompileMemory, "MEMORY only allowed outside of code blocks"},
    {"INTERNALS", CompileInternals, "INTERNALS only allowed outside of code blocks"},
    {"KEYWORD", CompileKeyword, "KEYWORD only allowed outside of code blocks"},
    {"SIZE", CompileSize, "SIZE is only allowed outside of code blocks"},
    {"TYPE", CompileType, "TYPE is only allowed outside of code blocks"},
    {"DEFINE", CompileDefine, "DEFINEs must occur outside blocks, or in block headers"},
    {"REMARK", CompileRemark, nullptr},
    {"SEGMENT", CompileSegment, nullptr},
    {"GLOBAL", CompileGlobal, "GLOBAL statements only allowed outside program blocks"},
    {"ALLOCATE", CompileAllocate, "ALLOCATE statements only allowed outside program blocks"},
    {"INITIAL", CompileInitial, "INITIAL statements only allowed outside program blocks"},
    {"ALIAS", CompileAlias, "ALIAS statements only allowed outside program blocks"},
    {"BEGIN", CompileBegin, "BEGIN statements only allowed in program blocks"},
    {"VECTOR", CompileVector, "VECTOR statements only allowed outside program blocks"},
    {"PROTOTYPE", CompilePrototype, "PROTOTYPE statements only allowed in program blocks"},
    {"ASMXCALL", CompileAsmXcall, "ASMXCALL definitions only allowed outside program blocks"},
    {"OPERATION", CompileOperationHeader, "OPERATIONs only allowed outside program blocks"},
    {"ENDOPERATION", CompileEndOperation, "ENDOPERATION only allowed inside OPERATION block"},
    {"ASMHEADER", CompileAsmHeader, "ASM Headers only allowed outside program blocks"},
    {"ASMFUNCTION", CompileAsmFunctionHeader, "ASMFUNCTIONs only allowed outside program blocks"},
    {"ENDASSEMBLE", CompileEndAssemble, "ENDASSEMBLE only allowed inside ASSEMBLE block"},
    {"FUNCTION", CompileFunctionHeader, "FUNCTIONs only allowed outside program blocks"},
    {"EQUIVALENT", CompileEquivalent, "EQUIVALENT only allowed inside program parameter blocks"},
    {"SEQUENCE", CompileSequence, "SEQUENCE statements only allowed outside program blocks"},
    {"RETURN", CompileReturn, "RETURN statements only allowed in program blocks"},
    {"ENDFUNCTION", CompileEndFunction, "ENDFUNCTION only allowed inside FUNCTION block"},
    {"EXIT", CompileExit, "EXIT statements only allowed in program blocks"},
    {"EXITADJ", CompileExitAdj, "EXITADJ statements only allowed in program blocks"},
    {"PARAMETER", CompileParameter, "PARAMETERs only allowed at start of code blocks"},
    {"LOCAL", CompileLocal, "LOCALs only allowed at start of procedure blocks"},
    {"IF", CompileIf, "IFs only allowed inside code blocks"},
    {"ELSEIF", CompileElseIf, "ELSEIF only allowed inside code blocks"},
    {"ELSE", CompileElse, "ELSE only allowed inside code blocks"},
    {"ENDIF", CompileEndIf, "ENDIF only allowed inside code blocks"},
    {"BRANCHON", CompileBranchOn, "BRANCHs only allowed inside code blocks"},
    {"BRANCH", CompileBranch, "BRANCH only allowed inside code blocks"},
    {"ENDBRANCH", CompileEndBranch, "ENDBRANCH only allowed inside code blocks"},
    {"WHILE", CompileWhile, "WHILE only allowed inside code blocks"},
    {"REPEAT", CompileRepeat, "REPEAT only allowed inside code blocks"},
    {"STOP", CompileStop, "STOP only allowed inside code blocks"},
    {"SKIP", CompileSkip, "SKIP only allowed inside code blocks"},
    {"UNTIL", CompileUntil, "UNTIL only allowed inside code blocks"},
    {"LOOP", CompileLoop, "LOOP only allowed inside code blocks"},
    {"IFFORK", CompileIfFork, "IFFORKs only allowed inside code blocks"},
    {"GOTO", CompileGoto, "GOTO only allowed inside code blocks"},
    {"GOSUB", CompileGosub, "GOSUB only allowed inside code blocks"},
    {"RECORD", CompileRecord, "RECORD only allowed outside code blocks"},
    {"FIELD", CompileField, "FIELD only allowed inside RECORD blocks"},
    {"ENDRECORD", CompileEndRecord, "ENDRECORD only allowed inside a RECORD block"},
    {"CALL", CompileCall, "CALL only allowed inside code blocks"},
    {"FORK", CompileFork, "FORK only allowed inside code blocks"},
};

constexpr bool BranchesFollowTheLexicon() {
  constexpr size_t count = sizeof kKeywords / sizeof kKeywords[0];
  if (count + kFirstKeyword != std::size(kStatementWordTable)) return false;
  for (size_t i = 0; i < count; ++i)
    if (std::string_view(kKeywords[i].keyword) != kStatementWordTable[kFirstKeyword + i].word) return false;
  return true;
}
static_assert(BranchesFollowTheLexicon(), "kKeywords and kStatementWordTable list the keywords in one order");

constexpr size_t kKeywordCount = std::size(kKeywords);

// A keyword or short form and its row of kKeywords.
struct KeywordKey {
  std::string_view word;
  int row;
  constexpr bool operator<(const KeywordKey& other) const { return word < other.word; }
};

// Every keyword and short form, sorted, so that a statement's first word
// is found by a binary search rather than by trying each row in turn.
// Rows without a short form leave keys that sort last and match nothing.
constexpr std::array<KeywordKey, 2 * kKeywordCount> kKeywordIndex = [] {
  std::array<KeywordKey, 2 * kKeywordCount> keys{};
  size_t n = 0;
  for (size_t i = 0; i < kKeywordCount; ++i) {
    const StatementEntry& w = kStatementWordTable[kFirstKeyword + i];
    keys[n++] = {w.word, static_cast<int>(i)};
    keys[n++] = w.shortForm ? KeywordKey{w.shortForm, static_cast<int>(i)} : KeywordKey{"\x7f", -1};
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}();

// The dispatch tries the rows in order and takes the first that matches;
// a lookup finds that row only because no two rows share a word.
constexpr bool KeywordsAreDistinct() {
  for (size_t i = 1; i < kKeywordIndex.size(); ++i)
    if (kKeywordIndex[i].row >= 0 && kKeywordIndex[i].word == kKeywordIndex[i - 1].word) return false;
  return true;
}
static_assert(KeywordsAreDistinct(), "a word names two keyword rows");

constexpr int RowOf(std::string_view word) {
  for (size_t i = 0; i < kKeywordCount; ++i)
    if (word == kKeywords[i].keyword) return static_cast<int>(i);
  return -1;
}
constexpr int kElseRow = RowOf("ELSE");
constexpr int kElseIfRow = RowOf("ELSEIF");
static_assert(kElseIfRow >= 0 && kElseIfRow < kElseRow, "ELSEIF is tried before ELSE");

// The row of kKeywords whose word or short form `word` is, or -1.
int FindKeywordRow(std::string_view word) {
  const auto it = std::lower_bound(kKeywordIndex.begin(), kKeywordIndex.end(), KeywordKey{word, -1});
  return it != kKeywordIndex.end() && it->word == word ? it->row : -1;
}

void KeywordBranches(CompileContext& cx) {
  int row = FindKeywordRow(Current(cx));
  // The ELSEIF branch also takes "ELSE IF" (before the ELSE branch).
  if (row == kElseRow && !cx.Console) {
    const char* next = StatementWord(cx, 1);
    if (next && std::strcmp(next, "IF") == 0) row = kElseIfRow;
  }
  if (row < 0) return;
  const KeywordBranch& k = kKeywords[row];
  const StatementEntry& w = kStatementWordTable[kFirstKeyword + row];
  if (cx.Console && w.fullOnly) return;
  cx.Handled = true;
  if (w.where != kPlaceAnywhere && !(w.where & PlaceOf(cx.BlockState)))
    ReportError(cx, k.misplaced);
  else
    k.compile(cx);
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

}  // namespace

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
  if (!cx.Console && !cx.Handled && cx.LineStatus == 0 &&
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
    } else if (!cx.Console && cx.BlockState == kAsmXcallBody) {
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
