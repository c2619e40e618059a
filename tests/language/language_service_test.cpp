// The language service over a small program with an include file and the
// kit's library: diagnostics, definitions, references, hover, completion,
// the outline, folding, and unsaved texts over the disk.
#include "language_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "source_scan.h"

namespace kestrel::language {
namespace {

// Trailing numbers are 1-based line numbers. Position and At use the same numbering, with 0-based
// columns.
const char kProgram[] =
    "; prog.bas\n"                    // 1
    "LIBRARY VOLMAR.LIB\n"            // 2
    "INCLUDE MATH.INC\n"              // 3
    "\n"                              // 4
    "GLOBAL WORD TOTAL\n"             // 5
    "\n"                              // 6
    "RECORD POINT\n"                  // 7
    "FIELD WORD X\n"                  // 8
    "FIELD WORD Y\n"                  // 9
    "ENDRECORD\n"                     // 10
    "FUNCTION NONE MAIN\n"            // 11
    "LOCAL WORD COUNT\n"              // 12
    "BEGIN\n"                         // 13
    "  LET ( COUNT SQUARE ( 3 ) )\n"  // 14
    "  IF > ( COUNT 4 )\n"            // 15
    "    LET ( TOTAL COUNT )\n"       // 16
    "  ENDIF\n"                       // 17
    "ENDFUNCTION\n";                  // 18

// The comment above SQUARE is what Hover reports, and N is the parameter whose scope the tests
// check.
const char kMath[] =
    "; Squares a number.\n"             // 1
    "FUNCTION WORD SQUARE\n"            // 2
    "PARAMETER WORD N\n"                // 3
    "BEGIN\n"                           // 4
    "  LET ( EXIT_VALUE * ( N N ) )\n"  // 5
    "ENDFUNCTION\n";                    // 6

// The place of the `nth` occurrence of `word` on `line` of `text`.
Position At(const std::string& text, int line, const std::string& word, int nth = 1) {
  // LineIndex::Line takes the same 1-based line numbers as Position.
  LineIndex lines(text);
  const std::string_view l = lines.Line(line);
  size_t column = std::string_view::npos;
  // Runs `nth` times, and each search starts one past the previous hit. With nth = 2 it returns
  // the second occurrence.
  for (size_t from = 0; nth-- > 0; from = column + 1) column = l.find(word, from);
  EXPECT_NE(column, std::string_view::npos) << word << " on line " << line;
  return Position{line, static_cast<int>(column)};
}

Range WordRange(Position at, const std::string& word) {
  // The end column is exclusive: SQUARE at {14, 14} gives the range {14, 14} to {14, 20}.
  return Range{at, {at.line, at.column + static_cast<int>(word.size())}};
}

class LanguageServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prog_ = folder_.Write("prog.bas", kProgram);
    math_ = folder_.Write("math.inc", kMath);  // named in lower case: found as the compiler finds it
  }
  // Returns the report held by the service, so every call re-checks and refreshes what the
  // reference refers to.
  const CheckReport& CheckProgram() { return service_.Check(prog_); }

  kit::test::ScratchFolder folder_;
  std::string prog_, math_;
  LanguageService service_;
};

TEST_F(LanguageServiceTest, ACleanProgramReadsItsIncludeAndTheLibrary) {
  const CheckReport& r = CheckProgram();
  EXPECT_EQ(r.errors, 0);
  // At least the primary, the include and a library file are read. The primary always comes first.
  ASSERT_GE(r.files.size(), 3u);
  EXPECT_EQ(r.files[0], prog_);
  EXPECT_NE(std::find(r.files.begin(), r.files.end(), math_), r.files.end());
  for (const auto& [file, list] : r.diagnostics) EXPECT_TRUE(list.empty()) << file;
  // The include is read by exactly one primary, prog.bas.
  EXPECT_EQ(service_.PrimariesReading(math_), std::vector<std::string>{prog_});
}

