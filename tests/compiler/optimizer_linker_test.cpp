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

// Helpers that build code directly in cx's object stream, so each test fixes every byte position
// that OptimizePhase and LinkPhase see.
class BackEndTables : public CompilerTables {
 protected:

  // With the default kLabelPending the label stays undefined until DefineLabel places it at the
  // current position; passing a value, such as 0 for __EEPROMFREE, defines it at once.
  int Label(const char* name, std::uint32_t value = kLabelPending) {
    return AddSymbol(cx, false, name, KindLabel, static_cast<std::int32_t>(value));
  }
  // Filler bytes used only to put labels and jumps at chosen distances.
  void Fill(int n) {
    for (int i = 0; i < n; ++i) EmitByte(cx, 0xC1);
  }
  // A long jump takes three bytes, the token and two address bytes. A shortened one takes two, and
  // the one deleted byte pulls every later address back by one.
  void Jump(int label, InternalToken entry = TokLongJump) {
    EmitInternalToken(cx, entry);
    AddLabelRef(cx, label);
  }
  // Both phases work up to this End, and the tests read it back to count the deleted bytes.
  void EndCode() { cx.Segments[cx.CurrentSegment].End = cx.ObjectPosition; }
  std::vector<int> Bytes(int from, int count) const {
    return std::vector<int>(cx.ObjectStream + from, cx.ObjectStream + from + count);
  }

};

// Distance d is the label's address minus the address byte's position.
TEST_F(BackEndTables, JumpsAreShortenedExactlyWithinTheirReach) {
  struct Case {
    int d;
    InternalToken entry;
    int shortened;
    std::vector<int> bytes;  // token and address bytes after the link
  };
  // Trace for d=128: the token is at 0, its address byte at 1, and TARGET is at 129. Shortening
  // deletes one byte, so TARGET moves to 128 and the stored offset is 128-1=127 (0x7F). With d=129
  // the offset would be 128, which is out of reach, so the long form stores 130 low byte first.
  // Backward, d=-127 gives 0x81 (that is -127), while d=-128 stays long with address 0.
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
    // SetUp runs again so that each case starts from freshly set-up tables and symbols.
    SetUp();
    // Linking fails without this symbol, as a later test shows, so every linking case defines it.
    Label("__EEPROMFREE", 0);
    const int target = Label("TARGET");
    int tokenAt;
    // Backward case: the label is at 0 and -d-1 filler bytes follow, so the address byte after the
    // token lands at -d.
    if (c.d < 0) {
      DefineLabel(cx, target);
      Fill(-c.d - 1);
      tokenAt = cx.ObjectPosition;
      Jump(target, c.entry);
    } else {
      // Forward case: the address byte is at 1 and the label at 3+(d-2)=d+1, so the distance is d.
      // The extra filler byte keeps the label inside the segment.
      tokenAt = cx.ObjectPosition;
      Jump(target, c.entry);
      Fill(c.d - 2);
      DefineLabel(cx, target);
      Fill(1);
    }
    EndCode();
    const int end = cx.ObjectPosition;
    // The count returned is the number of jumps shortened, and each one deletes a single byte, so
    // End shrinks by that count.
    EXPECT_EQ(OptimizePhase(cx), c.shortened);
    EXPECT_EQ(LinkPhase(cx), 0);
    EXPECT_EQ(Bytes(tokenAt, static_cast<int>(c.bytes.size())), c.bytes);
    EXPECT_EQ(cx.Segments[0].End, end - c.shortened);
  }
}

