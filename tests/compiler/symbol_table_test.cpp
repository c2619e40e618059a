/*
 * Tests the symbol table and the tables attached to it. The fixture gives each test its own
 * context with a recording sink, and resets report state and tables before it. Globals fill slots
 * from 0 upward and locals from the top slot down. `FindSymbol` picks locals, globals or both by
 * its scope argument. `EndLocalScope` drops locals and keeps labels as generated globals. Capacity
 * limits of every table are checked through the single error line each refusal writes.
 */
#include <string>

#include "object_stream.h"
#include "symbol_table.h"
#include "test_support.h"

namespace kestrel::test {
namespace {

class SymbolTableTest : public ::testing::Test, public OwnContext {
 protected:
  void SetUp() override {
    SetReportSink(cx, &sink);
    ResetReportState(cx);
    ResetSymbolTables(cx);
  }
  void TearDown() override { SetReportSink(cx, nullptr); }
  RecordingSink sink;
};

// The rule is `h = h * 3 + c`, dividing `h` by 45 whenever it passes 1e9, then `h % 3900`. For
// example "AB" gives 65 * 3 + 66 = 261.
TEST_F(SymbolTableTest, HashFollowsTheMultiplyAndFoldRule) {
  EXPECT_EQ(SymbolHash("", TestConsole()), 0);
  EXPECT_EQ(SymbolHash("A", TestConsole()), 65);
  EXPECT_EQ(SymbolHash("AB", TestConsole()), (65 * 3 + 66) % 3900);
  // Only the first 16 characters count.
  EXPECT_EQ(SymbolHash("ABCDEFGHIJKLMNOPQ", TestConsole()), SymbolHash("ABCDEFGHIJKLMNOPZ", TestConsole()));
  // A long name folds: recompute the rule independently.
  const std::string name = "ZZZZZZZZZZZZZZZZ";
  std::uint32_t h = 0;
  for (char c : name) {
    h = h * 3 + static_cast<std::uint32_t>(c);
    if (h > 1000000000u) h /= 45;
  }
  EXPECT_EQ(SymbolHash(name.c_str(), TestConsole()), static_cast<int>(h % 3900));
  // Characters above 127 enter as signed bytes, or unsigned in the console profile.
  const std::uint32_t high = TestConsole() ? 0xE9u : static_cast<std::uint32_t>(-23) / 45;
  EXPECT_EQ(SymbolHash("\xE9", TestConsole()), static_cast<int>(high % 3900));
}

TEST_F(SymbolTableTest, NamesCompareInTheirFirstSixteenCharacters) {
  // Only 16 characters are stored. Any name with the same first 16 finds the symbol, and a shorter
  // prefix does not. A new symbol starts with `RefHead` and `Info` at -1.
  const int a = AddSymbol(cx, false, "ABCDEFGHIJKLMNOP_ONE", KindVariable, 1);
  ASSERT_GE(a, 0);
  EXPECT_STREQ(cx.SymbolTable[a].Name, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(FindSymbol(cx, 1, "ABCDEFGHIJKLMNOP_TWO", KindVariable), a);
  EXPECT_EQ(FindSymbol(cx, 1, "ABCDEFGHIJKLMNO", KindVariable), -1);
  EXPECT_EQ(FindSymbol(cx, 1, "ABCDEFGHIJKLMNOP", KindLabel), -1);  // kinds must share a bit
  EXPECT_EQ(cx.SymbolTable[a].RefHead, -1);
  EXPECT_EQ(cx.SymbolTable[a].Info, -1);
}

TEST_F(SymbolTableTest, ScopesSearchLocalsGlobalsOrBoth) {
  const int global = AddSymbol(cx, false, "X", KindVariable, 10);
  const int local = AddSymbol(cx, true, "X", KindVariable | KindLocal, 20);
  const int onlyGlobal = AddSymbol(cx, false, "G", KindVariable, 30);
  EXPECT_EQ(local, kSymbolSlots - 1);
  EXPECT_EQ(cx.LocalSymbolLow, kSymbolSlots - 1);
  // Scope 0 tries locals first and then globals, -1 tries locals only, and 1 tries globals only.
  EXPECT_EQ(FindSymbol(cx, 0, "X", KindAny), local);
  EXPECT_EQ(FindSymbol(cx, -1, "X", KindAny), local);
  EXPECT_EQ(FindSymbol(cx, 1, "X", KindAny), global);
  EXPECT_EQ(FindSymbol(cx, -1, "G", KindAny), -1);
  EXPECT_EQ(FindSymbol(cx, 0, "G", KindAny), onlyGlobal);
  // Globals sharing a chain are all found, newest at the head.
  const int same = AddSymbol(cx, false, "X2", KindVariable, 0);
  EXPECT_EQ(FindSymbol(cx, 1, "X2", KindAny), same);
}

TEST_F(SymbolTableTest, CapacitiesAreRefusedWithAnError) {
  int last = -1;
  // Globals take slots 0 to 3898, and the 3900th is refused without changing `GlobalSymbolCount`.
  for (int i = 0; i < 3899; ++i) {
    last = AddSymbol(cx, false, ("G" + std::to_string(i)).c_str(), KindVariable, i);
    ASSERT_EQ(last, i);
  }
  EXPECT_TRUE(sink.lines.empty());
  EXPECT_EQ(AddSymbol(cx, false, "ONEMORE", KindVariable, 0), -1);
  EXPECT_EQ(sink.lines.back(), "    ERROR: Too many global symbols");
  EXPECT_EQ(cx.GlobalSymbolCount, 3899);
  EXPECT_EQ(FindSymbol(cx, 1, "G3898", KindAny), 3898);

  // Locals count down from slot 3999, so 99 of them reach 3901 and the 100th is refused.
  for (int i = 0; i < 99; ++i) ASSERT_GE(AddSymbol(cx, true, ("L" + std::to_string(i)).c_str(), KindLocal, i), 0);
  EXPECT_EQ(cx.LocalSymbolLow, 3901);
  EXPECT_EQ(AddSymbol(cx, true, "L99", KindLocal, 0), -1);
  EXPECT_EQ(sink.lines.back(), "    ERROR: Too many local symbols");
}

TEST_F(SymbolTableTest, ValidSymbolTest) {
  // Letters, digits after the first character, `_`, `$` and `#` are accepted, and length past 16
  // is allowed. A leading digit, punctuation, white space or an empty name is refused, each with
  // exactly one error line.
  for (const char* good : {"A_B", "A$", "A#1", "x", "LONG_NAME_BEYOND_SIXTEEN"})
    EXPECT_TRUE(IsValidSymbol(cx, good)) << good;
  EXPECT_TRUE(sink.lines.empty());
  for (const char* bad : {"9LIVES", "A.B", "A B", "A\tB", "A!", "A\"", "A'", "A(", "A)", "A,B", "A:", "A;", "A@",
                          "A[", "A]", "A|", "A~", ""}) {
    sink.lines.clear();
    EXPECT_FALSE(IsValidSymbol(cx, bad)) << bad;
    ASSERT_EQ(sink.lines.size(), 1u) << bad;
    EXPECT_EQ(sink.lines[0], "    ERROR: Invalid symbol");
  }
}

TEST_F(SymbolTableTest, EndOfFunctionKeepsItsLabelsUnderGeneratedNames) {
  cx.SavedDataObjectCount = 2;
  cx.DataObjectCount = 5;
  const int label = AddSymbol(cx, true, "LOOPTOP", KindLabel, 0x1A);
  cx.SymbolTable[label].RefHead = 7;
  AddSymbol(cx, true, "V", KindVariable | KindLocal, 1);
  AddSymbol(cx, true, "CALLABLE", KindLabel | KindCallable, 0x20);  // not exactly a label
  // With `true`, each local whose kind is exactly `KindLabel` is re-added as a global named "lbl"
  // plus its value in hex, keeping its value and `RefHead`. For example 0x1A gives "lbl  1A".
  // `DataObjectCount` returns to `SavedDataObjectCount`, here 5 back to 2.
  EndLocalScope(cx, true);
  EXPECT_EQ(cx.LocalSymbolLow, kNoSymbol);
  EXPECT_EQ(cx.DataObjectCount, 2);
  EXPECT_EQ(FindSymbol(cx, 0, "LOOPTOP", KindAny), -1);
  const int kept = FindSymbol(cx, 1, "lbl  1A", KindLabel);
  ASSERT_GE(kept, 0);
  EXPECT_EQ(static_cast<int>(cx.SymbolTable[kept].Value), 0x1A);
  EXPECT_EQ(cx.SymbolTable[kept].RefHead, 7);
  EXPECT_EQ(cx.GlobalSymbolCount, 1);
  // A second function may use the same label name again.
  EXPECT_GE(AddSymbol(cx, true, "LOOPTOP", KindLabel, 0x40), 0);
  // With `false` no label is kept, so the global count stays 1.
  EndLocalScope(cx, false);
  EXPECT_EQ(cx.GlobalSymbolCount, 1);
}

TEST_F(SymbolTableTest, DumpListsEachChainHeadThenItsFollowers) {
  // Three names in one chain: "ABC" and two others of the same hash.
  std::vector<std::string> names = {"ABC"};
  // Three-character names are searched until two more share the hash of "ABC", placing all three
  // in one chain.
  for (char c1 = 'A'; c1 <= 'Z' && names.size() < 3; ++c1)
    for (char c2 = 'A'; c2 <= 'Z' && names.size() < 3; ++c2)
      for (char c3 = '0'; c3 <= 'z' && names.size() < 3; ++c3) {
        const std::string n{c1, c2, c3};
        if (n != "ABC" && SymbolHash(n.c_str(), TestConsole()) == SymbolHash("ABC", TestConsole())) names.push_back(n);
      }
  ASSERT_EQ(names.size(), 3u);
  for (const auto& n : names) AddSymbol(cx, false, n.c_str(), KindVariable, 0);
  sink.lines.clear();
  DumpSymbolTree(cx);
  ASSERT_EQ(sink.lines.size(), 4u);
  EXPECT_EQ(sink.lines[0], "SYMBOL's HASH TREE");
  // The newest symbol, in slot 2, heads the chain. It is printed with the hash as five digits and
  // then its slot; followers are indented and listed newest first.
  EXPECT_EQ(sink.lines[1], Format("%5.5d 00002 ", SymbolHash("ABC", TestConsole())) + names[2]);
  EXPECT_EQ(sink.lines[2], "      00001 " + names[1]);
  EXPECT_EQ(sink.lines[3], "      00000 " + names[0]);
}

TEST_F(SymbolTableTest, AttachedTablesRefuseEntriesPastTheirCapacity) {
  struct {
    int (*take)(CompileContext&);
    int capacity;
    const char* message;
  } tables[] = {
      {NewDataObject, kMaxDataObjects, "    ERROR: Too many data objects (at most 500)"},
      {NewProcedure, kMaxProcedures, "    ERROR: Too many procedures (at most 2000)"},
      {NewRecord, kMaxRecords, "    ERROR: Too many records (at most 400)"},
      {NewField, kMaxFields, "    ERROR: Too many record fields (at most 2000)"},
      {NewAllocation, kMaxAllocations, "    ERROR: Too many allocations (at most 1000)"},
  };
  for (const auto& t : tables) {
    // Each table hands out indices 0 up to its capacity minus one, then -1 with one error line. A
    // new procedure starts with `CallRefHead` and `NextSameName` at -1.
    for (int i = 0; i < t.capacity; ++i) ASSERT_EQ(t.take(cx), i);
    sink.lines.clear();
    EXPECT_EQ(t.take(cx), -1);
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0], t.message);
  }
  EXPECT_EQ(cx.Procedures[3].CallRefHead, -1);
  EXPECT_EQ(cx.Procedures[3].NextSameName, -1);

  // `NewInitValues` returns the start of a reserved run: 100 values at 0, then 28 at 100. That
  // fills 128 entries, so even one more is refused.
  EXPECT_EQ(NewInitValues(cx, 100), 0);
  EXPECT_EQ(NewInitValues(cx, 28), 100);
  EXPECT_EQ(NewInitValues(cx, 1), -1);
  EXPECT_EQ(cx.InitCount, 128);
  for (int i = 0; i < kOperationStoreSize; ++i) ASSERT_TRUE(StoreOperationByte(cx, 1));
  EXPECT_FALSE(StoreOperationByte(cx, 1));
  EXPECT_EQ(cx.OperationStoreSize, kOperationStoreSize);
}

}  // namespace
}  // namespace kestrel::test
