// Code that procedures, expressions and control-flow statements emit.
#include <cstring>
#include <string>
#include <vector>

#include "control_flow.h"
#include "expressions.h"
#include "procedures.h"
#include "statement_harness.h"

namespace kestrel::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A small vocabulary: sizes, two operations and a few globals.
const char* const kPrelude =
    "SIZE BYTE 1\nSIZE WORD 2\nSIZE LONG 4\nSIZE NONE 0\n"
    "OPERATION NONE OP\nPARAMETER BYTE A\nPARAMETER BYTE B\nBEGIN\nC1 C2\nENDOPERATION\n"
    "OPERATION NONE OP1\nPARAMETER BYTE A\nBEGIN\nB1\nENDOPERATION\n"
    "OPERATION NONE USEW\nPARAMETER WORD A\nBEGIN\nD1\nENDOPERATION\n"
    "OPERATION NONE SETB TRANSPARANT\nPARAMETER BYTE A\nPARAMETER BYTE B\nBEGIN\nA0\nENDOPERATION\n"
    "MEMORY LOW 16\nGLOBAL BYTE X\nGLOBAL WORD WW\nGLOBAL LONG LL\nGLOBAL BYTE ARR [ 4 ]\n"
    "FUNCTION BYTE FB\nPARAMETER BYTE Q\nBEGIN\nENDFUNCTION\n"
    "FUNCTION WORD FW\nPARAMETER BYTE Q\nBEGIN\nENDFUNCTION\n";

// Each test starts with the prelude compiled, and the prelude must compile with no messages. Code
// is read straight from cx.ObjectStream between two ObjectPosition values.
class CodeGen : public StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    Compile(kPrelude);
    const auto prelude = TakeMessages();
    EXPECT_TRUE(prelude.empty()) << prelude.front();
  }

  // Compiles `body` as the body of a new function and returns its code
  // (without the exit code that ends the function).
  Bytes Body(const std::string& body, const std::string& header = "") {
    // Each default header gets a new name (T1, T2, ...), so repeated Body calls never hit the
    // "already exists" error for conflicting procedures.
    Compile(header.empty() ? "FUNCTION NONE T" + std::to_string(++functions_) + "\nBEGIN\n" : header);
    start_ = cx.ObjectPosition;
    Compile(body);
    // The bytes are copied before ENDFUNCTION is compiled, which keeps the function's exit code
    // out of the result.
    const Bytes code(cx.ObjectStream + start_, cx.ObjectStream + cx.ObjectPosition);
    // ENDFUNCTION is added only when BlockState is -2. A body that closes the function itself, as
    // in FramesLocalsAndExits, does not get a second one.
    if (cx.BlockState == -2) Compile("ENDFUNCTION\n");
    return code;
  }
  // Object position where the most recent Body began; tests add offsets to it to find reference
  // positions.
  int start_ = 0;
  int functions_ = 0;

  // A procedure's global symbol holds its index into cx.Procedures in Info.
  int Proc(const char* name) { return cx.SymbolTable[Global(name)].Info; }
};

TEST_F(CodeGen, OperationArgumentsArePushedLastFirstAndDiscarded) {
  // 5B (the last argument) is pushed first as the E1 literal, then X as 0x10. After those comes
  // OP's body C1 C2, then the discard.
  EXPECT_EQ(Body("OP ( X 5B )\n"), (Bytes{0xE1, 5, 0x10, 0xC1, 0xC2, 0xE7}));
  EXPECT_TRUE(TakeMessages().empty());
  // Constants joined by "|" are ORed into one literal of their type.
  EXPECT_EQ(Body("OP ( 1B | 2B 5B )\n"), (Bytes{0xE1, 5, 0xE1, 3, 0xC1, 0xC2, 0xE8}));
  // When the OR fails on mismatched types, only the 5B literal is emitted and the call is
  // abandoned.
  EXPECT_EQ(Body("OP ( 1 | 2B 5B )\n"), (Bytes{0xE1, 5}));
  EXPECT_EQ(TakeMessages(), Messages{TestConsole() ? "E:Constant connector can only OR constants of same type"
                                                   : "E:Constant connector can only OR constants of same type near 1"});
}

