// The embedded PIC assembler: instruction encodings of both sets, labels
// and their link, EQU, ORG, XCALL, ASMHEADER lines and the messages.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assembler.h"
#include "backend.h"
#include "procedures.h"
#include "statement_harness.h"

namespace kestrel::test {
namespace {

using Words = std::vector<std::uint16_t>;

// Compiles assembly through the statement harness and reads the words it leaves in cx.AsmWords.
class Assembler : public StatementTest {
 public:
  void SetUp() override {
    StatementTest::SetUp();
    // The console build has no assembler, so every test here is skipped there.
    if (TestConsole()) GTEST_SKIP() << "the console build has no assembler";
    // Defines the XCALL macro TWO as the two words 0x0064 and 0x3FFF, which later tests expect to
    // see inserted.
    Compile("SIZE NONE 0\nASMXCALL TWO\n0064 3FFF\nENDASM\n");
    // Header equates shared by the tests: STATUS 3, COUNT 0x20, Z 2, and BIGBIT 9, too large for a
    // bit number.
    Compile("ASMHEADER\n: STATUS EQU 3\n: COUNT EQU 0x20\n: Z EQU 2\n: BIGBIT EQU 9\nENDASM\n");
    ASSERT_EQ(TakeMessages(), Messages{});
  }

  // Assembles `lines` in an ASMFUNCTION body and returns the words they
  // added.
  Words Assemble(const std::string& lines) {
    // A new ASMFUNCTION, named F0, F1 and so on, opens only when no block is open, so successive
    // calls add to the same function.
    if (cx.BlockState == 0) Compile("ASMFUNCTION NONE F" + std::to_string(serial_++) + "\nBEGIN\n");
    const int first = cx.AsmWordCount;
    Compile(lines);
    // If the words did not grow, for example after a refused line or an ORG that moved the address
    // back, the result is empty instead of a reversed range.
    return Words(cx.AsmWords + first, cx.AsmWords + (cx.AsmWordCount > first ? cx.AsmWordCount : first));
  }

  // Links with the tables as the statements left them.
  int Link() {
    // The link needs an __EEPROMFREE label (see the kestrelx back end test), so one is added with
    // the placeholder value just before linking.
    AddSymbol(cx, false, "__EEPROMFREE", KindLabel, static_cast<std::int32_t>(kPlaceholder));
    return LinkPhase(cx);
  }

