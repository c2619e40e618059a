/*
 * Compiles GLOBAL, ALIAS, ALLOCATE, INITIAL, SEQUENCE and RECORD statements through the statement
 * harness and inspects the tables they fill in the compile context. The fixture first compiles
 * type names that stand for a processor library, so BYTE (1), WORD (2), LONG (4), STRING and FLOAT
 * are known before each test runs. Helpers find a global symbol by name and kind and follow its
 * Info index into the data object or allocation table, or copy slices of the initial value array
 * and the constant data area. Table tests call SetUp again before each case, so every case starts
 * from the state SetUp builds.
 */
#include <string>
#include <vector>

#include "declarations.h"
#include "statement_harness.h"

namespace kestrel::test {
namespace {

// The type names a processor library would declare.
constexpr const char* kTypes = "SIZE BYTE 1\nSIZE WORD 2\nSIZE LONG 4\nTYPE STRING 10\nTYPE FLOAT 28\n";

class Declarations : public StatementTest {
 public:
  // The messages from compiling kTypes are taken here, so a test's Run returns only the messages
  // of its own source.
  void SetUp() override {
    StatementTest::SetUp();
    Compile(kTypes);
    TakeMessages();
  }
  // When the name is not a variable, the expectation fails but entry 0 is still returned, so the
  // caller never indexes the table with -1.
  const DataObject& Object(const char* name) {
    const int s = Global(name, KindVariable);
    EXPECT_GE(s, 0) << name;
    return cx.DataObjects[s >= 0 ? cx.SymbolTable[s].Info : 0];
  }
  const AllocationRecord& Allocation(const char* name) {
    const int s = Global(name, KindAllocation);
    EXPECT_GE(s, 0) << name;
    return cx.Allocations[s >= 0 ? cx.SymbolTable[s].Info : 0];
  }
  // One initial value slot per element, starting at the object's InitIndex.
  std::vector<int> Inits(const DataObject& d) {
    return std::vector<int>(cx.InitValues + d.InitIndex, cx.InitValues + d.InitIndex + d.ElementCount);
  }
  // Constant data bytes widened to int so they compare directly with integer vectors.
  std::vector<int> Data(int from, int count) {
    return std::vector<int>(cx.ConstantDataArea + from, cx.ConstantDataArea + from + count);
  }
};

// ---- GLOBAL and ALIAS ----------------------------------------------------------

struct GlobalCase {
  const char* source;
  Messages messages;
  std::vector<int> inits;  // of A
  // StaticNext expected afterwards. A is the first global, so this is its byte count; for example
  // WORD [ 4 ] gives 4 × 2 = 8.
  int staticNext;
};

// Missing initials are filled with 0 and extra ones are dropped with a warning. A size mismatch
// only warns and still stores the value; the unknown word X stores 0.
TEST_F(Declarations, GlobalTakesStaticRamAndInitialValues) {
  const GlobalCase cases[] = {
      {"GLOBAL BYTE A 5B\n", {}, {5}, 1},
      {"GLOBAL BYTE A 5\n", {"W:Constant SIZE disagrees with declaration"}, {5}, 1},
      {"GLOBAL WORD A [ 4 ] 1 2\n", {}, {1, 2, 0, 0}, 8},
      {"GLOBAL BYTE A [ 3 ] 1B 2B 3B 4B 5B\n", {"W:Too many initials for GLOBAL define"}, {1, 2, 3}, 3},
      {"GLOBAL LONG A [ 2 ]\n", {}, {0, 0}, 8},
      {"GLOBAL BYTE A [ 2 5B\n", {"W:Expecting ']' in GLOBAL array definition"}, {5, 0}, 2},
      {"GLOBAL WORD A X\n", {"W:Constant SIZE disagrees with declaration"}, {0}, 2},
  };
  for (const auto& c : cases) {
    SetUp();
    EXPECT_EQ(Run(c.source), c.messages) << c.source;
    const DataObject& a = Object("A");
    EXPECT_EQ(a.Address, 0) << c.source;
    EXPECT_EQ(Inits(a), c.inits) << c.source;
    EXPECT_EQ(cx.StaticNext, c.staticNext) << c.source;
  }
}

// A FLOAT global keeps exactly the word ParseConstant returns for the same text, and it takes 4
// bytes of static RAM.
TEST_F(Declarations, FloatGlobalKeepsThePackedConstant) {
  int type = -1;
  const int packed = ParseConstant(cx, false, "1.5", type);
  EXPECT_EQ(Run("GLOBAL FLOAT F 1.5\n"), Messages{});
  EXPECT_EQ(Inits(Object("F")), std::vector<int>{packed});
  EXPECT_EQ(cx.StaticNext, 4);
}

// Worked example: LOW 32 puts W at 32. W's 2 bytes put B at 34, B's 3 bytes put L at 37, and L's 4
// bytes end at 41. W uses initial slot 0, B uses slots 1 to 3 and L uses slot 4, so InitCount is
// 5. WATCH marks only B.
TEST_F(Declarations, GlobalsFollowEachOtherFromTheLowBound) {
  EXPECT_EQ(Run("MEMORY LOW 32\nGLOBAL WORD W\nWATCH GLOBAL BYTE B [ 3 ] 7B\nGLOBAL LONG L\n"), Messages{});
  EXPECT_EQ(Object("W").Address, 32);
  EXPECT_EQ(Object("W").WatchMark, 0);
  EXPECT_EQ(Object("B").Address, 34);
  EXPECT_EQ(Object("B").WatchMark, 1);
  EXPECT_EQ(Object("B").InitIndex, 1);
  EXPECT_EQ(Object("L").Address, 37);
  EXPECT_EQ(Object("L").InitIndex, 4);
  EXPECT_EQ(cx.StaticNext, 41);
  EXPECT_EQ(cx.InitCount, 5);
  EXPECT_EQ(cx.SymbolTable[Global("L")].Kind, KindVariable);
}

// A string initial is placed in the constant data area, and the slot holds its offset with
// InitIsAddress set. The second literal follows the first one's 3 bytes at offset 3; the BYTE
// global warns about size but keeps that offset.
TEST_F(Declarations, StringLiteralInitialIsAnAddress) {
  EXPECT_EQ(Run("GLOBAL WORD S \"HI\"\n"), Messages{});
  EXPECT_TRUE(cx.InitIsAddress[Object("S").InitIndex]);
  EXPECT_EQ(cx.InitValues[Object("S").InitIndex], 0);  // offset of the literal
  EXPECT_EQ(Data(0, 3), (std::vector<int>{'H', 'I', 0}));
  EXPECT_EQ(Run("GLOBAL BYTE T \"HO\"\n"), Messages{"W:Constant SIZE disagrees with declaration"});
  EXPECT_EQ(cx.InitValues[Object("T").InitIndex], 3);
}

// An alias sits at its target's address plus the offset and uses no static RAM and no initial
// slot: HI is 0 + 1. Initials after an alias are refused with a warning, and a bad offset leaves
// 0. Aliasing an alias adds the offsets, so H4 lies at 1 + 1 = 2.
TEST_F(Declarations, GlobalAliasOverlaysWithoutStorage) {
  EXPECT_EQ(Run("GLOBAL WORD W 0x1234\nGLOBAL BYTE HI ALIAS W 1\n"), Messages{});
  EXPECT_EQ(Object("HI").Address, 1);
  EXPECT_EQ(cx.StaticNext, 2);
  EXPECT_EQ(cx.InitCount, 1);
  EXPECT_EQ(Run("GLOBAL BYTE H2 ALIAS W 1 7\n"), Messages{"W:No initials for GLOBAL ALIAS"});
  EXPECT_EQ(Run("GLOBAL BYTE H3 ALIAS W X\n"), Messages{"W:unrecognizable or illegal offset in ALIAS"});
  EXPECT_EQ(Object("H3").Address, 0);
  EXPECT_EQ(Run("GLOBAL BYTE H4 [ 2 ] ALIAS HI 1\n"), Messages{});
  EXPECT_EQ(Object("H4").Address, 2);
  EXPECT_EQ(Object("H4").ElementCount, 2);
  EXPECT_EQ(cx.StaticNext, 2);
}

// The stand-alone form marks the symbol as both variable and alias, with no elements, the declared
// type number, and L's address 0 plus 2. StaticNext keeps only L's 4 bytes.
TEST_F(Declarations, StandAloneAliasIsAVariableOfKindAlias) {
  EXPECT_EQ(Run("GLOBAL LONG L\nWATCH ALIAS WORD HIW L 2\n"), Messages{});
  const int s = Global("HIW");
  ASSERT_GE(s, 0);
  EXPECT_EQ(cx.SymbolTable[s].Kind, KindVariable | KindAlias);
  EXPECT_EQ(Object("HIW").Address, 2);
  EXPECT_EQ(Object("HIW").ElementCount, 0);
  EXPECT_EQ(Object("HIW").TypeNumber, 2);
  EXPECT_EQ(Object("HIW").WatchMark, 1);
  EXPECT_EQ(cx.StaticNext, 4);
}

struct MessageCase {
  const char* source;
  Messages messages;
};

// Every refusal stops before using static RAM or an initial slot. Counts 0 and 129 are refused,
// while 128 is accepted in the next test.
TEST_F(Declarations, GlobalAndAliasRefusals) {
  const MessageCase cases[] = {
      {"GLOBAL\n", {"E:Expecting a TYPE or SIZE for GLOBAL statement"}},
      {"GLOBAL FOO A\n", {"E:Expecting a TYPE or SIZE"}},
      {"GLOBAL BYTE\n", {"E:Expecting a variable name for GLOBAL"}},
      {"GLOBAL BYTE WORD\n", {"E:Variable name is not unique"}},
      {"GLOBAL BYTE 12\n", {"W:illegal symbol for name in GLOBAL define"}},
      {"GLOBAL BYTE A [ 0 ]\n", {"E:Index out of range for GLOBAL array"}},
      {"GLOBAL BYTE A [ 129 ]\n", {"E:Index out of range for GLOBAL array"}},
      {"GLOBAL BYTE A [\n", {"E:Expecting an Index for GLOBAL array definition"}},
      {"GLOBAL BYTE A ALIAS\n", {"E:Expecting a variable to overlay for ALIAS"}},
      {"GLOBAL BYTE A ALIAS NOPE\n", {"E:No GLOBAL allocation matching name in ALIAS"}},
      {"ALIAS\n", {"E:Expecting a TYPE or SIZE for ALIAS"}},
      {"ALIAS FOO A B\n", {"E:Expecting a TYPE or SIZE"}},
      {"ALIAS BYTE\n", {"E:Expecting a variable name for ALIAS"}},
      {"ALIAS BYTE BYTE X\n", {"E:Variable name is not unique"}},
      {"ALIAS BYTE A\n", {"E:Expecting a variable to overlay for ALIAS"}},
      {"ALIAS BYTE A NOPE\n", {"E:No GLOBAL allocation matching name in ALIAS"}},
  };
  for (const auto& c : cases) {
    SetUp();
    EXPECT_EQ(Run(c.source), c.messages) << c.source;
    EXPECT_EQ(cx.StaticNext, 0) << c.source;
    EXPECT_EQ(cx.InitCount, 0) << c.source;
  }
  // An array count in error leaves the scalar behind.
  SetUp();
  // The array part fails, but A still exists as a scalar of one element; a numeric name makes no
  // data object at all.
  Run("GLOBAL BYTE A [ 0 ]\n");
  EXPECT_EQ(Object("A").ElementCount, 1);
  SetUp();
  Run("GLOBAL BYTE 12\n");
  EXPECT_EQ(cx.DataObjectCount, 0);
}

// After the 128-element array, InitCount is at kMaxInitValues, so B is refused and StaticNext
// stays at A's 128 bytes.
TEST_F(Declarations, FullTablesRefuseFurtherGlobals) {
  EXPECT_EQ(Run("GLOBAL BYTE A [ 128 ]\nGLOBAL BYTE B\n"),
            Messages{Format("E:Too many initial values (at most %d)", kMaxInitValues)});
  EXPECT_EQ(cx.InitCount, kMaxInitValues);
  EXPECT_EQ(cx.StaticNext, 128);

  SetUp();
  Run("GLOBAL BYTE WORD2\n");
  cx.DataObjectCount = kMaxDataObjects;  // the table is full
  // The symbol count is kept to show that neither refused statement adds a symbol.
  const int symbols = cx.GlobalSymbolCount;
  EXPECT_EQ(Run("GLOBAL BYTE C\nALIAS BYTE D WORD2\n"),
            (Messages{Format("E:Too many data objects (at most %d)", kMaxDataObjects),
                      Format("E:Too many data objects (at most %d)", kMaxDataObjects)}));
  EXPECT_EQ(cx.GlobalSymbolCount, symbols);  // no symbol without its data object
  EXPECT_EQ(cx.DataObjectCount, kMaxDataObjects);
}

// ---- ALLOCATE and INITIAL ----------------------------------------------------

TEST_F(Declarations, AllocateReservesConstantData) {
  // ALLOCATE with a number sets the base, and each named allocation takes constant data bytes in
  // order: BUF takes 16 at offset 0, W2 takes 2 at 16, and the literal "AB" takes 3 more at 18,
  // giving 21.
  EXPECT_EQ(Run("ALLOCATE 4096\nALLOC BYTE BUF [ 16 ]\nALLOCATE WORD W2\nGLOBAL WORD S \"AB\"\n"), Messages{});
  EXPECT_EQ(cx.AllocateBase, 4096);
  EXPECT_EQ(Allocation("BUF").Offset, 0);
  EXPECT_EQ(Allocation("BUF").ElementCount, 16);
  EXPECT_EQ(Allocation("BUF").TypeNumber, 1);
  EXPECT_EQ(Allocation("W2").Offset, 16);
  EXPECT_EQ(cx.InitValues[Object("S").InitIndex], 18);  // the literal lies behind them
  EXPECT_EQ(cx.ConstantDataSize, 21);
  EXPECT_EQ(cx.SymbolTable[Global("BUF")].Kind, KindAllocation);

  // These cases run in sequence on one context. "ALLOCATE 10 20" sets the base to 10 before
  // refusing the stray word. B1 keeps its 4 elements despite the missing brackets, and B4 adds 3
  // WORDs, so the size is 21 + 4 + 6.
  const MessageCase cases[] = {
      {"ALLOCATE\n", {"E:Expecting an offset, TYPE, SIZE or RECORD for ALLOCATE"}},
      {"ALLOCATE 70000L\n", {"E:Expecting an Initial offset for ALLOCs"}},
      {"ALLOCATE X\n", {"E:Expecting an Initial offset for ALLOCs"}},
      {"ALLOCATE 10 20\n", {"E:Unexpected information following ALLOCATE offset"}},
      {"ALLOCATE BYTE\n", {"E:Expecting an ALLOCATE name"}},
      {"ALLOCATE BYTE BUF\n", {"E:ALLOCATE name is not unique"}},
      {"ALLOCATE BYTE B1 4\n", {"W:Expecting an '[' for ALLOCATE array count", "W:Expecting ']' in array ALLOCATE"}},
      {"ALLOCATE BYTE B2 [\n", {"E:Expecting a count for array ALLOCATE"}},
      {"ALLOCATE BYTE B3 [ 0 ]\n", {"E:Count out of range for array ALLOCATE"}},
      {"ALLOCATE WORD B4 [ 3\n", {"W:Expecting ']' in array ALLOCATE"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.source), c.messages) << c.source;
  EXPECT_EQ(cx.AllocateBase, 10);
  EXPECT_EQ(Allocation("B1").ElementCount, 4);
  EXPECT_EQ(cx.ConstantDataSize, 21 + 4 + 6);  // B2 and B3 stop before they take bytes
}

// BIG leaves one byte, so ONE takes offset kConstantDataCapacity - 1 and TWO is refused. INITIAL
// ONE writes its first value there and refuses the second, which would lie past the end.
TEST_F(Declarations, AllocateNeverPassesTheEndOfTheDataArea) {
  EXPECT_EQ(Run("ALLOCATE BYTE BIG [ 65535 ]\nALLOCATE BYTE ONE\nALLOCATE BYTE TWO\n"),
            Messages{Format("E:Constant data area full (%d bytes)", kConstantDataCapacity)});
  EXPECT_EQ(cx.ConstantDataSize, kConstantDataCapacity);
  EXPECT_EQ(Run("INITIAL ONE 1B 2B\n"),
            Messages{Format("E:INITIAL data beyond the end of the constant data area (%d bytes)",
                            kConstantDataCapacity)});
  EXPECT_EQ(cx.ConstantDataArea[kConstantDataCapacity - 1], 1);
}

// Values are written low byte first at the allocation's offset. WS starts at 8, so element 1 is at
// 10 and gets 0x34 then 0x12. The literal "Z" goes after the 16 allocated bytes, and its offset 16
// is written as a word.
TEST_F(Declarations, InitialWritesValuesAtTheDesignator) {
  Run("ALLOCATE BYTE BUF [ 8 ]\nALLOCATE WORD WS [ 4 ]\n");
  EXPECT_EQ(Run("INITIAL BUF 'AB'\nINIT WS [ 1 ] 0x1234 \"Z\"\n"), Messages{});
  EXPECT_EQ(Data(0, 2), (std::vector<int>{65, 66}));
  EXPECT_EQ(Data(10, 4), (std::vector<int>{0x34, 0x12, 16, 0}));  // the literal lies at 16
  // Only the full profile accepts the '|' connector, which ORs constants of the same type:
  // 1B|2B|4B gives 7.
  if (TestConsole()) {
    EXPECT_EQ(Run("INITIAL BUF [ 2 ] 1|2|4\n"), Messages{"E:Invalid Constant in INITIALIZE"});
  } else {
    EXPECT_EQ(Run("INITIAL BUF [ 2 ] 1B|2B|4B\n"), Messages{});
    EXPECT_EQ(cx.ConstantDataArea[2], 7);
    const MessageCase cases[] = {
        {"INITIAL BUF 1|2B\n", {"E:Constant connector can only OR constants of same type near 2B"}},
        {"INITIAL BUF 1|X\n", {"E:Constant connector '|' can only OR constants near X"}},
        {"INITIAL BUF 1|\n", {"E:Expected a constant to follow connector '|' before end of line"}},
        {"INITIAL BUF X\n", {"E:Invalid Constant in INITIALIZE near: X"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.source), c.messages) << c.source;
  }
}

// PT is 1 + 2 = 3 bytes and OUTER is 4 + 2 × 3 = 10 bytes, so O [ 3 ] takes 30 bytes after PAD's
// 5.
TEST_F(Declarations, InitialReachesFieldsOfRecordArrays) {
  Run("RECORD PT\nFIELD BYTE X\nFIELD WORD Y\nENDRECORD\n"
      "RECORD OUTER\nFIELD LONG TAG\nFIELD PT INNER [ 2 ]\nENDRECORD\n"
      "ALLOCATE BYTE PAD [ 5 ]\nALLOCATE OUTER O [ 3 ]\n");
  EXPECT_EQ(TakeMessages(), Messages{});
  EXPECT_EQ(Allocation("O").Offset, 5);
  EXPECT_EQ(cx.ConstantDataSize, 5 + 3 * 10);
  // Element 2 of O (5 + 20), field INNER (+4), its element 1 (+3), field Y (+1).
  EXPECT_EQ(Run("INITIAL Y@INNER [ 1 ]@O [ 2 ] 0x0102 0x0304\n"), Messages{});
  // The two WORD values fill 33 and 35, each with its low byte first.
  EXPECT_EQ(Data(33, 4), (std::vector<int>{2, 1, 4, 3}));

  // Only fields of standard size can be written. A whole record, a record-typed field, a name
  // missing from the record, a missing '@' and a field chain on a non-record are all refused.
  const MessageCase cases[] = {
      {"INITIAL O 5\n", {"E:Only FIELDs of standard SIZE may be initialized"}},
      {"INITIAL INNER@O 5\n", {"E:Only FIELDs of standard SIZE may be initialized"}},
      {"INITIAL Z@O 5\n", {"E:Expecting a FIELD name in INITIAL"}},
      {"INITIAL @O 5\n", {"E:Expecting a FIELD name in INITIAL"}},
      {"INITIAL Q TAG@O 5\n", {"E:Missing structure connector in INITIAL"}},
      {"INITIAL X@TAG@O 5\n", {"E:FIELD expression does not resolve to a SIZE"}},
      {"INITIAL X@PAD 5\n", {"E:FIELD expression does not resolve to a SIZE"}},
      {"INITIAL 5\n", {"E:Expecting an ALLOCATE name"}},
      {"INITIAL PAD [ 70000L ] 1\n", {"E:Index out of range for array INITIAL directive"}},
      {"INITIAL PAD 2 ] 1\n", {"E:Expecting '[' in array INITIAL directive"}},
      {"INITIAL ] 1\n", {"E:Expecting and array index for INITIAL"}},
      {"INITIAL [ 2 ] 1\n", {"E:Allocation name required for INITIAL directive"}},
      {"INITIAL Y@INNER 2 ]@O 1\n", {"E:Expecting '[' in array INITIAL directive"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.source), c.messages) << c.source;
}

// ---- SEQUENCE and RECORD -------------------------------------------------------

TEST_F(Declarations, SequencesNumberOffsetsWithoutStorage) {
  // A number after the sequence number sets that counter. Each named sequence takes the counter as
  // its offset and advances it by its size: S1 at 16, S2 at 17, counter 19. Counter 7 starts at 0
  // and LONG [ 3 ] moves it to 12. No constant data is used.
  EXPECT_EQ(Run("SEQUENCE 0 16\nSEQUENCE 0 BYTE S1\nSEQ 0 WORD S2\nSEQUENCE 7 LONG S3 [ 3 ]\n"), Messages{});
  EXPECT_EQ(Allocation("S1").Offset, 16);
  EXPECT_EQ(Allocation("S2").Offset, 17);
  EXPECT_EQ(cx.SequenceCounters[0], 19);
  EXPECT_EQ(Allocation("S3").Offset, 0);
  EXPECT_EQ(Allocation("S3").ElementCount, 3);
  EXPECT_EQ(cx.SequenceCounters[7], 12);
  EXPECT_EQ(cx.SymbolTable[Global("S1")].Kind, KindAllocation | KindSequence);
  EXPECT_EQ(cx.ConstantDataSize, 0);

  // The second message shows that after the sequence refusal the statement still runs into the
  // allocation name check.
  EXPECT_EQ(Run("INITIAL S1 5\n"),
            (Messages{"E:SEQUENCE value cannot be INITIALIZED", "E:Expecting an ALLOCATE name"}));
  const MessageCase cases[] = {
      {"SEQUENCE\n", {"E:Expecting a SEQUENCE number"}},
      {"SEQUENCE 8 16\n", {"E:Expecting a TYPE, SIZE or RECORD for SEQUENCE"}},
      {"SEQUENCE 1\n", {"E:Expecting an offset, TYPE, SIZE or RECORD for SEQUENCE"}},
      {"SEQUENCE 1 X\n", {"E:Expecting a TYPE, SIZE or RECORD"}},
      {"SEQUENCE 1 4 5\n", {"E:Unexpected information following SEQUENCE offset"}},
      {"SEQUENCE 1 BYTE\n", {"E:Expecting a SEQUENCE name"}},
      {"SEQUENCE 1 BYTE S1\n", {"E:SEQUENCE name is not unique"}},
      {"SEQUENCE 1 BYTE S4 [\n", {"E:Expecting an Index for array SEQUENCE"}},
      {"SEQUENCE 1 BYTE S5 [ 0 ]\n", {"E:Index out of range for array SEQUENCE"}},
      {"SEQUENCE 1 WORD S6 [ 2\n", {"W:Expecting ']' in array SEQUENCE"}},
      {"SEQUENCE 1 WORD S7 X\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.source), c.messages) << c.source;
  // Worked: the offset 4 is set before the stray 5 is refused, then S6's two WORDs add 4 and S7's
  // WORD adds 2; S7's trailing X passes without a message.
  EXPECT_EQ(cx.SequenceCounters[1], 4 + 4 + 2);
  // 65535 + 2 would pass 65536, so S8 is refused and the counter stays.
  EXPECT_EQ(Run("SEQUENCE 2 65535\nSEQUENCE 2 WORD S8\n"), Messages{"E:SEQUENCE offset exceeds 65536"});
  EXPECT_EQ(cx.SequenceCounters[2], 65535);
}

// RECORD enters block state 4 and ENDRECORD returns to 0. Fields are laid out in order: X at 0, Y
// at 1, and Z's three WORDs at 3, so the size is 3 + 6 = 9. A blank line inside the record is
// ignored.
TEST_F(Declarations, RecordsCollectTheirFields) {
  EXPECT_EQ(Run("RECORD PT\n"), Messages{});
  EXPECT_EQ(cx.BlockState, 4);
  EXPECT_EQ(Run("FIELD BYTE X\nFIELD WORD Y\nFIELD WORD Z [ 3 ]\n\nENDRECORD\n"), Messages{});
  EXPECT_EQ(cx.BlockState, 0);
  const RecordEntry& pt = cx.Records[cx.SymbolTable[Global("PT", KindRecord)].Info];
  EXPECT_EQ(pt.Size, 9);
  ASSERT_EQ(pt.FieldCount, 3);
  EXPECT_STREQ(cx.Fields[pt.FirstField + 1].Name, "Y");
  EXPECT_EQ(cx.Fields[pt.FirstField + 1].Offset, 1);
  EXPECT_EQ(cx.Fields[pt.FirstField + 2].ElementCount, 3);
  EXPECT_EQ(cx.Fields[pt.FirstField + 2].Offset, 3);

  // In R5, A alone brings the size to 65536. B is refused because it would pass that, yet it is
  // still counted as a field, as FieldCount 2 below shows.
  const MessageCase cases[] = {
      {"RECORD\n", {"E:A RECORD name was expected"}},
      {"REC PT\nFIELD BYTE Q\nENDREC\n", {"E:RECORD name must be unique"}},
      {"RECORD 9R\nENDRECORD\n", {"E:Invalid symbol", "E:Invalid symbol for RECORD name"}},
      {"RECORD R2\nFIELD BYTE X\nFIELD WORD X\nENDRECORD\n", {"E:FIELD name must be unique within RECORD scope"}},
      {"RECORD R3\nFIELD\nFIELD FOO X\nFIELD BYTE\nFIELD BYTE A.B\nENDRECORD\n",
       {"E:Expecting a TYPE, SIZE or RECORD for FIELD", "E:Expecting a TYPE, SIZE or RECORD",
        "E:A FIELD name was expected", "E:Invalid symbol", "E:Invalid symbol for RECORD name"}},
      {"RECORD R4\nFIELD BYTE A [\nFIELD BYTE B [ 0 ]\nFIELD PT C [ 2\nENDRECORD\n",
       {"E:Expecting an Index for FIELD array", "E:Index out of range for FIELD array",
        "W:Expecting ']' in FIELD array definition"}},
      {"RECORD R5\nFIELD BYTE A [ 65536L ]\nFIELD BYTE B\nENDRECORD\n", {"E:RECORD size exceeds 65536 bytes"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.source), c.messages) << c.source;
  EXPECT_EQ(cx.BlockState, 0);
  EXPECT_EQ(cx.Records[cx.SymbolTable[Global("R4")].Info].Size, 18);  // A and B stop before they grow it
  EXPECT_EQ(cx.Records[cx.SymbolTable[Global("R5")].Info].Size, 65536);
  EXPECT_EQ(cx.Records[cx.SymbolTable[Global("R5")].Info].FieldCount, 2);
}

}  // namespace
}  // namespace kestrel::test