TEST_F(CodeGen, FunctionResultGetsASlotInFrontOfItsArguments) {
  const int fw = Proc("FW");
  // ED reserves FW's result before its argument is pushed. The call F4 is left with two zero
  // address bytes for the linker to fill.
  EXPECT_EQ(Body("USEW ( FW ( 5B ) )\n"), (Bytes{0xED, 0xE1, 5, 0xF4, 0, 0, 0xE7, 0xD1, 0xE8}));
  ASSERT_GE(cx.Procedures[fw].CallRefHead, 0);
  // The call's address bytes start at offset 4: ED(0), E1(1), 5(2), F4(3).
  EXPECT_EQ(cx.Refs[cx.Procedures[fw].CallRefHead].Position, start_ + 4);  // the call's address bytes
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(CodeGen, OverloadsAreChosenByTheirCallingString) {
  Compile("FUNCTION NONE G\nPARAMETER BYTE A\nBEGIN\nENDFUNCTION\nFUNCTION NONE G\nPARAMETER WORD A\nBEGIN\nENDFUNCTION\n");
  // Proc finds the G defined last, which takes a WORD. NextSameName leads back to the earlier BYTE
  // version.
  const int wordG = Proc("G");
  const int byteG = cx.Procedures[wordG].NextSameName;
  ASSERT_GE(byteG, 0);
  Body("G ( X )\n");
  EXPECT_GE(cx.Procedures[byteG].CallRefHead, 0);
  EXPECT_EQ(cx.Procedures[wordG].CallRefHead, -1);
  Body("G ( WW )\n");
  EXPECT_GE(cx.Procedures[wordG].CallRefHead, 0);
  EXPECT_TRUE(TakeMessages().empty());
  // A LONG argument matches neither overload, so exactly one error is reported.
  Body("G ( LL )\n");
  EXPECT_EQ(TakeMessages(),
            Messages{TestConsole() ? "E:No matching calling string for: 'G'"
                                   : "E:No matching calling string (wrong number or type of parameters) for: 'G'"});
}

TEST_F(CodeGen, ExpressionErrors) {
  struct Case {
    const char* statement;
    const char* full;
    const char* console;
  };
  const Case cases[] = {
      {"FB ( 1 2 3 4 5 6 7 8 9 )", "E:Expecting a FUNCTION or pointer to FUNCTION for: (", "E:Too many arguments in expression"},
      {"NOSUCH ( 1 )", "E:Expecting a FUNCTION or pointer to FUNCTION for: NOSUCH",
       "E:Expecting a FUNCTION or pointer to FUNCTION"},
      {"OP1 ( X [ 1B ] )", "E:Index on non-array variable: X", "E:Index on non-array variable"},
      {"OP1 ( ARR [ 1 ] )", "E:Index on array variable: ARR must be a BYTE", "E:Index on array variable must be a BYTE"},
      {"OP1 ( ARR )", "W:Array variable named: ARR without index. [0] assumed",
       "W:Array variable named without index. [0] assumed"},
      {"OP1 ( WHAT )", "E:Unknown item in expression near WHAT", "E:Unknown item in expression"},
      {"OP1 ( @ WHAT )", "E:Unexpected '@' symbol outside of structure near WHAT",
       "E:Unexpected '@' symbol outside of structure"},
      {"X OP1 ( 1B )", "E:Extra code at the beginning of expression ignored",
       "E:Extra code at the beginning of expression ignored"},
      {"FB ( 1B )", "E:CALL Expressions cannot return a value", "E:CALL Expressions cannot return a value"},
      {"FB", "E:Meaningless Expression (missing parameters?) in implicit CALL near: FB",
       "E:Meaningless Expression in implicit CALL"},
  };
  for (const auto& c : cases) {
    // Each statement must give exactly one message, and that message's text depends on the
    // profile.
    Body(std::string(c.statement) + "\n");
    EXPECT_EQ(TakeMessages(), Messages{TestConsole() ? c.console : c.full}) << c.statement;
  }
}

TEST_F(CodeGen, ArrayElementsAndStackRelativeReferences) {
  // ARR is at 0x17 (after X, WW, LL); element size 1 gives entry 27.
  EXPECT_EQ(Body("OP1 ( ARR [ 2B ] )\n"), (Bytes{0xE1, 2, 0x17, 0xCC, 0xB1, 0xE7}));
  // A local of a function with one parameter: slot 1 of 2.  Inside the
  // arguments of a call with a result it counts the result slot too.
  const std::string header = "FUNCTION NONE H\nPARAMETER BYTE P\nLOCAL BYTE L\nBEGIN\n";
  const Bytes plain = Body("OP1 ( L )\n", header);
  // The local L is slot 1 of H's two-slot frame and is addressed as 0x80 | 1.
  EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 2), (Bytes{0x81, 0xB1}));
  const Bytes nested = Body("OP1 ( FB ( L ) )\n", "FUNCTION NONE H2\nPARAMETER BYTE P\nLOCAL BYTE L\nBEGIN\n");
  // Inside FB's arguments, FB's result slot (EB) sits on the stack as well, so the same local is
  // addressed as 0x82.
  EXPECT_EQ(Bytes(nested.begin(), nested.begin() + 5), (Bytes{0xEB, 0x82, 0xF4, 0, 0}));
  // The parameter: FrameSlots + 3 - ParamSlots + slot.
  const Bytes param = Body("OP1 ( P )\n", "FUNCTION NONE H3\nPARAMETER BYTE P\nLOCAL BYTE L\nBEGIN\n");
  EXPECT_EQ(param, (Bytes{(2 + 3 - 1 + 0) | 0x80, 0xB1}));
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(CodeGen, AssignmentOptimisationDeliversTheResultIntoTheVariable) {
  // SETB ( X FB ( 1B ) ): the result slot becomes X's byte, X's byte the
  // assignment token, and the operation body is not copied.
  const Bytes optimised = Body("SETB ( X FB ( 1B ) )\n");
  // Both profiles give the same bytes here: the call's result goes straight into X (0x10),
  // followed by FD, and SETB's body A0 is not copied.
  if (TestConsole()) {
    EXPECT_EQ(optimised, (Bytes{0x10, 0xE1, 1, 0xF4, 0, 0, 0xE7, 0xFD}));
  } else {
    EXPECT_EQ(optimised, (Bytes{0x10, 0xE1, 1, 0xF4, 0, 0, 0xE7, 0xFD}));
  }
  if (!TestConsole()) {
    cx.OptimizeAssignments = false;
    // With the optimisation off, the result is first pushed into a slot (EB). X is then pushed,
    // SETB's body A0 is copied, and the pair is discarded.
    EXPECT_EQ(Body("SETB ( X FB ( 1B ) )\n"), (Bytes{0xEB, 0xE1, 1, 0xF4, 0, 0, 0xE7, 0x10, 0xA0, 0xE7}));
    cx.OptimizeAssignments = true;
  }
  // An array element switches it off.
  EXPECT_EQ(Body("SETB ( ARR [ 0B ] FB ( 1B ) )\n"),
            (Bytes{0xEB, 0xE1, 1, 0xF4, 0, 0, 0xE7, 0xE1, 0, 0x17, 0xCC, 0xA0, 0xE8}));
}

