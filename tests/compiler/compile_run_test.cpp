/*
 * Tests the compiler at the level of a whole run and of its report and startup internals: output
 * names derived from the primary path, the exact report lines a run sends to a RecordingSink, the
 * per-statement error header and its wrapping, byte escaping, and the startup code that lays out
 * static data and calls MAIN. Whole runs go through CompileRun with TestOptions inside a
 * ScratchDir. The report tests drive a CompileContext directly: they attach a sink and reset the
 * report state before reporting, and detach the sink with SetReportSink(cx, nullptr) at the end.
 * Expected texts branch on TestConsole(), because the console profile words and lays out reports
 * differently and lacks some checks.
 */
#include <cstring>
#include <string>

#include "constants.h"
#include "object_stream.h"
#include "source_reader.h"
#include "symbol_table.h"
#include "test_support.h"

namespace kestrel::test {
namespace {

// Each case gives the path passed in, the expected primary path, the source directory and the base
// name that the other file names are built from.
TEST(FileNames, AreDerivedFromThePrimaryPath) {
  struct Case {
    const char* path;
    const char* primary;
    const char* dir;
    const char* base;
  };
  // The console profile keeps the directory out of the checks and expects only the primary path,
  // base name and token file.
  if (TestConsole()) {
    // The whole name counts: no 8.3 limit.
    const Case cases[] = {
        {"prog", "prog.bas", "", "prog"},
        {"prog.bas", "prog.bas", "", "prog"},
        {"verylongname.bas", "verylongname.bas", "", "verylongname"},
        {"abcdefghi", "abcdefghi.bas", "", "abcdefghi"},
        {"lastline2.bas", "lastline2.bas", "", "lastline2"},
        {"ab.c.bas", "ab.c.bas", "", "ab.c"},
        {"sub/p.bas", "sub/p.bas", "", "p"},
        {"sub.d/prog", "sub.d/prog.bas", "", "prog"},
    };
    // A name without an extension gets ".bas" appended. Only the last dot counts, so "ab.c.bas"
    // has base "ab.c".
    for (const auto& c : cases) {
      const FileNames n = DeriveFileNames(c.path, TestProfile());
      EXPECT_EQ(n.primaryPath, c.primary) << c.path;
      EXPECT_EQ(n.baseName, c.base) << c.path;
      EXPECT_EQ(n.tokenFile, std::string(c.base) + ".tkn");
    }
  } else {
    // A dot inside a directory name ("a.b/") is not an extension, and "C:demo" has no separator,
    // so its directory stays empty.
    const Case cases[] = {
        {"C:\\work\\demo", "C:\\work\\demo.bas", "C:\\work\\", "demo"},
        {"C:\\work\\demo.txt", "C:\\work\\demo.txt", "C:\\work\\", "demo"},
        {"/home/u/a.b/prog", "/home/u/a.b/prog.bas", "/home/u/a.b/", "prog"},
        {"/home/u/prog.v1.bas", "/home/u/prog.v1.bas", "/home/u/", "prog.v1"},
        {"prog", "prog.bas", "", "prog"},
        {".x", ".x.bas", "", ".x"},  // the first character is never examined
        {"p.bas", "p.bas", "", "p"},  // a dot in the second place is an extension
        {"C:demo", "C:demo.bas", "", "C:demo"},
    };
    for (const auto& c : cases) {
      const FileNames n = DeriveFileNames(c.path, TestProfile());
      EXPECT_EQ(n.primaryPath, c.primary) << c.path;
      EXPECT_EQ(n.sourceDir, c.dir) << c.path;
      EXPECT_EQ(n.baseName, c.base) << c.path;
      EXPECT_EQ(n.sourceName, std::string(c.base) + ".bas");
      EXPECT_EQ(n.tokenFile, std::string(c.base) + ".tkn");
      EXPECT_EQ(n.symbolFile, std::string(c.base) + ".sym");
      EXPECT_EQ(n.tempFile, std::string(c.base) + ".tmp");
    }
    // An overlong path comes back as exactly 255 characters.
    EXPECT_EQ(DeriveFileNames(std::string(300, 'a'), TestProfile()).primaryPath.size(), 255u);
  }
}

// A source with neither a VECTOR to __STARTUP nor a MAIN compiles cleanly line by line and fails
// only at the end, with two error lines that have no source place.
TEST(CompileRun, ProgramWithoutVectorOrMainFailsAfterTheSource) {
  ScratchDir dir;
  dir.Write("prog.bas", "REM nothing here\n");
  RecordingSink sink;
  CompileOptions options = TestOptions();
  options.primaryPath = "prog";
  const CompileResult r = CompileRun(options, sink);
  // The non-console profile prefixes the first end message with "Error: " and reports static usage
  // between the two messages. The console profile does neither.
  const std::string ide =
      "Primary source file 'prog.bas' opened successfully\n"
      "Error: STARTUP not created; VECTOR to '__STARTUP' missing\n"
      "STATIC Memory Usage: 0 Bytes\n"
      "STARTUP not created; no MAIN could be found\n"
      "ERROR: Compile unsuccessful: 2 ERROR and 0 WARNING lines\n";
  const std::string console =
      "Primary source file 'prog.bas' opened successfully\n"
      "STARTUP not created; VECTOR to '__STARTUP' missing\n"
      "STARTUP not created; no MAIN could be found\n"
      "ERROR: Compile unsuccessful: 2 ERROR and 0 WARNING lines\n";
  EXPECT_EQ(sink.Joined(), TestConsole() ? console : ide);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.errorLines, 2);
  EXPECT_FALSE(dir.Exists("prog.tmp"));
  if (!TestConsole()) {
    // Only the non-console sink records an error count, and it matches the two counted lines.
    EXPECT_EQ(sink.lastErrorCount, 2);
  }
}

// A missing primary file stops the run before any line is read, so the error count stays 0 and no
// temporary file is made.
TEST(CompileRun, MissingPrimaryFileEndsTheRunAtOnce) {
  ScratchDir dir;
  RecordingSink sink;
  CompileOptions options = TestOptions();
  options.primaryPath = "absent.bas";
  const CompileResult r = CompileRun(options, sink);
  ASSERT_EQ(sink.lines.size(), 3u) << sink.Joined();
  EXPECT_EQ(sink.lines[0], "Primary source file 'absent.bas' can not be found");
  EXPECT_EQ(sink.lines[1], TestConsole() ? "2" : "System Error Number: 2");
  EXPECT_EQ(sink.lines[2], "ERROR: Compile unsuccessful: 0 ERROR and 0 WARNING lines");
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.errorLines, 0);
  EXPECT_FALSE(dir.Exists("absent.tmp"));
}

