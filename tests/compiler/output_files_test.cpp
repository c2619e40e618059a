// The token file and the symbol file, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "backend.h"
#include "compile_run.h"
#include "constants.h"
#include "object_stream.h"
#include "symbol_table.h"
#include "test_support.h"

namespace kestrel::test {
namespace {

// The byte text that Code writes: each value is the low byte of its address, as two hex digits and
// a space. For example, Hex(16, 4) gives "10 11 12 13 ".
std::string Hex(int from, int count) {
  std::string s;
  char b[4];
  for (int i = 0; i < count; ++i) {
    std::snprintf(b, sizeof b, "%2.2x ", (from + i) & 0xFF);
    s += b;
  }
  return s;
}

// Every non-console token file in these tests ends with these four lines of eight assembly words.
// With AsmWordCount set to 289, the word at 288 follows them on a line of its own.
const std::string kAsmLines =
    "& 2800 2800 2800 2800 2800 2800 2800 2800 \n& 2800 2800 2800 2800 2800 2800 2800 2800 \n"
    "& 2800 2800 2800 2800 2800 2800 2800 2800 \n& 2800 2800 2800 2800 2800 2800 2800 2800 \n";

class OutputFiles : public CompilerTables {
 protected:
  // The output names come from "prog.bas", and Read looks for prog.tkn and prog.sym in dir.
  void SetUp() override {
    CompilerTables::SetUp();
    cx.CodeSpace = 65535;
    cx.DlSpeed = cx.RegImage = cx.ConsoleIn = 0;
    cx.RunFiles = DeriveFileNames("prog.bas", TestProfile());
  }
  void TearDown() override {
    CompilerTables::TearDown();
    cx.CodeSpace = 65535;
    cx.DlSpeed = cx.RegImage = cx.ConsoleIn = 0;
  }

