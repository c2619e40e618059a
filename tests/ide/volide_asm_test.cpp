// volide --compile with embedded PIC code: the assembly words, the jump
// slots and the call of an ASMFUNCTION reach the token file.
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

class VolideAsmTest : public ::testing::Test {
 protected:

  // Compiles prog.bas; the exit status, and the token file in `tkn`.
  int Compile(const std::string& source, std::string& out, std::string& tkn) {
    std::ofstream(dir_ / "prog.bas") << source;
    const std::string cmd =
        "cd '" + dir_.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY " VOLIDE_PATH " --compile prog 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    const int raw = p ? ::pclose(p) : -1;
    std::ifstream in(dir_ / "prog.tkn");
    std::stringstream s;
    s << in.rdbuf();
    tkn = s.str();
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  const kit::test::ScratchFolder scratch_;
  const std::filesystem::path dir_ = scratch_.path();
};

TEST_F(VolideAsmTest, AsmfunctionWordsSlotsAndCallReachTheTokenFile) {
  const std::string source =
      "VECTOR __STARTUP\nVECTOR __EEPROMFREE\nSIZE VOID 0\n"
      "ASMHEADER\n: STATUS EQU 3\n: COUNT EQU 0x20\n: asm_int_trap\nENDASM\n"
      "ASMXCALL TWO\n0064 0000\nENDASM\n"
      "ASMFUNCTION VOID BLINK\nBEGIN\n"
      ": LOOP MOVWF 133\nADDWF COUNT F\nBSF STATUS 5\nMOVLW 300\nGOTO LATER\nBRA LOOP\nXCALL TWO\n"
      ": LATER BRA LOOP2\n: LOOP2 RETURN\nENDASM\n"
      "FUNCTION VOID MAIN\nBEGIN\nBLINK ( )\nENDFUNCTION\n";
  std::string out, tkn;
  ASSERT_EQ(Compile(source, out, tkn), 0) << out;
  // MAIN at 4 calls jump slot 1 (token A9, slot 257) and returns.
  EXPECT_NE(tkn.find("\n07 00 0a 00 a9 01 f1 f7 04 00 \n"), std::string::npos) << tkn;
  // Slot 256 jumps to the trap label, slot 257 to BLINK: both at 288.
  const std::string words =
      "& 2920 2920 2800 2800 2800 2800 2800 2800 \n"
      "& 2800 2800 2800 2800 2800 2800 2800 2800 \n"
      "& 2800 2800 2800 2800 2800 2800 2800 2800 \n"
      "& 2800 2800 2800 2800 2800 2800 2800 2800 \n"
      "& 0085 07a0 1683 302c 2928 33fa 0064 0000 \n"
      "& 3200 0008 \n";
  EXPECT_EQ(tkn.substr(tkn.find("& ")), words) << tkn;
}

TEST_F(VolideAsmTest, AnUndefinedAssemblyLabelFailsTheLink) {
  std::string out, tkn;
  EXPECT_EQ(Compile("VECTOR __STARTUP\nVECTOR __EEPROMFREE\nSIZE VOID 0\n"
                    "ASMFUNCTION VOID A\nBEGIN\nCALL NOWHERE\nENDASM\n"
                    "FUNCTION VOID MAIN\nBEGIN\nA ( )\nENDFUNCTION\n",
                    out, tkn),
            2);
  EXPECT_NE(out.find("ERROR: Undefined Assembly label reference: NOWHERE\n"), std::string::npos) << out;
}

}  // namespace