TEST_F(LanguageServiceTest, DiagnosticsLieOnTheWordAtFaultElseOnTheWholeLine) {
  std::string text = kProgram;
  // Replaces the 12-character call "SQUARE ( 3 )" with an unknown word.
  text.replace(text.find("SQUARE ( 3 )"), 12, "NOSUCH");
  text.replace(text.find("    LET ( TOTAL COUNT )"), 23, "    STOP");
  service_.SetText(prog_, text);
  const CheckReport& r = CheckProgram();
  const auto& list = r.diagnostics.at(prog_);
  ASSERT_EQ(list.size(), 2u) << list[0].message;
  EXPECT_EQ(list[0].severity, Severity::Error);
  EXPECT_EQ(list[0].range, WordRange(At(text, 14, "NOSUCH"), "NOSUCH")) << list[0].message;
  // STOP has no word to blame, so its range covers the whole 8-character line.
  EXPECT_EQ(list[1].range, (Range{{16, 0}, {16, 8}})) << list[1].message;
  // Without a MAIN the report lies on the primary file's last line.
  service_.SetText(prog_, "LIBRARY VOLMAR.LIB\nGLOBAL WORD A\n\n");
  const auto& missing = CheckProgram().diagnostics.at(prog_);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].range, (Range{{2, 0}, {2, 13}})) << missing[0].message;
}

TEST_F(LanguageServiceTest, DefinitionsAcrossTheIncludeAndOfTheFileNamesOnItsLines) {
  CheckProgram();
  struct Case {
    const char* what;
    std::string file;
    Position at;
    std::string path;
    Position definition;
  };
  const Case cases[] = {
      {"a call of the include's function", prog_, At(kProgram, 14, "SQUARE"), math_, At(kMath, 2, "SQUARE")},
      {"just after the word", prog_, {14, At(kProgram, 14, "SQUARE").column + 6}, math_, At(kMath, 2, "SQUARE")},
      {"a local", prog_, At(kProgram, 16, "COUNT"), prog_, At(kProgram, 12, "COUNT")},
      {"a global", prog_, At(kProgram, 16, "TOTAL"), prog_, At(kProgram, 5, "TOTAL")},
      {"a parameter", math_, At(kMath, 5, "N"), math_, At(kMath, 3, "N")},
      {"a definition's own name", prog_, At(kProgram, 12, "COUNT"), prog_, At(kProgram, 12, "COUNT")},
      {"the include's name", prog_, At(kProgram, 3, "MATH"), math_, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Location> found = service_.Definition(c.file, c.at);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, c.path);
    EXPECT_EQ(found[0].range.start, c.definition);
  }
  const std::vector<Location> library = service_.Definition(prog_, At(kProgram, 14, "LET"));
  ASSERT_EQ(library.size(), 1u);
  // LET is vocabulary defined in a library file, found under a "/lib/" folder.
  EXPECT_NE(library[0].path.find("/lib/"), std::string::npos) << library[0].path;
  // A bracket, a line past the end and a column past the line's end each give no definition rather
  // than an error.
  EXPECT_TRUE(service_.Definition(prog_, At(kProgram, 14, "(")).empty());
  EXPECT_TRUE(service_.Definition(prog_, {99, 0}).empty());
  EXPECT_TRUE(service_.Definition(prog_, {14, 500}).empty());
}

TEST_F(LanguageServiceTest, ReferencesListEveryUseAndOnRequestTheDefinition) {
  CheckProgram();
  std::vector<Position> uses;
  for (const Location& l : service_.References(prog_, At(kProgram, 15, "COUNT"), true)) uses.push_back(l.range.start);
  EXPECT_EQ(uses, (std::vector<Position>{At(kProgram, 12, "COUNT"), At(kProgram, 14, "COUNT"),
                                         At(kProgram, 15, "COUNT"), At(kProgram, 16, "COUNT")}));
  // Passing false leaves out SQUARE's own definition in math.inc, leaving the one call in
  // prog.bas.
  const std::vector<Location> square = service_.References(math_, At(kMath, 2, "SQUARE"), false);
  ASSERT_EQ(square.size(), 1u);
  EXPECT_EQ(square[0].path, prog_);
}

