// Jump optimisation and linking on object-stream tables filled by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../../bench/object_tables.h"
#include "backend.h"
#include "compile_run.h"
#include "constants.h"
#include "object_stream.h"
#include "symbol_table.h"
#include "test_support.h"

namespace kestrel::test {
namespace {

class BackEndTables : public CompilerTables {
 protected:

  int Label(const char* name, std::uint32_t value = kLabelPending) {
    return AddSymbol(false, name, KindLabel, static_cast<std::int32_t>(value));
  }
  void Fill(int n) {
    for (int i = 0; i < n; ++i) EmitByte(0xC1);
  }
  void Jump(int label, int entry = TokLongJump) {
    EmitInternalToken(entry);
    AddLabelRef(label);
  }
  void EndCode() { Segments[CurrentSegment].End = ObjectPosition; }
  std::vector<int> Bytes(int from, int count) const {
    return std::vector<int>(ObjectStream + from, ObjectStream + from + count);
  }

};

// Distance d is the label's address minus the address byte's position.
TEST_F(BackEndTables, JumpsAreShortenedExactlyWithinTheirReach) {
  struct Case {
    int d;
    int entry;
    int shortened;
    std::vector<int> bytes;  // token and address bytes after the link
  };
  const Case cases[] = {
      {128, TokLongJump, 1, {0xF6, 0x7F}},           // final offset 127
      {129, TokLongJump, 0, {0xF7, 0x82, 0x00}},     // label stays at 130
      {-127, TokLongJump, 1, {0xF6, 0x81}},
      {-128, TokLongJump, 0, {0xF7, 0x00, 0x00}},
      {128, TokLongCondJump, 1, {0xF8, 0x7F}},
      {-127, TokLongCondJump2, 1, {0xF8, 0x81}},
      {2, TokLongJump, 1, {0xF6, 0x01}},             // to the next token
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "d=" << c.d << " entry=" << c.entry);
    SetUp();
    Label("__EEPROMFREE", 0);
    const int target = Label("TARGET");
    int tokenAt;
    if (c.d < 0) {
      DefineLabel(target);
      Fill(-c.d - 1);
      tokenAt = ObjectPosition;
      Jump(target, c.entry);
    } else {
      tokenAt = ObjectPosition;
      Jump(target, c.entry);
      Fill(c.d - 2);
      DefineLabel(target);
      Fill(1);
    }
    EndCode();
    const int end = ObjectPosition;
    EXPECT_EQ(OptimizePhase(), c.shortened);
    EXPECT_EQ(LinkPhase(), 0);
    EXPECT_EQ(Bytes(tokenAt, static_cast<int>(c.bytes.size())), c.bytes);
    EXPECT_EQ(Segments[0].End, end - c.shortened);
  }
}

TEST_F(BackEndTables, AShortenedJumpBringsAnEarlierLabelsJumpIntoReach) {
  Label("__EEPROMFREE", 0);
  const int far = Label("FAR");    // tested first in every pass
  const int near = Label("NEAR");
  Jump(far);                       // address byte at 1, FAR at 130: d = 129
  Jump(near);                      // address byte at 4, NEAR at 10
  Fill(4);
  DefineLabel(near);
  Fill(120);
  DefineLabel(far);
  Fill(1);
  EndCode();
  LineAddressTable[CodeLineCount++] = 0;
  LineAddressTable[CodeLineCount++] = 3;
  LineAddressTable[CodeLineCount++] = 130;

  EXPECT_EQ(OptimizePhase(), 2);
  EXPECT_EQ(static_cast<int>(SymbolTable[near].Value), 8);
  EXPECT_EQ(static_cast<int>(SymbolTable[far].Value), 128);
  EXPECT_EQ(Segments[0].End, 129);
  EXPECT_EQ((std::vector<int>{LineAddressTable[0], LineAddressTable[1], LineAddressTable[2]}),
            (std::vector<int>{0, 2, 128}));
  ASSERT_EQ(LinkPhase(), 0);
  EXPECT_EQ(Bytes(0, 4), (std::vector<int>{0xF6, 0x7F, 0xF6, 0x05}));
}

TEST_F(BackEndTables, FastOptimiserAgreesWithByteByByteDeletion) {
  struct Shape {
    int codeBytes;
    int segments;
    unsigned seed;
  };
  const Shape shapes[] = {{3000, 1, 1}, {6000, 3, 2}, {12000, 1, 3}, {9000, 5, 4}, {20000, 2, 5}};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.seed);
    bench::ProgramShape shape;
    shape.codeBytes = s.codeBytes;
    shape.segments = s.segments;
    shape.seed = s.seed;
    bench::BuildJumpProgram(shape);
    const int literalCount = bench::LiteralOptimize();
    const bench::TableSnapshot literal = bench::TakeSnapshot();
    bench::BuildJumpProgram(shape);
    const int fastCount = OptimizePhase();
    EXPECT_GT(fastCount, 100);
    EXPECT_EQ(fastCount, literalCount);
    EXPECT_TRUE(bench::TakeSnapshot() == literal);
  }
}