TEST_F(CodeGen, ConditionsReportWhetherTheyPushedAByte) {
  Compile("FUNCTION NONE C\nBEGIN\n");
  cx.WordCount = 0;
  Compile("IF X\n");
  // The condition compiles to X (0x10) and then a conditional jump F9 with two address bytes,
  // which is why the checks look back 4 and 3 bytes.
  EXPECT_EQ(cx.ObjectStream[cx.ObjectPosition - 4], 0x10);
  EXPECT_EQ(cx.ObjectStream[cx.ObjectPosition - 3], 0xF9);
  const int before = cx.ObjectPosition;
  Compile("ELSEIF FB ( 1B )\n");
  // The jump to the end, then the call, a discard because both conditional
  // jump codes are equal, and the jump.
  const Bytes code(cx.ObjectStream + before, cx.ObjectStream + cx.ObjectPosition);
  EXPECT_EQ(code, (Bytes{0xF7, 0, 0, 0xEB, 0xE1, 1, 0xF4, 0, 0, 0xE7, 0xE7, 0xF9, 0, 0}));
  // A WORD condition gives two errors: one for the size and one for the logical expression.
  Compile("ELSEIF WW\nENDIF\n");
  EXPECT_EQ(TakeMessages(), (Messages{"E:Byte SIZE required for logical evaluation", "E:Logical expressions must return a BYTE"}));
}