TEST_F(LanguageServiceTest, HoverShowsSignaturePlaceAndTheCommentAbove) {
  CheckProgram();
  const auto square = service_.Hover(prog_, At(kProgram, 14, "SQUARE"));
  ASSERT_TRUE(square);
  // The signature is built from the FUNCTION line and its PARAMETER lines.
  EXPECT_EQ(square->signature, "FUNCTION WORD SQUARE ( WORD N )");
  EXPECT_EQ(square->comments, std::vector<std::string>{"; Squares a number."});
  // The range is the word hovered in prog.bas, not the definition in math.inc.
  EXPECT_EQ(square->range, WordRange(At(kProgram, 14, "SQUARE"), "SQUARE"));
  const auto count = service_.Hover(prog_, At(kProgram, 15, "COUNT"));
  ASSERT_TRUE(count);
  EXPECT_EQ(count->signature, "LOCAL WORD COUNT");
  ASSERT_FALSE(count->details.empty());
  EXPECT_EQ(count->details[0], "local variable, 2 bytes");
  const auto total = service_.Hover(prog_, At(kProgram, 16, "TOTAL"));
  ASSERT_TRUE(total);
  // details[1] gives TOTAL's address in hex and then in decimal.
  EXPECT_EQ(total->details[1], "RAM address 0x00 (0)");
  const auto let = service_.Hover(prog_, At(kProgram, 14, "LET"));
  ASSERT_TRUE(let);
  // An overloaded name: every one of its signatures.
  EXPECT_NE(let->signature.find("\nOPERATION NONE LET ( WORD A, WORD B )\n"), std::string::npos) << let->signature;
  EXPECT_EQ(let->details.back().rfind("library vocabulary, ", 0), 0u) << let->details.back();
  EXPECT_FALSE(service_.Hover(prog_, {4, 0}));
}

TEST_F(LanguageServiceTest, CompletionOffersWhatFitsWhereTheCursorIs) {
  CheckProgram();
  // Typed ahead of the last check: the words and the blocks come from the
  // current text, the names from the check.
  std::string text = kProgram;
  text += "GLOBAL WORD LIMIT CO\nGLOBAL W\n";
  text.insert(text.find("  IF >"), "  LET ( TOTAL co\n  WH\n");
  service_.SetText(prog_, text);
  auto labels = [&](Position at) {
    std::vector<std::string> out;
    for (const CompletionItem& c : service_.Complete(prog_, at)) out.push_back(c.label);
    return out;
  };
  auto has = [](const std::vector<std::string>& list, const char* label) {
    return std::find(list.begin(), list.end(), label) != list.end();
  };
  // Column 16 is the end of the lower-case "co". Matching ignores case, and every label offered
  // starts with "CO".
  const std::vector<std::string> inside = labels({15, 16});
  EXPECT_TRUE(has(inside, "COUNT"));
  EXPECT_TRUE(std::all_of(inside.begin(), inside.end(), [](const std::string& l) { return l.rfind("CO", 0) == 0; }));
  const std::vector<std::string> outside = labels({21, 20});
  EXPECT_FALSE(has(outside, "COUNT"));
  // After "WH" at a statement's start, statements fit and types do not.
  const std::vector<std::string> statement = labels({16, 4});
  EXPECT_TRUE(has(statement, "WHILE"));
  EXPECT_FALSE(has(statement, "WORD"));
  // After "GLOBAL W" a type is wanted, so WORD is offered and WHILE is not.
  const std::vector<std::string> type = labels({22, 8});
  EXPECT_TRUE(has(type, "WORD"));
  EXPECT_FALSE(has(type, "WHILE"));
  // Everything in scope with an empty prefix: the library's, the
  // program's, the function's own; the call shows its signature.
  const std::vector<CompletionItem> all = service_.Complete(prog_, {14, 8});
  auto item = [&](const char* label) {
    return std::find_if(all.begin(), all.end(), [&](const CompletionItem& c) { return c.label == label; });
  };
  ASSERT_NE(item("SQUARE"), all.end());
  EXPECT_EQ(item("SQUARE")->detail, "FUNCTION WORD SQUARE ( WORD N )");
  ASSERT_NE(item("PRINT"), all.end());
  EXPECT_TRUE(item("PRINT")->library);
  EXPECT_NE(item("TOTAL"), all.end());
  // X is a field of the record POINT.
  EXPECT_NE(item("X"), all.end());
  EXPECT_EQ(item("N"), all.end());                        // SQUARE's parameter
  EXPECT_EQ(item("__STARTUP"), all.end());                // the library's vectors are not for programs to call
  EXPECT_TRUE(service_.Complete(prog_, {1, 5}).empty());  // in a comment
}

