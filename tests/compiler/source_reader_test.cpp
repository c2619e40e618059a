/*
 * Tests the statement reader, which turns source text into statements of words. Most tests write
 * text into a scratch folder with `ReadText`, open it as the primary file and call `ReadStatement`
 * until it returns nonzero, keeping each statement's words and every report line. The words come
 * from `Word(cx, i)` for `i` below `cx.WordCount`. Other tests drive `OpenSourceFile`,
 * `ReadStatement` and `ResetSourceReader` by hand on a context of their own, to check nesting of
 * included files, search folders and the open-file limit. Each test's reader is reset at its end
 * because the primary file stays open after its last statement.
 */
#include <string>
#include <vector>

#include "source_reader.h"
#include "test_support.h"

namespace kestrel::test {
namespace {

using Words = std::vector<std::string>;

// Holds the statements in the order they were read, and the report lines they produced.
struct ReadResult {
  std::vector<Words> statements;
  RecordingSink sink;
};

// Reads every statement of the file `name` (already written in `dir`).
ReadResult ReadFile(const ScratchDir& dir, const std::string& name) {
  (void)dir;
  ReadResult r;
  OwnContext own;
  CompileContext& cx = own.cx;
  // The sink is set before the resets, so that any report from them also reaches `r.sink`.
  SetReportSink(cx, &r.sink);
  ResetReportState(cx);
  ResetSourceReader(cx);
  // With the three search folders empty, only the name as given is tried.
  cx.SourceDir.clear();
  cx.LibPathDir.clear();
  cx.DefaultLibraryDir.clear();
  EXPECT_EQ(OpenSourceFile(cx, name.c_str(), false), 0);
  for (;;) {
    // `ReadStatement` leaves `LineStatus` negative for a statement in error, so it is cleared
    // before each statement and counted after it.
    cx.LineStatus = 0;
    // At the end of the primary file the result is -1, as the include test below checks.
    if (ReadStatement(cx) != 0) break;
    if (cx.LineStatus < 0) ++cx.ErrorLineCount;  // as the compile run counts lines
    Words words;
    for (int i = 0; i < cx.WordCount; ++i) words.emplace_back(Word(cx, i));
    r.statements.push_back(words);
  }
  ResetSourceReader(cx);  // the primary file stays open at its end
  SetReportSink(cx, nullptr);
  return r;
}

// Every report therefore names `src.bas`.
ReadResult ReadText(const std::string& text) {
  ScratchDir dir;
  dir.Write("src.bas", text);
  return ReadFile(dir, "src.bas");
}

struct SplitCase {
  const char* text;
  Words words;
};

TEST(SourceReader, SplitsStatementsIntoWords) {
  // Outside literals words are upper-cased, and spaces, commas and control bytes separate them.
  // Brackets and `! @ | : [ ]` are words of their own, and `;` starts a comment. A literal keeps
  // its opening quote and loses its closing one. For example `'a\x41\d066\l'` gives `'aAB` plus a
  // line feed. The escapes `\\`, `\"` and `\'` give the bare character, `\r` and `\R` give a
  // carriage return, and `\L` a line feed. A CR before the LF is dropped, while a lone CR stays in
  // the word.
  const SplitCase cases[] = {
      {"IF(A<B)\n", {"IF", "(", "A<B", ")"}},
      {"x = 'a\\x41\\d066\\l'\n", {"X", "=", "'aAB\n"}},
      {"PRINT 'Q'\n", {"PRINT", "'Q"}},
      {"\n", {""}},
      {"   \t  \n", {""}},
      {"; only a comment\n", {""}},
      {"A;B\n", {"A"}},
      {"'A;B'\n", {"'A;B"}},
      {"a,b\n", {"A", "B"}},
      {"a b\n", {"A", "B"}},
      {"a(b)\n", {"A", "(", "B", ")"}},
      {"\"open' done\n", {"\"open", "DONE"}},
      {"x[3]!y@z|w:\n", {"X", "[", "3", "]", "!", "Y", "@", "Z", "|", "W", ":"}},
      {"((a\n", {"(", "(", "A"}},
      {"abc\"lit\"def\n", {"ABC", "\"lit", "DEF"}},
      {"'\\\\\\\"\\''\n", {"'\\\"'"}},
      {"'\\r\\R\\L'\n", {"'\r\r\n"}},
      {"'\\d300'\n", {"',"}},  // 300 kept to 8 bits is 44, a comma
      {"mixed Case\x10word\x12x\n", {"MIXED", "CASE", "WORD", "X"}},
      {"crlf\r\nnext\n", {"CRLF"}},
      {"lone\rcr\n", {"LONE\rCR"}},
  };
  for (const auto& c : cases) {
    const ReadResult r = ReadText(c.text);
    // Only the first statement is compared, and no case may produce a report line.
    ASSERT_FALSE(r.statements.empty()) << c.text;
    EXPECT_EQ(r.statements[0], c.words) << c.text;
    EXPECT_TRUE(r.sink.lines.empty()) << c.text << r.sink.Joined();
  }
}

TEST(SourceReader, ContinuationSkipsToTheTildeOfTheNextLine) {
  const ReadResult r = ReadText("A B ~ ignored here\n   junk ~ C D\nE\n");
  ASSERT_EQ(r.statements.size(), 2u);
  EXPECT_EQ(r.statements[0], (Words{"A", "B", "C", "D"}));
  EXPECT_EQ(r.statements[1], (Words{"E"}));

  // A tilde inside a literal continues the line too.
  const ReadResult lit = ReadText("X 'ab~cd\n  ~ef'\n");
  // Inside a literal, `ab` continues with `ef` from after the next line's tilde, giving one word
  // `'abef`.
  ASSERT_EQ(lit.statements.size(), 1u);
  EXPECT_EQ(lit.statements[0], (Words{"X", "'abef"}));
}

TEST(SourceReader, ReportsEachMalformedLiteralAgainstItsLine) {
  const ReadResult r = ReadText("ok\nA ~\nB C\nx '\\x4g'\ny 'open\nz '\\\n");
  // In the IDE format the file and line stand on one line and the statement's words so far on the
  // next. The console joins them on one line. For every report here the two line numbers differ by
  // one.
  const std::string ide =
      "src.bas(2) \n"
      "A\n"
      "    ERROR: Line extension not continued on next line\n"
      "src.bas(3) \n"
      "X\n"
      "    ERROR: Illegal hexidecimal value in literal escape sequence.\n"
      "src.bas(4) \n"
      "Y 'open\n"
      "    ERROR: Unterminated literal string\n"
      "src.bas(5) \n"
      "Z '\n"
      "    ERROR: Unterminated literal string\n"
      "    ERROR: Incomplete escape sequence\n";
  const std::string console =
      "src.bas(3)  A\n"
      "    ERROR: Line extension not continued on next line\n"
      "src.bas(4)  X\n"
      "    ERROR: Illegal hexidecimal value in literal escape sequence.\n"
      "src.bas(5)  Y 'open\n"
      "    ERROR: Unterminated literal string\n"
      "src.bas(6)  Z '\n"
      "    ERROR: Unterminated literal string\n"
      "    ERROR: Incomplete escape sequence\n";
  EXPECT_EQ(r.sink.Joined(), TestConsole() ? console : ide);
  // The statement whose continuation failed ends at the next line's end;
  // a literal in error still yields the word built so far.
  ASSERT_EQ(r.statements.size(), 5u);
  // `A ~` took `B C` as its failed continuation, so `B C` yields no statement of its own.
  EXPECT_EQ(r.statements[1], (Words{"A"}));
  EXPECT_EQ(r.statements[2], (Words{"X", "'\x04"}));
  EXPECT_EQ(r.statements[3], (Words{"Y", "'open"}));
  EXPECT_EQ(r.statements[4], (Words{"Z", "'"}));
}

// `\x` consumes two characters even when the second is not a hex digit. Here `4` gives 0x04, `g`
// is dropped with an error, and the `1` after it stays literal text.
TEST(SourceReader, HexEscapeWithABadDigitStillTakesTwoCharacters) {
  const ReadResult r = ReadText("'\\x4g1'\n");
  ASSERT_EQ(r.statements.size(), 1u);
  EXPECT_EQ(r.statements[0], (Words{"'\x04" "1"}));
  EXPECT_NE(r.sink.Joined().find("Illegal hexidecimal value in literal escape sequence."), std::string::npos);
}

TEST(SourceReader, LastLineOfAnIncludedFileEndsWithTheFile) {
  OwnContext own;
  CompileContext& cx = own.cx;
  ScratchDir dir;
  dir.Write("main.bas", "FIRST\nLAST PART\n");
  dir.Write("inc.inc", "ONE\nTWO");  // no line feed at the end
  ReadResult r;
  SetReportSink(cx, &r.sink);
  ResetReportState(cx);
  ResetSourceReader(cx);
  cx.SourceDir.clear();
  ASSERT_EQ(OpenSourceFile(cx, "main.bas", false), 0);
  ASSERT_EQ(ReadStatement(cx), 0);
  EXPECT_STREQ(Word(cx, 0), "FIRST");
  // A `true` second argument records the path (see the search test). The include is stacked on
  // `main.bas`, so the depth is 2 and lines are numbered within the include.
  ASSERT_EQ(OpenSourceFile(cx, "inc.inc", true), 0);
  EXPECT_EQ(SourceFileDepth(cx), 2);
  ASSERT_EQ(ReadStatement(cx), 0);
  EXPECT_STREQ(Word(cx, 0), "ONE");
  EXPECT_STREQ(CurrentSourcePath(cx), "inc.inc");
  EXPECT_EQ(CurrentSourceLine(cx), 1);
  // The include's last line ends with the file, line feed or not.
  ASSERT_EQ(ReadStatement(cx), 0);
  ASSERT_EQ(cx.WordCount, 1);
  EXPECT_STREQ(Word(cx, 0), "TWO");
  EXPECT_STREQ(CurrentSourcePath(cx), "inc.inc");
  EXPECT_EQ(CurrentSourceLine(cx), 2);
  ASSERT_EQ(ReadStatement(cx), 0);
  ASSERT_EQ(cx.WordCount, 2);
  EXPECT_STREQ(Word(cx, 0), "LAST");
  EXPECT_STREQ(Word(cx, 1), "PART");
  EXPECT_STREQ(CurrentSourcePath(cx), "main.bas");
  EXPECT_EQ(CurrentSourceLine(cx), 2);
  EXPECT_EQ(ReadStatement(cx), -1);
  // The primary file stays open at its end, for reports about the end.
  EXPECT_EQ(SourceFileDepth(cx), 1);
  ResetSourceReader(cx);
  SetReportSink(cx, nullptr);
}

TEST(SourceReader, PartialStatementAtTheEndOfThePrimaryFileIsDropped) {
  // The last statement is still being continued by `~`, with a literal open, when the file ends.
  // It is dropped without any report.
  const ReadResult r = ReadText("A\nB 'open ~");
  ASSERT_EQ(r.statements.size(), 1u);
  EXPECT_TRUE(r.sink.lines.empty());
}

TEST(SourceReader, LongPhysicalLinesArriveInPiecesCountedAsLines) {
  std::string text(3000, 'a');
  text += "\nB\n";
  const ReadResult r = ReadText(text);
  // 2047 characters, then the rest: the first piece has no line feed, so
  // the word continues into the second piece.
  ASSERT_EQ(r.statements.size(), 2u);
  EXPECT_EQ(r.statements[0][0], std::string(3000, 'A'));
  EXPECT_EQ(r.statements[1][0], "B");
}

// Outside the console profile, `COMMON.LIB` is tried in `LibPathDir` before `DefaultLibraryDir`
// and matches `Common.Lib` despite the case. The reported path is the folder followed by the name
// as written.
TEST(SourceReader, SearchFoldersAreTriedInOrderAndNamesMatchInAnyCase) {
  OwnContext own;
  CompileContext& cx = own.cx;
  ScratchDir dir;
  dir.Write("src/prog.bas", "");
  dir.Write("libpath/Common.Lib", "FROMLIBPATH\n");
  dir.Write("default/common.lib", "FROMDEFAULT\n");
  dir.Write("default/only.lib", "ONLYDEFAULT\n");
  ResetSourceReader(cx);
  cx.SourceDir = "src/";
  cx.LibPathDir = "libpath/";
  cx.DefaultLibraryDir = "default/";
  if (TestConsole()) {
    // The console profile opens a name as written, without search folders.
    EXPECT_EQ(OpenSourceFile(cx, "COMMON.LIB", true), -1);
    EXPECT_EQ(OpenSourceFile(cx, "SRC/PROG.BAS", false), 0);
    EXPECT_STREQ(CurrentSourcePath(cx), "SRC/PROG.BAS");
  } else {
    ASSERT_EQ(OpenSourceFile(cx, "COMMON.LIB", true), 0);
    EXPECT_STREQ(CurrentSourcePath(cx), "libpath/COMMON.LIB");
    ASSERT_EQ(ReadStatement(cx), 0);
    EXPECT_STREQ(Word(cx, 0), "FROMLIBPATH");
    // Only a file opened with `true` is recorded, under the name as given.
    EXPECT_TRUE(IsRecordedFile(cx, "COMMON.LIB"));
    EXPECT_FALSE(IsRecordedFile(cx, "common.lib"));  // recorded paths compare exactly
    ASSERT_EQ(OpenSourceFile(cx, "ONLY.LIB", false), 0);
    EXPECT_STREQ(CurrentSourcePath(cx), "default/ONLY.LIB");
    EXPECT_FALSE(IsRecordedFile(cx, "ONLY.LIB"));
    EXPECT_EQ(OpenSourceFile(cx, "MISSING.LIB", false), -1);
    // The failed open leaves both earlier files, `COMMON.LIB` and `ONLY.LIB`, on the stack.
    EXPECT_EQ(SourceFileDepth(cx), 2);
  }
  ResetSourceReader(cx);
  cx.LibPathDir.clear();
  cx.DefaultLibraryDir.clear();
}

TEST(SourceReader, DirectoriesAndMissingFilesDoNotOpen) {
  OwnContext own;
  CompileContext& cx = own.cx;
  ScratchDir dir;
  std::filesystem::create_directory(dir.path() / "folder.inc");
  ResetSourceReader(cx);
  cx.SourceDir.clear();
  // A directory named like a source file does not open, and neither does an empty name; the depth
  // stays 0.
  EXPECT_EQ(OpenSourceFile(cx, "folder.inc", false), -1);
  EXPECT_EQ(OpenSourceFile(cx, "", false), -1);
  EXPECT_EQ(SourceFileDepth(cx), 0);
}

TEST(SourceReader, RefusesAnEleventhOpenFile) {
  OwnContext own;
  CompileContext& cx = own.cx;
  ScratchDir dir;
  dir.Write("f.inc", "X\n");
  RecordingSink sink;
  SetReportSink(cx, &sink);
  ResetReportState(cx);
  ResetSourceReader(cx);
  cx.SourceDir.clear();
  // The same file may be open many times at once, up to `kMaxSourceFiles` entries. The refused
  // open also sets `LineStatus` to -1.
  for (int i = 0; i < kMaxSourceFiles; ++i) ASSERT_EQ(OpenSourceFile(cx, "f.inc", false), 0) << i;
  EXPECT_EQ(OpenSourceFile(cx, "f.inc", false), -1);
  EXPECT_EQ(SourceFileDepth(cx), kMaxSourceFiles);
  EXPECT_EQ(cx.LineStatus, -1);
  ResetSourceReader(cx);
  EXPECT_EQ(SourceFileDepth(cx), 0);
  SetReportSink(cx, nullptr);
}

TEST(SourceReader, WordAndTextLimitsAreReportedAndNeverOverrun) {
  std::string manyWords;
  // The statement keeps exactly `MaxWords` words and reports once. The following line is read
  // normally.
  for (int i = 0; i < MaxWords(TestConsole()) + 50; ++i) manyWords += "w ";
  manyWords += "\nNEXT\n";
  const ReadResult words = ReadText(manyWords);
  ASSERT_EQ(words.statements.size(), 2u);
  EXPECT_EQ(static_cast<int>(words.statements[0].size()), MaxWords(TestConsole()));
  EXPECT_NE(words.sink.Joined().find("    ERROR: Too many words in a single line"), std::string::npos);
  EXPECT_EQ(words.statements[1], (Words{"NEXT"}));

  std::string longText;
  // Each piece ends with ` ~` and the next line starts with `~`, so no text is skipped. The 40
  // pieces total 60000 characters; the stored words, each counted with one separator, must fit
  // within `LineTextSize` plus one.
  for (int i = 0; i < 40; ++i) longText += std::string(1500, 'x') + " ~\n~";
  longText += "\nNEXT\n";
  const ReadResult text = ReadText(longText);
  ASSERT_EQ(text.statements.size(), 2u);
  EXPECT_NE(text.sink.Joined().find("    ERROR: Line too long"), std::string::npos);
  size_t stored = 0;
  for (const auto& w : text.statements[0]) stored += w.size() + 1;
  EXPECT_LE(stored, static_cast<size_t>(LineTextSize(TestConsole())) + 1);
  EXPECT_EQ(text.statements[1], (Words{"NEXT"}));
}

TEST(SourceReader, ArbitraryBytesGiveReportsNotCrashes) {
  std::string bytes;
  unsigned state = 12345;
  // A linear congruential sequence gives 200000 bytes from bits 16 to 23 of its state. Two NULs, a
  // quote and an unfinished `\x` escape then end the file without a line feed.
  for (int i = 0; i < 200000; ++i) {
    state = state * 1103515245u + 12345u;
    bytes += static_cast<char>(state >> 16);
  }
  bytes += std::string("\0\0\"\\x", 5);
  const ReadResult r = ReadText(bytes);
  EXPECT_FALSE(r.statements.empty());
}

}  // namespace
}  // namespace kestrel::test