TEST_F(BackEndTables, DeletionsStayInsideTheirSegment) {
  Label("__EEPROMFREE", 0);
  const int a = Label("A");
  const int b = Label("B");
  BeginSegment(0, 65536);
  Jump(a);  // segment 0: 0..5
  DefineLabel(a);
  Fill(2);
  BeginSegment(0x100, 65536);
  DefineLabel(b);  // segment 1 starts at 0x100
  Fill(3);
  Jump(b);
  EndCode();
  AddRelocation(0x100);
  EXPECT_EQ(OptimizePhase(), 2);
  EXPECT_EQ(static_cast<int>(SymbolTable[a].Value), 2);
  EXPECT_EQ(static_cast<int>(SymbolTable[b].Value), 0x100);
  EXPECT_EQ(Relocations[0], 0x100);
  EXPECT_EQ(Segments[0].End, 4);
  EXPECT_EQ(Segments[1].End, 0x105);
}

TEST_F(BackEndTables, AnUndefinedLabelFailsTheOptimiserOnce) {
  Label("__EEPROMFREE", 0);
  const int ok = Label("OK");
  const int missing = Label("MISSING");
  Jump(missing);
  Jump(ok);
  DefineLabel(ok);
  Fill(1);
  Jump(missing);
  EndCode();
  EXPECT_EQ(OptimizePhase(), -1);
  EXPECT_EQ(sink.Joined(), "ERROR: Undefined label reference: MISSING\n");
  EXPECT_TRUE(Refs[SymbolTable[ok].RefHead].Short);  // the passes still ran
}

TEST_F(BackEndTables, ALongJumpAcrossADeviceBoundaryIsReported) {
  Label("__EEPROMFREE", 0);
  const int far = Label("FAR");
  LineAddressTable[CodeLineCount++] = 0;
  Fill(8190);
  LineAddressTable[CodeLineCount++] = 8190;  // the jump's line
  Jump(far);                                  // address bytes at 8191 and 8192
  LineAddressTable[CodeLineCount++] = 8193;
  Fill(300);
  DefineLabel(far);
  Fill(1);
  EndCode();
  EXPECT_EQ(OptimizePhase(), 0);
  EXPECT_EQ(sink.Joined(), "  WARNING: Label Reference Spans Device Boundry in Line at: 1FFE\n");
  EXPECT_EQ(ErrorLineCount + WarningLineCount, 0);
}

