// The loader's file names, symbol file tables, source line lookup and
// watch window texts, and the dialogs' logic that sits on them.
#include <gtest/gtest.h>

#include "debugger_fixtures.h"
#include "watch_break.h"

namespace volmar::debugger::test {
namespace {

class LoaderTest : public ::testing::Test {
 protected:
  LoaderTest() : d(view, clock) {
    char tmpl[] = "/tmp/loader-test-XXXXXX";
    dir = ::mkdtemp(tmpl);
  }
  ~LoaderTest() override { fs::remove_all(dir); }

  void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
  // Loads prog.tkn and prog.sym from the scratch folder.
  bool Load(const std::string& symbols, const std::string& tokens = "01 02\n") {
    Write("prog.sym", symbols);
    Write("prog.tkn", tokens);
    return d.LoadProgram((dir / "prog").string());
  }

  SteadyClock clock;
  RecordingView view;
  Debugger d;
  fs::path dir;
};

TEST_F(LoaderTest, DerivesTheFileNamesFromThePath) {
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
    ASSERT_TRUE(d.SetPath(c.path));
    d.DeriveDebugFileNames();
    EXPECT_EQ(d.BaseName(), c.base) << c.path;
    EXPECT_EQ(d.TokenPath(), std::string(c.directory) + c.base + ".tkn") << c.path;
    EXPECT_EQ(d.SymbolPath(), std::string(c.directory) + c.base + ".sym") << c.path;
    EXPECT_EQ(d.Path(), c.buffer) << c.path;
  }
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
  EXPECT_EQ(VariableRows(d), (std::vector<std::string>{"05 B X", "06 W YY", "10 L LONGNAME", "7F F F"}));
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
  EXPECT_FALSE(d.SymbolFileOpen());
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
  for (int a : {2, 1001, 1998, 5000}) EXPECT_EQ(d.FindSourceLine(a), -1) << a;
}

TEST_F(LoaderTest, SpeedDirectiveSwitchesTheOpenPortWhenTheSettingLetsIt) {
  SimulatedModule port;
  d.AttachPort(&port);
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
  EXPECT_EQ(d.DataSymbolCount(), kNameStoreCapacity / 101);
}

TEST_F(LoaderTest, WatchValuesShowByType) {
  ASSERT_TRUE(Load("Global Data Symbols\n+B05 BB\n+W06 WW\n+L10 LL\n+F20 FF\n+Q30 QQ\n"));
  // Values as the engine reads them: one, two or four bytes.
  const std::uint32_t values[] = {0xFE, 0x1234, 0xFFFFFFFE, 0x00000081, 7};
  for (int k = 0; k < 5; ++k) d.SetWatchValueForTest(k, values[k]);
  d.ShowWatchValues();
  EXPECT_EQ(view.watch[1], "^@05= 254/FE");
  EXPECT_EQ(view.watch[3], "^@06= 4660/1234");
  EXPECT_EQ(view.watch[5], "^@10= -2         /FFFFFFFE");
  EXPECT_EQ(view.watch[7], "^@20= 1");
  EXPECT_EQ(view.watch[9], "^@30=");  // other letters keep their line
  d.SetWatchValueForTest(3, 0x80000081);
  d.ShowWatchValues();
  EXPECT_EQ(view.watch[7], "^@20= -1");
}

TEST_F(LoaderTest, WatchManagerDraftsAndOnlyOkApplies) {
  ASSERT_TRUE(Load("Global Data Symbols\n+B05 BB\nW06 WW\n"));
  WatchDraft draft;
  draft.Activate(d);
  draft.Select(3, 1);
  draft.Delete(0);
  EXPECT_EQ(draft.FieldText(d, 3), "WW");
  EXPECT_EQ(draft.FieldText(d, 0), "");
  const std::vector<std::string> before = view.watch;
  // Cancel: nothing applied.
  EXPECT_EQ(d.WatchEntry(0), 0);
  EXPECT_EQ(view.watch, before);
  draft.Apply(d);
  EXPECT_EQ(d.WatchEntry(0), -1);
  EXPECT_EQ(d.WatchEntry(3), 1);
  EXPECT_EQ(view.watch[6], "WW");
  EXPECT_EQ(view.watch[0], " ");
}

TEST_F(LoaderTest, BreakSelectListWindowsTheLineTable) {
  std::string sym;
  for (int i = 0; i < 30; ++i) {
    char line[128];
    std::snprintf(line, sizeof line, "%4.4X LINE %d %s\n", i * 16, i, std::string(60, '.').c_str());
    sym += line;
  }
  ASSERT_TRUE(Load(sym));
  BreakSelectList list;
  list.Activate(d);  // PC unknown (-1): the first line is nearest
  ASSERT_EQ(list.Rows().size(), 20u);
  EXPECT_EQ(list.Rows()[0], "0000 LINE 0 " + std::string(55 - 7, '.'));
  int select = -1;
  EXPECT_FALSE(list.KeyPressed(d, BreakSelectList::Key::Down, 5, select));
  EXPECT_TRUE(list.KeyPressed(d, BreakSelectList::Key::Down, 19, select));
  EXPECT_EQ(list.WindowStart(), 1);
  EXPECT_EQ(select, 19);
  EXPECT_TRUE(list.KeyPressed(d, BreakSelectList::Key::End, 0, select));
  ASSERT_EQ(list.Rows().size(), 1u);  // End shows the last entry alone
  EXPECT_EQ(list.Rows()[0].substr(0, 4), "01D0");
  EXPECT_TRUE(list.KeyPressed(d, BreakSelectList::Key::Up, 0, select));
  EXPECT_EQ(list.WindowStart(), 28);
  list.Choose(1);
  EXPECT_EQ(list.SelectedLine(), 29);
  EXPECT_TRUE(list.KeyPressed(d, BreakSelectList::Key::Home, 0, select));
  EXPECT_EQ(list.WindowStart(), 0);
  d.SetBreakEntry(2, list.SelectedLine());
  EXPECT_EQ(d.BreakEntry(2), 29);
}

TEST_F(LoaderTest, ValueDialogReadsLocationsAndValues) {
  ASSERT_TRUE(Load("Global Data Symbols\nB05 BB\nW06 WW\nF20 FF\n"));
  const ValueLocation hex = ReadValueLocation(d, "0x1F");
  EXPECT_EQ(hex.kind, ValueLocation::Kind::Number);
  EXPECT_EQ(hex.location, 31);
  EXPECT_EQ(hex.fieldText, "31/0x1F: ");
  EXPECT_EQ(ReadValueLocation(d, "5").fieldText, "5/0x05: ");
  EXPECT_EQ(ReadValueLocation(d, "248").kind, ValueLocation::Kind::AskList);  // a name, not found
  const ValueLocation ww = ReadValueLocation(d, "ww");
  EXPECT_EQ(ww.kind, ValueLocation::Kind::Variable);
  EXPECT_EQ(ww.location, 6);
  EXPECT_EQ(ww.size, ValueSize::Word);
  EXPECT_EQ(ww.fieldText, "06 W WW");
  const ValueLocation none = ChosenVariable(d, -1);
  EXPECT_EQ(none.fieldText, "Not Matched");
  EXPECT_EQ(none.location, 255);
  EXPECT_EQ(ReadNewValue("0x10", ValueSize::Word).value, 16);
  EXPECT_EQ(ReadNewValue("-7", ValueSize::Byte).value, -7);
  EXPECT_EQ(ReadNewValue("junk", ValueSize::Long).value, 0);
  const NewValueText f = ReadNewValue("2.5", ValueSize::Float);
  EXPECT_EQ(f.floatValue, 2.5);
  EXPECT_EQ(f.fieldText, "       2.5");
  EXPECT_EQ(ReadNewValue("x", ValueSize::Float).floatValue, 0.0);
  // Examine only locations 0 to 247.
  EXPECT_FALSE(d.Examine(248));
}

TEST(ConsoleScreen, BehavesAsATerminal) {
  ConsoleScreen s;
  s.Write("AB\rC");
  EXPECT_EQ(s.Line(0), "CB");
  ConsoleScreen t;
  t.Write("xy\n");
  EXPECT_EQ(t.LineCount(), 2);
  EXPECT_EQ(t.Line(1), "  ");
  EXPECT_EQ(t.CursorColumn(), 2);
  t.Write("\r\nok");
  EXPECT_EQ(t.Line(2), "ok");
  ConsoleScreen u;
  for (int i = 0; i < 1000; ++i) u.Write("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(u.LineCount(), 1000);  // the 1001st line pushed out the first
  EXPECT_EQ(u.Line(0), "line 1");
  ConsoleScreen w;
  w.Write(std::string(300, 'z'));  // at most 250 characters a write and a line
  EXPECT_EQ(w.Line(0).size(), 250u);
}

TEST(LogModel, KeepsTwoHundredLines) {
  LogModel log;
  for (int i = 0; i < 201; ++i) log.LogLine("l" + std::to_string(i));
  EXPECT_EQ(log.LineCount(), 200);
  EXPECT_EQ(log.Line(0), "l1");
  log.ReplaceLastLogLine("last");
  EXPECT_EQ(log.Line(199), "last");
  log.LogLine("\nERROR: x");
  EXPECT_EQ(log.Line(198), "");
  EXPECT_EQ(log.Line(199), "ERROR: x");
}

}  // namespace
}  // namespace volmar::debugger::test
