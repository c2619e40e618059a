// The token machine on hand-made token images: stacks, frames, faults,
// the register file of each format and the console requests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "scratch_folder.h"
#include "console_runner.h"
#include "token_machine.h"
#include "tokens.h"

namespace volsim {
namespace {

// A program at address 4 behind the two vectors; the second vector (the
// first free address) is set past the program.
void Load(TokenMachine& m, const std::vector<std::uint8_t>& program) {
  const std::uint16_t end = static_cast<std::uint16_t>(4 + program.size());
  m.WriteToken(0, 4);
  m.WriteToken(1, 0);
  m.WriteToken(2, static_cast<std::uint8_t>(end & 0xFF));
  m.WriteToken(3, static_cast<std::uint8_t>(end >> 8));
  for (size_t i = 0; i < program.size(); ++i) m.WriteToken(static_cast<std::uint16_t>(4 + i), program[i]);
  m.Reset();
}

TEST(TokenMachine, CallsPassArgumentsAndResultsThroughTheirSlots) {
  // RAM[0x10] = F ( 7B ) where F returns its BYTE parameter plus one in a
  // WORD result.  Inside F the stack is [result, A, link, link]: A lies 3
  // slots down, the result 4 (one more for each slot pushed since).
  TokenMachine m;
  Load(m, {/* 04 */ 0xED, 0xE1, 0x07, 0xF4, 0x10, 0x00, 0xE7,  // result slot, 7, call F, drop 7
           /* 0B */ 0x10, 0xFF, 0x41,                          // LET ( RAM[0x10] result ) as a word
           /* 0E */ 0xFF, 0xD2,                                // HALT
           /* 10 */ 0x83, 0x85, 0xFF, 0x40,                    // LET ( EXIT_VALUE A ) as a byte
           /* 14 */ 0x84, 0xFF, 0x8C,                          // INCR ( EXIT_VALUE )
           /* 17 */ 0xF0, 0x01});                              // leave, dropping one parameter
  m.StartRunning();
  EXPECT_EQ(m.Run(1000), MachineState::Halted) << m.FaultText();
  EXPECT_EQ(m.ReadLocation(0x10), 8);
  EXPECT_EQ(m.ReadLocation(0x11), 0);
  EXPECT_EQ(m.Status().sp, 0xFF);  // LET took both its arguments: the stack is empty
}

TEST(TokenMachine, FaultsStopTheProgramReadably) {
  struct Case {
    std::vector<std::uint8_t> program;
    const char* fault;
  };
  const Case cases[] = {
      {{0xFF, 0xEE}, "bad token FFEE at 0004"},
      {{0xC5}, "bad token at 0004"},
      {{0xF4, 0x04, 0x00}, "stack overflow at 0004"},  // endless recursion
      {{0xF7, 0x00, 0x40}, "jump outside the program at 0004"},
      {{0xE7}, "stack underflow at 0004"},
      {{0x85}, "stack reference out of range at 0004"},
      {{0xA9, 0x00}, "ASMFUNCTION called: the virtual module does not execute assembly words at 0004"},
      {{0xE1, 0x00, 0xE1, 0x05, 0xFF, 0x50}, "division by zero at 0008"},
  };
  for (const auto& c : cases) {
    TokenMachine m;
    Load(m, c.program);
    m.StartRunning();
    EXPECT_EQ(m.Run(100000), MachineState::Faulted) << c.fault;
    EXPECT_EQ(m.FaultText(), c.fault);
    EXPECT_EQ(m.State(), MachineState::Faulted);
  }
}

// The stack check against depths as the compiler would give them: above
// the link slots of a call, the task's bottom in MAIN, and with the link
// slots of an open GOSUB kept.
TEST(TokenMachine, StackCheckHoldsEachLineStartToTheCompilersDepths) {
  const std::vector<std::uint8_t> leftByte = {/* 04 */ 0xE1, 0x05, /* 06 */ 0xFF, 0xD2};  // a byte left behind
  const std::vector<std::uint8_t> call = {/* 04 */ 0xE1, 0x07, 0xF4, 0x0C, 0x00, 0xE7,  // F ( 7B ), drop 7
                                          /* 0A */ 0xFF, 0xD2,                          // HALT
                                          /* 0C */ 0xEB,                                // F: LOCAL BYTE
                                          /* 0D */ 0xF2, 0x01, 0x01, 0x01};             // leave F
  const std::vector<std::uint8_t> gosub = {/* 04 */ 0xEB,                    // LOCAL BYTE of MAIN
                                           /* 05 */ 0xF4, 0x0A, 0x00,        // GOSUB
                                           /* 08 */ 0xFF, 0xD2,              // HALT
                                           /* 0A */ 0xF1};                   // RETURN
  const std::vector<std::uint8_t> table = {/* 04 */ 0xE1, 0x09,                           // a byte below
                                           /* 06 */ 0xE1, 0x01, 0xE7,                     // selector 1, its byte goes
                                           /* 09 */ 0xFF, 0x13, 0x00, 0x01, 0x0F, 0x00,   // table: 1 -> 0F
                                           /* 0F */ 0xFF, 0xD2};
  struct Case {
    const char* name;
    const std::vector<std::uint8_t>* program;
    std::vector<ExpectedDepth> lines;
    const char* fault;  // empty: the program ends
  };
  const Case cases[] = {
      {"check off", &leftByte, {}, ""},
      {"byte left in MAIN", &leftByte, {{4, 0, 0, false}, {6, 0, 0, false}},
       "stack out of balance at a line start: slots 1 (expected 0), bytes 1 (expected 0) at 0006"},
      {"frame of a call", &call, {{4, 0, 0, false}, {0x0A, 0, 0, false}, {0x0C, 0, 0, false}, {0x0D, 1, 1, false}},
       ""},
      {"frame of a call, byte missing", &call, {{0x0C, 0, 0, false}, {0x0D, 1, 2, false}},
       "stack out of balance at a line start: slots 1 (expected 1), bytes 1 (expected 2) at 000D"},
      {"open GOSUB", &gosub, {{4, 0, 0, false}, {5, 1, 1, true}, {8, 1, 1, false}, {0x0A, 1, 1, false}}, ""},
      {"GOSUB taken for a call", &gosub, {{5, 1, 1, false}, {0x0A, 1, 1, false}},
       "stack out of balance at a line start: slots 0 (expected 1), bytes 0 (expected 1) at 000A"},
      {"table jump on a value", &table, {{4, 0, 0, false}, {6, 1, 1, false}, {0x0F, 1, 1, false}}, ""},
  };
  for (const Case& c : cases) {
    TokenMachine m;
    Load(m, *c.program);
    m.SetLineDepths(c.lines);
    EXPECT_EQ(m.StackCheckOn(), !c.lines.empty()) << c.name;
    m.StartRunning();
    const MachineState end = m.Run(1000);
    EXPECT_EQ(m.FaultText(), c.fault) << c.name;
    EXPECT_EQ(end, *c.fault ? MachineState::Faulted : MachineState::Halted) << c.name;
  }
}

TEST(TokenMachine, StatusRegistersAndLocationsFollowTheRegisterFormat) {
  for (int n = 0; n <= 4; ++n) {
    const volmar::RegisterFormat format = volmar::RegisterFormatOf(n);
    TokenMachine m(format);
    Load(m, {0xE1, 0x2A, 0x05, 0xFF, 0x40, 0xFF, 0xD2});  // LET ( RAM[5] 42 )
    EXPECT_EQ(m.Step(), MachineState::Stopped);
    const auto a = volmar::StatusAddressesOf(format);
    EXPECT_EQ(m.ReadRegister(a.pcLow), 6) << n;
    EXPECT_EQ(m.ReadRegister(a.pcHigh), 0);
    EXPECT_EQ(m.ReadRegister(a.sp), 0xFF - 1);
    EXPECT_EQ(m.ReadRegister(a.tr), 0);
    m.Step();
    m.Step();
    EXPECT_EQ(m.ReadRegister(static_cast<std::uint8_t>(volmar::RegisterMap(format, 5))), 42) << n;
    m.WriteRegister(static_cast<std::uint8_t>(volmar::RegisterMap(format, 6)), 7);
    EXPECT_EQ(m.ReadLocation(6), 7);
  }
  EXPECT_EQ(volmar::RegisterMap(volmar::RegisterFormat::VM10, 0x13), 0x13 + 16 + 16);
  EXPECT_EQ(volmar::RegisterMap(volmar::RegisterFormat::VM20, 0x70), (0x70 + 32 + 32) & 0xFF);
  EXPECT_EQ(volmar::RegisterMap(volmar::RegisterFormat::VM30, 0x50), 0xD0);
}

TEST(TokenMachine, ConsoleRequestsCarryTheirCodesAndBytes) {
  TokenMachine m;
  Load(m, {0xE3, 0x34, 0x12, 0xFF, 0xA9,   // PRINTHEX word 0x1234
           0xE5, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xA6,  // PRINT long -2
           0x05, 0xFF, 0xB1,               // INPUT word into RAM[5]
           0xFF, 0xD2});
  m.StartRunning();
  ASSERT_EQ(m.Run(100), MachineState::ConsoleOutput);
  EXPECT_EQ(m.Console().code, tok::CON_O16X);
  EXPECT_EQ(m.FetchConsoleByte(), 0x12);
  EXPECT_EQ(m.FetchConsoleByte(), 0x34);
  ASSERT_EQ(m.Run(100), MachineState::ConsoleOutput);
  EXPECT_EQ(m.Console().code, tok::CON_O32);
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | m.FetchConsoleByte();
  EXPECT_EQ(ConsoleOutputText(tok::CON_O32, v), "-2");
  ASSERT_EQ(m.Run(100), MachineState::ConsoleInput);
  EXPECT_EQ(m.Console().code, tok::CON_I16);
  EXPECT_EQ(m.Console().replyLength, 2);
  m.SupplyConsoleByte(0x01);
  m.SupplyConsoleByte(0x2C);
  EXPECT_EQ(m.Run(100), MachineState::Halted);
  EXPECT_EQ(m.ReadLocation(5) | (m.ReadLocation(6) << 8), 300);
}

TEST(TokenMachine, FloatsFollowTheModuleFormat) {
  EXPECT_EQ(ConsoleOutputText(tok::CON_OFLT, 0x40000081u), "       1.5");
  TokenMachine m;
  // * ( 1.5 3.0 ) into a result slot, printed.
  Load(m, {0xEF, 0xE5, 0x82, 0x00, 0x00, 0x40, 0xE5, 0x81, 0x00, 0x00, 0x40, 0xFF, 0x4F, 0xEA, 0xEA, 0xFF, 0xA7,
           0xEA, 0xFF, 0xD2});
  std::ostringstream out;
  std::istringstream in;
  EXPECT_EQ(RunWithConsole(m, in, out, 1000), MachineState::Halted) << m.FaultText();
  EXPECT_EQ(out.str(), "       4.5");
}

TEST(TokenMachine, TokenFilesLoadByTheirSegmentsAndRefuseGarbage) {
  const kit::test::ScratchFolder folder;
  const std::string dir = folder.path().string();
  const std::string good = dir + "/good.tkn", bad = dir + "/bad.tkn";
  std::ofstream(good) << "#DLSPEED=0\n#REGIMAGE=3\n#CONSOLEIN=0\n#SEGMENT=0000\n#NOTE(01): BYTE PAGE=00\n"
                         "04 00 06 00 ff d2 \n#SEGMENT=0100\n#NOTE(01): BYTE PAGE=00\n12 34 \n& 2800 2801 \n";
  std::ofstream(bad) << "#DLSPEED=0\n04 00 \x01\xFFzz\n";
  TokenMachine m;
  std::string error;
  ASSERT_TRUE(m.LoadTokenFile(good, error)) << error;
  EXPECT_EQ(m.ReadToken(4), 0xFF);
  EXPECT_EQ(m.ReadToken(0x101), 0x34);
  EXPECT_EQ(m.ReadAsmWord(1), 0x2801);  // as downloaded: the first word at 0x4000
  EXPECT_FALSE(m.LoadTokenFile(bad, error));
  EXPECT_EQ(error, "ERROR: illegal TOKEN character in: " + bad);
  EXPECT_FALSE(m.LoadTokenFile(dir + "/missing.tkn", error));
}

TEST(TokenMachine, ArbitraryImagesNeverCrashTheMachine) {
  std::mt19937 random(1234);
  for (int round = 0; round < 200; ++round) {
    TokenMachine m(volmar::RegisterFormatOf(round % 6));
    std::vector<std::uint8_t> program(512);
    for (auto& b : program) b = static_cast<std::uint8_t>(random());
    Load(m, program);
    m.StartRunning();
    for (int i = 0; i < 50 && (m.State() == MachineState::Running || m.State() == MachineState::Stopped); ++i) {
      m.StartRunning();
      m.Run(2000);
    }
    while (m.State() == MachineState::ConsoleOutput) m.FetchConsoleByte();
    while (m.State() == MachineState::ConsoleInput) m.SupplyConsoleByte(1);
    for (int r = 0; r < 256; ++r) m.ReadRegister(static_cast<std::uint8_t>(r));
  }
}

}  // namespace
}  // namespace volsim
