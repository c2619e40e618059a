// The watch, break point and value dialogs' logic on a loaded program: the
// watch window's texts, the watch manager's draft, the break select list
// and the value dialog's locations and values.
#include <gtest/gtest.h>

#include "loader_fixture.h"
#include "watch_break.h"

namespace volmar::debugger::test {
namespace {

// Slot k's value goes on row 2k+1 as "^@", the symbol's hex location and the value read by its
// letter. B shows as 254/FE and W as 4660/1234. L shows as signed decimal plus hex, so FFFFFFFE
// shows -2.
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
  // Setting the top bit of slot 3's F value turns the shown 1 into -1.
  d.SetWatchValueForTest(3, 0x80000081);
  d.ShowWatchValues();
  EXPECT_EQ(view.watch[7], "^@20= -1");
}

TEST_F(LoaderTest, WatchManagerDraftsAndOnlyOkApplies) {
  ASSERT_TRUE(Load("Global Data Symbols\n+B05 BB\nW06 WW\n"));
  WatchDraft draft;
  draft.Activate(d);
  // Select(3, 1) puts symbol 1 (WW) in slot 3 and Delete(0) empties slot 0, in the draft only;
  // FieldText already reads the draft's names.
  draft.Select(3, 1);
  draft.Delete(0);
  EXPECT_EQ(draft.FieldText(d.Image(), 3), "WW");
  EXPECT_EQ(draft.FieldText(d.Image(), 0), "");
  const std::vector<std::string> before = view.watch;
  // Cancel: nothing applied.
  EXPECT_EQ(d.WatchEntry(0), 0);
  EXPECT_EQ(view.watch, before);
  // Apply copies the draft into the debugger, with an empty slot as -1. Names sit on the even
  // rows, 2k, so slot 3's name lands on row 6 and the emptied slot 0 shows a blank.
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
  list.Activate(d.Image(), d.PC());  // PC unknown (-1): the first line is nearest
  ASSERT_EQ(list.Rows().size(), 20u);
  EXPECT_EQ(list.Rows()[0], "0000 LINE 0 " + std::string(55 - 7, '.'));
  int select = -1;
  EXPECT_FALSE(list.KeyPressed(d.Image(), BreakSelectList::Key::Down, 5, select));
  // Down on row 5 stays inside the 20-row window and returns false. On row 19, the last visible
  // row, the window moves on by one and select stays 19.
  EXPECT_TRUE(list.KeyPressed(d.Image(), BreakSelectList::Key::Down, 19, select));
  EXPECT_EQ(list.WindowStart(), 1);
  EXPECT_EQ(select, 19);
  EXPECT_TRUE(list.KeyPressed(d.Image(), BreakSelectList::Key::End, 0, select));
  ASSERT_EQ(list.Rows().size(), 1u);  // End shows the last entry alone
  EXPECT_EQ(list.Rows()[0].substr(0, 4), "01D0");
  EXPECT_TRUE(list.KeyPressed(d.Image(), BreakSelectList::Key::Up, 0, select));
  EXPECT_EQ(list.WindowStart(), 28);
  // Choose(1) picks the window's row 1, so with the window at 28 the line is 28 + 1 = 29; End
  // showed that entry at 29 * 16 = 0x1D0.
  list.Choose(1);
  EXPECT_EQ(list.SelectedLine(), 29);
  EXPECT_TRUE(list.KeyPressed(d.Image(), BreakSelectList::Key::Home, 0, select));
  EXPECT_EQ(list.WindowStart(), 0);
  d.SetBreakEntry(2, list.SelectedLine());
  EXPECT_EQ(d.BreakEntry(2), 29);
}

TEST_F(LoaderTest, ValueDialogReadsLocationsAndValues) {
  ASSERT_TRUE(Load("Global Data Symbols\nB05 BB\nW06 WW\nF20 FF\n"));
  const ValueLocation hex = ReadValueLocation(d.Image(), "0x1F");
  EXPECT_EQ(hex.kind, ValueLocation::Kind::Number);
  EXPECT_EQ(hex.location, 31);
  EXPECT_EQ(hex.fieldText, "31/0x1F: ");
  EXPECT_EQ(ReadValueLocation(d.Image(), "5").fieldText, "5/0x05: ");
  EXPECT_EQ(ReadValueLocation(d.Image(), "248").kind, ValueLocation::Kind::AskList);  // a name, not found
  // Lower-case "ww" still finds WW, at location 6, as a Word.
  const ValueLocation ww = ReadValueLocation(d.Image(), "ww");
  EXPECT_EQ(ww.kind, ValueLocation::Kind::Variable);
  EXPECT_EQ(ww.location, 6);
  EXPECT_EQ(ww.size, ValueSize::Word);
  EXPECT_EQ(ww.fieldText, "06 W WW");
  const ValueLocation none = ChosenVariable(d.Image(), -1);
  EXPECT_EQ(none.fieldText, "Not Matched");
  EXPECT_EQ(none.location, 255);
  EXPECT_EQ(ReadNewValue("0x10", ValueSize::Word).value, 16);
  EXPECT_EQ(ReadNewValue("-7", ValueSize::Byte).value, -7);
  EXPECT_EQ(ReadNewValue("junk", ValueSize::Long).value, 0);
  const NewValueText f = ReadNewValue("2.5", ValueSize::Float);
  EXPECT_EQ(f.floatValue, 2.5);
  // A float's field is right-aligned to ten characters; text that does not parse gives 0, for
  // floats as for integers.
  EXPECT_EQ(f.fieldText, "       2.5");
  EXPECT_EQ(ReadNewValue("x", ValueSize::Float).floatValue, 0.0);
  // Examine only locations 0 to 247.
  EXPECT_FALSE(d.Examine(248));
}

}  // namespace
}  // namespace volmar::debugger::test
