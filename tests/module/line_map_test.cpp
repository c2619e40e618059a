// The line map: written and read back the same, its look-ups, and what a
// reader refuses or skips.
#include <gtest/gtest.h>

#include "line_map.h"

namespace volmar {
namespace {

LineMap Sample() {
  LineMap m;
  m.profile = "full";
  m.files = {"prog.bas", "lib dir/TWICE.INC"};
  m.lines = {{0x0004, 0x000A, 0, 6}, {0x000A, 0x000A, 0, 7}, {0x000A, 0x0012, 0, 8}, {0x0012, 0x0020, 1, 3}};
  MapProcedure main{0x0004, 0x0012, 0, 4, "NONE", "MAIN", {}, {{0, "WORD", 1, "COUNT"}}};
  MapProcedure twice{0x0012, 0x0020, 1, 1, "WORD", "TWICE", {{0, "WORD", 1, "X"}}, {}};
  m.procedures = {main, twice};
  m.globals = {{0x10, "BYTE", 1, "B1"}, {0x11, "LONG", 4, "TABLE"}};
  return m;
}

TEST(LineMap, ReadsBackWhatWasWritten) {
  const LineMap m = Sample();
  LineMap back;
  std::string error;
  // Writing, parsing and writing again must give the same text, so the written form keeps every
  // field, including the space inside the second file's path.
  ASSERT_TRUE(ParseLineMap(LineMapText(m), back, error)) << error;
  EXPECT_EQ(LineMapText(back), LineMapText(m));
  EXPECT_EQ(back.files[1], "lib dir/TWICE.INC");
  ASSERT_EQ(back.procedures.size(), 2u);
  EXPECT_EQ(back.procedures[1].parameters[0].name, "X");
  EXPECT_EQ(back.procedures[0].locals[0].type, "WORD");
  EXPECT_EQ(back.globals[1].elements, 4);
}

TEST(LineMap, FindsLinesProceduresAndFiles) {
  const LineMap m = Sample();
  const struct {
    int address;
    int line;  // 0: none
  } cases[] = {{0x0003, 0}, {0x0004, 6}, {0x0009, 6}, {0x000A, 8}, {0x0011, 8}, {0x001F, 3}, {0x0020, 0}};
  for (const auto& c : cases) {
    const MapLine* l = m.LineAt(c.address);
    EXPECT_EQ(l == nullptr ? 0 : l->line, c.line) << c.address;
  }
  EXPECT_EQ(m.ProcedureAt(0x0013)->name, "TWICE");
  EXPECT_EQ(m.ProcedureAt(0x0100), nullptr);
  EXPECT_EQ(m.LinesOf(0, 8).size(), 1u);
  EXPECT_TRUE(m.LinesOf(0, 5).empty());
  EXPECT_EQ(m.FileIndex("/work/x/prog.bas", "/work/x"), 0);
  EXPECT_EQ(m.FileIndex("/work/x/lib dir/twice.inc", "/work/x"), 1);  // case as the compiler opens files
  EXPECT_EQ(m.FileIndex("TWICE.INC", "/work/x"), 1);                  // a bare name that one file has
  EXPECT_EQ(m.FileIndex("/elsewhere/prog.bas", "/work/x"), -1);
}

TEST(LineMap, RefusesOtherVersionsAndBrokenRecordsSkipsUnknownOnes) {
  LineMap m;
  std::string error;
  EXPECT_FALSE(ParseLineMap("KESTREL-MAP 2\n", m, error));
  EXPECT_FALSE(ParseLineMap("", m, error));
  // Only the false result is checked here, not the error text.
  EXPECT_FALSE(ParseLineMap("KESTREL-MAP 1\nFILE\t1\tx.bas\n", m, error));                       // out of order
  EXPECT_FALSE(ParseLineMap("KESTREL-MAP 1\nFILE\t0\tx.bas\nLINE\t0004\t0002\t0\t1\n", m, error));  // ends before it starts
  EXPECT_FALSE(ParseLineMap("KESTREL-MAP 1\nLINE\t0004\t0006\t0\t1\n", m, error));                 // no such file
  EXPECT_FALSE(ParseLineMap("KESTREL-MAP 1\nPARAM\t0\tWORD\t1\tX\n", m, error));                   // before any PROC
  // CR LF line ends are accepted, and the unknown COLUMN record is skipped, leaving just the LINE
  // record.
  ASSERT_TRUE(ParseLineMap("KESTREL-MAP 1\r\nFILE\t0\tx.bas\r\nCOLUMN\t1\t2\r\nLINE\t0004\t0006\t0\t1\r\n", m, error))
      << error;
  EXPECT_EQ(m.lines.size(), 1u);
}

}  // namespace
}  // namespace volmar
