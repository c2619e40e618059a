// Programs compiled with this test's profile of the compiler and run on the
// virtual module with the stack check on: every token that takes a
// condition or a selector, on variables, constants and computed values, in
// MAIN and inside a function with parameters, locals and a result.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrel/compiler.h"
#include "programs/program_run.h"

namespace {

using programs::ProgramRun;
using programs::RunSource;

// MAIN keeps a guard local below everything the tests push: a byte lost
// from its frame shows as a wrong guard, and the stack check faults at the
// next line.
TEST(Programs, ConditionsTakeTheirValueOnce) {
  const ProgramRun run = RunSource("cond.bas", R"(LIBRARY VOLMAR.LIB
GLOBAL BYTE FLAG
FUNCTION BYTE ISODD
PARAMETER BYTE N
BEGIN
  LET ( EXIT_VALUE AND ( N 1B ) )
ENDFUNCTION
FUNCTION WORD SCORE
PARAMETER BYTE LIMIT
LOCAL BYTE I 0B
LOCAL WORD TOTAL 0
BEGIN
  WHILE < ( I LIMIT )
    IF ISODD ( I )
      LET ( TOTAL + ( TOTAL 1 ) )
    ELSEIF == ( I 4B )
      LET ( TOTAL + ( TOTAL 100 ) )
    ELSEIF FLAG
      LET ( TOTAL + ( TOTAL 10 ) )
    ENDIF
    INCR ( I )
  LOOP
  REPEAT
    DECR ( I )
    LET ( TOTAL + ( TOTAL 1000 ) )
  UNTIL == ( I 3B )
  LET ( EXIT_VALUE TOTAL )
  EXITADJ > ( I 2B )
  LET ( EXIT_VALUE 0 )
ENDFUNCTION
FUNCTION NONE MAIN
LOCAL BYTE K 0B
LOCAL WORD GUARD 4321
BEGIN
  LET ( FLAG 0B )
  PRINT ( SCORE ( 6B ) )
  PRINTCHR ( 32B )
  LET ( FLAG 1B )
  PRINT ( SCORE ( 6B ) )
  PRINTCHR ( 32B )
  WHILE NOT ( == ( K 3B ) )
    INCR ( K )
  LOOP
  PRINT ( K )
  IF ISODD ( K )
    PRINTCHR ( 42B )
  ELSE
    PRINTCHR ( 63B )
  ENDIF
  REPEAT
    DECR ( K )
  UNTIL NOT ( K )
  IF K
    PRINTCHR ( 63B )
  ENDIF
  PRINT ( GUARD )
ENDFUNCTION
)");
  ASSERT_TRUE(run.compiled) << run.report;
  EXPECT_EQ(run.state, volsim::MachineState::Halted) << run.fault;
  EXPECT_EQ(run.output, "3103 3123 3*4321");
  EXPECT_GT(run.checkedLines, 0);
}

// BRANCHON in MAIN (with locals) and in a function with a parameter,
// locals and a result; the table has the numbered branches 1 and 3, so
// selector 2 takes the default inside the table's range and 0, 4 and 5
// outside it.  Each program runs the selectors 0 to 5.
TEST(Programs, BranchOnTakesItsSelectorOnce) {
  const char* library = R"(LIBRARY VOLMAR.LIB
GLOBAL BYTE K
FUNCTION BYTE PLUSONE
PARAMETER BYTE N
BEGIN
  LET ( EXIT_VALUE + ( N 1B ) )
ENDFUNCTION
)";
  // MAIN prints "-", "a" or "b" for the default, branch 1 or branch 3 of
  // each selector, then its guard local.
  const std::string inMain = R"(FUNCTION NONE MAIN
LOCAL BYTE I 0B
LOCAL BYTE L 0B
LOCAL WORD GUARD 1234
BEGIN
  WHILE < ( I 6B )
    LET ( K I )
    LET ( L I )
    BRANCHON SELECTOR
      PRINTCHR ( 45B )
    BRANCH 1
      PRINTCHR ( 97B )
    BRANCH 3
      PRINTCHR ( 98B )
    ENDBRANCH
    INCR ( I )
  LOOP
  PRINT ( GUARD )
ENDFUNCTION
)";
  // The same choice made by a function that returns the character; its
  // frame is checked after the table, MAIN's guard after the calls.
  const std::string inFunction = R"(FUNCTION BYTE PICK
PARAMETER BYTE P
LOCAL BYTE Q 1B
LOCAL WORD R 7
BEGIN
  BRANCHON SELECTOR
    LET ( EXIT_VALUE 45B )
  BRANCH 1
    LET ( EXIT_VALUE 97B )
  BRANCH 3
    LET ( EXIT_VALUE 98B )
  ENDBRANCH
  IF <> ( R 7 )
    LET ( EXIT_VALUE 63B )
  ENDIF
ENDFUNCTION
FUNCTION NONE MAIN
LOCAL BYTE I 0B
LOCAL WORD GUARD 1234
BEGIN
  WHILE < ( I 6B )
    PRINTCHR ( PICK ( I ) )
    INCR ( I )
  LOOP
  PRINT ( GUARD )