TEST_F(CodeGen, FramesLocalsAndExits) {
  const Bytes code = Body("EXIT\nENDFUNCTION\n", "FUNCTION BYTE F\nPARAMETER BYTE A\nLOCAL WORD W 5\nBEGIN\n");
  // F2 and the three bytes after it are the exit for a frame that has both parameters and locals.
  EXPECT_EQ(code, (Bytes{0xF2, 1, 2, 1}));
  EXPECT_EQ(cx.ObjectStream[cx.ObjectPosition - 7], 0xE3);  // the LOCAL's value
  EXPECT_TRUE(TakeMessages().empty());

  struct Case {
    const char* header;
    Bytes exit;
  };
  // The exit code depends on the frame: F1 when it holds nothing, F0 with a count for parameters
  // only, and F3 with slots and bytes for locals only. BYTE plus LONG gives 2 slots and 1 + 4 = 5
  // bytes.
  const Case exits[] = {
      {"FUNCTION NONE E0\nBEGIN\n", {0xF1}},
      {"FUNCTION NONE E1\nPARAMETER BYTE A\nPARAMETER WORD B\nBEGIN\n", {0xF0, 2}},
      {"FUNCTION NONE E2\nLOCAL BYTE L\nLOCAL LONG M\nBEGIN\n", {0xF3, 2, 5}},
  };
  for (const auto& e : exits) {
    Compile(e.header);
    const int at = cx.ObjectPosition;
    Compile("ENDFUNCTION\n");
    EXPECT_EQ(Bytes(cx.ObjectStream + at, cx.ObjectStream + cx.ObjectPosition), e.exit) << e.header;
  }

  Compile("FUNCTION NONE L3\n");
  int at = cx.ObjectPosition;
  Compile("LOCAL BYTE B [ 3 ] 7B\n");
  // A BYTE array local of 3 with the initial value 7B gives E0, 3, 7 and two zero bytes.
  EXPECT_EQ(Bytes(cx.ObjectStream + at, cx.ObjectStream + cx.ObjectPosition), (Bytes{0xE0, 3, 7, 0, 0}));
  at = cx.ObjectPosition;
  // The untyped constant 7 produces the same bytes, but warns that its size differs from the
  // declaration.
  Compile("LOCAL BYTE C [ 3 ] 7\n");
  EXPECT_EQ(Bytes(cx.ObjectStream + at, cx.ObjectStream + cx.ObjectPosition), (Bytes{0xE0, 3, 7, 0, 0}));
  EXPECT_EQ(TakeMessages(), Messages{"W:Constant SIZE disagrees with declaration"});
  // Only the late PARAMETER is an error; LOCAL ... ALIAS X after it adds no message.
  Compile("PARAMETER BYTE LATE\nLOCAL BYTE D ALIAS X\nENDFUNCTION\n");
  EXPECT_EQ(TakeMessages(), Messages{"E:PARAMETERs must precede all LOCAL statements"});
}

TEST_F(CodeGen, ParameterListsAndPrototypes) {
  Compile("FUNCTION NONE V\nPARAMETER BYTE A\nPARAMETER BYTE B\nPARAMETER ???\n");
  EXPECT_EQ(cx.Procedures[Proc("V")].ParamCount, -3);
  Compile("PARAMETER BYTE C\nBEGIN\nENDFUNCTION\n");
  EXPECT_EQ(TakeMessages(), Messages{TestConsole() ? "E:No PARAMETERs allowed after '?^ PARAMETER"
                                                   : "E:No PARAMETERs allowed after '?\?\?' PARAMETER"});
  // A variable count takes the fixed arguments and any more.
  Body("V ( 1B 2B 3B 4B )\n");
  EXPECT_TRUE(TakeMessages().empty());

  Compile("FUNCTION NONE P\nPARAMETER BYTE A\nPROTOTYPE\n");
  const int proto = Proc("P");
  // A prototype has no body yet, so its Address is 0xffff until the body is compiled.
  EXPECT_EQ(cx.Procedures[proto].Address, 0xffff);
  Body("P ( 1B )\n");
  Compile("FUNCTION NONE P\nPARAMETER BYTE A\n");
  const int address = cx.ObjectPosition;
  Compile("BEGIN\nENDFUNCTION\n");
  // The body is recorded in the prototype's own procedure record, which is how calls made before
  // it get resolved.
  EXPECT_EQ(cx.Procedures[proto].Address, address);  // calls made before reach the body
  Compile("FUNCTION NONE P\nPARAMETER BYTE A\nBEGIN\nENDFUNCTION\n");
  EXPECT_EQ(TakeMessages(), Messages{"E:Conflicting procedure block: 'P' already exists"});
}