TEST_F(BackEndTables, AShortenedJumpBringsAnEarlierLabelsJumpIntoReach) {
  Label("__EEPROMFREE", 0);
  const int far = Label("FAR");    // tested first in every pass
  const int near = Label("NEAR");
  // NEAR's d is 6, so it is shortened in the first pass. That deletes a byte, FAR moves to 129 and
  // its d falls to 128, which brings FAR into reach on a later pass.
  Jump(far);                       // address byte at 1, FAR at 130: d = 129
  Jump(near);                      // address byte at 4, NEAR at 10
  Fill(4);
  DefineLabel(cx, near);
  Fill(120);
  DefineLabel(cx, far);
  Fill(1);
  EndCode();
  // These line addresses must move with the deletions: 3 lies after one deleted byte and 130 after
  // two.
  cx.LineAddressTable[cx.CodeLineCount++] = 0;
  cx.LineAddressTable[cx.CodeLineCount++] = 3;
  cx.LineAddressTable[cx.CodeLineCount++] = 130;

  EXPECT_EQ(OptimizePhase(cx), 2);
  EXPECT_EQ(static_cast<int>(cx.SymbolTable[near].Value), 8);
  EXPECT_EQ(static_cast<int>(cx.SymbolTable[far].Value), 128);
  EXPECT_EQ(cx.Segments[0].End, 129);
  EXPECT_EQ((std::vector<int>{cx.LineAddressTable[0], cx.LineAddressTable[1], cx.LineAddressTable[2]}),
            (std::vector<int>{0, 2, 128}));
  ASSERT_EQ(LinkPhase(cx), 0);
  // Both jumps end up short: the offsets are 128-1=127 and 8-3=5.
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
    // The same shape is built twice, once before each optimiser, so the literal byte-by-byte
    // deletion and OptimizePhase start from identical tables.
    bench::BuildJumpProgram(cx, shape);
    const int literalCount = bench::LiteralOptimize(cx);
    const bench::TableSnapshot literal = bench::TakeSnapshot(cx);
    bench::BuildJumpProgram(cx, shape);
    const int fastCount = OptimizePhase(cx);
    // This guards against shapes that shorten too few jumps to exercise the fast path.
    EXPECT_GT(fastCount, 100);
    EXPECT_EQ(fastCount, literalCount);
    EXPECT_TRUE(bench::TakeSnapshot(cx) == literal);
  }
}

TEST_F(BackEndTables, DeletionsStayInsideTheirSegment) {
  Label("__EEPROMFREE", 0);
  const int a = Label("A");
  const int b = Label("B");
  BeginSegment(cx, 0, 65536);
  Jump(a);  // segment 0: 0..5
  DefineLabel(cx, a);
  Fill(2);
  BeginSegment(cx, 0x100, 65536);
  DefineLabel(cx, b);  // segment 1 starts at 0x100
  Fill(3);
  Jump(b);
  EndCode();
  // This relocation position lies in segment 1, before the jump that is deleted there.
  AddRelocation(cx, 0x100);
  // Each segment loses one byte. A is pulled from 3 to 2 and segment 0 ends at 4, while B, the
  // relocation and the start of segment 1 keep their addresses, and its End goes from 0x106 to
  // 0x105.
  EXPECT_EQ(OptimizePhase(cx), 2);
  EXPECT_EQ(static_cast<int>(cx.SymbolTable[a].Value), 2);
  EXPECT_EQ(static_cast<int>(cx.SymbolTable[b].Value), 0x100);
  EXPECT_EQ(cx.Relocations[0], 0x100);
  EXPECT_EQ(cx.Segments[0].End, 4);
  EXPECT_EQ(cx.Segments[1].End, 0x105);
}

TEST_F(BackEndTables, AnUndefinedLabelFailsTheOptimiserOnce) {
  Label("__EEPROMFREE", 0);
  const int ok = Label("OK");
  const int missing = Label("MISSING");
  Jump(missing);
  Jump(ok);
  DefineLabel(cx, ok);
  Fill(1);
  Jump(missing);
  EndCode();
  // MISSING is referenced twice but reported only once, and the phase returns -1.
  EXPECT_EQ(OptimizePhase(cx), -1);
  EXPECT_EQ(sink.Joined(), "ERROR: Undefined label reference: MISSING\n");
  EXPECT_TRUE(cx.Refs[cx.SymbolTable[ok].RefHead].Short);  // the passes still ran
}

