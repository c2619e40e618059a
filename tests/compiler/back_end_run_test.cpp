// Whole compile runs through the back end: source in, token and symbol
// files out.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "compile_run.h"
#include "object_stream.h"
#include "profile.h"
#include "test_support.h"

namespace kestrel::test {
namespace {

// Everything one compile run leaves behind: the reported messages, the result, both output files
// as text, and whether the temporary file was still there.
struct RunOutput {
  RecordingSink sink;
  CompileResult result;
  std::string tkn, sym;
  bool tmpLeft = false;
};

// Writes the source into a fresh scratch directory, compiles it as prog.bas and reads the outputs
// back in binary mode. A file the run never wrote reads as an empty string, and the failure tests
// below depend on that.
RunOutput CompileToFiles(const std::string& source, bool optimizeJumps) {
  ScratchDir dir;
  dir.Write("prog.bas", source);
  RunOutput out;
  CompileOptions options = TestOptions();
  options.primaryPath = "prog.bas";
  options.optimizeJumps = optimizeJumps;
  out.result = CompileRun(options, out.sink);
  // The lambda captures the directory by reference, so it must be called before dir goes out of
  // scope at the end of this function.
  auto read = [&dir](const char* name) {
    std::ifstream in(dir.path() / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  out.tkn = read("prog.tkn");
  out.sym = read("prog.sym");
  // A successful run is expected to remove prog.tmp, so tests check that it is gone.
  out.tmpLeft = dir.Exists("prog.tmp");
  return out;
}

// BREAK GOTO TOP jumps backwards and GOTO DOWN jumps forwards over a RETURN. With optimisation on,
// both become shorter jump forms. WATCH on Y and BREAK on the jump are the lines shown with a
// leading '+' in the symbol file.
const char kProgram[] =
    "VECTOR __STARTUP\nVECTOR __EEPROMFREE\nSIZE VOID 0\nSIZE BYTE 1\nSIZE WORD 2\n"
    "GLOBAL BYTE X\nWATCH GLOBAL WORD Y\n"
    "FUNCTION VOID MAIN\nBEGIN\n: TOP\nRETURN\nBREAK GOTO TOP\nGOTO DOWN\nRETURN\n: DOWN\nRETURN\nENDFUNCTION\n";

// The console profile joins in once its statement compiler compiles functions.
bool ConsoleCannotCompileYet(const RunOutput& out) {
  // Detects the console profile by the message its statement compiler reports; every other profile
  // returns false here.
  return TestConsole() && out.sink.Joined().find("Statement not compiled by this build") != std::string::npos;
}

// Each jump that is shortened saves one byte. With optimisation, GOTO DOWN moves from 0008 to 0007
// (one saving before it), and the later RETURNs move from 000B and 000C to 0009 and 000A (two
// savings). The first two words of the token bytes are also 2 lower (0c/15 against 0e/17).
TEST(BackEndRun, ShortenedJumpsMoveTheLaterLinesInBothFiles) {
  struct Case {
    bool optimize;
    const char* phaseLine;
    const char* bytes;  // the object bytes as byte lines of the token file
    const char* lines;  // the code lines of the symbol file
  };
  const Case cases[] = {
      {true, "OPTIMIZE Phase Successful: 2 jumps optimized",
       "0c 00 15 00 f1 f6 fe f6 02 f1 f1 f1 fa e0 03 00 \n00 00 f7 04 00 \n",
       "0004 RETURN \n+0005 BREAK GOTO TOP \n0007 GOTO DOWN \n0009 RETURN \n000A RETURN \n000B ENDFUNCTION \n"},
      {false, "OPTIMIZATION Phase Skipped",
       "0e 00 17 00 f1 f7 04 00 f7 0c 00 f1 f1 f1 fa e0 \n03 00 00 00 f7 04 00 \n",
       "0004 RETURN \n+0005 BREAK GOTO TOP \n0008 GOTO DOWN \n000B RETURN \n000C RETURN \n000D ENDFUNCTION \n"},
  };
  for (const Case& c : cases) {
    // Labels any failure with the case it came from, because both cases run in the same test.
    SCOPED_TRACE(c.phaseLine);
    const RunOutput out = CompileToFiles(kProgram, c.optimize);
    if (ConsoleCannotCompileYet(out)) GTEST_SKIP() << "the console profile does not compile FUNCTION yet";
    ASSERT_FALSE(out.result.failed) << out.sink.Joined();
    EXPECT_TRUE(out.sink.Has(c.phaseLine)) << out.sink.Joined();
    // The console token file has only the two leading settings. The full profile adds three more
    // header lines before the bytes, and four '&' lines of eight words each after them.
    const std::string tkn =
        TestConsole()
            ? std::string("#DLSPEED=0\n#REGIMAGE=0\n") + c.bytes
            : std::string("#DLSPEED=0\n#REGIMAGE=0\n#CONSOLEIN=0\n#SEGMENT=0000\n#NOTE(01): BYTE PAGE=00\n") + c.bytes +
                  "& 2800 2800 2800 2800 2800 2800 2800 2800 \n& 2800 2800 2800 2800 2800 2800 2800 2800 \n"
                  "& 2800 2800 2800 2800 2800 2800 2800 2800 \n& 2800 2800 2800 2800 2800 2800 2800 2800 \n";
    EXPECT_EQ(out.tkn, tkn);
    // Code lines come first, then the globals: X is a byte at 00, and Y is a watched word at 01.
    EXPECT_EQ(out.sym, std::string(c.lines) + "Global Data Symbols\nB00 X\n+W01 Y\n");
    EXPECT_FALSE(out.tmpLeft);
  }
}

// ISR is named by a VECTOR but is never defined. The run only warns and still links, and that
// warning is not counted in errorLines or warningLines. The second vector word stays 00 00 in the
// output bytes.
TEST(BackEndRun, AVectorToAnUndefinedFunctionKeepsItsZeroSlot) {
  const RunOutput out = CompileToFiles(
      "VECTOR __STARTUP\nVECTOR ISR\nVECTOR __EEPROMFREE\nSIZE VOID 0\nFUNCTION VOID MAIN\nBEGIN\nRETURN\n"
      "ENDFUNCTION\n",
      true);
  if (ConsoleCannotCompileYet(out)) GTEST_SKIP() << "the console profile does not compile FUNCTION yet";
  EXPECT_TRUE(out.sink.Has("Warning: Undefined VECTOR reference: ISR")) << out.sink.Joined();
  EXPECT_TRUE(out.sink.Has("LINK Phase Completed Successfully"));
  EXPECT_EQ(out.result.errorLines + out.result.warningLines, 0);
  const std::string bytes = "08 00 00 00 0b 00 f1 f1 f7 06 00 \n";
  // The profiles differ only in the header line just before the object bytes, so the search
  // anchors on that line.
  EXPECT_NE(out.tkn.find(TestConsole() ? "#REGIMAGE=0\n" + bytes : "#NOTE(01): BYTE PAGE=00\n" + bytes),
            std::string::npos)
      << out.tkn;
}

// SEGMENT 300 starts the second segment at 0x12C. Its token count of 306 is 300 plus its 6 bytes,
// and the first segment's count is its 8 bytes.
TEST(BackEndRun, SegmentsAfterAGapKeepTheirAddresses) {
  if (TestConsole()) GTEST_SKIP() << "the console profile has no SEGMENT";
  const RunOutput out = CompileToFiles(
      "VECTOR __STARTUP\nVECTOR __EEPROMFREE\nSIZE VOID 0\nSEGMENT 0 100\nFUNCTION VOID MAIN\nBEGIN\n: TOP\nRETURN\n"
      "GOTO TOP\nENDFUNCTION\nSEGMENT 300\nFUNCTION VOID F2\nBEGIN\n: B\nGOTO B\nENDFUNCTION\n",
      true);
  ASSERT_FALSE(out.result.failed) << out.sink.Joined();
  EXPECT_TRUE(out.sink.Has("    8 Token Count in Segment 0"));
  EXPECT_TRUE(out.sink.Has("    306 Token Count in Segment 1"));
  // Compares only the part before the first '&' line, which covers both segment headers and their
  // bytes.
  EXPECT_EQ(out.tkn.substr(0, out.tkn.find("& ")),
            "#DLSPEED=0\n#REGIMAGE=0\n#CONSOLEIN=0\n#SEGMENT=0000\n#NOTE(01): BYTE PAGE=00\n"
            "2f 01 32 01 f1 f6 fe f1 \n#SEGMENT=012C\n#NOTE(01): BYTE PAGE=00\nf6 ff f1 f7 04 00 \n");
  // The SEGMENT line moved the object position, so it counts as a line of code.
  EXPECT_EQ(out.sym,
            "0004 RETURN \n0005 GOTO TOP \n0007 ENDFUNCTION \n0008 SEGMENT 300 \n012C GOTO B \n012E ENDFUNCTION \n"
            "Global Data Symbols\n");
}

// Without the __EEPROMFREE vector the run stops before linking. It counts one error line, fails,
// and writes no token file.
TEST(BackEndRun, AMissingEepromFreeVectorIsAnErrorLineOfTheRun) {
  const RunOutput out = CompileToFiles(
      "VECTOR __STARTUP\nSIZE VOID 0\nFUNCTION VOID MAIN\nBEGIN\nRETURN\nENDFUNCTION\n", true);
  if (ConsoleCannotCompileYet(out)) GTEST_SKIP() << "the console profile does not compile FUNCTION yet";
  EXPECT_TRUE(out.sink.Has("ERROR: VECTOR to '__EEPROMFREE' missing")) << out.sink.Joined();
  EXPECT_FALSE(out.sink.Has("LINK Phase Completed Successfully"));
  EXPECT_EQ(out.result.errorLines, 1);
  EXPECT_TRUE(out.result.failed);
  EXPECT_TRUE(out.tkn.empty());
}

// The undefined label is reported before the LINK phase starts, so no LINK message appears and no
// token file is written.
TEST(BackEndRun, AnUndefinedLabelStopsTheRunAtTheOptimiser) {
  const RunOutput out = CompileToFiles(
      "VECTOR __STARTUP\nVECTOR __EEPROMFREE\nSIZE VOID 0\nFUNCTION VOID MAIN\nBEGIN\nGOTO NOWHERE\nENDFUNCTION\n",
      true);
  if (ConsoleCannotCompileYet(out)) GTEST_SKIP() << "the console profile does not compile FUNCTION yet";
  const std::string report = out.sink.Joined();
  EXPECT_NE(report.find("ERROR: Undefined label reference: "), std::string::npos) << report;
  EXPECT_EQ(report.find("LINK Phase"), std::string::npos) << report;
  EXPECT_TRUE(out.result.failed);
  EXPECT_TRUE(out.tkn.empty());
}

// The depths a line start finds above its function's frame base: the
// LOCALs declared before it, whatever blocks and labels surround it; a
// GOSUB line is marked; code that a PROTOTYPE takes back is not checked.
TEST(BackEndRun, LineDepthsCountTheFrameAtEveryLineStart) {
  // F has one PARAMETER and two LOCALs, and G has only a PROTOTYPE. This puts G's LOCAL line at
  // the same address as MAIN's first line.
  const RunOutput out = CompileToFiles(
      "VECTOR __STARTUP\nVECTOR __EEPROMFREE\nSIZE VOID 0\nSIZE BYTE 1\nSIZE WORD 2\n"
      "FUNCTION BYTE F\nPARAMETER BYTE P\nLOCAL BYTE A\nLOCAL WORD B\nBEGIN\n"
      "GOSUB S\nIF A\nGOTO OUT\nELSE\nRETURN\nENDIF\n: S\nRETURN\n: OUT\nENDFUNCTION\n"
      "FUNCTION VOID G\nLOCAL BYTE C\nPROTOTYPE\n"
      "FUNCTION VOID MAIN\nBEGIN\nRETURN\nENDFUNCTION\n",
      true);
  ASSERT_FALSE(out.result.failed) << out.sink.Joined();
  // Expected frame depth in slots and in bytes, and whether the line is a GOSUB.
  struct Depth {
    int slots, bytes;
    bool gosub;
  };
  const Depth expected[] = {
      {0, 0, false},   // LOCAL BYTE A
      {1, 1, false},   // LOCAL WORD B
      {2, 3, true},    // GOSUB S
      {2, 3, false},   // IF A
      {2, 3, false},   // GOTO OUT
      {2, 3, false},   // RETURN (the ELSE clause; ELSE's jump belongs to the clause before)
      {2, 3, false},   // RETURN (the subroutine)
      {2, 3, false},   // ENDFUNCTION
      {kDepthUnchecked, 0, false},  // LOCAL BYTE C, taken back by the PROTOTYPE
      {0, 0, false},   // RETURN of MAIN, at the same address
      {0, 0, false},   // ENDFUNCTION
  };
  const std::vector<LineOrigin>& lines = out.result.lines;
  // codeLines and the size of the lines vector must agree, and there must be one entry per
  // expected row.
  ASSERT_EQ(out.result.codeLines, static_cast<int>(std::size(expected)));
  ASSERT_EQ(lines.size(), std::size(expected));
  for (size_t n = 0; n < lines.size(); ++n) {
    EXPECT_EQ(lines[n].depthSlots, expected[n].slots) << n;
    // An unchecked line has only its slot value defined, so its byte depth and GOSUB flag are not
    // compared.
    if (expected[n].slots == kDepthUnchecked) continue;
    EXPECT_EQ(lines[n].depthBytes, expected[n].bytes) << n;
    EXPECT_EQ(lines[n].gosub, expected[n].gosub) << n;
  }
  // The PROTOTYPE takes back G's code, so MAIN's RETURN starts where LOCAL BYTE C did.
  EXPECT_EQ(lines[8].address, lines[9].address);
}

// File 0 is the primary source and file 1 is the included one. Line numbers count within each
// file.
TEST(BackEndRun, LineSourcesNameTheFileAndLineOfEveryCodeLine) {
  ScratchDir dir;
  dir.Write("part.inc", "FUNCTION VOID H\nBEGIN\nRETURN\nENDFUNCTION\n");
  dir.Write("prog.bas",
            "VECTOR __STARTUP\nVECTOR __EEPROMFREE\nSIZE VOID 0\n"
            "INCLUDE part.inc\n"
            "FUNCTION VOID MAIN\nBEGIN\nRETURN\nENDFUNCTION\n");
  RecordingSink sink;
  CompileOptions options = TestOptions();
  options.primaryPath = "prog.bas";
  const CompileResult result = CompileRun(options, sink);
  ASSERT_FALSE(result.failed) << sink.Joined();
  ASSERT_EQ(result.lines.size(), 4u);
  // RETURN and ENDFUNCTION of H, then of MAIN, counted from line 1.
  const LineSource expected[] = {{1, 3}, {1, 4}, {0, 7}, {0, 8}};
  for (size_t n = 0; n < result.lines.size(); ++n) {
    EXPECT_EQ(result.lines[n].file, expected[n].File) << n;
    EXPECT_EQ(result.lines[n].line, expected[n].Line) << n;
  }
  ASSERT_EQ(result.sourceFiles.size(), 2u);
  EXPECT_EQ(result.sourceFiles[0], "prog.bas");
  EXPECT_NE(result.sourceFiles[1].find("PART.INC"), std::string::npos)
      << result.sourceFiles[1];  // words are upper-cased
  // The code line of an address, and the first of a source line.
  EXPECT_EQ(result.LineAt(result.lines[2].address), 2);
  EXPECT_EQ(result.LineAt(result.lines[3].address + 1), 3);
  EXPECT_EQ(result.LineFrom(0, 8), 3);
  EXPECT_EQ(result.LineFrom(0, 1), -1);
}

}  // namespace
}  // namespace kestrel::test
