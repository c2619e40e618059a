// kestrelx end to end through the back end: token and symbol files in the
// console form, and the exit status of a failing link.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "scratch_folder.h"

namespace {

class KestrelxBackEnd : public ::testing::Test {
 protected:

  // Writes source to prog.bas in the scratch folder and runs kestrelx there with args, sending
  // both output streams to report.txt. The result is kestrelx's exit status, or -1 when it did not
  // exit normally.
  int Run(const std::string& source, const std::string& args) {
    std::ofstream(dir_ / "prog.bas") << source;
    const std::string cmd = "cd '" + dir_.string() + "' && '" KESTRELX_PATH "' " + args + " >report.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  std::string Read(const char* name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  const kit::test::ScratchFolder scratch_;
  const std::filesystem::path dir_ = scratch_.path();
};

// The smallest program the back end accepts: both vectors the link needs, the two sizes in use,
// one global byte and a MAIN with a label and a jump back to it.
constexpr char kProgram[] =
    "VECTOR __STARTUP\nVECTOR __EEPROMFREE\nSIZE VOID 0\nSIZE BYTE 1\nGLOBAL BYTE X\n"
    "FUNCTION VOID MAIN\nBEGIN\n: TOP\nRETURN\nBREAK GOTO TOP\nENDFUNCTION\n";

TEST_F(KestrelxBackEnd, WritesTheConsoleTokenAndSymbolFiles) {
  struct Case {
    const char* args;
    const char* tkn;
    const char* sym;
  };
  // With "!" (no jump optimisation) both the token file and the symbol lines change: ENDFUNCTION
  // moves from 0007 to 0008, one byte later.
  const Case cases[] = {
      {"prog -", "#DLSPEED=0\n#REGIMAGE=0\n08 00 0f 00 f1 f6 fe f1 fa e0 01 00 f7 04 00 \n",
       "0004 RETURN \n+0005 BREAK GOTO TOP \n0007 ENDFUNCTION \nGlobal Data Symbols\nB00 X\n"},
      {"! prog -", "#DLSPEED=0\n#REGIMAGE=0\n09 00 10 00 f1 f7 04 00 f1 fa e0 01 00 f7 04 00 \n",
       "0004 RETURN \n+0005 BREAK GOTO TOP \n0008 ENDFUNCTION \nGlobal Data Symbols\nB00 X\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(Run(kProgram, c.args), 0) << Read("report.txt");
    EXPECT_EQ(Read("prog.tkn"), c.tkn);
    EXPECT_EQ(Read("prog.sym"), c.sym);
    // The back end's temporary file is gone after a successful run.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "prog.tmp"));
  }
}

TEST_F(KestrelxBackEnd, AMissingEepromFreeVectorExitsWithTwo) {
  // Without VECTOR __EEPROMFREE the link fails, and the failure is exit status 2 with its reason
  // in the report.
  EXPECT_EQ(Run("VECTOR __STARTUP\nSIZE VOID 0\nFUNCTION VOID MAIN\nBEGIN\nRETURN\nENDFUNCTION\n", "prog -"), 2);
  EXPECT_NE(Read("report.txt").find("ERROR: VECTOR to '__EEPROMFREE' missing\n"), std::string::npos);
}

}  // namespace