// A directory named prog.tmp keeps the temporary file from opening. The run reports this first and
// still compiles each line, so the bogus statement's error follows.
TEST(CompileRun, UnwritableTemporaryFileFailsTheRunButLinesAreStillCompiled) {
  ScratchDir dir;
  dir.Write("prog.bas", "bogus statement\n");
  std::filesystem::create_directory(dir.path() / "prog.tmp");
  RecordingSink sink;
  CompileOptions options = TestOptions();
  options.primaryPath = "prog.bas";
  const CompileResult r = CompileRun(options, sink);
  EXPECT_EQ(sink.lines[0], "ERROR: Unable to Open Temporary File");
  EXPECT_TRUE(sink.Has("    ERROR: Illegal statement or expression outside block"));
  EXPECT_TRUE(r.failed);
  // The run does not delete a folder that stands where its temporary file would be.
  EXPECT_TRUE(dir.Exists("prog.tmp"));  // a folder of that name is left alone
}

TEST(Diagnostics, OneHeaderPerStatementAndTheLastReportDecidesTheLine) {
  CompileResult r;
  const RecordingSink sink = CompileSource("REM ok\nx '\\x4g\nbad words(here)\n", &r);
  const std::string ide =
      "Primary source file 'prog.bas' opened successfully\n"
      "prog.bas(1) \n"
      "X\n"
      "    ERROR: Illegal hexidecimal value in literal escape sequence.\n"
      "    ERROR: Unterminated literal string\n"
      "prog.bas(2) \n"
      "BAD WORDS(HERE)\n"
      "    ERROR: Illegal statement or expression outside block\n";
  const std::string console =
      "Primary source file 'prog.bas' opened successfully\n"
      "prog.bas(2)  X\n"
      "    ERROR: Illegal hexidecimal value in literal escape sequence.\n"
      "    ERROR: Unterminated literal string\n"
      "prog.bas(3)  BAD WORDS(HERE)\n"
      "    ERROR: Illegal statement or expression outside block\n";
  EXPECT_EQ(sink.Joined().substr(0, (TestConsole() ? console : ide).size()), TestConsole() ? console : ide);
  EXPECT_EQ(r.errorLines, 2);

  // An error followed by a warning leaves the line a WARNING line.
  OwnContext own;
  CompileContext& cx = own.cx;
  RecordingSink direct;
  SetReportSink(cx, &direct);
  ResetReportState(cx);
  ReportError(cx, "first");
  ReportWarning(cx, "second");
  EXPECT_EQ(cx.LineStatus, 1);
  EXPECT_EQ(direct.lines.back(), "    WARNING:  second");
  // A message text that ends in a line feed still makes one report line.
  ReportError(cx, "Expecting a variable name for GLOBAL\n");
  EXPECT_EQ(direct.lines.back(), "    ERROR: Expecting a variable name for GLOBAL");
  SetReportSink(cx, nullptr);
}

