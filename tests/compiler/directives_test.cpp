/*
 * Drives the statement dispatcher through the harness: the IFDEF/IFNDEF prefixes, DEFINE
 * replacement, the SCHEMA, MEMORY, INTERNALS, SIZE, TYPE, KEYWORD, LIBRARY, INCLUDE, LIBPATH,
 * SEGMENT and VECTOR directives, labels, debug marks and ANOTE. Placement tests set cx.BlockState
 * directly and expect the single error a misplaced statement gets, or the first error of the
 * statement compiler it is handed to. TestConsole() chooses between console and full profile
 * expectations, which differ in the words they accept and in some message texts. Table tests call
 * SetUp before each case so cases share no symbols.
 */
#include <string>
#include <vector>

#include "declarations.h"
#include "statement_harness.h"

namespace kestrel::test {
namespace {

using Dispatch = StatementTest;

// ---- Conditional prefixes and DEFINE ----------------------------------------

struct PrefixCase {
  const char* source;
  bool compiled;  // the KEYWORD after the prefixes took effect
  Messages messages;
};

// A line compiles only when every prefix holds, and the prefixes stack only as IFDEF followed by
// IFNDEF.
TEST_F(Dispatch, ConditionalPrefixesCompileOrSkipTheLine) {
  const PrefixCase cases[] = {
      {"DEFINE DEBUG\nIFDEF DEBUG KEYWORD K\n", true, {}},
      {"IFDEF DEBUG KEYWORD K\n", false, {}},
      {"IFNDEF DEBUG KEYWORD K\n", true, {}},
      {"DEFINE DEBUG\nIFNDEF DEBUG KEYWORD K\n", false, {}},
      {"DEFINE A\nIFDEFINED A IFNOTDEFINED B KEYWORD K\n", true, {}},
      {"DEFINE A\nDEFINE B\nIFDEF A IFNDEF B KEYWORD K\n", false, {}},
      // Only IFDEF then IFNDEF: an IFDEF after IFNDEF is an ordinary word.
      {"IFNDEF B IFDEF A KEYWORD K\n", false, {"E:Illegal statement or expression outside block"}},
      {"IFDEF\n", false, {"E:Expecting a DEFINE symbol to test for"}},
      {"DEFINE A\nIFDEF A IFNDEF\n", false, {"E:Expecting a DEFINE symbol to test for"}},
      {"DEFINE A\nIFDEF A\n", false, {}},  // nothing left: an empty statement
  };
  // Whether the line compiled is seen only through the existence of the keyword K.
  for (const auto& c : cases) {
    SetUp();
    EXPECT_EQ(Run(c.source), c.messages) << c.source;
    EXPECT_EQ(Global("K", KindKeyword) >= 0, c.compiled) << c.source;
  }
}

// A replacement may be several words and is put in word by word, so MEMORY BOUND becomes MEMORY
// HIGH 10.
TEST_F(Dispatch, DefineReplacesWordsWithTheirCurrentValues) {
  EXPECT_EQ(Run("DEFINE TEN 10\nDEFINE BOUND HIGH TEN\nMEMORY BOUND\n"), Messages{});
  EXPECT_EQ(cx.HighBound, 10);

  // C takes A's replacement at its definition: it stands for B.
  EXPECT_EQ(Run("DEFINE A B\nDEFINE C A\n"), Messages{});
  const int c = Global("C", KindDefine);
  ASSERT_GE(c, 0);
  // Info is 1 for C's single replacement word, and Value is the word index that Word() reads it
  // from.
  ASSERT_EQ(cx.SymbolTable[c].Info, 1);
  EXPECT_STREQ(Word(cx, static_cast<int>(cx.SymbolTable[c].Value)), "B");

  // The name being defined is not replaced, so a second DEFINE sees it.
  EXPECT_EQ(Run("DEFINE TEN 11\n"), Messages{"E:Can not redefine global DEFINITION"});
  // The replacement texts survive the statements that follow.
  EXPECT_EQ(Run("MEMORY LOW TEN\n"), Messages{});
  EXPECT_EQ(cx.LowBound, 10);
}

TEST_F(Dispatch, SelfReferencingDefinesStopAndLeaveTheLineUncompiled) {
  // A names itself; through B and C the same happens at C's definition.
  EXPECT_EQ(Run("DEFINE A A\nMEMORY HIGH A\n"),
            Messages{"E:DEFINE replacement does not end (a DEFINE names itself): A"});
  EXPECT_EQ(Run("DEFINE B C\nDEFINE C B\nKEYWORD C\n"),
            Messages{"E:DEFINE replacement does not end (a DEFINE names itself): C"});
  // The line stops uncompiled, so B, where C's replacement led, is not made a keyword.
  EXPECT_LT(Global("B", KindKeyword), 0);
  // A define that grows the statement runs into the word limit.
  EXPECT_EQ(Run("DEFINE G G G\nKEYWORD G\n"), Messages{"E:Too many words in a single line"});
  // The next statement compiles normally.
  EXPECT_EQ(Run("KEYWORD K\n"), Messages{});
  EXPECT_GE(Global("K", KindKeyword), 0);
}

// 900 defines of ten words each overflow the define word store, and the first message gives
// MaxWords(TestConsole()) as the limit. DefineWordTop stays non-negative, and the KEYWORD after
// them still compiles, so the overflow does not use up the statement's own words.
TEST_F(Dispatch, DefineWordsNeverMeetTheStatementWords) {
  std::string source;
  for (int i = 0; i < 900; ++i) source += "DEFINE D" + std::to_string(i) + " 1 2 3 4 5 6 7 8 9 10\n";
  source += "KEYWORD LAST\n";
  const Messages m = Run(source);
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.front(), Format("E:Too many DEFINE replacement words (at most %d in all)", MaxWords(TestConsole())));
  EXPECT_GE(cx.DefineWordTop, 0);
  EXPECT_GE(Global("LAST", KindKeyword), 0);
}

struct MessageCase {
  const char* source;
  Messages messages;
};

// Runs one case and tags any failure with its source text.
void ExpectMessages(StatementTest& t, const MessageCase& c) {
  EXPECT_EQ(t.Run(c.source), c.messages) << c.source;
}

// Each refusal starts from a fresh SetUp; the final check sees only the last case's context, where
// the DEFINE inside RECORD made no X.
TEST_F(Dispatch, DefineRefusals) {
  const MessageCase cases[] = {
      {"DEFINE\n", {"E:Expecting a symbol for DEFINE"}},
      {"DEF X 1\nDEF X 2\n", {"E:Can not redefine global DEFINITION"}},
      {"KEYWORD K\nDEFINE K 1\n", {"E:Non-unique symbol used in DEFINE"}},
      {"DEFINE 9X 1\n", {"E:Invalid symbol", "E:Illegal symbol for DEFINE"}},
      {"RECORD R\nDEFINE X 1\n", {"E:DEFINEs must occur outside blocks, or in block headers"}},
  };
  for (const auto& c : cases) {
    SetUp();
    ExpectMessages(*this, c);
  }
  EXPECT_LT(Global("X"), 0);
}

// BlockState 2 is set by hand to stand for a block header. A DEFINE there makes a local symbol at
// or above LocalSymbolLow that hides the global V. Reusing its name or the keyword K gets the
// local messages. EndLocalScope(cx, false) drops it, so the lookup finds the global V again.
TEST_F(Dispatch, LocalDefineInAHeaderHidesTheGlobalOne) {
  EXPECT_EQ(Run("DEFINE V 1\nKEYWORD K\n"), Messages{});
  cx.BlockState = 2;
  EXPECT_EQ(Run("DEFINE V HIGH 5\n"), Messages{});
  const int local = FindSymbol(cx, 0, "V", KindDefine);
  EXPECT_GE(local, cx.LocalSymbolLow);
  EXPECT_EQ(Run("DEFINE V 3\n"), Messages{"E:Can not redefine local DEFINITION"});
  EXPECT_EQ(Run("DEFINE K 3\n"), Messages{"E:Non-unique symbol used in local DEFINE"});
  cx.BlockState = 0;
  EXPECT_EQ(Run("MEMORY V\n"), Messages{});  // the local define stands for HIGH 5
  EXPECT_EQ(cx.HighBound, 5);
  EndLocalScope(cx, false);
  EXPECT_EQ(FindSymbol(cx, 0, "V", KindDefine), Global("V"));
}

// ---- Directives --------------------------------------------------------------

struct SettingCase {
  const char* source;
  Messages messages;
  // Points at the context field the case checks afterwards; expected is the value it must hold.
  int* setting;
  int expected;
};

// Each case first resets DlSpeed and RegImage to 0 and HighBound to 128, so a refused statement
// must leave those values. DLSPEED takes 2 but not 3 or the sized constant 2B, and REGIMAGE takes
// 5 but not 6.
TEST_F(Dispatch, SchemaAndMemorySetTheirValues) {
  const std::vector<SettingCase> cases = {
      {"SCHEMA DLSPEED 2\n", {}, &cx.DlSpeed, 2},
      {"SCHEMA DLSPEED 3\n", {"E:Illegal SCHEMA DLSPEED: 3"}, &cx.DlSpeed, 0},
      {"SCHEMA DLSPEED 2B\n", {"E:Illegal SCHEMA DLSPEED: 2B"}, &cx.DlSpeed, 0},
      {"SCHEMA DLSPEED\n", {"E:SCHEMA directive not in valid form"}, &cx.DlSpeed, 0},
      {"SCHEMA DLSPEED 1 2\n", {"E:SCHEMA directive not in valid form"}, &cx.DlSpeed, 0},
      {"SCHEMA REGIMAGE 5\n", {}, &cx.RegImage, 5},
      {"SCHEMA REGIMAGE 6\n", {"E:Illegal SCHEMA REGIMAGE: 6"}, &cx.RegImage, 0},
      {"SCHEMA SPEED 1\n", {"E:Illegal SCHEMA directive: SPEED"}, &cx.DlSpeed, 0},
      {"MEMORY HIGH 0x20\n", {}, &cx.HighBound, 0},
      {"MEM HIGH 96\n", {}, &cx.HighBound, 96},
      {"MEMORY HIGH X\n", {"E:positive number expected for high MEMORY boundry"}, &cx.HighBound, 128},
      {"MEMORY HIGH\n", {"E:positive number expected for high MEMORY boundry"}, &cx.HighBound, 128},
      {"MEMORY LOW 32\n", {}, &cx.StaticNext, 32},
      {"MEMORY EEPROM 4096\n", {}, &cx.EepromSize, 4096},
      {"MEMORY EEPROM E\n", {"E:positive number expected for eeprom MEMORY boundry"}, &cx.EepromSize, 8192},
      {"MEMORY\n", {"E:Expecting a boundry to define for MEMORY"}, &cx.HighBound, 128},
  };
  for (const auto& c : cases) {
    SetUp();
    // These resets come after SetUp, so they replace whatever SetUp put there.
    cx.DlSpeed = cx.RegImage = 0;
    cx.HighBound = 128;
    EXPECT_EQ(Run(c.source), c.messages) << c.source;
    EXPECT_EQ(*c.setting, c.expected) << c.source;
    TearDown();
  }
}

// CONSOLEIN, CODESPACE and ASSEMBLY are accepted only by the full profile; the console profile
// refuses both words and leaves ConsoleIn at 0.
TEST_F(Dispatch, ProfileSpecificSchemaAndMemoryWords) {
  cx.ConsoleIn = 0;
  if (TestConsole()) {
    EXPECT_EQ(Run("SCHEMA CONSOLEIN 2\n"), Messages{"E:Illegal SCHEMA directive: CONSOLEIN"});
    EXPECT_EQ(Run("MEMORY CODESPACE 100\n"), Messages{"E:LOW, HIGH, or EEPROM boundry expected for MEMORY"});
    EXPECT_EQ(cx.ConsoleIn, 0);
  } else {
    EXPECT_EQ(Run("SCHEMA CONSOLEIN 2\nMEMORY CODESPACE 100\nMEMORY ASSEMBLY 64\n"), Messages{});
    EXPECT_EQ(cx.ConsoleIn, 2);
    EXPECT_EQ(cx.CodeSpace, 100);
    EXPECT_EQ(cx.AssemblySize, 64);
    EXPECT_EQ(Run("SCHEMA CONSOLEIN 0\nMEMORY STACK 1\n"),
              (Messages{"E:Illegal SCHEMA CONSOLEIN: 0",
                        "E:LOW, HIGH, CODESPACE, ASSEMBLY or EEPROM boundry expected for MEMORY"}));
  }
}

// Every INTERNALS word is read as hex, with or without 0x, and entries are overwritten in order
// from 0, so later entries keep their defaults.
TEST_F(Dispatch, InternalsOverwriteEntriesInOrderAndNeverBeyondTheTable) {
  EXPECT_EQ(Run("INTERNALS 11 0x22 FAE0\n"), Messages{});
  EXPECT_EQ(cx.InternalTokenTable[0], 0x11);
  EXPECT_EQ(cx.InternalTokenTable[1], 0x22);
  EXPECT_EQ(cx.InternalTokenTable[2], 0xFAE0);
  EXPECT_EQ(cx.InternalTokenTable[3], kDefaultInternalTokens[3]);

  const char* bad =
      TestConsole() ? "E:Hexadecimal nummber expected for INTERNALS" : "E:Hexadecimal number expected for INTERNALS";
  // A bad word is skipped but still uses its entry's position: entry 1 keeps 0x22 and the 3 goes
  // to entry 2.
  EXPECT_EQ(Run("INTERNALS 1 G1 3\n"), Messages{bad});
  EXPECT_EQ(cx.InternalTokenTable[1], 0x22);  // unchanged
  EXPECT_EQ(cx.InternalTokenTable[2], 3);

  std::string line = "INTERNALS";
  for (int i = 0; i < kInternalTokens + 2; ++i) line += " " + std::to_string(i + 1);
  EXPECT_EQ(Run(line + "\n"), Messages{Format("E:Too many INTERNALS token codes (at most %d)", kInternalTokens)});
  // The last entry holds the word to_string(kInternalTokens) read as hex; words beyond the table
  // are refused with one error.
  EXPECT_EQ(cx.InternalTokenTable[kInternalTokens - 1], 0x48);
}

// Repeating a SIZE or KEYWORD passes silently, but repeating a TYPE is refused. A negative or
// missing value is refused as an invalid SIZE.
TEST_F(Dispatch, KeywordSizeAndTypeNames) {
  const MessageCase cases[] = {
      {"SIZE BYTE 1\nSIZE BYTE 1\n", {}},
      {"TYPE FLOAT 28\nTYPE FLOAT 28\n", {"E:non-unique symbol for TYPE"}},
      {"KEYWORD K\nKEY K\n", {}},
      {"KEYWORD K\nSIZE K 1\n", {"E:non-unique symbol for SIZE"}},
      {"SIZE B 1\nKEYWORD B\n", {"E:Non-unique symbol for KEYWORD"}},
      {"SIZE 9X 1\n", {"E:Invalid symbol", "E:Invalid symbol for SIZE"}},
      {"TYPE 9X 1\n", {"E:Invalid symbol"}},
      {"SIZE B X\n", {"E:Invalid value for SIZE"}},
      {"TYPE B\n", {"E:Invalid value for SIZE"}},
      {"SIZE B -2\n", {"E:Invalid value for SIZE"}},
      {"SIZE\n", {"E:Expecting a predefined type number"}},
      {"KEYWORD\n", {"E:Expecting a symbol to reserve as a keyword"}},
      {"KEYWORD A.B\n", {"E:Invalid symbol"}},
  };
  for (const auto& c : cases) {
    SetUp();
    ExpectMessages(*this, c);
  }
  SetUp();
  EXPECT_EQ(Run("SIZE BYTE 1\nTYPE FLOAT 28\n"), Messages{});
  // TYPE is stored as a symbol of kind KindSize, with Info holding the type number.
  EXPECT_EQ(cx.SymbolTable[Global("FLOAT")].Kind, KindSize);
  EXPECT_EQ(cx.SymbolTable[Global("FLOAT")].Info, 28);
}

// ANOTE lines in the sink count how many times each file was read.
TEST_F(Dispatch, LibraryIsReadOnceAndIncludeEachTime) {
  dir_.Write("x.lib", "ANOTE lib\n");
  dir_.Write("x.inc", "ANOTE inc\n");
  auto anotes = [&] {
    int n = 0;
    for (const auto& l : sink_.lines) n += l.rfind("  ANOTE: ", 0) == 0;
    return n;
  };
  // LIBRARY reads a file only once, while INCLUDE reads it every time.
  EXPECT_EQ(Run("LIBRARY x.lib\nLIB x.lib\n"), Messages{});
  EXPECT_EQ(anotes(), 1);
  EXPECT_EQ(Run("INCLUDE x.inc\nINC x.inc\n"), Messages{});
  EXPECT_EQ(anotes(), 3);
  // A file already read by INCLUDE counts as read for LIBRARY too.
  EXPECT_EQ(Run("LIBRARY x.inc\n"), Messages{});  // already read by INCLUDE
  EXPECT_EQ(anotes(), 3);
  EXPECT_EQ(Run("INCLUDE nope.inc\nLIBRARY\nINCLUDE\n"),
            (Messages{"E:Could not locate file: NOPE.INC", "E:Expecting a file name for LIBRARY",
                      "E:Expecting a file name for INCLUDE"}));
}

// LIBPATH keeps its path exactly as written, trailing backslash included, and a bare LIBPATH is
// refused without clearing it.
TEST_F(Dispatch, LibPathOnlyInTheFullProfile) {
  if (TestConsole()) {
    EXPECT_EQ(Run("LIBPATH LIBS\n"), Messages{"E:Illegal statement or expression outside block"});
  } else {
    EXPECT_EQ(Run("LIBPATH LIBS\\\nLIBPATH\n"), Messages{"E:Expecting a path for LIBPATH"});
    EXPECT_EQ(cx.LibPathDir, "LIBS\\");
  }
}

// SEGMENT start [max] moves ObjectPosition forward to start and records a maximum end, which
// defaults to 65536.
TEST_F(Dispatch, SegmentsMoveTheObjectPositionAndAreLimited) {
  if (TestConsole()) {
    EXPECT_EQ(Run("SEGMENT 0\n"), Messages{"E:Illegal statement or expression outside block"});
    return;
  }
  cx.ObjectPosition = 100;
  EXPECT_EQ(Run("SEGMENT 0x800W\n"), Messages{});
  EXPECT_EQ(cx.ObjectPosition, 2048);
  EXPECT_EQ(cx.Segments[0].Start, 2048);
  EXPECT_EQ(cx.Segments[0].MaxEnd, 65536);
  // A start below the current position does not move it back; the previous segment ends at the
  // current position.
  EXPECT_EQ(Run("SEG 100 2100\n"), Messages{});  // below the position: no move
  EXPECT_EQ(cx.ObjectPosition, 2048);
  EXPECT_EQ(cx.Segments[0].End, 2048);
  EXPECT_EQ(cx.Segments[1].MaxEnd, 2100);
  cx.ObjectPosition = 2200;
  // At 2200 the previous segment passed its 2100 maximum, and the 70000 maximum is refused and
  // held at 65536.
  EXPECT_EQ(Run("SEGMENT 4096 70000L\n"),
            (Messages{"E:previous SEGMENT exceeded maximum size specified.",
                      "E:SEGMENT Maximum address exceedes system maximum"}));
  EXPECT_EQ(cx.Segments[2].MaxEnd, 65536);
  EXPECT_EQ(Run("SEGMENT 70000L\nSEGMENT -1L\nSEGMENT\n"),
            (Messages{"E:Segment Offset out of range for SEGMENT directive",
                      "E:Segment Offset out of range for SEGMENT directive",
                      "E:Expecting an offset for SEGMENT directive"}));
  // These five bring SegmentCount to 8; after that, further SEGMENTs are refused and the position
  // stays at 5000.
  EXPECT_EQ(Run("SEGMENT 5000\nSEGMENT 5000\nSEGMENT 5000\nSEGMENT 5000\nSEGMENT 5000\n"), Messages{});
  EXPECT_EQ(cx.SegmentCount, 8);
  EXPECT_EQ(Run("SEGMENT 6000 6000\nSEGMENT 7000\n"),
            (Messages{"E:number SEGMENTs exceeds compiler maximum.", "E:number SEGMENTs exceeds compiler maximum."}));
  EXPECT_EQ(cx.ObjectPosition, 5000);
}

// VECTOR makes its target a callable label with a placeholder value and a procedure record, and
// adds a reference at stream position 0 for the target's address. Each vector takes two bytes, so
// VectorNext, ObjectPosition and LineStartMark all become 2.
TEST_F(Dispatch, VectorsAreTheFirstSlotsOfTheStream) {
  EXPECT_EQ(Run("VECTOR __STARTUP\n"), Messages{});
  const int target = Global("__STARTUP");
  ASSERT_GE(target, 0);
  EXPECT_EQ(cx.SymbolTable[target].Kind, KindCallable | KindOperator | KindLabel);
  EXPECT_EQ(static_cast<std::uint32_t>(cx.SymbolTable[target].Value), kPlaceholder);
  const ProcedureRecord& p = cx.Procedures[cx.SymbolTable[target].Info];
  EXPECT_EQ(p.ProcKind, 1);
  EXPECT_EQ(p.Address, 0xfffe);
  EXPECT_EQ(p.ParamCount, 0);
  EXPECT_EQ(p.ReturnTypeNumber, 0);
  EXPECT_EQ(p.NextSameName, -1);
  ASSERT_EQ(cx.SymbolTable[target].RefHead, 0);
  EXPECT_EQ(cx.Refs[0].Position, 0);
  EXPECT_EQ(cx.VectorNext, 2);
  EXPECT_EQ(cx.ObjectPosition, 2);
  EXPECT_EQ(cx.LineStartMark, 2);

  // A repeated target is refused as a new label and then is not found as a destination; the slot
  // is not used.
  EXPECT_EQ(Run("VECTOR __STARTUP\n"),
            (Messages{"E:Non-unique symbol for VECTOR label", "E:Unknown Destination for VECTOR: '__STARTUP'"}));
  EXPECT_EQ(Run("VECTOR\nVECTOR 9A\n"), (Messages{"E:Expecting a label as destination for VECTOR", "E:Invalid symbol",
                                                  "E:Unknown Destination for VECTOR: '9A'"}));
  // Only the console profile keeps NEVERCALL as a symbol; both profiles use the next slot.
  EXPECT_EQ(Run("VECTOR NEVERCALL\n"), Messages{});
  EXPECT_EQ(cx.VectorNext, 4);
  EXPECT_EQ(cx.ObjectPosition, 4);
  EXPECT_EQ(Global("NEVERCALL") >= 0, TestConsole());  // the console build takes it as a label

  // Once any code byte is emitted, VECTOR is refused and no symbol is made.
  EmitByte(cx, 0x17);  // code follows: no more vectors
  EXPECT_EQ(Run("VECTOR LATE\n"), Messages{"E:VECTOR directives only allowed before all functions"});
  EXPECT_LT(Global("LATE"), 0);
}

// ---- Dispatch ------------------------------------------------------------------

struct PlacementCase {
  int state;
  const char* statement;
  const char* message;
};

// Each case sets the block state and runs one statement that must give exactly one error. The
// first group gets the placement error; the last group is accepted where it stands and shows the
// first error of the statement compiler it was handed to.
TEST_F(Dispatch, MisplacedStatementsAreRefusedAndPlacedOnesHandedOn) {
  const std::vector<PlacementCase> cases = {
      {-2, "MEMORY HIGH 1", "MEMORY only allowed outside of code blocks"},
      {1, "INTERNALS 1", "INTERNALS only allowed outside of code blocks"},
      {4, "KEY K", "KEYWORD only allowed outside of code blocks"},
      {2, "SIZE B 1", "SIZE is only allowed outside of code blocks"},
      {-1, "TYPE B 1", "TYPE is only allowed outside of code blocks"},
      {-2, "GLOBAL BYTE A", "GLOBAL statements only allowed outside program blocks"},
      {4, "ALLOC 5", "ALLOCATE statements only allowed outside program blocks"},
      {2, "INIT X 1", "INITIAL statements only allowed outside program blocks"},
      {2, "ALIAS BYTE A B", "ALIAS statements only allowed outside program blocks"},
      {0, "BEGIN", "BEGIN statements only allowed in program blocks"},
      {-2, "VECTOR X", "VECTOR statements only allowed outside program blocks"},
      {-2, "PROTO", "PROTOTYPE statements only allowed in program blocks"},
      {2, "OPER BYTE X", "OPERATIONs only allowed outside program blocks"},
      {0, "ENDOP", "ENDOPERATION only allowed inside OPERATION block"},
      {-2, "FUNC BYTE F", "FUNCTIONs only allowed outside program blocks"},
      {2, "EQUIV BYTE F", "EQUIVALENT only allowed inside program parameter blocks"},
      {4, "SEQ 0 1", "SEQUENCE statements only allowed outside program blocks"},
      {2, "RETURN", "RETURN statements only allowed in program blocks"},
      {0, "ENDFUN", "ENDFUNCTION only allowed inside FUNCTION block"},
      {0, "EXIT", "EXIT statements only allowed in program blocks"},
      {0, "EXITADJ", "EXITADJ statements only allowed in program blocks"},
      {-2, "PARAM BYTE A", "PARAMETERs only allowed at start of code blocks"},
      {1, "LOCAL BYTE A", "LOCALs only allowed at start of procedure blocks"},
      {0, "IF ( A )", "IFs only allowed inside code blocks"},
      {0, "ELSEIF ( A )", "ELSEIF only allowed inside code blocks"},
      {0, "ELSE", "ELSE only allowed inside code blocks"},
      {0, "ENDIF", "ENDIF only allowed inside code blocks"},
      {0, "WHILE ( A )", "WHILE only allowed inside code blocks"},
      {0, "REP", "REPEAT only allowed inside code blocks"},
      {0, "STOP", "STOP only allowed inside code blocks"},
      {0, "SKIP", "SKIP only allowed inside code blocks"},
      {0, "UNTIL ( A )", "UNTIL only allowed inside code blocks"},
      {0, "LOOP", "LOOP only allowed inside code blocks"},
      {0, "GOTO L", "GOTO only allowed inside code blocks"},
      {0, "GOSUB L", "GOSUB only allowed inside code blocks"},
      {-2, "REC R", "RECORD only allowed outside code blocks"},
      {0, "FIELD BYTE X", "FIELD only allowed inside RECORD blocks"},
      {0, "ENDREC", "ENDRECORD only allowed inside a RECORD block"},
      {0, "CALL F", "CALL only allowed inside code blocks"},
      // Accepted where they stand: handed on to their statement compilers.
      {0, "FUNCTION BYTE F", "Unknown TYPE or SIZE for FUNCTION"},
      {2, "PARAM BYTE A", "Expecting a TYPE or SIZE"},
      {5, "PARAM", "Expecting a TYPE or SIZE for PARAMETER"},
      {-2, "ELSEIF ( A )", "ELSEIF without prior IF"},
      {-2, "( )", "Missing FUNCTION or pointer to FUNCTION"},
      {-1, "G1", "Unknown hex value: 'G1'"},
      {0, "X = 1", "Illegal statement or expression outside block"},
      {4, "X = 1", "Illegal statement or expression outside block"},
  };
  // A fresh SetUp per case means the hand-set block state does not carry over.
  for (const auto& c : cases) {
    SetUp();
    cx.BlockState = c.state;
    EXPECT_EQ(Run(std::string(c.statement) + "\n"), Messages{std::string("E:") + c.message})
        << c.state << " " << c.statement;
  }
}

// The same check with one message per profile, since the console profile does not know these words
// or reads them as expressions.
TEST_F(Dispatch, StatementsOnlyTheFullProfileHas) {
  struct Case {
    int state;
    const char* statement;
    const char* full;     // message of the full profile
    const char* console;  // message of the console profile
  };
  const Case cases[] = {
      {-2, "ASMXCALL X", "ASMXCALL definitions only allowed outside program blocks", "Unknown item in expression"},
      {2, "ASMHEADER", "ASM Headers only allowed outside program blocks",
       "Illegal statement or expression outside block"},
      {2, "ASMFUN BYTE F", "ASMFUNCTIONs only allowed outside program blocks",
       "Illegal statement or expression outside block"},
      {0, "ENDASM", "ENDASSEMBLE only allowed inside ASSEMBLE block", "Illegal statement or expression outside block"},
      {0, "BRANCHON ( A )", "BRANCHs only allowed inside code blocks", "Illegal statement or expression outside block"},
      {0, "BRA 1", "BRANCH only allowed inside code blocks", "Illegal statement or expression outside block"},
      {0, "ENDBR", "ENDBRANCH only allowed inside code blocks", "Illegal statement or expression outside block"},
      {0, "IFFORK F", "IFFORKs only allowed inside code blocks", "Illegal statement or expression outside block"},
      {0, "FORK F", "FORK only allowed inside code blocks", "Illegal statement or expression outside block"},
      // "ELSE IF" goes to the ELSEIF branch only in the full profile.
      {0, "ELSE IF ( A )", "ELSEIF only allowed inside code blocks", "ELSE only allowed inside code blocks"},
      {-2, "FORK F", "Meaningless Expression in FORK", "Unknown item in expression"},
  };
  for (const auto& c : cases) {
    SetUp();
    cx.BlockState = c.state;
    EXPECT_EQ(Run(std::string(c.statement) + "\n"), Messages{std::string("E:") + (TestConsole() ? c.console : c.full)})
        << c.statement;
  }
}

// Blank lines, ';' comments and whitespace-only lines give no message in any of these block
// states.
TEST_F(Dispatch, EmptyStatementsPassSilentlyInEveryState) {
  for (int state : {0, 1, -1, 2, -2, 4, 5, -5, -6, -7}) {
    SetUp();
    cx.BlockState = state;
    EXPECT_EQ(Run("\n; comment\n   \n"), Messages{}) << state;
  }
}

// In block state -5 every line goes to the assembler, including a GLOBAL statement, which becomes
// an unknown opcode; ENDASM returns the state to 0.
TEST_F(Dispatch, AssemblyBodiesHandEveryLineToTheAssembler) {
  if (TestConsole()) GTEST_SKIP() << "the console build has no assembler";
  cx.BlockState = -5;
  const int first = cx.AsmWordCount;
  EXPECT_EQ(Run("MOVLW 1\nGLOBAL BYTE A\nENDASM\n"), Messages{"E:Unknown Assembly OpCode"});
  EXPECT_EQ(cx.AsmWordCount, first + 1);
  // MOVLW 1 assembles to exactly one word.
  EXPECT_EQ(cx.AsmWords[first], 0x3001);
  EXPECT_EQ(cx.BlockState, 0);
  cx.BlockState = -7;
  EXPECT_EQ(Run("ENDASSEMBLE\n"), Messages{});
  EXPECT_EQ(cx.BlockState, 0);
}

// A label is placed at the current position, here 0. GOTO then emits three bytes, the jump and its
// address. A repeated, invalid or missing label name is refused.
TEST_F(Dispatch, LabelsInFunctionBodies) {
  cx.BlockState = -2;
  EXPECT_EQ(Run(":L1 GOTO L1\n"), Messages{});
  EXPECT_EQ(cx.ObjectPosition, 3);  // the jump and its address
  const int label = FindSymbol(cx, -1, "L1", KindLabel);
  ASSERT_GE(label, 0);
  EXPECT_EQ(cx.SymbolTable[label].Value, 0);
  EXPECT_EQ(Run(":L1\n"), Messages{"E:Non-unique symbol for label: L1"});
  EXPECT_EQ(Run(": 9A\n:\n"),
            (Messages{"E:Invalid symbol", "E:Invalid symbol for label: 9A", "E:Expecting a label name after ':'"}));
  // A label named before it is placed (a GOTO target) takes the position.
  const int pending = AddSymbol(cx, true, "L2", KindLabel, static_cast<std::int32_t>(kLabelPending));
  cx.ObjectPosition = 7;
  EXPECT_EQ(Run(":L2\n"), Messages{});
  EXPECT_EQ(cx.SymbolTable[pending].Value, 7);

  cx.BlockState = 0;
  EXPECT_EQ(Run(":L3\n"), Messages{"E:Labels are only allowed inside code blocks"});
  EXPECT_LT(FindSymbol(cx, 0, "L3", KindAny), 0);
}

// BYTE is not yet a SIZE here because this fixture compiles no type names, yet BREAK and WATCH
// still set their marks before the GLOBAL is refused.
TEST_F(Dispatch, DebugMarksAndAnote) {
  Compile("BREAK WATCH GLOBAL BYTE A\n");
  EXPECT_TRUE(cx.BreakMark);
  EXPECT_TRUE(cx.WatchMark);
  EXPECT_EQ(TakeMessages(), Messages{"E:Expecting a TYPE or SIZE"});  // BYTE is no SIZE yet

  EXPECT_EQ(Run("ANOTE check this 'value'\n"), Messages{});
  ASSERT_FALSE(sink_.lines.empty());
  // The expected line shows the unquoted words upper-cased while the quoted text keeps its case;
  // it is written as a paged line.
  EXPECT_EQ(sink_.lines.back(), "  ANOTE: CHECK THIS 'value ");
  EXPECT_EQ(sink_.kinds.back(), LineKind::Paged);
  cx.BlockState = -1;  // anywhere
  EXPECT_EQ(Run("ANOTE\n"), Messages{});
  EXPECT_EQ(sink_.lines.back(), "  ANOTE: ");
}

// Verbose mode lists each statement after DEFINE replacement, with its words joined by '|'.
TEST_F(Dispatch, VerboseListingShowsTheReplacedStatement) {
  cx.VerboseMode = true;
  Compile("DEFINE TEN 10\nMEMORY HIGH TEN\n");
  cx.VerboseMode = false;
  bool found = false;
  // Any listed line may hold the replaced statement, so the search covers the whole sink.
  for (const auto& l : sink_.lines) found = found || l.find("MEMORY|HIGH|10|") != std::string::npos;
  EXPECT_TRUE(found) << sink_.Joined();
}

}  // namespace
}  // namespace kestrel::test