TEST_F(CodeGen, OperationBodiesAreHexBytes) {
  Compile("OPERATION NONE Z\nBEGIN\nE0 3\n100 G1\nENDOP\n");
  const ProcedureRecord& z = cx.Procedures[Proc("Z")];
  // Only the valid hex bytes E0 and 03 are stored in OperationStore; 100 and G1 each give an error
  // and are left out.
  ASSERT_EQ(z.BodyLength, 2);
  EXPECT_EQ(cx.OperationStore[z.Address], 0xE0);
  EXPECT_EQ(cx.OperationStore[z.Address + 1], 0x03);
  EXPECT_EQ(TakeMessages(), (Messages{"E:Hex value out of range: '100'", "E:Unknown hex value: 'G1'"}));
}

TEST_F(CodeGen, AsmFunctionsTakeJumpSlots) {
  if (TestConsole()) GTEST_SKIP() << "the console build has no ASMFUNCTION";
  // 32 ASMFUNCTIONs fill every jump slot. The last one's OperationStore entry is A9 followed by
  // its slot number, 31.
  for (int i = 0; i < 32; ++i) Compile("ASMFUNCTION NONE AF" + std::to_string(i) + "\nBEGIN\nENDASM\n");
  EXPECT_TRUE(TakeMessages().empty());
  const ProcedureRecord& last = cx.Procedures[Proc("AF31")];
  EXPECT_EQ(cx.OperationStore[last.Address], 0xA9);
  EXPECT_EQ(cx.OperationStore[last.Address + 1], 31);
  EXPECT_EQ(cx.AsmWords[256], 0x2800 + 288);
  // A 33rd ASMFUNCTION is rejected and the message states the limit of 32.
  Compile("ASMFUNCTION NONE AF32\nBEGIN\nENDASM\n");
  EXPECT_EQ(TakeMessages(), Messages{"E:Maximum number of ASMFUNCTION blocks exceeded (32)"});
}

// ---- Control flow ----------------------------------------------------------------

int LabelValue(CompileContext& cx, const std::string& name) {
  // Looks the label up in scope 1 and returns its Value, or -1 when there is no such label.
  const int s = FindSymbol(cx, 1, name.c_str(), KindLabel);
  return s < 0 ? -1 : static_cast<int>(cx.SymbolTable[s].Value);
}

TEST_F(CodeGen, ConditionalBlocksJumpToTheirNextClause) {
  Compile("FUNCTION NONE T\nBEGIN\n");
  const long s = cx.BlockSerial;
  Compile("IF X\nOP1 ( 1B )\n");
  const int afterFirst = cx.ObjectPosition;
  Compile("ELSEIF X\nOP1 ( 2B )\nELSE\nOP1 ( 3B )\nENDIF\n");
  EXPECT_TRUE(TakeMessages().empty());
  // The first clause's next-clause label sits 3 bytes past the end of its body, after its F7 jump
  // to the end. The block's exit label is where ENDIF left the object position.
  EXPECT_EQ(LabelValue(cx, Format("a%lde0", s)), afterFirst + 3);  // behind the jump to the end
  EXPECT_EQ(LabelValue(cx, Format("x%ld", s)), cx.ObjectPosition);
  EXPECT_EQ(cx.BlockDepth, 0);

  const struct {
    const char* code;
    Messages full;
    Messages console;
  } cases[] = {
      {"IF X\nELSE\nELSE\nENDIF\n", {"E:IF with more than one ELSE clause. Could you mean ELSEIF?"}, {}},
      {"IF X\nELSE X\nENDIF\n", {"E:ELSE with unknown text following. Could you mean ELSEIF?"}, {}},
      {"IF X\nELSE IF X\nENDIF\n", {"W:ELSEIF substituted for ELSE IF. Correct to comply with Kestrel Standard."},
       {}},
      {"IF X\nWHILE X\nENDIF\nLOOP\nENDIF\n", {"E:ENDIF encountered when LOOP or UNTIL expected"},
       {"E:ENDIF encountered when LOOP or UNTIL expected"}},
      {"ENDIF\nELSE\n", {"E:ENDIF without prior IF", "E:ELSE without prior IF"},
       {"E:ENDIF without prior IF", "E:ELSE without prior IF"}},
      {"IF\nENDIF\n", {"E:Expecting a logical expression for IF"}, {"E:Expecting a logical expression for IF"}},
      {"STOP\nSKIP\nLOOP\nUNTIL X\n",
       {"E:STOP without prior REPEAT or WHILE", "E:SKIP without prior REPEAT or WHILE",
        "E:LOOP without prior REPEAT or WHILE", "E:UNTIL without prior REPEAT or WHILE"},
       {"E:STOP without prior REPEAT or WHILE", "E:SKIP without prior REPEAT or WHILE",
        "E:LOOP without prior REPEAT or WHILE", "E:UNTIL without prior REPEAT or WHILE"}},
  };
  for (const auto& c : cases) {
    Compile(c.code);
    EXPECT_EQ(TakeMessages(), TestConsole() ? c.console : c.full) << c.code;
    // Every error case leaves blocks open, so BlockDepth is reset to let each case start outside
    // any block.
    cx.BlockDepth = 0;
  }
}

