// The loader: file names from the path, the symbol file's line and data
// tables and their limits, the source line of an address, and the token
// file's directives.
#include <gtest/gtest.h>

#include "loader_fixture.h"
#include "watch_break.h"

namespace volmar::debugger::test {
namespace {
TEST_F(LoaderTest, DerivesTheFileNamesFromThePath) {
  // In each case the last ".tkn" is taken off to get the base name, and both file names are
  // rebuilt from it. A path without that extension gets ".tkn" added, and a dot in a folder name
  // such as "u.v" is never taken for one.
  const struct {
    const char *path, *directory, *base, *buffer;
  } cases[] = {
      {"C:\\work\\prog.tkn", "C:\\work\\", "prog", "C:\\work\\prog.tkn"},
      {"/home/u/prog", "/home/u/", "prog", "/home/u/prog.tkn"},
      {"/home/u.v/prog", "/home/u.v/", "prog", "/home/u.v/prog.tkn"},
      {"prog.x.tkn", "", "prog.x", "prog.x.tkn"},
      {"a.tkn", "", "a", "a.tkn"},
      {".tkn", "", ".tkn", ".tkn.tkn"},  // the first character is never a dot
  };
  for (const auto& c : cases) {
    const ProgramFiles f = DeriveDebugFileNames(c.path);
    EXPECT_EQ(f.baseName, c.base) << c.path;
    EXPECT_EQ(f.tokenPath, std::string(c.directory) + c.base + ".tkn") << c.path;
    EXPECT_EQ(f.symbolPath, std::string(c.directory) + c.base + ".sym") << c.path;
    EXPECT_EQ(f.path, c.buffer) << c.path;
  }
  // SetPath refuses 151 characters. For LoadProgram, 148 characters plus ".tkn" make 152, over the
  // limit of 150, so the load is refused and the limit is logged.
  EXPECT_FALSE(d.SetPath(std::string(151, 'a')));
  EXPECT_FALSE(d.LoadProgram(std::string(148, 'a')));  // with ".tkn" the path is too long
  EXPECT_EQ(view.allLog.back(), "Token File path longer than 150 characters.");
}

TEST_F(LoaderTest, ReadsLinesDataMarksAndTheirPositions) {
  const std::string sym =
      "0004 LOCAL WORD T \n"
      "+0010 BREAK LET ( A B ) \n"
      "; a comment\n"
      "\n"
      "001a LET ( B T ) \r\n"
      "Global Data Symbols\n"
      "B05 X\n"
      "+W06   YY\tignored\n"
      "L10 LONGNAME\n"
      "+F7F F\n";
  ASSERT_TRUE(Load(sym));
  EXPECT_EQ(view.loadStatus, "TKN+SYM");
  EXPECT_EQ(view.fileName, "prog");
  ASSERT_EQ(d.LineCount(), 3);
  EXPECT_EQ(d.Line(0).address, 0x0004);
  EXPECT_EQ(d.Line(1).address, 0x0010);
  EXPECT_EQ(d.Line(2).address, 0x001A);
  std::string text;
  ASSERT_TRUE(d.SourceText(1, 127, 127, text));
  EXPECT_EQ(text, "BREAK LET ( A B ) ");
  ASSERT_TRUE(d.SourceText(2, 255, 55, text));
  EXPECT_EQ(text, "LET ( B T ) ");
  EXPECT_EQ(d.BreakEntry(0), 1);
  EXPECT_EQ(d.BreakEntry(1), -1);
  ASSERT_EQ(d.DataSymbolCount(), 4);
  EXPECT_EQ(VariableRows(d.Image()), (std::vector<std::string>{"05 B X", "06 W YY", "10 L LONGNAME", "7F F F"}));
  EXPECT_EQ(d.WatchEntry(0), 1);
  EXPECT_EQ(d.WatchEntry(1), 3);
  EXPECT_EQ(d.WatchEntry(2), -1);
  // The watch window: names and locations, all ten entries.
  ASSERT_EQ(view.watch.size(), 20u);
  EXPECT_EQ(view.watch[0], "YY");
  EXPECT_EQ(view.watch[1], "^@06=");
  EXPECT_EQ(view.watch[2], "F");
  EXPECT_EQ(view.watch[3], "^@7F=");
  EXPECT_EQ(view.watch[4], " ");
}

TEST_F(LoaderTest, LongSymbolLinesGoOnAsNewLines) {
  // The source text keeps only the first 127 of the 180 characters.
  const std::string longText(180, 'X');
  ASSERT_TRUE(Load("0004 " + longText + "\n0008 NEXT \n"));
  ASSERT_EQ(d.LineCount(), 2);  // the rest of the long line holds no address
  EXPECT_EQ(d.Line(1).address, 0x0008);
  std::string text;
  d.SourceText(0, 127, 127, text);
  EXPECT_EQ(text, std::string(127, 'X'));
}

TEST_F(LoaderTest, WithoutASymbolFileOnlyTokens) {
  Write("prog.tkn", "01\n");
  EXPECT_TRUE(d.LoadProgram((dir / "prog.tkn").string()));
  EXPECT_EQ(view.loadStatus, "TOKEN");
  EXPECT_FALSE(d.Image().SymbolFileOpen());
  EXPECT_EQ(d.LineCount(), 0);
  EXPECT_EQ(d.FindSourceLine(0), -1);
  EXPECT_FALSE(d.LoadProgram((dir / "none.tkn").string()));
  EXPECT_TRUE(view.allLog.empty());  // a missing token file is reported by the caller
}

TEST_F(LoaderTest, FindsExactlyTheAddressOfALine) {
  std::string sym;
  for (int a = 0; a < 2000; a += 4) {
    char line[32];
    std::snprintf(line, sizeof line, "%4.4X L%d \n", a, a);
    sym += line;
  }
  ASSERT_TRUE(Load(sym));
  for (int a : {0, 4, 8, 1000, 1996, 8, 4}) {
    const std::int32_t position = d.FindSourceLine(a);
    ASSERT_GE(position, 0) << a;
    std::string text;
    ASSERT_TRUE(d.SourceText(a / 4, 127, 127, text));
    EXPECT_EQ(text, "L" + std::to_string(a) + " ");
  }
  // Addresses between two lines, such as 2, 1001 and 1998, and those past the last line, such as
  // 5000, give -1. A line is found only when its address matches exactly.
  for (int a : {2, 1001, 1998, 5000}) EXPECT_EQ(d.FindSourceLine(a), -1) << a;
}

// With default settings, the token file's #DLSPEED and #REGIMAGE change the open port's speed and
// the register format. Once comSpeed and volmarRegFormat are fixed in the settings, the same
// directives leave both values as they were, and neither case logs anything.
TEST_F(LoaderTest, SpeedDirectiveSwitchesTheOpenPortWhenTheSettingLetsIt) {
  SimulatedModule port;
  d.OpenOn(port);
  view.allLog.clear();
  d.SetSpeedIndex(LineSpeed::Baud9600);
  ASSERT_TRUE(Load("", "#DLSPEED=1\n#REGIMAGE=4\n01\n"));
  EXPECT_EQ(d.SpeedIndex(), LineSpeed::Baud19200);
  EXPECT_EQ(port.speedIndex, LineSpeed::Baud19200);
  EXPECT_EQ(d.RegisterFormat(), RegisterFormat::NX);
  DebuggerSettings fixed;
  fixed.comSpeed = 1;
  fixed.volmarRegFormat = 2;
  d.SetSettings(fixed);
  d.SetSpeedIndex(LineSpeed::Baud9600);
  d.SetRegisterFormat(RegisterFormat::VM20);
  ASSERT_TRUE(Load("", "#DLSPEED=1\n#REGIMAGE=9\n01\n"));
  EXPECT_EQ(d.SpeedIndex(), LineSpeed::Baud9600);
  EXPECT_EQ(d.RegisterFormat(), RegisterFormat::VM20);
  EXPECT_TRUE(view.allLog.empty());
}

TEST_F(LoaderTest, CapacitiesOfTheSymbolTablesAreRefused) {
  std::string sym;
  // There are 32010 line entries and 16010 data entries. Each table stops at its capacity, and two
  // messages are logged in all.
  for (int i = 0; i < 32010; ++i) sym += "0000 X \n";
  sym += "Global Data Symbols\n";
  for (int i = 0; i < 16010; ++i) sym += "B01 A\n";
  ASSERT_TRUE(Load(sym));
  EXPECT_EQ(d.LineCount(), kLineTableCapacity);
  EXPECT_EQ(d.DataSymbolCount(), kDataSymbolCapacity);
  EXPECT_EQ(view.allLog.size(), 2u);
  // Names fill their store before the table: long names stop earlier.
  sym = "Global Data Symbols\n";
  for (int i = 0; i < 700; ++i) sym += "B01 " + std::string(100, 'N') + "\n";
  ASSERT_TRUE(Load(sym));
  // Each 100-character name takes 101 places in the name store, so 700 of them stop at
  // kNameStoreCapacity / 101.
  EXPECT_EQ(d.DataSymbolCount(), kNameStoreCapacity / 101);
}

}  // namespace
}  // namespace volmar::debugger::test