TEST_F(BackEndTables, LinkPlacesTheDataAreaAndRelocatesDataAddresses) {
  struct Case {
    int allocateBase;
    int result;
    int relocated;    // value at the relocated position
    int eepromFree;   // value written into its vector slot
    const char* report;
  };
  const Case cases[] = {
      {0, 0, 510, 500 + 12, ""},
      {600, 0, 610, 600 + 12, ""},
      {400, -1, 410, 0, "LINK ERROR: Allocate Offset overlaps Code Space\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allocateBase);
    SetUp();
    const int free = Label("__EEPROMFREE", kPlaceholder);
    AddVectorRef(free);
    Fill(98);
    EmitWordLiteral(10, true);  // an EEPROM item at data offset 10
    Fill(500 - ObjectPosition);
    EndCode();
    AppendConstantData("twelve bytes", 12);
    AllocateBase = c.allocateBase;
    EXPECT_EQ(LinkPhase(), c.result);
    EXPECT_EQ(ObjectStream[101] | ObjectStream[102] << 8, c.relocated);
    EXPECT_EQ(ObjectStream[0] | ObjectStream[1] << 8, c.eepromFree);
    EXPECT_EQ(sink.Joined(), c.report);
    EXPECT_EQ(CodeSize, c.allocateBase > 500 ? c.allocateBase : 500);
    sink.lines.clear();
  }
}

TEST_F(BackEndTables, AMissingEepromFreeVectorFailsTheLinkAsAnErrorLine) {
  const int l = Label("L");
  Jump(l);
  DefineLabel(l);
  EndCode();
  EXPECT_EQ(LinkPhase(), -1);
  EXPECT_EQ(sink.Joined(), "ERROR: VECTOR to '__EEPROMFREE' missing\n");
  EXPECT_EQ(ErrorLineCount, 1);
  EXPECT_EQ(Bytes(0, 3), (std::vector<int>{0xF7, 0, 0}));  // nothing resolved
}

TEST_F(BackEndTables, VectorPlaceholdersWarnAndKeepTheirZeroSlot) {
  Label("__EEPROMFREE", 0);
  const int isr = AddSymbol(false, "ISR", KindLabel | KindCallable, static_cast<std::int32_t>(kPlaceholder));
  AddVectorRef(isr);
  Fill(4);
  EndCode();
  EXPECT_EQ(LinkPhase(), 0);
  EXPECT_EQ(sink.Joined(), "Warning: Undefined VECTOR reference: ISR\n");
  EXPECT_EQ(Bytes(0, 2), (std::vector<int>{0, 0}));
  EXPECT_EQ(ErrorLineCount + WarningLineCount, 0);
}

TEST_F(BackEndTables, ResolutionStopsAtTheFirstFailingSymbol) {
  Label("__EEPROMFREE", 0);
  const int f = AddSymbol(false, "FN", KindCallable, 0);
  const int p = NewProcedure();
  Procedures[p].ProcKind = 1;
  Procedures[p].Address = static_cast<int>(kLabelPending);
  SymbolTable[f].Info = p;
  EmitInternalToken(TokCall);
  AddProcRef(p, RefProcedure);
  EmitInternalToken(TokCall);
  AddProcRef(p, RefProcedure);
  const int later = Label("LATER");
  Jump(later);
  EndCode();
  EXPECT_EQ(LinkPhase(), -1);
  EXPECT_EQ(sink.Joined(), "Undefined procedure reference: FN\nUndefined procedure reference: FN\n");
}

TEST_F(BackEndTables, ProceduresAndShortAndLongReferencesAreFilledIn) {
  Label("__EEPROMFREE", 0);
  const int f = AddSymbol(false, "FN", KindCallable, 0);
  const int p = NewProcedure();
  Procedures[p].ProcKind = 1;
  SymbolTable[f].Info = p;
  const int l = Label("L");
  Jump(l);                      // 0: long
  EmitInternalToken(TokCall);   // 3: call
  AddProcRef(p, RefProcedure);
  Fill(0x130 - ObjectPosition);
  Procedures[p].Address = 0x130;
  DefineLabel(l);
  Fill(1);
  Jump(l);                      // 0x131: a short one by hand
  Refs[SymbolTable[l].RefHead].Short = 1;
  EndCode();
  ASSERT_EQ(LinkPhase(), 0);
  EXPECT_EQ(Bytes(0, 6), (std::vector<int>{0xF7, 0x30, 0x01, 0xF4, 0x30, 0x01}));
  EXPECT_EQ(Bytes(0x131, 2), (std::vector<int>{0xF6, 0xFE}));
}

TEST_F(BackEndTables, AShortReferenceAfterAnotherTokenIsAnIllegalJumpCode) {
  Label("__EEPROMFREE", 0);
  const int l = Label("L");
  Fill(5);
  DefineLabel(l);
  EmitByte(0xE3);
  AddLabelRef(l);  // a word literal holding the address, wrongly marked short
  Refs[SymbolTable[l].RefHead].Short = 1;
  EndCode();
  EXPECT_EQ(LinkPhase(), -1);
  EXPECT_EQ(sink.Joined(), kConsole ? "Illegal jump code: e3\n" : "Illegal jump code: e3 for symbol L at 6\n");
}

TEST_F(BackEndTables, AssemblyLabelsPatchTheirWords) {
  if constexpr (kConsole) GTEST_SKIP() << "the console profile has no assembly words";
  Label("__EEPROMFREE", 0);
  const int target = AddSymbol(false, "ALOOP", KindAsmLabel, 0x1A05);
  AddAsmRef(target, 300);
  AsmWords[300] = 0x2800;
  const int missing = AddSymbol(false, "NOWHERE", KindAsmLabel, static_cast<std::int32_t>(kLabelPending));
  AddAsmRef(missing, 301);
  EXPECT_EQ(LinkPhase(), -1);
  EXPECT_EQ(AsmWords[300], 0x2800 + 0x205);
  EXPECT_EQ(sink.Joined(), "ERROR: Undefined Assembly label reference: NOWHERE\n");
}

}  // namespace
}  // namespace kestrel::test