// Twenty nine-letter words must wrap. For the console, "prog.bas(1)  " plus six words is 72
// characters, and a seventh would pass 78. Continuation lines then hold "  " plus seven words, 71
// characters. The total is 6+7+7=20 words.
TEST(Diagnostics, HeaderWordsWrapAtColumn78) {
  std::string statement;
  for (int i = 0; i < 20; ++i) statement += "ABCDEFGHI ";
  const RecordingSink sink = CompileSource(statement + "\n");
  std::string seven, six;
  for (int i = 0; i < 7; ++i) seven += (i ? " " : "") + std::string("ABCDEFGHI");
  for (int i = 0; i < 6; ++i) six += (i ? " " : "") + std::string("ABCDEFGHI");
  if (TestConsole()) {
    ASSERT_GE(sink.lines.size(), 4u);
    EXPECT_EQ(sink.lines[1], "prog.bas(1)  " + six);
    EXPECT_EQ(sink.lines[2], "  " + seven);
    EXPECT_EQ(sink.lines[3], "  " + seven);
    EXPECT_EQ(sink.kinds[1], LineKind::Header);
    EXPECT_EQ(sink.kinds[2], LineKind::HeaderMore);
  } else {
    // Non-console: the header stands alone, then 7 words (69 characters), then "  " plus 7, then "
    // " plus the remaining 6.
    ASSERT_GE(sink.lines.size(), 5u);
    EXPECT_EQ(sink.lines[1], "prog.bas(0) ");
    EXPECT_EQ(sink.lines[2], seven);
    EXPECT_EQ(sink.lines[3], "  " + seven);
    EXPECT_EQ(sink.lines[4], "  " + six);
  }
  for (const auto& line : sink.lines) EXPECT_LE(line.size(), 78u) << line;
}

// CR becomes \r, LF becomes \l, other control bytes and bytes of 0x80 and above become \xNN with
// uppercase hex, and 0x7F, space and ~ pass through unchanged.
TEST(Diagnostics, EscapeTextShowsControlAndHighBytes) {
  EXPECT_EQ(EscapeText("a\r\n\x1A" "b"), "a\\r\\l\\x1Ab");
  EXPECT_EQ(EscapeText("\x7F\x80\xFF ~"), "\x7F\\x80\\xFF ~");
  // The string is built with an explicit length of 1, so the NUL byte is part of the text rather
  // than ending it.
  EXPECT_EQ(EscapeText(std::string("\0", 1)), "\\x00");
}

// Verbose output shows each statement as its upper-cased words each followed by "|", then a line
// of table counts whose fields differ by profile.
TEST(Diagnostics, VerboseListsEveryStatementAndDumpsTheSymbols) {
  ScratchDir dir;
  dir.Write("prog.bas", "REM one two\n");
  RecordingSink sink;
  CompileOptions options = TestOptions();
  options.primaryPath = "prog.bas";
  options.verbose = true;
  CompileRun(options, sink);
  EXPECT_EQ(sink.lines[1], "    1 REM|ONE|TWO|");
  EXPECT_EQ(sink.lines[2], TestConsole() ? "    refs= 0  syms=0  objs=0  procs=0  lines=0"
                                         : "    refs= 1  syms=1  objs=0  procs=0  absorbs=0 lines=0");
  EXPECT_TRUE(sink.Has("SYMBOL's HASH TREE"));
}