// Where a statement starts, what the place takes comes first: in a
// FUNCTION's code the vocabulary and the program's procedures, then the
// statements, then the directives (what only stands outside a procedure is
// not offered there); in a header, its statements; outside, the
// declarations.
TEST_F(LanguageServiceTest, CompletionOffersWhatTheStatementsPlaceTakesFirst) {
  CheckProgram();
  std::string text = kProgram;
  text.insert(text.find("  IF >"), "  \n  PR\n  pr\n");  // in MAIN's code: lines 16 to 18
  text.insert(text.find("LOCAL WORD COUNT"), "P\n");     // MAIN's header: line 12
  text += "\n";                                          // outside: line 23
  service_.SetText(prog_, text);
  auto labels = [&](Position at) {
    std::vector<std::string> out;
    for (const CompletionItem& c : service_.Complete(prog_, at)) out.push_back(c.label);
    return out;
  };
  auto index = [](const std::vector<std::string>& list, const std::string& label) {
    const auto it = std::find(list.begin(), list.end(), label);
    EXPECT_NE(it, list.end()) << label;
    return it - list.begin();
  };

  const std::vector<CompletionItem> code = service_.Complete(prog_, {16, 2});  // in MAIN, before IF
  ASSERT_FALSE(code.empty());
  // Definitions lead the list, and the first item of any other kind marks where the keywords
  // start.
  const auto firstKeyword = std::find_if(code.begin(), code.end(),
                                         [](const CompletionItem& c) { return c.kind != CompletionKind::Definition; });
  for (auto c = code.begin(); c != firstKeyword; ++c) EXPECT_EQ(c->kind, CompletionKind::Definition) << c->label;
  ASSERT_NE(firstKeyword, code.begin());
  // After the keywords start, a definition may only appear if its label does not begin with a
  // letter.
  for (auto c = firstKeyword; c != code.end(); ++c)
    EXPECT_TRUE(c->kind != CompletionKind::Definition || !std::isalpha(static_cast<unsigned char>(c->label[0])))
        << c->label << " after the statements";
  std::vector<std::string> all;
  for (const CompletionItem& c : code) all.push_back(c.label);
  EXPECT_LT(index(all, "SQUARE"), index(all, "IF"));
  EXPECT_LT(index(all, "IF"), index(all, "IFDEF"));
  for (const char* outside : {"FUNCTION", "GLOBAL"})
    EXPECT_EQ(std::find(all.begin(), all.end(), outside), all.end()) << outside;

  struct Case {
    const char* what;
    Position at;
    std::vector<std::string> leading;  // the first labels, in this order
    const char* later;                 // a label after every one of them, or not offered
  };
  const Case cases[] = {
      {"code, PR", {17, 4}, {"PRINT", "PRINTS", "PRINTHEX"}, "PROTOTYPE"},
      {"code, pr typed in lower case", {18, 4}, {"PRINT", "PRINTS", "PRINTHEX"}, "PROTOTYPE"},
      {"header, P", {12, 1}, {"PROTOTYPE", "PROTO", "PARAMETER", "PARAM"}, "PRINT"},
      {"outside", {23, 0}, {"BREAK", "WATCH", "ANOTE", "GLOBAL"}, "IF"},
      {"a record's field", {9, 1}, {"FIELD"}, "FUNCTION"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> list = labels(c.at);
    ASSERT_GE(list.size(), c.leading.size());
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.begin() + static_cast<long>(c.leading.size())), c.leading);
    const auto later = std::find(list.begin(), list.end(), c.later);
    // The later label either is not offered or comes after all the leading ones.
    EXPECT_TRUE(later == list.end() || later - list.begin() >= static_cast<long>(c.leading.size())) << c.later;
  }
}