TEST_F(CodeGen, LoopsAndStop) {
  Compile("FUNCTION NONE T\nBEGIN\n");
  const long s = cx.BlockSerial;
  const int top = cx.ObjectPosition;
  Compile("WHILE X\nIF X\nSTOP\nENDIF\nSKIP\nLOOP\n");
  EXPECT_TRUE(TakeMessages().empty());
  const std::string exitLabel = Format(TestConsole() ? "x%ld" : "rwx%ld", s);
  // The r label marks the loop top, and the l label sits 3 bytes before the exit, at LOOP's jump
  // back. The exit label is named differently in the console profile.
  EXPECT_EQ(LabelValue(cx, Format("r%ld", s)), top);
  EXPECT_EQ(LabelValue(cx, exitLabel), cx.ObjectPosition);
  EXPECT_EQ(LabelValue(cx, Format("l%ld", s)), cx.ObjectPosition - 3);
  // STOP inside the IF jumps to the loop's exit: the exit label has three
  // references (WHILE test, STOP), newest first.
  const int exit = FindSymbol(cx, 1, exitLabel.c_str(), KindLabel);
  int refs = 0;
  // Walks the exit label's reference list through Refs[].Next until the index goes negative.
  for (int r = cx.SymbolTable[exit].RefHead; r >= 0; r = cx.Refs[r].Next) ++refs;
  EXPECT_EQ(refs, 2);
  Compile("REPEAT\nUNTIL WW\nLOOP\n");
  EXPECT_EQ(TakeMessages(), (Messages{"E:Byte SIZE required for logical evaluation", "E:Logical expressions must return a BYTE"}));
  // The failed UNTIL keeps the loop open, so the following LOOP can close it.
  EXPECT_EQ(cx.BlockDepth, 0);  // the failed UNTIL left the loop open for LOOP
}

TEST_F(CodeGen, BranchTablesKeepTheEntriesFromFirstToLast) {
  if (TestConsole()) GTEST_SKIP() << "the console build has no branch tables";
  // These table entries give B4 and B5 as the table-jump codes.
  cx.InternalTokenTable[41] = 0xB4;
  cx.InternalTokenTable[42] = 0xB5;
  Compile("FUNCTION NONE T\nBEGIN\n");
  const long s = cx.BlockSerial;
  const int table = cx.ObjectPosition;
  Compile("BRANCHON X\nOP1 ( 0B )\nBRANCH 3\nOP1 ( 3B )\nBRANCH 5\nOP1 ( 5B )\nENDBRANCH\n");
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(cx.ObjectStream[table], 0x10);      // X
  EXPECT_EQ(cx.ObjectStream[table + 1], 0xB4);  // table jump on a variable reference
  EXPECT_EQ(cx.ObjectStream[table + 2], 2);     // count: last minus first
  EXPECT_EQ(cx.ObjectStream[table + 3], 3);     // start: first
  // With BRANCH 3 and BRANCH 5, the count is 5 - 3 = 2 and the start is 3. The table then holds
  // three two-byte addresses (3, 4, 5), so the default branch begins at table + 4 + 6.
  const int def = table + 4 + 6;             // three addresses, then the default branch
  EXPECT_EQ(LabelValue(cx, Format("a%ldbdef", s)), def);
  EXPECT_EQ(LabelValue(cx, Format("a%ldb4", s)), def);  // no BRANCH 4: the default branch
  // References of the kept entries sit at the table's three address slots.
  for (int i = 3; i <= 5; ++i) {
    const int label = FindSymbol(cx, 1, Format("a%ldb%d", s, i).c_str(), KindLabel);
    ASSERT_GE(label, 0);
    // Entry i's reference is at table + 4 + 2 * (i - 3), and it is marked as a table entry.
    EXPECT_EQ(cx.Refs[cx.SymbolTable[label].RefHead].Position, table + 4 + 2 * (i - 3));
    EXPECT_EQ(cx.Refs[cx.SymbolTable[label].RefHead].TableEntry, 1);
  }
  EXPECT_EQ(FindSymbol(cx, 1, Format("a%ldb6", s).c_str(), KindLabel), -1);  // removed entries lose their kind
  EXPECT_EQ(LabelValue(cx, Format("brx%ld", s)), cx.ObjectPosition);

  // 256 is out of range and a repeated 3 is an error. A BRANCHON with no BRANCH only warns.
  Compile("BRANCHON X\nBRANCH 256\nBRANCH 3\nBRANCH 3\nENDBRANCH\nBRANCHON X\nENDBRANCH\n");
  EXPECT_EQ(TakeMessages(), (Messages{"E:BRANCH index illegal. Valid values: 0<=index<256 ",
                                      "E:BRANCH with index 3 already exists in this BRANCH block",
                                      "W:BRANCH has only the default branch"}));
}