// ErrorLineCount is set to 1, so a header would normally be due. ResetSourceReader leaves no
// current statement, so the report appears with no header.
TEST(Diagnostics, ReportsAfterTheSourceCarryNoHeader) {
  if (TestConsole()) GTEST_SKIP() << "the console profile has no segment check";
  // A segment whose maximum is exceeded is reported at the end of the source.
  ScratchDir dir;
  dir.Write("prog.bas", "bogus\n");
  OwnContext own;
  CompileContext& cx = own.cx;
  RecordingSink sink;
  SetReportSink(cx, &sink);
  ResetReportState(cx);
  cx.ErrorLineCount = 1;  // a header would be due
  ResetSourceReader(cx);
  ReportError(cx, "Previous SEGMENT exceeded maximum size specified.");
  EXPECT_EQ(sink.Joined(), "    ERROR: Previous SEGMENT exceeded maximum size specified.\n");
  SetReportSink(cx, nullptr);
}

// The last line of a file is compiled like any other, with or without a
// line end; a block still open when the source ends is an error there.
TEST(CompileRun, LastLineWithoutLineEndIsCompiled) {
  // The second line is a bad GLOBAL. Its error must appear whether or not the text ends in a line
  // feed.
  const std::string source = "GLOBAL BYTE X\nGLOBAL BOGUS Y";
  CompileResult withEnd, withoutEnd;
  const std::string expected = CompileSource(source + "\n", &withEnd).Joined();
  EXPECT_EQ(CompileSource(source, &withoutEnd).Joined(), expected);
  EXPECT_EQ(withoutEnd.errorLines, withEnd.errorLines);
  EXPECT_NE(expected.find(TestConsole() ? "prog.bas(2)  GLOBAL BOGUS Y" : "prog.bas(1) "), std::string::npos)
      << expected;
}

// Each unclosed block, whether cut after BEGIN, with or without a final line feed, or before
// BEGIN, names the closing word that is missing.
TEST(CompileRun, EndOfSourceInsideABlockIsAnError) {
  struct Case {
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"FUNCTION NONE MAIN\nBEGIN\n", "    ERROR: End of source reached inside a block: ENDFUNCTION missing"},
      {"FUNCTION NONE MAIN\nBEGIN", "    ERROR: End of source reached inside a block: ENDFUNCTION missing"},
      {"FUNCTION NONE MAIN\n", "    ERROR: End of source reached inside a block: ENDFUNCTION missing"},
      {"RECORD R\nBYTE A\n", "    ERROR: End of source reached inside a block: ENDRECORD missing"},
  };
  for (const Case& c : cases) {
    CompileResult r;
    RecordingSink sink = CompileSource(c.source, &r);
    EXPECT_TRUE(sink.Has(c.message)) << c.source << "\n" << sink.Joined();
    EXPECT_GE(r.errorLines, 1) << c.source;
    EXPECT_TRUE(r.failed) << c.source;
  }
  // A closed function reports nothing at the end.
  CompileResult r;
  RecordingSink sink = CompileSource("FUNCTION NONE MAIN\nBEGIN\nENDFUNCTION", &r);
  EXPECT_EQ(sink.Joined().find("End of source"), std::string::npos) << sink.Joined();
}

// Fixture for CreateStartup on hand-built tables. HighBound 128 is the static capacity that the
// overflow test exceeds.
class StartupTest : public CompilerTables {
 protected:
  void SetUp() override {
    CompilerTables::SetUp();
    cx.HighBound = 128;
  }

  // Adds a procedure and pushes it onto the head of the MAIN symbol's chain through NextSameName
  // and Info, creating the symbol on first use. The procedure added last is therefore seen first.
  int AddMain(int params, int returnType) {
    const int p = NewProcedure(cx);
    cx.Procedures[p].ProcKind = 1;
    cx.Procedures[p].ParamCount = params;
    cx.Procedures[p].ReturnTypeNumber = returnType;
    int sym = FindSymbol(cx, 1, "MAIN", KindCallable);
    if (sym < 0) sym = AddSymbol(cx, false, "MAIN", 0x203, 0);
    cx.Procedures[p].NextSameName = cx.SymbolTable[sym].Info;
    cx.SymbolTable[sym].Info = p;
    return p;
  }

  // Adds a data object with count init values. The value at addressSlot is flagged as an address,
  // which is what makes CreateStartup record a relocation for it.
  void AddGlobal(int address, int type, int count, std::vector<std::int32_t> init, int addressSlot = -1) {
    const int d = NewDataObject(cx);
    cx.DataObjects[d].Address = address;
    cx.DataObjects[d].TypeNumber = type;
    cx.DataObjects[d].ElementCount = count;
    cx.DataObjects[d].InitIndex = NewInitValues(cx, count);
    for (size_t i = 0; i < init.size(); ++i) cx.InitValues[cx.DataObjects[d].InitIndex + static_cast<int>(i)] = init[i];
    if (addressSlot >= 0) cx.InitIsAddress[cx.DataObjects[d].InitIndex + addressSlot] = true;
  }
};

