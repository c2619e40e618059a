// Every example program compiles with the kit's library and does what its
// source says on the virtual module, with the stack check on; with either
// profile of the compiler, where the profile has the statements it uses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kestrel/compiler.h"
#include "programs/program_run.h"

namespace {

using programs::CompileAndRun;
using programs::ProgramRun;
using programs::RunSource;

// Each output uses CR LF line ends, as the module prints them.
struct ExampleCase {
  const char* file;
  const char* input;
  const char* output;
};

TEST(Examples, CompileAndRunOnTheVirtualModule) {
  const ExampleCase cases[] = {
      {"hello.bas", "", "Hello from the Volmar virtual module\r\n"},
      {"loop.bas", "",
       "  n  n*n  n*n*n\r\n1  1  1\r\n2  4  8\r\n3  9  27\r\n4  16  64\r\n5  25  125\r\n6  36  216\r\n"
       "7  49  343\r\n8  64  512\r\n9  81  729\r\n10  100  1000\r\nSum of the cubes: 3025\r\n"},
      {"funcs.bas", "", "gcd(1071, 462) = 21\r\n10! = 3628800\r\n12! = 479001600\r\n"},
      {"records.bas", "",
       "sensor 1: 250 above its limit of 100\r\nsensor 2: 1200 above its limit of 1000\r\n"
       "sensor 3: 75 above its limit of 50\r\nstored value of sensor 2 now: 1000\r\n"},
      {"input.bas", "3\n10\n20\n-5\n", "How many numbers? Number: Number: Number: Total: 25\r\n"},
      {"tasks.bas", "", "second task started\r\nthe second task counted to 5\r\n"},
  };
  for (const auto& c : cases) {
    // An example that only the full compiler takes says so at its top; the
    // console profile refuses it.
    std::ifstream source(std::filesystem::path(KIT_EXAMPLES_DIR) / c.file);
    // Only the first 400 bytes are searched, so the marker must sit near the top; a shorter file
    // leaves null bytes after its text, which the search ignores.
    std::string head(400, '\0');
    source.read(head.data(), static_cast<std::streamsize>(head.size()));
    const bool fullOnly = head.find("needs the full compiler") != std::string::npos;
    // Under the full profile a full-only example is run like any other.
    if (kestrel::test::TestConsole() && fullOnly) {
      EXPECT_FALSE(CompileAndRun(KIT_EXAMPLES_DIR, c.file, c.input).compiled) << c.file;
      continue;
    }
    const ProgramRun run = CompileAndRun(KIT_EXAMPLES_DIR, c.file, c.input);
    // clean rules out WARNING lines as well as errors, and checkedLines above zero shows that the
    // stack check watched at least one line start.
    EXPECT_TRUE(run.clean) << c.file << "\n" << run.report;
    EXPECT_EQ(run.state, volsim::MachineState::Halted) << c.file << ": " << run.fault;
    EXPECT_EQ(run.output, c.output) << c.file;
    EXPECT_GT(run.checkedLines, 0) << c.file;
  }
}

// plot.bas prints, under a header line naming them, three pings of a
// damped oscillation of 150 lines each: the position, its envelope
// (falling by 0.97 a line from 100) and the envelope's negative.
TEST(Examples, PlotPrintsAHeaderAndThreeSeries) {
  const ProgramRun run = CompileAndRun(KIT_EXAMPLES_DIR, "plot.bas", "");
  ASSERT_TRUE(run.clean) << run.report;
  ASSERT_EQ(run.state, volsim::MachineState::Halted) << run.fault;
  std::istringstream out(run.output);
  std::string line;
  // getline splits at '\n' only, so every line keeps the '\r' of the module's CR LF.
  ASSERT_TRUE(std::getline(out, line));
  EXPECT_EQ(line, "position envelope lower\r");
  int n = 0;
  double previous = 0;
  while (std::getline(out, line)) {
    double position = 0, envelope = 0, lower = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf", &position, &envelope, &lower), 3) << line;
    // Each series restarts the envelope at 100 every 150 lines; after that each line is 0.97 of
    // the one before, e.g. 97, then 94.09.
    if (n % 150 == 0)
      EXPECT_EQ(envelope, 100) << n;
    else
      EXPECT_NEAR(envelope / previous, 0.97, 1e-5) << n;
    EXPECT_EQ(lower, -envelope) << n;
    // The small slack allows for rounding in the printed numbers.
    EXPECT_LE(std::fabs(position), envelope * 1.0001) << n;
    previous = envelope;
    ++n;
  }
  // Three series of 150 lines each.
  EXPECT_EQ(n, 450);
  EXPECT_GT(run.checkedLines, 0);
}

TEST(Programs, BranchTablesSurviveJumpShortening) {
  if (kestrel::test::TestConsole()) GTEST_SKIP() << "the console profile has no branch tables";
  // A table whose start byte (247, F7 hexadecimal) reads like a long jump
  // token in front of its first entry: entries are never shortened.
  const ProgramRun run = RunSource("branch.bas", R"(LIBRARY VOLMAR.LIB
GLOBAL BYTE K
FUNCTION NONE SHOWK
BEGIN
  BRANCHON K
    PRINTS ( "default" )
  BRANCH 247
    PRINTS ( "247" )
  BRANCH 249
    PRINTS ( "249" )
  ENDBRANCH
  NEWLINE ( )
ENDFUNCTION
FUNCTION NONE MAIN
BEGIN
  LET ( K 247B )
  SHOWK ( )
  LET ( K 248B )
  SHOWK ( )
  LET ( K 249B )
  SHOWK ( )
  LET ( K 3B )
  SHOWK ( )
ENDFUNCTION
)");
  EXPECT_TRUE(run.compiled) << run.report;
  // 247 and 249 take their branches, while 248, between them, and 3, below the table, take the
  // default.
  EXPECT_EQ(run.output, "247\r\ndefault\r\n249\r\ndefault\r\n") << run.fault;
}

TEST(Programs, TheLanguageRunsAsWritten) {
  struct Case {
    const char* name;
    const char* body;  // statements of MAIN, after the library and declarations below
    const char* output;
  };
  // Every case shares these declarations; TABLE holds 10, 20, 30 and 40, and LIMIT is 4.
  const char* declarations = R"(LIBRARY VOLMAR.LIB
DEFINE LIMIT 4B
GLOBAL BYTE I
GLOBAL WORD W
GLOBAL FLOAT F 1.5
GLOBAL STRING S "text"
GLOBAL BYTE TABLE [ 4 ] 10B 20B 30B 40B
FUNCTION BYTE CLASSIFY
PARAMETER BYTE N
BEGIN
  IF == ( N 0B )
    LET ( EXIT_VALUE 100B )
  ELSEIF < ( N 10B )
    LET ( EXIT_VALUE 101B )
  ELSE
    LET ( EXIT_VALUE 102B )
  ENDIF
ENDFUNCTION
FUNCTION WORD SUMARRAY
LOCAL WORD ACC 0
LOCAL BYTE K 0B
LOCAL BYTE COPY [ 3 ] 1B 2B 3B
BEGIN
  WHILE < ( K 3B )
    LET ( ACC + ( ACC TOWORD ( COPY [ K ] ) ) )
    INCR ( K )
  LOOP
  LET ( EXIT_VALUE ACC )
ENDFUNCTION
FUNCTION BYTE FIRSTBIG
PARAMETER BYTE MIN
LOCAL BYTE K 0B
BEGIN
  LET ( EXIT_VALUE 255B )
  REPEAT
    IF >= ( TABLE [ K ] MIN )
      LET ( EXIT_VALUE K )
      EXIT
    ENDIF
    INCR ( K )
  UNTIL == ( K LIMIT )
ENDFUNCTION
)";
  // Worked outputs: FIRSTBIG(25B) finds index 2, while FIRSTBIG(99B) stops when K reaches LIMIT
  // and keeps 255; GOSUB doubles W twice from 1 to 4; 3 - 10 is -7, halved to -3, printed in hex
  // as FFF9; 1.5 * 3.0 prints as 4.5 after padding, and TOWORD turns 10 / 1.5 into 6.
  const Case cases[] = {
      {"elseif", "PRINT ( CLASSIFY ( 0B ) )\nPRINT ( CLASSIFY ( 5B ) )\nPRINT ( CLASSIFY ( 50B ) )\n", "100101102"},
      {"locals", "PRINT ( SUMARRAY ( ) )\n", "6"},
      {"exit", "PRINT ( FIRSTBIG ( 25B ) )\nPRINT ( FIRSTBIG ( 99B ) )\n", "2255"},
      {"goto",
       "LET ( I 0B )\n:AGAIN INCR ( I )\nIF < ( I 3B )\nGOTO AGAIN\nENDIF\nPRINT ( I )\n", "3"},
      {"gosub",
       "LET ( W 1 )\nGOSUB TWICE\nGOSUB TWICE\nPRINT ( W )\nGOTO DONE\n:TWICE LET ( W * ( W 2 ) )\nRETURN\n:DONE\n",
       "4"},
      {"stopskip",
       "LET ( I 0B )\nREPEAT\nINCR ( I )\nIF == ( I 2B )\nSKIP\nENDIF\nIF == ( I 5B )\nSTOP\nENDIF\nPRINT ( I )\nLOOP\n",
       "134"},
      {"floats", "PRINT ( * ( F 3.0 ) )\nPRINT ( TOWORD ( / ( 10.0 F ) ) )\n", "       4.56"},
      {"strings", "PRINT ( S )\nLET ( S \"other\" )\nPRINT ( S )\n", "textother"},
      {"signed", "LET ( W - ( 3 10 ) )\nPRINT ( W )\nPRINT ( / ( W 2 ) )\nPRINTHEX ( W )\n", "-7-3FFF9"},
      {"define", "IFDEF LIMIT PRINT ( LIMIT )\nIFNDEF LIMIT PRINT ( 0B )\n", "4"},
      {"ifnot", "LET ( I 0B )\nIF NOT ( I )\nPRINTS ( \"zero\" )\nENDIF\n", "zero"},
  };
  for (const auto& c : cases) {
    // Each case becomes MAIN's body after the shared declarations.
    const std::string source = std::string(declarations) + "FUNCTION NONE MAIN\nBEGIN\n" + c.body + "ENDFUNCTION\n";
    const ProgramRun run = RunSource("prog.bas", source);
    // These cases check only that the program compiles and what it prints; warnings and the final
    // machine state are not checked.
    EXPECT_TRUE(run.compiled) << c.name << "\n" << run.report;
    EXPECT_EQ(run.output, c.output) << c.name << ": " << run.fault;
  }
}