// Asked before any check (just after the file was opened), every look-up
// that needs the program's names checks first and answers in full: the
// vocabulary and the program's procedures, not the keywords alone; the
// hover, definition, references and outline of a name of an include.
TEST_F(LanguageServiceTest, LookUpsBeforeTheFirstCheckWaitForIt) {
  const Position square = At(kProgram, 14, "SQUARE");
  struct Case {
    const char* what;
    std::function<bool(LanguageService&, const std::string&)> answered;
  } cases[] = {
      {"completion",
       [](LanguageService& s, const std::string& p) {
         std::vector<std::string> labels;
         for (const CompletionItem& c : s.Complete(p, {14, 2})) labels.push_back(c.label);
         for (const char* wanted : {"PRINT", "SQUARE", "WHILE"})
           if (std::find(labels.begin(), labels.end(), wanted) == labels.end()) return false;
         return true;
       }},
      {"hover",
       [&](LanguageService& s, const std::string& p) {
         const std::optional<HoverInfo> h = s.Hover(p, square);
         return h && h->signature.find("SQUARE") != std::string::npos;
       }},
      {"definition", [&](LanguageService& s, const std::string& p) { return s.Definition(p, square).size() == 1; }},
      {"references", [&](LanguageService& s, const std::string& p) { return !s.References(p, square, true).empty(); }},
      {"outline", [](LanguageService& s, const std::string& p) { return !s.Symbols(p).empty(); }},
  };
  for (const Case& c : cases) {
    // A new service per case, given the text but never checked, so each look-up must run the check
    // itself.
    LanguageService fresh;
    fresh.SetText(prog_, kProgram);
    EXPECT_TRUE(c.answered(fresh, prog_)) << c.what;
    // The look-up left a check behind for the file.
    EXPECT_NE(fresh.LastCheck(prog_), nullptr) << c.what;
  }
}

// What completion offers comes from the lexicon: the statement words the
// compiler accepts in the place (and the procedures where code is), and in
// an argument the names of the kind it takes.
TEST_F(LanguageServiceTest, CompletionFollowsThePlaceAndTheArgumentKind) {
  // The trailing numbers continue kProgram's 1-based line numbering.
  const std::string text = std::string(kProgram) +
                           "DEFINE LIMIT 10\n"  // 19
                           "FUNCTION NONE F\n"  // 20
                           "LOCAL WORD K\n"     // 21
                           "BEGIN\n"            // 22
                           "  : TOP\n"          // 23
                           "  GOTO T\n"         // 24
                           "  IFDEF L\n"        // 25
                           "  LET ( K 1 )\n"    // 26
                           "ENDFUNCTION\n"      // 27
                           "RECORD R\n"         // 28
                           "FIELD W\n";         // 29
  service_.SetText(prog_, text);
  struct Case {
    Position at;
    std::vector<const char*> offered, left_out;
  };
  const Case cases[] = {
      {{6, 0}, {"GLOBAL", "FUNCTION", "INCLUDE", "DEFINE"}, {"WHILE", "LOCAL", "PRINT", "SQUARE"}},  // outside
      {{21, 0}, {"LOCAL", "BEGIN", "PARAMETER", "DEFINE"}, {"WHILE", "GLOBAL", "SQUARE"}},           // a header
      {{26, 2}, {"WHILE", "GOTO", "SQUARE", "PRINT", "LIMIT"}, {"GLOBAL", "LOCAL", "BEGIN"}},        // code
      {{29, 0}, {"FIELD", "ENDRECORD"}, {"GLOBAL", "WHILE"}},                                        // a record
      {{24, 8}, {"TOP"}, {"TOTAL", "WHILE"}},                                                        // GOTO: a label
      {{25, 9}, {"LIMIT"}, {"LEN", "LOCAL"}},                                                        // IFDEF: a DEFINE
      {{29, 7}, {"WORD"}, {"FIELD", "TOTAL"}},                                                       // FIELD: a type
  };
  for (const Case& c : cases) {
    std::vector<std::string> labels;
    for (const CompletionItem& item : service_.Complete(prog_, c.at)) labels.push_back(item.label);
    for (const char* l : c.offered)
      EXPECT_NE(std::find(labels.begin(), labels.end(), l), labels.end()) << l << " at line " << c.at.line;
    for (const char* l : c.left_out)
      EXPECT_EQ(std::find(labels.begin(), labels.end(), l), labels.end()) << l << " at line " << c.at.line;
  }
  // The console profile has no BRANCHON.
  auto offers = [&](LanguageService& s, const char* label) {
    for (const CompletionItem& item : s.Complete(prog_, {26, 2}))
      if (item.label == label) return true;
    return false;
  };
  // A service built without a profile offers BRANCHON in code.
  EXPECT_TRUE(offers(service_, "BRANCHON"));
  LanguageService console(kestrel::Profile::Console);
  console.SetText(prog_, text);
  EXPECT_STREQ(console.Profile(), "console");
  EXPECT_FALSE(offers(console, "BRANCHON"));
  EXPECT_TRUE(offers(console, "WHILE"));
}