// IFFORK is the zero byte, the fork and the conditional jump, whatever the
// jump's code: the module's IFFORK token consumes its result byte, so no
// discard goes between them.
TEST_F(CodeGen, IfForkIsZeroByteForkAndJump) {
  if (TestConsole()) GTEST_SKIP() << "the console build has no IFFORK";
  Compile("FUNCTION NONE TASK\nBEGIN\nENDFUNCTION\n");
  cx.InternalTokenTable[40] = 0xFF11;
  // EB reserves the result byte, FF11 is emitted as two bytes followed by two zero address bytes,
  // and the conditional jump F9 follows.
  EXPECT_EQ(Body("IFFORK TASK\nENDIF\n"), (Bytes{0xEB, 0xFF, 0x11, 0, 0, 0xF9, 0, 0}));
  cx.InternalTokenTable[33] = 0xFB;  // a jump that takes the value itself
  // Changing the jump code to FB changes only the last jump byte; nothing is inserted before it.
  EXPECT_EQ(Body("IFFORK TASK\nENDIF\n"), (Bytes{0xEB, 0xFF, 0x11, 0, 0, 0xFB, 0, 0}));
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(CodeGen, GotoGosubAndFork) {
  Compile("FUNCTION NONE T\nBEGIN\nGOTO LATER\nOP1 ( 1B )\n");
  const int at = cx.ObjectPosition;
  Compile(":LATER OP1 ( 2B )\n");
  const int later = FindSymbol(cx, -1, "LATER", KindLabel);
  ASSERT_GE(later, 0);
  // A label placed after a forward GOTO takes the object position at which it is defined.
  EXPECT_EQ(static_cast<int>(cx.SymbolTable[later].Value), at);
  EXPECT_TRUE(TakeMessages().empty());
  // A GOSUB may name a subroutine that follows it; a name that can be no
  // label of the function is an unknown destination.
  Compile("GOSUB LATER\nGOSUB AHEAD\n:AHEAD RETURN\nGOSUB 9X\nGOTO X\nENDFUNCTION\n");
  EXPECT_EQ(TakeMessages(), (Messages{"W:Non-hierarchical use of GOSUB may corrupt stack",
                                      "W:Non-hierarchical use of GOSUB may corrupt stack", "E:Invalid symbol",
                                      "E:Unknown Destination for GOSUB: '9X'", "E:Non-unique symbol for label"}));
  if (!TestConsole()) {
    Compile("FUNCTION NONE TASK\nBEGIN\nENDFUNCTION\nFUNCTION NONE V\nBEGIN\n");
    const int start = cx.ObjectPosition;
    Compile("FORK TASK ( )\n");
    // FORK compiles to a call F4 with two zero address bytes.
    EXPECT_EQ(Bytes(cx.ObjectStream + start, cx.ObjectStream + cx.ObjectPosition), (Bytes{0xF4, 0, 0}));
    // A zero in entry 39 makes the next FORK an error that suggests IFFORK.
    cx.InternalTokenTable[39] = 0;
    Compile("FORK TASK ( )\n");
    EXPECT_EQ(TakeMessages(), Messages{"E:FORK is not allowed in this processor, possibly IFFORK is."});
  }
}

}  // namespace
}  // namespace kestrel::test