TEST_F(BackEndTables, ALongJumpAcrossADeviceBoundaryIsReported) {
  Label("__EEPROMFREE", 0);
  const int far = Label("FAR");
  // The warning below names the address held in the line table for the jump's line, 8190 = 0x1FFE.
  cx.LineAddressTable[cx.CodeLineCount++] = 0;
  Fill(8190);
  cx.LineAddressTable[cx.CodeLineCount++] = 8190;  // the jump's line
  // The two address bytes straddle 8192 (0x2000), and the label is too far away for shortening.
  Jump(far);                                  // address bytes at 8191 and 8192
  cx.LineAddressTable[cx.CodeLineCount++] = 8193;
  Fill(300);
  DefineLabel(cx, far);
  Fill(1);
  EndCode();
  EXPECT_EQ(OptimizePhase(cx), 0);
  EXPECT_EQ(sink.Joined(), "  WARNING: Label Reference Spans Device Boundry in Line at: 1FFE\n");
  // The warning is printed but is counted neither as an error line nor as a warning line.
  EXPECT_EQ(cx.ErrorLineCount + cx.WarningLineCount, 0);
}

TEST_F(BackEndTables, LinkPlacesTheDataAreaAndRelocatesDataAddresses) {
  struct Case {
    int allocateBase;
    int result;
    int relocated;    // value at the relocated position
    int eepromFree;   // value written into its vector slot
    const char* report;
  };
  // Code ends at 500 and there are 12 data bytes. With base 0 the data starts at the code end, so
  // item 10 becomes 510 and __EEPROMFREE becomes 512. With base 600 those are 610 and 612. A base
  // of 400 lies inside the code: the link fails, the relocation is still written and the vector
  // slot keeps 0.
  const Case cases[] = {
      {0, 0, 510, 500 + 12, ""},
      {600, 0, 610, 600 + 12, ""},
      {400, -1, 410, 0, "LINK ERROR: Allocate Offset overlaps Code Space\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allocateBase);
    SetUp();
    // The link writes the end of the data area into the vector slot at 0 and 1.
    const int free = Label("__EEPROMFREE", kPlaceholder);
    AddVectorRef(cx, free);
    Fill(98);
    // The vector fills bytes 0 and 1 and the filler runs to 100, so after this one-byte token the
    // word sits at 101 and 102.
    EmitWordLiteral(cx, 10, true);  // an EEPROM item at data offset 10
    Fill(500 - cx.ObjectPosition);
    EndCode();
    AppendConstantData(cx, "twelve bytes", 12);
    cx.AllocateBase = c.allocateBase;
    EXPECT_EQ(LinkPhase(cx), c.result);
    EXPECT_EQ(cx.ObjectStream[101] | cx.ObjectStream[102] << 8, c.relocated);
    EXPECT_EQ(cx.ObjectStream[0] | cx.ObjectStream[1] << 8, c.eepromFree);
    EXPECT_EQ(sink.Joined(), c.report);
    EXPECT_EQ(cx.CodeSize, c.allocateBase > 500 ? c.allocateBase : 500);
    sink.lines.clear();
  }
}

TEST_F(BackEndTables, AMissingEepromFreeVectorFailsTheLinkAsAnErrorLine) {
  const int l = Label("L");
  Jump(l);
  DefineLabel(cx, l);
  EndCode();
  EXPECT_EQ(LinkPhase(cx), -1);
  EXPECT_EQ(sink.Joined(), "ERROR: VECTOR to '__EEPROMFREE' missing\n");
  EXPECT_EQ(cx.ErrorLineCount, 1);
  // The link stops before resolving anything, which leaves the long jump's address bytes at zero.
  EXPECT_EQ(Bytes(0, 3), (std::vector<int>{0xF7, 0, 0}));  // nothing resolved
}

TEST_F(BackEndTables, VectorPlaceholdersWarnAndKeepTheirZeroSlot) {
  Label("__EEPROMFREE", 0);
  const int isr = AddSymbol(cx, false, "ISR", KindLabel | KindCallable, static_cast<std::int32_t>(kPlaceholder));
  AddVectorRef(cx, isr);
  Fill(4);
  EndCode();
  EXPECT_EQ(LinkPhase(cx), 0);
  // An undefined vector target only warns; the phase still returns 0 and no error or warning line
  // is counted.
  EXPECT_EQ(sink.Joined(), "Warning: Undefined VECTOR reference: ISR\n");
  EXPECT_EQ(Bytes(0, 2), (std::vector<int>{0, 0}));
  EXPECT_EQ(cx.ErrorLineCount + cx.WarningLineCount, 0);
}

TEST_F(BackEndTables, ResolutionStopsAtTheFirstFailingSymbol) {
  Label("__EEPROMFREE", 0);
  const int f = AddSymbol(cx, false, "FN", KindCallable, 0);
  const int p = NewProcedure(cx);
  cx.Procedures[p].ProcKind = 1;
  cx.Procedures[p].Address = static_cast<int>(kLabelPending);
  cx.SymbolTable[f].Info = p;
  EmitInternalToken(cx, TokCall);
  AddProcRef(cx, p, RefProcedure);
  EmitInternalToken(cx, TokCall);
  AddProcRef(cx, p, RefProcedure);
  const int later = Label("LATER");
  Jump(later);
  EndCode();
  EXPECT_EQ(LinkPhase(cx), -1);
  // Each reference to FN is reported, and the undefined LATER after them is never reached.
  EXPECT_EQ(sink.Joined(), "Undefined procedure reference: FN\nUndefined procedure reference: FN\n");
}

TEST_F(BackEndTables, ProceduresAndShortAndLongReferencesAreFilledIn) {
  Label("__EEPROMFREE", 0);
  const int f = AddSymbol(cx, false, "FN", KindCallable, 0);
  const int p = NewProcedure(cx);
  cx.Procedures[p].ProcKind = 1;
  cx.SymbolTable[f].Info = p;
  const int l = Label("L");
  Jump(l);                      // 0: long
  EmitInternalToken(cx, TokCall);  // 3: call
  AddProcRef(cx, p, RefProcedure);
  Fill(0x130 - cx.ObjectPosition);
  cx.Procedures[p].Address = 0x130;
  DefineLabel(cx, l);
  Fill(1);
  Jump(l);                      // 0x131: a short one by hand
  // RefHead is the latest reference, the one at 0x131: its address byte is at 0x132, so the short
  // offset is 0x130-0x132=-2 (0xFE). The first jump stays long and stores 0x130.
  cx.Refs[cx.SymbolTable[l].RefHead].Short = 1;
  EndCode();
  ASSERT_EQ(LinkPhase(cx), 0);
  // The call token stores the procedure's Address, low byte first, just as the long jump stores
  // its label's address.
  EXPECT_EQ(Bytes(0, 6), (std::vector<int>{0xF7, 0x30, 0x01, 0xF4, 0x30, 0x01}));
  EXPECT_EQ(Bytes(0x131, 2), (std::vector<int>{0xF6, 0xFE}));
}

TEST_F(BackEndTables, AShortReferenceAfterAnotherTokenIsAnIllegalJumpCode) {
  Label("__EEPROMFREE", 0);
  const int l = Label("L");
  Fill(5);
  DefineLabel(cx, l);
  EmitByte(cx, 0xE3);
  AddLabelRef(cx, l);  // a word literal holding the address, wrongly marked short
  cx.Refs[cx.SymbolTable[l].RefHead].Short = 1;
  EndCode();
  EXPECT_EQ(LinkPhase(cx), -1);
  // The console profile leaves the symbol and position out of the message.
  EXPECT_EQ(sink.Joined(), TestConsole() ? "Illegal jump code: e3\n" : "Illegal jump code: e3 for symbol L at 6\n");
}

TEST_F(BackEndTables, AssemblyLabelsPatchTheirWords) {
  if (TestConsole()) GTEST_SKIP() << "the console profile has no assembly words";
  Label("__EEPROMFREE", 0);
  const int target = AddSymbol(cx, false, "ALOOP", KindAsmLabel, 0x1A05);
  AddAsmRef(cx, target, 300);
  cx.AsmWords[300] = 0x2800;
  const int missing = AddSymbol(cx, false, "NOWHERE", KindAsmLabel, static_cast<std::int32_t>(kLabelPending));
  AddAsmRef(cx, missing, 301);
  EXPECT_EQ(LinkPhase(cx), -1);
  // Only the low bits of the label value are added into the word: 0x205 out of 0x1A05.
  EXPECT_EQ(cx.AsmWords[300], 0x2800 + 0x205);
  EXPECT_EQ(sink.Joined(), "ERROR: Undefined Assembly label reference: NOWHERE\n");
}

}  // namespace
}  // namespace kestrel::test
