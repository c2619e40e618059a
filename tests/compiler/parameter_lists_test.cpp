// Parameter lists that end in "???" (any further arguments): how calls
// choose among them, and when two records of a name take the same
// parameters (a body for its PROTOTYPE, or a conflict).  These pin the
// two readers of ProcedureRecord::ParamCount.
#include <string>

#include "test_support.h"

namespace kestrel::test {
namespace {

const std::string kHead = "VECTOR __STARTUP\nVECTOR __EEPROMFREE\nSIZE NONE 0\nSIZE BYTE 1\nSIZE WORD 2\n";

std::string Parameters(int count, const char* type) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "PARAMETER " + std::string(type) + " P" + std::to_string(i) + "\n";
  return out;
}

TEST(ParameterLists, AnOpenListTakesItsFixedArgumentsAndAnyMore) {
  struct Case {
    const char* call;
    bool matches;
  };
  const Case cases[] = {
      {"F ( )", false},  // fewer than the fixed one
      {"F ( 1 )", true},      {"F ( 1 2 )", true},
      {"F ( 1 2B 3 )", true}, {"F ( 1B )", false},  // the fixed one's type must agree
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    CompileResult r;
    const RecordingSink sink =
        CompileSource(kHead + "FUNCTION NONE F\nPARAMETER WORD A\nPARAMETER ???\nBEGIN\nENDFUNCTION\n" +
                          "FUNCTION NONE MAIN\nBEGIN\n  " + c.call + "\nENDFUNCTION\n",
                      &r);
    EXPECT_EQ(r.errorLines == 0, c.matches) << sink.Joined();
  }
}

TEST(ParameterLists, ABodyJoinsThePrototypeOfTheSameOpenListOnly) {
  struct Case {
    const char* name;
    std::string prototype, body;
    bool conflict;  // a second body of the same parameters
  };
  const Case cases[] = {
      {"same open list", Parameters(2, "WORD") + "PARAMETER ???\n", Parameters(2, "WORD") + "PARAMETER ???\n", false},
      {"open and closed", Parameters(2, "WORD") + "PARAMETER ???\n", Parameters(2, "WORD"), false},
      {"other fixed count", Parameters(1, "WORD") + "PARAMETER ???\n", Parameters(2, "WORD") + "PARAMETER ???\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The prototype, its body, and a second body of the body's parameters.
    const std::string program = kHead + "FUNCTION NONE F\n" + c.prototype + "PROTOTYPE\n" + "FUNCTION NONE F\n" +
                                c.body + "BEGIN\nENDFUNCTION\n" + "FUNCTION NONE F\n" + c.body +
                                "BEGIN\nENDFUNCTION\nFUNCTION NONE MAIN\nBEGIN\nENDFUNCTION\n";
    CompileResult r;
    const RecordingSink sink = CompileSource(program, &r);
    EXPECT_TRUE(sink.Has("    ERROR: Conflicting procedure block: 'F' already exists")) << sink.Joined();
    // Whether the first body took the prototype's record: its calls then
    // reach the body, and the link finds no procedure left undefined.
    const std::string called = kHead + "FUNCTION NONE F\n" + c.prototype + "PROTOTYPE\n" +
                               "FUNCTION NONE MAIN\nBEGIN\n  F ( 1 2 )\nENDFUNCTION\n" + "FUNCTION NONE F\n" + c.body +
                               "BEGIN\nENDFUNCTION\n";
    CompileResult linked;
    const RecordingSink linkSink = CompileSource(called, &linked);
    const bool joined = c.prototype == c.body;
    EXPECT_EQ(linked.failed, !joined) << linkSink.Joined();
    EXPECT_EQ(linkSink.Has("Undefined procedure reference: F"), !joined) << linkSink.Joined();
  }
}

// A parameter refused past the limit still fills the slot after the last
// one; "???" after it neither joins nor parts two records on that slot.
TEST(ParameterLists, ARefusedParameterDoesNotDecideASignature) {
  const int limit = TestConsole() ? 8 : 15;
  const std::string first = Parameters(limit, "WORD") + "PARAMETER BYTE EXTRA\nPARAMETER ???\n";
  const std::string second = Parameters(limit, "WORD") + "PARAMETER WORD EXTRA\nPARAMETER ???\n";
  const std::string program = kHead + "FUNCTION NONE F\n" + first + "PROTOTYPE\nFUNCTION NONE F\n" + second +
                              "BEGIN\nENDFUNCTION\nFUNCTION NONE F\n" + second +
                              "BEGIN\nENDFUNCTION\nFUNCTION NONE MAIN\nBEGIN\nENDFUNCTION\n";
  CompileResult r;
  const RecordingSink sink = CompileSource(program, &r);
  EXPECT_TRUE(r.failed);
  EXPECT_TRUE(sink.Has("    ERROR: Conflicting procedure block: 'F' already exists")) << sink.Joined();
}

}  // namespace
}  // namespace kestrel::test