TEST(Examples, EveryPrimaryTemplateRunsOnTheVirtualModule) {
  const char* models[] = {"NX25", "NX20", "NX10", "NX40", "NX30", "VM60", "VM50",
                          "VM40", "VM35", "VM30", "VM20", "VM10"};
  for (const char* model : models) {
    // Each primary template is named new followed by the model, with a .txt extension, in the
    // library folder.
    const std::string file = std::string("new") + model + ".txt";
    const ProgramRun run = CompileAndRun(KIT_LIBRARY_DIR, file, "");
    EXPECT_TRUE(run.clean) << file << "\n" << run.report;
    // Every model template must print its model name and then count to 3.
    EXPECT_EQ(run.output, std::string(model) + " ready\r\ncounted to 3\r\n") << file << run.fault;
  }
  const ProgramRun generic = CompileAndRun(KIT_LIBRARY_DIR, "newPrimary.txt", "");
  // The generic template prints only "ready".
  EXPECT_EQ(generic.output, "ready\r\n") << generic.report;
  // The secondary template holds only comments: as a program it has no MAIN.
  const ProgramRun secondary = CompileAndRun(KIT_LIBRARY_DIR, "newsecon.txt", "");
  EXPECT_NE(secondary.report.find("STARTUP not created; no MAIN could be found"), std::string::npos);
}

}  // namespace