TEST_F(LanguageServiceTest, TheOutlineHasProceduresGlobalsAndRecordsWithTheirMembers) {
  CheckProgram();
  const std::vector<DocumentSymbol> symbols = service_.Symbols(prog_);
  std::vector<std::string> names;
  for (const DocumentSymbol& s : symbols) names.push_back(s.name);
  // Only prog.bas's own definitions appear, in source order. SQUARE belongs to math.inc's outline.
  EXPECT_EQ(names, (std::vector<std::string>{"TOTAL", "POINT", "MAIN"}));
  ASSERT_EQ(symbols.size(), 3u);
  EXPECT_EQ(symbols[1].kind, DefinitionKind::Record);
  ASSERT_EQ(symbols[1].children.size(), 2u);
  EXPECT_EQ(symbols[1].children[1].name, "Y");
  // The ranges run from the start of the opening line to the end of the closing word, exclusive.
  // ENDRECORD is 9 characters and ENDFUNCTION is 11.
  EXPECT_EQ(symbols[1].range, (Range{{7, 0}, {10, 9}}));
  EXPECT_EQ(symbols[2].range, (Range{{11, 0}, {18, 11}}));
  // The selection covers just the name.
  EXPECT_EQ(symbols[2].selection, WordRange(At(kProgram, 11, "MAIN"), "MAIN"));
  ASSERT_EQ(symbols[2].children.size(), 1u);
  // MAIN's only child is its local COUNT.
  EXPECT_EQ(symbols[2].children[0].name, "COUNT");
  const std::vector<DocumentSymbol> math = service_.Symbols(math_);
  ASSERT_EQ(math.size(), 1u);
  EXPECT_EQ(math[0].detail, "FUNCTION WORD SQUARE ( WORD N )");
}