  int serial_ = 0;
};

// enhancedOnly marks mnemonics that the mid-range set, chosen by DEFINE VOLMARASM, does not know.
struct Encoding {
  const char* line;
  std::uint16_t word;
  bool enhancedOnly;
};

// One row per mnemonic, with representative operands.  Label instructions
// hold their base word until the link.
const Encoding kEncodings[] = {
    {"ADDWF COUNT F", 0x07A0, false},   {"ANDWF 0x25 W", 0x0525, false},    {"COMF 133 F", 0x0985, false},
    {"DECF COUNT W", 0x0320, false},    {"DECFSZ 127 F", 0x0BFF, false},   {"INCF 1 F", 0x0A81, false},
    {"INCFSZ 0x20 W", 0x0F20, false},   {"IORWF 4 F", 0x0484, false},       {"MOVF COUNT, W", 0x0820, false},
    {"RLF 0x30 F", 0x0DB0, false},      {"RRF 0x30 W", 0x0C30, false},      {"SUBWF 0x21 F", 0x02A1, false},
    {"SWAPF 0x22 W", 0x0E22, false},    {"XORWF 0x23 F", 0x06A3, false},    {"CLRF 0x1A0", 0x01A0, false},
    {"MOVWF 133", 0x0085, false},       {"BCF STATUS Z", 0x1103, false},    {"BSF STATUS 5", 0x1683, false},
    {"BTFSC 12 7", 0x1B8C, false},    {"BTFSS COUNT|1 0", 0x1C21, false}, {"ADDLW 5", 0x3E05, false},
    {"ANDLW 15", 0x390F, false},      {"IORLW 0x80", 0x3880, false},      {"MOVLW 300", 0x302C, false},
    {"RETLW 'A'", 0x3441, false},       {"SUBLW 1", 0x3C01, false},         {"XORLW 255", 0x3AFF, false},
    {"CALL SOMEWHERE", 0x2000, false},  {"GOTO SOMEWHERE", 0x2800, false},  {"CLRW", 0x0100, false},
    {"CLRWDT", 0x0064, false},          {"NOP", 0x0000, false},             {"RETFIE", 0x0009, false},
    {"RETURN", 0x0008, false},          {"SLEEP", 0x0063, false},
    // The enhanced additions.
    {"ADDWFC 0x20 F", 0x3DA0, true},    {"ASRF 0x21 W", 0x3721, true},      {"LSLF 0x22 F", 0x35A2, true},
    {"LSRF 0x23 W", 0x3623, true},      {"SUBWFB 0x24 F", 0x3BA4, true},    {"BRA SOMEWHERE", 0x3200, true},
    {"MOVLB 127", 0x005F, true},       {"ADDFSR 0x41", 0x3101, true},      {"MOVLP 511", 0x31FF, true},
    {"BRW", 0x000B, true},              {"CALLW", 0x000A, true},            {"OPTION", 0x0062, true},
    {"RESET", 0x0001, true},            {"TRIS", 0x0060, true},             {"MOVIW", 0x0010, true},
    {"MOVIWO", 0x0010, true},           {"MOVWI", 0x0018, true},            {"MOVWIO", 0x0018, true},
};

TEST_F(Assembler, TheEnhancedSetEncodesEveryMnemonic) {
  for (const Encoding& e : kEncodings) {
    // One line, one word: each mnemonic assembles to exactly its expected word and gives no
    // message.
    EXPECT_EQ(Assemble(std::string(e.line) + "\n"), Words{e.word}) << e.line;
    EXPECT_EQ(TakeMessages(), Messages{}) << e.line;
  }
}

TEST_F(Assembler, VolmarasmSelectsTheMidRangeSet) {
  Compile("DEFINE VOLMARASM 1\n");
  for (const Encoding& e : kEncodings) {
    const Words words = Assemble(std::string(e.line) + "\n");
    // A mnemonic the mid-range set lacks adds no word and is reported as an unknown opcode.
    if (e.enhancedOnly) {
      EXPECT_EQ(words, Words{}) << e.line;
      EXPECT_EQ(TakeMessages(), Messages{"E:Unknown Assembly OpCode"}) << e.line;
    } else {
      EXPECT_EQ(words, Words{e.word}) << e.line;
      EXPECT_EQ(TakeMessages(), Messages{}) << e.line;
    }
  }
}

TEST_F(Assembler, MalformedOperandsAreReportedAndAssembleNothing) {
  // TOP becomes an assembly label here, so the MOVWF TOP case below names a label where an equate
  // is needed.
  Assemble(": TOP NOP\n");
  struct Case {
    const char* line;
    Messages messages;
  };
  // In the register messages the text after the last colon is the value in hex, and '|' adds its
  // operands: 4000|100 is 4100, shown as 1004, and 7|7 is 14, shown as e. A bit above 7 is refused
  // the same way, e.g. 8 for BSF.
  const Case cases[] = {
      {"ADDWF COUNT", {"E:Expecting a Destination (F or W)"}},
      {"ADDWF COUNT X", {"E:Illegal Destination (W or F): X"}},
      {"BSF STATUS", {"E:Expecting a BIT for operation"}},
      {"BSF STATUS 8", {"E:Illegal REGISTER (only 128 registers): 8: 8"}},
      {"BSF STATUS BIGBIT", {"E:EQUATE value must by within byte range"}},
      {"BSF STATUS 7|7", {"E:Illegal REGISTER (only 128 registers): 7|7: e"}},
      {"MOVWF 4096", {"E:Illegal REGISTER (only 128 registers): 4096: 1000"}},
      {"MOVWF 4000|100", {"E:Illegal REGISTER (only 128 registers): 4000|100: 1004"}},
      {"MOVWF -1", {"E:Illegal REGISTER (only 128 registers): -1: ffffffff"}},
      {"MOVWF NOSUCH", {"E:Illegal REGISTER: NOSUCH"}},
      {"MOVWF 5L", {"E:Illegal REGISTER: 5L"}},
      {"MOVWF 1.5", {"E:Illegal REGISTER: 1.5"}},
      {"MOVWF \"AB\"", {"E:Illegal REGISTER: \"AB"}},
      {"MOVWF COUNT|", {"E:Illegal REGISTER: "}},
      {"MOVWF TOP", {"E:Illegal Symbolic reference, Must be an EQUATE"}},
      {"MOVWF", {"E:Expecting a REGISTER for operation"}},
      {"MOVLW", {"E:Expecting a LITERAL for operation"}},
      {"MOVWF 5 6", {"E:Unrecognized text after operand: 6"}},
      {"NOP 5", {"E:Unrecognized text after operand: 5"}},
      {"GOTO", {"E:Expecting a label as destination for GOTO"}},
      {"GOTO 9X", {"E:Invalid symbol"}},
      {"GOTO COUNT", {"E:Non-unique symbol for label"}},
      {"CALL TWO", {"E:Non-unique symbol for label"}},
      {"GOTO TOP 1", {"E:Unrecognized text after operand: 1"}},
      {"FETCH 5", {"E:Unknown Assembly OpCode"}},
  };
  // Failing lines must add no label references and define no symbols, checked after the loop.
  const int refs = cx.RefCount;
  for (const Case& c : cases) {
    EXPECT_EQ(Assemble(std::string(c.line) + "\n"), Words{}) << c.line;
    EXPECT_EQ(TakeMessages(), c.messages) << c.line;
  }
  EXPECT_EQ(cx.RefCount, refs);
  EXPECT_EQ(Global("NOSUCH"), -1);
}

TEST_F(Assembler, LabelsAndEquatesAreDefinedOnTheirLine) {
  // The equate is 0x20 + 0x10 + 1 = 0x31. HERE, on a line of its own, takes the address of the
  // following GOTO, the same as LOOP.
  EXPECT_EQ(Assemble(": E1 EQU COUNT|0x10|1\n: E2 EQU 4095\n: HERE\n: LOOP GOTO LOOP\n"), Words{0x2800});
  EXPECT_EQ(TakeMessages(), Messages{});
  EXPECT_EQ(cx.SymbolTable[Global("E1", KindAsmEquate)].Value, 0x31);
  EXPECT_EQ(cx.SymbolTable[Global("E2", KindAsmEquate)].Value, 4095);
  const int loop = Global("LOOP", KindAsmLabel);
  ASSERT_GE(loop, 0);
  // LOOP's GOTO is the last word assembled, so both labels hold AsmWordCount - 1.
  EXPECT_EQ(cx.SymbolTable[loop].Value, cx.AsmWordCount - 1);
  EXPECT_EQ(cx.SymbolTable[Global("HERE", KindAsmLabel)].Value, cx.AsmWordCount - 1);

  struct Case {
    const char* line;
    Messages messages;
  };
  // Any name already in use is refused as a label or equate, whether an assembly label (LOOP), an
  // equate (COUNT) or an XCALL macro (TWO).
  const Case cases[] = {
      {":", {"E:Expecting a label name after ':'"}},
      {": 9X NOP", {"E:Invalid symbol", "E:Invalid symbol for label: 9X"}},
      {": LOOP NOP", {"E:Non-unique symbol for label: LOOP"}},
      {": COUNT NOP", {"E:Non-unique symbol for label: COUNT"}},
      {": COUNT EQU 5", {"E:Non-unique symbol for label: COUNT"}},
      {": TWO NOP", {"E:Non-unique symbol for label: TWO"}},
      {": E3 EQU", {"E:Expecting a constant expression for EQUATE"}},
      {": E4 EQU 4096", {"E:Illegal REGISTER (only 128 registers): 4096: 1000"}},
      {": E5 EQU 5 6", {"E:Unrecognized text after operand: 6"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Assemble(std::string(c.line) + "\n"), Words{}) << c.line;
    EXPECT_EQ(TakeMessages(), c.messages) << c.line;
  }
  // An equate whose line was refused is not defined at all.
  EXPECT_EQ(Global("E3"), -1);
  EXPECT_EQ(Global("E4"), -1);
  EXPECT_EQ(Global("E5"), -1);
}

// Before the link each GOTO, CALL and BRA holds only its base word; the link adds the target
// address, or for BRA the offset from the next word.
TEST_F(Assembler, LinkFillsGotoCallAndBraFromTheirLabels) {
  const int top = cx.AsmWordCount;
  Assemble(
      ": TOP NOP\n"
      "GOTO LATER\n"       // top+1, forward
      "CALL TOP\n"         // top+2
      "BRA TOP\n"          // top+3: back 4 words from top+4
      "BRA LATER\n"        // top+4: forward 1 word from top+5
      "NOP\n"
      ": LATER\n"
      ": SELF BRA SELF\n");  // top+6: -1
  ASSERT_EQ(TakeMessages(), Messages{});
  ASSERT_EQ(Link(), 0) << sink_.Joined();
  const int later = top + 6;
  // BRA offsets are nine-bit two's complement: back 4 is 0x1FC, so 0x3200 + 0x1FC = 0x33FC;
  // forward 1 gives 0x3201, and a BRA to itself is -1, giving 0x33FF.
  EXPECT_EQ(Words(cx.AsmWords + top, cx.AsmWords + top + 7),
            (Words{0x0000, static_cast<std::uint16_t>(0x2800 + later), static_cast<std::uint16_t>(0x2000 + top), 0x33FC,
                   0x3201, 0x0000, 0x33FF}));
}

TEST_F(Assembler, LinkRefusesUndefinedLabelsAndBranchesOutOfReach) {
  struct Case {
    const char* lines;
    const char* report;
  };
  // The link returns -1 and writes an ERROR line for a label that is never defined or a BRA beyond
  // its reach. In the third case BACK at 0x300 is 258 words back from 0x402, the word after the
  // BRA.
  const Case cases[] = {
      {"GOTO NEVER\n", "ERROR: Undefined Assembly label reference: NEVER"},
      {"BRA FAR\nORG 0x400\n: FAR\n", "ERROR: BRA destination out of range: FAR"},
      {"ORG 0x300\n: BACK NOP\nORG 0x401\nBRA BACK\n", "ERROR: BRA destination out of range: BACK"},
  };
  for (const Case& c : cases) {
    // SetUp runs again so each case starts from fresh tables.
    SetUp();
    Assemble(c.lines);
    ASSERT_EQ(TakeMessages(), Messages{}) << c.lines;
    EXPECT_EQ(Link(), -1) << c.lines;
    EXPECT_TRUE(sink_.Has(c.report)) << sink_.Joined();
  }
  // The farthest reaches of a BRA: 255 words on and 256 back.
  SetUp();
  // BRA at 0x300 to 0x400 is 0x400 - 0x301 = 255 words on; BRA at 0x500 to 0x401 is 0x401 - 0x501
  // = -256.
  Assemble("ORG 0x300\n: BACK BRA AHEAD\nORG 0x400\n: AHEAD NOP\nORG 0x500\nBRA BACK2\nORG 0x401\n: BACK2\n");
  EXPECT_EQ(Link(), 0) << sink_.Joined();
  // 255 is 0x0FF, so the word is 0x3200 + 0xFF.
  EXPECT_EQ(cx.AsmWords[0x300], 0x32FF);
  // -256 in nine bits is 0x100, so the word is 0x3200 + 0x100.
  EXPECT_EQ(cx.AsmWords[0x500], 0x3300);
}

TEST_F(Assembler, OrgMovesTheAssemblyAddress) {
  // Text after ';' is a comment. The label AT takes the new address 0x140.
  Assemble("ORG 0x140 ; low page\n: AT MOVLW 1\n");
  EXPECT_EQ(TakeMessages(), Messages{});
  EXPECT_EQ(cx.AsmWords[0x140], 0x3001);
  EXPECT_EQ(cx.SymbolTable[Global("AT")].Value, 0x140);
  // ORG takes addresses up to 2047, and the word count follows it.
  Assemble("ORG 2047\n");
  EXPECT_EQ(cx.AsmWordCount, 2047);

  struct Case {
    const char* line;
    Messages messages;
  };
  // A refused ORG leaves the assembly address where it was, checked for each case below.
  const Case cases[] = {
      {"ORG 2048", {"E:Illegal ADDRESS (only 2048 addresses): 2048"}},
      {"ORG -1", {"E:Illegal ADDRESS (only 2048 addresses): -1"}},
      {"ORG COUNT", {"E:Illegal ADDRESS (only 2048 addresses): COUNT"}},
      {"ORG 5L", {"E:Illegal ADDRESS (only 2048 addresses): 5L"}},
      {"ORG", {"E:Expecting an ADDRESS for ORG: ORG"}},
      {"ORG 300 5", {"E:Unrecognized text after operand: 5"}},
  };
  for (const Case& c : cases) {
    Assemble(std::string(c.line) + "\n");
    EXPECT_EQ(TakeMessages(), c.messages) << c.line;
    EXPECT_EQ(cx.AsmWordCount, 2047) << c.line;
  }
}

TEST_F(Assembler, XcallInsertsTheMacroWords) {
  // The macro's two words go in between the surrounding NOPs.
  EXPECT_EQ(Assemble("NOP\nXCALL TWO\nNOP\n"), (Words{0x0000, 0x0064, 0x3FFF, 0x0000}));
  EXPECT_EQ(TakeMessages(), Messages{});
  EXPECT_EQ(Assemble("XCALL NONE\nXCALL\nXCALL TWO 1\n"), Words{});
  EXPECT_EQ(TakeMessages(), (Messages{"E:Undefined XCALL macro: 'NONE'", "E:Expecting a macro name for XCALL",
                                      "E:Unrecognized text after operand: 1"}));
}

TEST_F(Assembler, HeadersDefineNamesButAssembleNoCode) {
  const int count = cx.AsmWordCount;
  Compile("ASMHEADER\n: H1 EQU 7\n: H2\nORG 0x150\n: H3\nNOP\nXCALL TWO\nFETCH\nENDASM\n");
  // NOP, XCALL and the unknown FETCH each give the same message in a header, and no word is
  // assembled.
  EXPECT_EQ(TakeMessages(), (Messages{"E:Code generating Operands are not allowed in ASM headers",
                                      "E:Code generating Operands are not allowed in ASM headers",
                                      "E:Code generating Operands are not allowed in ASM headers"}));
  EXPECT_EQ(cx.SymbolTable[Global("H1", KindAsmEquate)].Value, 7);
  // H2, with no code after it, takes the address current when the header was read.
  EXPECT_EQ(cx.SymbolTable[Global("H2", KindAsmLabel)].Value, count);
  EXPECT_EQ(cx.SymbolTable[Global("H3", KindAsmLabel)].Value, 0x150);
  // ORG in a header still moves the assembly address, which the label H3 then takes.
  EXPECT_EQ(cx.AsmWordCount, 0x150);
}

TEST_F(Assembler, TheWordAreaIsNeverOverrun) {
  // ORG stops at 2047, but 2049 NOPs after it fill the word area up to 4096 words.
  std::string nops = "ORG 2047\n";
  for (int i = 0; i < 4096 - 2047; ++i) nops += "NOP\n";
  Assemble(nops);
  EXPECT_EQ(TakeMessages(), Messages{});
  EXPECT_EQ(cx.AsmWordCount, 4096);
  // Once full, each code line, a GOTO and an XCALL among them, is refused with its own message.
  EXPECT_EQ(Assemble("NOP\nGOTO SOMEWHERE\nXCALL TWO\n"), Words{});
  EXPECT_EQ(TakeMessages(), Messages(3, "E:Assembly code exceeds 4096 words"));
  EXPECT_EQ(cx.AsmWordCount, 4096);
  // The refused GOTO leaves no symbol for its label.
  EXPECT_EQ(Global("SOMEWHERE"), -1);
}

// The built-in trap label fills jump slot 256, which ASMFUNCTIONs then
// leave alone; placed after an ASMFUNCTION took the slot it is refused.
TEST_F(Assembler, TheTrapLabelKeepsJumpSlot256) {
  // The trap label starts with the placeholder value and a reference at kAsmFirstWord, as the
  // compiler's own setup would.
  const int trap = AddSymbol(cx, false, "asm_int_trap", KindAsmLabel, static_cast<std::int32_t>(kPlaceholder));
  AddAsmRef(cx, trap, kAsmFirstWord);
  Compile("ASMHEADER\nORG 0x300\n: asm_int_trap\nENDASM\n");
  Compile("ASMFUNCTION NONE AF\nBEGIN\nRETFIE\nENDASM\n");
  EXPECT_EQ(TakeMessages(), Messages{});
  EXPECT_EQ(cx.SymbolTable[trap].Value, 0x300);
  // Placing the label also writes a GOTO to it at word 257 before the link runs.
  EXPECT_EQ(cx.AsmWords[257], 0x2800 + 0x300);
  ASSERT_EQ(Link(), 0) << sink_.Joined();
  // After the link, jump slot 256 holds the GOTO to the trap label as well.
  EXPECT_EQ(cx.AsmWords[256], 0x2800 + 0x300);

  SetUp();
  const int again = AddSymbol(cx, false, "asm_int_trap", KindAsmLabel, static_cast<std::int32_t>(kPlaceholder));
  AddAsmRef(cx, again, kAsmFirstWord);
  // Here the ASMFUNCTION takes jump slot 256 before the label is placed, so placing it inside the
  // function is refused.
  Compile("ASMFUNCTION NONE AF\nBEGIN\n: ASM_INT_TRAP RETFIE\nENDASM\n");
  EXPECT_EQ(TakeMessages(), Messages{"E:asm_int_trap can not be placed: an ASMFUNCTION holds jump slot 256"});
  EXPECT_EQ(static_cast<std::uint32_t>(cx.SymbolTable[again].Value), kPlaceholder);
  // Slot 256 keeps the ASMFUNCTION's jump, and the label keeps its placeholder value.
  EXPECT_EQ(cx.AsmWords[256], 0x2800 + 288);
}

}  // namespace
}  // namespace kestrel::test