// Three MAINs are registered, but only the one with no parameters and type 0 is called. The two
// refused ones are skipped without an error.
TEST_F(StartupTest, LaysOutTheStaticImageAndJumpsToMain) {
  const int startup = AddSymbol(cx, false, "__STARTUP", 0x203, 0xfffe);
  EmitByte(cx, 0x11);  // one byte of program before STARTUP
  AddMain(1, 0);
  const int main = AddMain(0, 0);
  AddMain(0, 2);
  AddGlobal(0, 1, 2, {7, 8});
  AddGlobal(2, 10, 1, {5}, 0);
  AddGlobal(2, 2, 0, {});  // an alias over the same address adds nothing
  AddGlobal(4, 4, 1, {0x01020304});
  AddGlobal(8, 28, 1, {0x40000081});
  AddGlobal(12, 3, 1, {99});  // no defined image: zero bytes of its size
  cx.StaticNext = 15;
  EXPECT_EQ(CreateStartup(cx), 0);
  // After the program byte at position 0, STARTUP begins at position 1 and carries StaticNext
  // (15). The image follows in address order, little-endian: 7,8; then 5,0 at position 6, which is
  // the relocation; then 0x01020304; then 0x40000081; then three zero bytes. The call's two target
  // bytes at position 20 are left as a reference to MAIN.
  const std::vector<std::uint8_t> expected = {
      0x11, 0xFA, 0xE0, 15, 7, 8, 5, 0, 4, 3, 2, 1, 0x81, 0, 0, 0x40, 0, 0, 0, 0xF7, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(cx.ObjectStream, cx.ObjectStream + cx.ObjectPosition), expected);
  EXPECT_EQ(static_cast<int>(cx.SymbolTable[startup].Value), 1);
  ASSERT_EQ(cx.RelocationCount, 1);
  EXPECT_EQ(cx.Relocations[0], 6);
  ASSERT_GE(cx.Procedures[main].CallRefHead, 0);
  EXPECT_EQ(cx.Refs[cx.Procedures[main].CallRefHead].Position, 20);
  EXPECT_EQ(cx.Refs[cx.Procedures[main].CallRefHead].Kind, 0x200u);
  EXPECT_TRUE(sink.Has("STARTUP code created"));
  EXPECT_EQ(sink.Has("STATIC Memory Usage: 15 Bytes"), !TestConsole());
}

// Exceeding the capacity returns -1 and prints an error, but adds nothing to ErrorLineCount. The
// stream keeps the header and the call but no static image.
TEST_F(StartupTest, StaticDataAboveTheHighBoundIsAnUncountedFailure) {
  if (TestConsole()) GTEST_SKIP() << "the console profile has no static capacity check";
  AddSymbol(cx, false, "__STARTUP", 0x203, 0xfffe);
  AddMain(0, 0);
  AddGlobal(0, 1, 1, {1});
  cx.LowBound = 0;
  cx.StaticNext = 130;
  EXPECT_EQ(CreateStartup(cx), -1);
  EXPECT_TRUE(sink.Has("Error: STATIC Memory Usage: 130 Bytes Exceeds Capacity of 128"));
  EXPECT_EQ(cx.ErrorLineCount, 0);
  const std::vector<std::uint8_t> expected = {0xFA, 0xE0, 130, 0xF7, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(cx.ObjectStream, cx.ObjectStream + cx.ObjectPosition), expected);
}

// With only refused MAINs, CreateStartup fails and counts one error line.
TEST_F(StartupTest, MainWithArgumentsOrResultIsRefused) {
  AddSymbol(cx, false, "__STARTUP", 0x203, 0xfffe);
  AddMain(2, 0);
  AddMain(0, 1);
  EXPECT_EQ(CreateStartup(cx), -1);
  EXPECT_TRUE(sink.Has(TestConsole() ? "STARTUP not created; MAIN must have no arguments or return value"
                                     : "STARTUP not created; MAIN must have no return value and no arguments"));
  EXPECT_EQ(cx.ErrorLineCount, 1);
}

}  // namespace
}  // namespace kestrel::test