ENDFUNCTION
)";
  struct Case {
    const std::string* body;
    const char* selector;
    const char* output;
  };
  const Case cases[] = {
      {&inMain, "K", "-a-b--1234"},                        // global variable
      {&inMain, "L", "-a-b--1234"},                        // local variable
      {&inMain, "3B", "bbbbbb1234"},                       // constant
      {&inMain, "+ ( K 1B )", "a-b---1234"},               // computed
      {&inMain, "- ( L 1B )", "--a-b-1234"},               // computed, 255 for 0
      {&inMain, "PLUSONE ( K )", "a-b---1234"},            // function result
      {&inFunction, "P", "-a-b--1234"},                    // parameter
      {&inFunction, "Q", "aaaaaa1234"},                    // local variable
      {&inFunction, "3B", "bbbbbb1234"},                   // constant
      {&inFunction, "+ ( P Q )", "a-b---1234"},            // computed
      {&inFunction, "- ( P Q )", "--a-b-1234"},            // computed
      {&inFunction, "PLUSONE ( + ( P Q ) )", "-b----1234"},  // nested result
  };
  for (const Case& c : cases) {
    std::string body = *c.body;
    body.replace(body.find("SELECTOR"), 8, c.selector);
    const ProgramRun run = RunSource("branch.bas", library + body);
    const std::string where = std::string(c.body == &inMain ? "MAIN: " : "function: ") + c.selector;
    if (kestrel::test::TestConsole()) {
      // The console profile has no branch tables.
      EXPECT_FALSE(run.compiled) << where;
      continue;
    }
    ASSERT_TRUE(run.compiled) << where << "\n" << run.report;
    EXPECT_EQ(run.state, volsim::MachineState::Halted) << where << ": " << run.fault;
    EXPECT_EQ(run.output, c.output) << where;
  }
}

// A forked task's frame starts above the link slots of its start: its
// lines are checked against its own LOCALs while MAIN keeps its own.
TEST(Programs, ForkedTasksKeepTheirOwnFrames) {
  const ProgramRun run = RunSource("fork.bas", R"(LIBRARY VOLMAR.LIB
GLOBAL BYTE DONE
GLOBAL WORD SUM
FUNCTION NONE WORKER
LOCAL BYTE I 0B
LOCAL WORD ACC 0
BEGIN
  WHILE < ( I 4B )
    INCR ( I )
    LET ( ACC + ( ACC TOWORD ( I ) ) )
    YIELD ( )
  LOOP
  LET ( SUM ACC )
  LET ( DONE 1B )
ENDFUNCTION
FUNCTION NONE MAIN
LOCAL WORD GUARD 77
BEGIN
  LET ( DONE 0B )
  FORK WORKER ( )
  WHILE NOT ( DONE )
    YIELD ( )
  LOOP
  PRINT ( SUM )
  PRINT ( GUARD )
ENDFUNCTION
)");
  if (kestrel::test::TestConsole()) {
    EXPECT_FALSE(run.compiled) << "the console profile has no FORK";
    return;
  }
  ASSERT_TRUE(run.compiled) << run.report;
  EXPECT_EQ(run.state, volsim::MachineState::Halted) << run.fault;
  EXPECT_EQ(run.output, "1077");
}

// IFFORK takes its result byte itself: started or refused (three tasks
// beside MAIN at most), the frames stay balanced at every line start.
TEST(Programs, IfForkStartedOrRefusedKeepsTheStackBalanced) {
  const ProgramRun run = RunSource("iffork.bas", R"(LIBRARY VOLMAR.LIB
GLOBAL BYTE STARTED
GLOBAL BYTE REFUSED
FUNCTION NONE SLEEPER
BEGIN
  WHILE == ( 0B 0B )
    YIELD ( )
  LOOP
ENDFUNCTION
FUNCTION NONE MAIN
LOCAL BYTE I 0B
LOCAL WORD GUARD 77
BEGIN
  WHILE < ( I 5B )
    IFFORK SLEEPER
      INCR ( STARTED )
    ELSE
      INCR ( REFUSED )
    ENDIF
    INCR ( I )
  LOOP
  PRINT ( STARTED )
  PRINT ( REFUSED )
  PRINT ( GUARD )
ENDFUNCTION
)");
  if (kestrel::test::TestConsole()) {
    EXPECT_FALSE(run.compiled) << "the console profile has no IFFORK";
    return;
  }
  ASSERT_TRUE(run.compiled) << run.report;
  EXPECT_EQ(run.fault, "");
  EXPECT_EQ(run.output.substr(0, 4), "3277") << run.output;
}

// A program whose last line has no line end runs to its end.
TEST(Programs, LastLineWithoutLineEndIsPartOfTheProgram) {
  const ProgramRun run = RunSource("noeol.bas",
                                   "LIBRARY VOLMAR.LIB\nFUNCTION NONE MAIN\nBEGIN\n  PRINTS ( \"done\" )\n"
                                   "  NEWLINE ( )\nENDFUNCTION");
  ASSERT_TRUE(run.compiled) << run.report;
  EXPECT_EQ(run.state, volsim::MachineState::Halted) << run.fault;
  EXPECT_EQ(run.output, "done\r\n");
}

// The programs the compiler's fuzz tests keep: those that compile run to
// their end (or for a while) without upsetting the stack check.
TEST(Programs, FuzzProgramsThatCompileKeepTheirStacksBalanced) {
  const std::filesystem::path kit = KIT_SOURCE_DIR;
  std::vector<std::filesystem::path> inputs;
  for (const auto& folder : {kit / "tests" / "compiler" / "fuzz_regressions", kit / "fuzz" / "corpus"})
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.is_regular_file() && entry.path().filename() != "README.md") inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  int ran = 0;
  for (const auto& input : inputs) {
    const ProgramRun run = programs::CompileAndRun(input.parent_path(), input.filename().string(), "", 100'000);
    if (!run.compiled) continue;
    ++ran;
    EXPECT_EQ(run.fault.find("stack out of balance"), std::string::npos) << input.filename() << ": " << run.fault;
  }
  EXPECT_GT(ran, 0);
}

}  // namespace