  // Bytes whose values are their addresses' low bytes.
  void Code(int start, int count, int segment = -1) {
    // When a segment is given, its Start and End are set and SegmentCount grows to cover it;
    // otherwise only the bytes are written.
    if (segment >= 0) {
      cx.Segments[segment].Start = start;
      cx.Segments[segment].End = start + count;
      if (segment + 1 > cx.SegmentCount) cx.SegmentCount = segment + 1;
    }
    for (int i = 0; i < count; ++i) cx.ObjectStream[start + i] = static_cast<std::uint8_t>(start + i);
  }
  void Data(int count) {
    for (int i = 0; i < count; ++i) {
      const std::uint8_t b = static_cast<std::uint8_t>(0xD0 + i);
      AppendConstantData(cx, &b, 1);
    }
  }
  // CodeSize is set to the largest segment End, because these tests never run LinkPhase.
  int Generate() {
    cx.CodeSize = 0;
    for (const Segment& s : cx.Segments) cx.CodeSize = std::max(cx.CodeSize, s.End);
    return GenerateCodePhase(cx);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir.path() / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  ScratchDir dir;
};

TEST_F(OutputFiles, TokenFileOfCodeAndDataContinuingAPartialLine) {
  Code(0, 20, 0);
  Data(3);
  cx.DlSpeed = 2;
  ASSERT_EQ(Generate(), 0);
  if (TestConsole()) {
    // The console form starts the data on its own line, while the other form continues the 4-byte
    // partial line.
    EXPECT_EQ(Read("prog.tkn"), "#DLSPEED=2\n#REGIMAGE=0\n" + Hex(0, 16) + "\n" + Hex(16, 4) + "\nd0 d1 d2 \n");
    EXPECT_TRUE(sink.lines.empty());
  } else {
    EXPECT_EQ(Read("prog.tkn"), "#DLSPEED=2\n#REGIMAGE=0\n#CONSOLEIN=0\n#SEGMENT=0000\n#NOTE(01): BYTE PAGE=00\n" +
                                    Hex(0, 16) + "\n" + Hex(16, 4) + "d0 d1 d2 \n" + kAsmLines);
    EXPECT_EQ(sink.Joined(),
              "    20 Token Count in Segment 0\n    3 Static Bytes; Total Bytes: 23 in Codespace: 65535\n");
  }
}

TEST_F(OutputFiles, ExactlySixteenBytesMakeOneLine) {
  Code(0, 16, 0);
  ASSERT_EQ(Generate(), 0);
  const std::string expected = TestConsole() ? "#DLSPEED=0\n#REGIMAGE=0\n" + Hex(0, 16) + "\n"
                                             : "#DLSPEED=0\n#REGIMAGE=0\n#CONSOLEIN=0\n#SEGMENT=0000\n"
                                               "#NOTE(01): BYTE PAGE=00\n" +
                                                   Hex(0, 16) + "\n" + kAsmLines;
  EXPECT_EQ(Read("prog.tkn"), expected);
}

TEST_F(OutputFiles, SegmentsWithGapsPageNotesAndData) {
  if (TestConsole()) GTEST_SKIP() << "the console token file has no segments";
  // 300 bytes make 18 full lines and one of 12. The page note comes every 16 lines, which is 256
  // bytes.
  Code(0, 300, 0);        // 19 lines, a page note before lines 1 and 17
  Code(0x1000, 0x205, 1); // after a gap; ends in a partial line
  Data(2);
  cx.AsmWords[288] = 0x1234;
  cx.AsmWordCount = 289;
  ASSERT_EQ(Generate(), 0);
  std::string expected = "#DLSPEED=0\n#REGIMAGE=0\n#CONSOLEIN=0\n#SEGMENT=0000\n";
  for (int line = 0; line < 19; ++line) {
    if (line % 16 == 0) expected += "#NOTE(01): BYTE PAGE=0" + std::to_string(line / 16) + "\n";
    expected += Hex(line * 16, line < 18 ? 16 : 12) + "\n";
  }
  expected += "#SEGMENT=1000\n";
  for (int line = 0; line < 33; ++line) {
    if (line % 16 == 0) expected += "#NOTE(01): BYTE PAGE=0" + std::to_string(line / 16) + "\n";
    // 0x205 is 517 bytes, so 32 full lines and a line of 5; the 2 data bytes finish that last
    // line.
    expected += Hex(0x1000 + line * 16, line < 32 ? 16 : 5);
    if (line == 32) expected += "d0 d1 ";
    expected += "\n";
  }
  expected += kAsmLines + "& 1234 \n";
  EXPECT_EQ(Read("prog.tkn"), expected);
  EXPECT_TRUE(sink.Has("    300 Token Count in Segment 0"));
  // The count printed for segment 1 is its End, 0x1000+0x205=4613, not its 517 bytes. The total
  // then adds the 2 data bytes: 4615.
  EXPECT_TRUE(sink.Has("    4613 Token Count in Segment 1"));
  EXPECT_TRUE(sink.Has("    2 Static Bytes; Total Bytes: 4615 in Codespace: 65535"));
}

TEST_F(OutputFiles, DataAfterAFullPageStartsTheNextPage) {
  if (TestConsole()) GTEST_SKIP() << "the console token file has no page notes";
  Code(0, 256, 0);
  Data(1);
  ASSERT_EQ(Generate(), 0);
  const std::string file = Read("prog.tkn");
  // 256 bytes fill page 0, so the single data byte opens page 1 after its own note.
  EXPECT_NE(file.find(Hex(240, 16) + "\n#NOTE(01): BYTE PAGE=01\nd0 \n&"), std::string::npos) << file;
}

TEST_F(OutputFiles, CodeSpaceBounds) {
  if (TestConsole()) GTEST_SKIP() << "the console token file has no capacity checks";
  struct Case {
    int codeSpace;
    int segmentEnd;
    int dataBytes;
    int result;
    const char* report;
  };
  // A total equal to CodeSpace is reported as an error but still returns 0; 65530+5 hits 65535
  // exactly. Only a segment End beyond CodeSpace returns -1. In none of these cases does
  // ErrorLineCount rise.
  const Case cases[] = {
      {65535, 65535, 0, 0, "ERROR: 0 Static Bytes plus Code object: 65535 Exceed Codespace: 65535"},
      {65535, 65530, 5, 0, "ERROR: 5 Static Bytes plus Code object: 65535 Exceed Codespace: 65535"},
      {1000, 990, 9, 0, "    9 Static Bytes; Total Bytes: 999 in Codespace: 1000"},
      {1000, 1000, 0, 0, "ERROR: 0 Static Bytes plus Code object: 1000 Exceed Codespace: 1000"},
      {1000, 1001, 0, -1, "ERROR: Program Object Count: 1001 Exceeds EEprom Code Space: 1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    SetUp();
    cx.CodeSpace = c.codeSpace;
    Code(0, c.segmentEnd, 0);
    Data(c.dataBytes);
    EXPECT_EQ(Generate(), c.result);
    EXPECT_TRUE(sink.Has(c.report)) << sink.Joined();
    EXPECT_EQ(cx.ErrorLineCount, 0);
  }
}

TEST_F(OutputFiles, AFailingSegmentStopsTheBytesButNotTheSegmentLines) {
  if (TestConsole()) GTEST_SKIP() << "the console token file has no segments";
  cx.CodeSpace = 0x800;
  Code(0, 0x10, 0);
  Code(0x400, 0x500, 1);  // ends at 0x900: beyond CODESPACE
  Code(0x100, 0x10, 2);
  Data(4);
  EXPECT_EQ(Generate(), -1);
  // Segment 0 is written whole, segment 1 (End 0x900 = 2304) writes nothing, and segment 2 gets
  // only its #SEGMENT line. No data or assembly lines follow.
  EXPECT_EQ(Read("prog.tkn"), "#DLSPEED=0\n#REGIMAGE=0\n#CONSOLEIN=0\n#SEGMENT=0000\n#NOTE(01): BYTE PAGE=00\n" +
                                  Hex(0, 16) + "\n#SEGMENT=0100\n");
  EXPECT_EQ(sink.Joined(),
            "    16 Token Count in Segment 0\n"
            "ERROR: Program Object Count: 2304 Exceeds EEprom Code Space: 2048\n"
            "    272 Token Count in Segment 2\n");
}

TEST_F(OutputFiles, SymbolFileTakesTheFinalLineAddressesAndTheDataBlock) {
  // The temporary file's text, as the compile phase leaves it.
  cx.TempFile = cx.outputs->Create(cx.RunFiles.tempFile);
  ASSERT_NE(cx.TempFile, nullptr);
  cx.TempOpen = true;
  // Each text line gets its final line address as four hex digits, and a leading '+' moves in
  // front of that address.
  cx.TempText = " P Q R \n+BREAK P Q \n X\\r \n";
  cx.LineAddressTable[0] = 0x12;
  cx.LineAddressTable[1] = 0x16;
  cx.LineAddressTable[2] = 0x1F0;
  cx.CodeLineCount = 3;
  struct Global {
    const char* name;
    std::uint32_t kind;
    int type;
    int address;
    bool watch;
  };
  const Global globals[] = {
      {"X", KindVariable, 1, 5, false},
      {"Y", KindVariable, 2, 6, true},
      {"LNG", KindVariable, 4, 0x10, false},
      {"FLT", KindVariable, 28, 0x14, true},
      {"PTR", KindVariable, 10, 0x18, false},
      {"ODD", KindVariable, 3, 0x1A, false},
      {"OVER", KindVariable | KindAlias, 1, 6, false},
      {"LOCALISH", KindVariable | KindLocal, 1, 7, false},  // not a global variable kind
      {"BIG", KindVariable, 2, 0x123, false},
  };
  for (const Global& g : globals) {
    const int s = AddSymbol(cx, false, g.name, g.kind, 0);
    const int d = NewDataObject(cx);
    cx.DataObjects[d].TypeNumber = g.type;
    cx.DataObjects[d].Address = g.address;
    cx.DataObjects[d].WatchMark = g.watch;
    cx.SymbolTable[s].Info = d;
  }
  AddSymbol(cx, false, "LBL", KindLabel, 3);
  WriteDataSymbolBlock(cx);
  // This releases the handle, because GenerateSymbolFilePhase re-opens the temporary file itself.
  cx.TempFile.reset();

  ASSERT_EQ(GenerateSymbolFilePhase(cx), 0);
  // Each entry is a type letter and the address in unpadded hex; a watched variable is prefixed
  // with '+'. Types 3, 4 and 28 get different letters in the console profile.
  const std::string data = TestConsole() ? "B05 X\n+W06 Y\nW10 LNG\n+W14 FLT\nW18 PTR\nL1A ODD\nB06 OVER\nW123 BIG\n"
                                         : "B05 X\n+W06 Y\nL10 LNG\n+F14 FLT\nW18 PTR\nW1A ODD\nB06 OVER\nW123 BIG\n";
  EXPECT_EQ(Read("prog.sym"), "0012 P Q R \n+0016 BREAK P Q \n01F0 X\\r \nGlobal Data Symbols\n" + data);
}

TEST_F(OutputFiles, SymbolFileFailuresAreBothReported) {
  std::filesystem::create_directory(dir.path() / "prog.sym");  // cannot be created as a file
  EXPECT_EQ(GenerateSymbolFilePhase(cx), -1);
  // No temporary file was created in this test, so the re-open fails too, and both failures are
  // reported in order.
  EXPECT_EQ(sink.Joined(), "ERROR: Unable to Create Symbol File\nERROR: Unable to Re-open Temporary File\n");
}

TEST_F(OutputFiles, AnUncreatableTokenFileFailsThePhase) {
  std::filesystem::create_directory(dir.path() / "prog.tkn");
  Code(0, 4, 0);
  EXPECT_EQ(Generate(), -1);
  // The console profile fails silently, with -1 and no message.
  EXPECT_EQ(sink.Joined(), TestConsole() ? "" : "ERROR: Unable to Create Token File\n");
}

}  // namespace
}  // namespace kestrel::test
