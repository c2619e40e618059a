// The text models behind the console window and the log window.
#include <gtest/gtest.h>

#include "debugger_fixtures.h"

namespace volmar::debugger::test {
namespace {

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