TEST_F(LanguageServiceTest, AnUnsavedIncludeWinsOverTheDisk) {
  const std::string unsaved =
      "\n\nFUNCTION WORD SQUARE\nPARAMETER WORD M\nBEGIN\n  LET ( EXIT_VALUE * ( M M ) )\n  bogus\nENDFUNCTION\n";
  // Set under another spelling of its name: the service names it as set.
  service_.SetText(folder_.Path("MATH.INC"), unsaved);
  const CheckReport& r = CheckProgram();
  const std::string setAs = LanguageService::NormalPath(folder_.Path("MATH.INC"));
  ASSERT_EQ(r.diagnostics.count(setAs), 1u);
  ASSERT_EQ(r.diagnostics.at(setAs).size(), 1u);
  EXPECT_EQ(r.diagnostics.at(setAs)[0].range.start.line, 7);
  const std::vector<Location> found = service_.Definition(prog_, At(kProgram, 14, "SQUARE"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, setAs);
  EXPECT_EQ(found[0].range.start, At(unsaved, 3, "SQUARE"));
  // The hover shows the unsaved parameter M, not the disk file's N.
  EXPECT_EQ(service_.Hover(prog_, At(kProgram, 14, "SQUARE"))->signature, "FUNCTION WORD SQUARE ( WORD M )");
  // Removed, the disk's text is read again.
  service_.RemoveText(setAs);
  EXPECT_EQ(CheckProgram().errors, 0);
  // With the unsaved text gone, the definition points at the lower-case file on disk again.
  EXPECT_EQ(service_.Definition(prog_, At(kProgram, 14, "SQUARE"))[0].path, math_);
}

TEST_F(LanguageServiceTest, AVanishedPrimaryFileIsAnErrorNotACrash) {
  const std::string gone = folder_.Path("gone.bas");
  const CheckReport& r = service_.Check(gone);
  // The missing file is reported either as an error count or through the failed flag.
  EXPECT_GT(r.errors + (r.failed ? 1 : 0), 0);
  EXPECT_EQ(r.files[0], gone);
  EXPECT_TRUE(service_.Symbols(gone).empty());
  EXPECT_TRUE(service_.Complete(gone, {1, 0}).empty());
  // Outline, completion and folds on the missing file return empty results.
  EXPECT_TRUE(service_.Folds(gone).empty());
}

TEST(SourceScan, WordsAsTheReaderSplitsThem) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"PRINT(X) ; a comment", {"PRINT", "(", "X", ")"}},
      {"LET ( A, 5 )", {"LET", "(", "A", "5", ")"}},
      {"PRINTS ( \"a; b\" ) ; c", {"PRINTS", "(", "\"a; b\"", ")"}},
      {"PRINTS ( \"say \\\"hi\\\"\" )", {"PRINTS", "(", "\"say \\\"hi\\\"\"", ")"}},
      {"LET ( A + ( A ~ dropped\n   ~ 2 ) )", {"LET", "(", "A", "+", "(", "A", "2", ")", ")"}},
      {"VALUE@LOG[0]", {"VALUE", "@", "LOG", "[", "0", "]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const LineIndex lines(c.text);
    const ScannedText scan = ScanText(c.text);
    // Each case text must scan as exactly one statement.
    ASSERT_EQ(scan.statements.size(), 1u);
    std::vector<std::string> words;
    for (const ScannedWord& w : scan.statements[0].words) words.push_back(WordText(w, lines));
    EXPECT_EQ(words, c.words);
  }
}

TEST_F(LanguageServiceTest, FoldsFollowTheBlocksAndTheCommentRuns) {
  const std::string text =
      "; one\n; two\nFUNCTION NONE MAIN\nBEGIN\n  WHILE < ( A 3 )\n    IF > ( A 1 )\n    ELSE\n    ENDIF\n"
      "  LOOP\n  REPEAT\n  UNTIL == ( A 0 )\nENDFUNCTION\nRECORD R\nFIELD WORD F\nENDREC\n"
      "FUNCTION NONE LEFT\nBEGIN\n  IF 1B\nFUNCTION NONE NEXT\nBEGIN\nENDFUNCTION\n";
  service_.SetText(prog_, text);
  std::vector<std::pair<int, int>> folds;
  for (const FoldingRange& f : service_.Folds(prog_)) folds.emplace_back(f.startLine, f.endLine);
  // Fold lines are 1-based. The comment run is 1–2 and MAIN is 3–12; ELSE does not split the IF at
  // 6–8; ENDREC closes the record at 13–15. LEFT, never closed, folds to 18, the line before
  // NEXT's FUNCTION on 19, and its unclosed IF gets no fold.
  EXPECT_EQ(folds, (std::vector<std::pair<int, int>>{
                       {1, 2}, {3, 12}, {5, 9}, {6, 8}, {10, 11}, {13, 15}, {16, 18}, {19, 21}}));
}

}  // namespace
}  // namespace kestrel::language
