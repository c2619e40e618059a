// volide --compile: the compile dialog's run without a display.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "scratch_folder.h"

namespace {

// status stays -1 when the shell could not be started or volide did not exit normally.
struct RunOutcome {
  int status = -1;
  std::string out;
};

// Each test runs the built volide binary through a shell inside a fresh scratch folder, with the
// display variables removed so it runs without a window system.
class VolideTest : public ::testing::Test {
 protected:

  void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(dir_ / name); }

  // The shell first changes into the scratch folder, so output files land there, and stderr is
  // merged into the captured text. args goes to the shell unquoted, so callers quote any path
  // themselves.
  RunOutcome Volide(const std::string& args) {
    RunOutcome r;
    const std::string cmd = "cd '" + dir_.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " VOLIDE_PATH " " +
                            args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) r.out += buf;
    const int raw = p ? ::pclose(p) : -1;
    // The raw pclose status is decoded into the program's exit code, or -1 if it did not exit
    // normally.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
  }

  const kit::test::ScratchFolder scratch_;
  const std::filesystem::path dir_ = scratch_.path();
};

TEST_F(VolideTest, WithoutCompileItPrintsUsageAndExitsTwo) {
  const RunOutcome r = Volide("");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("--compile"), std::string::npos);
}

// --help exits 0 and shows the usage line. An unknown option or a second file name exits 2.
TEST_F(VolideTest, HelpAndMistakesOnTheCommandLine) {
  const RunOutcome help = Volide("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("volide [FILE]"), std::string::npos) << help.out;
  const RunOutcome bogus = Volide("--bogus");
  EXPECT_EQ(bogus.status, 2);
  EXPECT_NE(bogus.out.find("Usage:"), std::string::npos) << bogus.out;
  EXPECT_EQ(Volide("--compile a.bas b.bas").status, 2);
}

TEST_F(VolideTest, CompilesIntoTheCurrentDirectoryAndExitsZero) {
  Write("demo.bas",
        "VECTOR __STARTUP\nVECTOR __EEPROMFREE\nSIZE VOID 0\nFUNCTION VOID MAIN\nBEGIN\n: TOP\nRETURN\nGOTO TOP\n"
        "ENDFUNCTION\n");
  // The name is given without ".bas", and the source file is still found.
  const RunOutcome r = Volide("--compile demo");
  EXPECT_EQ(r.out.rfind("KESTREL compiler for WINDOWS\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Primary source file 'demo.bas' opened successfully\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("GENERATE SYMBOL FILE Phase Completed Successfully\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Exists("demo.tkn"));
  EXPECT_TRUE(Exists("demo.sym"));
  // Without --stack-depths no ".stk" file is written, and no ".tmp" file is left behind.
  EXPECT_FALSE(Exists("demo.tmp"));
  EXPECT_FALSE(Exists("demo.stk"));
  // The token file starts with four header lines, all zero for this program.
  EXPECT_EQ(Read("demo.tkn").rfind("#DLSPEED=0\n#REGIMAGE=0\n#CONSOLEIN=0\n#SEGMENT=0000\n", 0), 0u);
}

TEST_F(VolideTest, StackDepthsOptionAlsoWritesTheLineDepthFile) {
  Write("demo.bas",
        "VECTOR __STARTUP\nVECTOR __EEPROMFREE\nSIZE VOID 0\nSIZE BYTE 1\nFUNCTION VOID MAIN\nLOCAL BYTE K\nBEGIN\n"
        "GOSUB S\nRETURN\n: S\nRETURN\nENDFUNCTION\n");
  // --stack-depths also writes demo.stk. The run exits 1 because of the GOSUB warning.
  const RunOutcome r = Volide("--compile demo --stack-depths");
  EXPECT_EQ(r.status, 1) << r.out;  // the GOSUB's warning
  // The LOCAL at 0004, then the GOSUB that keeps its link slots until the
  // RETURN of its subroutine, each line with MAIN's local below it.
  EXPECT_EQ(Read("demo.stk"),
            "; stack depths at line starts: address, slots and bytes above the frame base\n"
            "0004 0 0\n0005 1 1 GOSUB\n0008 1 1\n0009 1 1\n000A 1 1\n");
  // The shortened option "--stack" is not accepted.
  EXPECT_EQ(Volide("--compile demo --stack").status, 2);
}

// The exit status is 0 for a clean run, 1 when only warnings occur and 2 when any error occurs,
// including a source file that cannot be found.
TEST_F(VolideTest, ExitStatusFollowsTheRun) {
  struct Case {
    const char* source;
    int status;
  };
  const Case cases[] = {
      // No VECTOR to __EEPROMFREE: the link counts an ERROR line.
      {"VECTOR __STARTUP\nSIZE VOID 0\nFUNCTION VOID MAIN\nBEGIN\nRETURN\nENDFUNCTION\n", 2},
      // A GOSUB always draws a WARNING.
      {"VECTOR __STARTUP\nVECTOR __EEPROMFREE\nSIZE VOID 0\nFUNCTION VOID MAIN\nBEGIN\n: S\nGOSUB S\nENDFUNCTION\n", 1},
      // No MAIN: an ERROR line from STARTUP.
      {"VECTOR __STARTUP\nVECTOR __EEPROMFREE\n", 2},
  };
  for (const Case& c : cases) {
    Write("prog.bas", c.source);
    const RunOutcome r = Volide("--compile prog.bas");
    EXPECT_EQ(r.status, c.status) << c.source << r.out;
  }
  const RunOutcome missing = Volide("--compile nothere.bas");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.out.find("Primary source file 'nothere.bas' can not be found"), std::string::npos);
}

TEST_F(VolideTest, CompilesEveryExampleProgram) {
  const std::filesystem::path examples = std::filesystem::path(KIT_SOURCE_DIR) / "examples";
  int compiled = 0;
  for (const auto& entry : std::filesystem::directory_iterator(examples)) {
    if (entry.path().extension() != ".bas") continue;
    SCOPED_TRACE(entry.path().filename().string());
    // The path is single-quoted because the command passes through a shell.
    const RunOutcome r = Volide("--compile '" + entry.path().string() + "'");
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string base = entry.path().stem().string();
    // The outputs land in the scratch folder under the source's base name, not beside the example.
    EXPECT_EQ(Read(base + ".tkn").rfind("#DLSPEED=", 0), 0u);
    EXPECT_NE(Read(base + ".sym").find("Global Data Symbols\n"), std::string::npos);
    ++compiled;
  }
  // Fails if the examples folder holds no ".bas" file, so an empty loop cannot pass unnoticed.
  EXPECT_GT(compiled, 0);
}

}  // namespace
