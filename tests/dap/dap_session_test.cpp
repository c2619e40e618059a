// kestrel-dap driven as an editor drives it, over pipes: whole sessions
// from initialize to exited on the in-process virtual module, in both
// compiler profiles, and the input it must refuse without falling over.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dap_client.h"
#include "scratch_folder.h"

namespace kit::dap::test {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class DapSessionTest : public ::testing::Test {
 protected:
  DapSessionTest() : dap(KESTREL_DAP_PATH) {
    for (const char* name : {"examples/loop.bas", "examples/input.bas", "lib/volmar.lib"})
      fs::copy_file(fs::path(KIT_SOURCE_DIR) / name, Here(fs::path(name).filename().string()));
  }
  std::string Here(const std::string& name) const { return (folder.path() / name).string(); }
  json Source(const std::string& name) const { return json{{"path", Here(name)}}; }

  // initialize, then the launch of `program` with `more` arguments; the
  // launch's response.
  json Launch(const std::string& program, json more = json::object()) {
    const json init = dap.Call("initialize", {{"adapterID", "kestrel"}, {"linesStartAt1", true}});
    EXPECT_TRUE(init["success"].get<bool>()) << init.dump();
    EXPECT_EQ(dap.Event("initialized")["event"], "initialized");
    more["program"] = Here(program);
    return dap.Call("launch", more, 30000);
  }
  int StoppedLine() {
    const json trace = dap.Call("stackTrace", {{"threadId", 1}});
    return trace["body"]["stackFrames"][0]["line"].get<int>();
  }
  // The Globals scope's values by name.
  std::map<std::string, std::string> Globals() {
    const json scopes = dap.Call("scopes", {{"frameId", 1}});
    std::map<std::string, std::string> values;
    for (const json& scope : scopes["body"]["scopes"])
      if (scope["name"] == "Globals") {
        const json vars = dap.Call("variables", {{"variablesReference", scope["variablesReference"]}});
        for (const json& v : vars["body"]["variables"]) values[v["name"]] = v["value"];
      }
    return values;
  }

  kit::test::ScratchFolder folder;
  DapClient dap;
};

class DapProfileTest : public DapSessionTest, public ::testing::WithParamInterface<const char*> {};

// A break point hit at its line, a step, a global's value changed by the
// program and then by the client, a hover, the console's output as
// events, and the end, in either profile.
TEST_P(DapProfileTest, ASessionFromInitializeToExited) {
  ASSERT_TRUE(Launch("loop.bas", {{"profile", GetParam()}})["success"].get<bool>());
  // Line 18 adds CUBE to TOTAL; line 17 is the line before it.
  const json set = dap.Call("setBreakpoints", {{"source", Source("loop.bas")}, {"breakpoints", {{{"line", 18}}}}});
  ASSERT_EQ(set["body"]["breakpoints"][0]["verified"], true) << set.dump();
  EXPECT_TRUE(dap.Call("setExceptionBreakpoints", {{"filters", {"fault"}}})["success"].get<bool>());
  ASSERT_TRUE(dap.Call("configurationDone")["success"].get<bool>());

  json stopped = dap.Event("stopped");
  EXPECT_EQ(stopped["body"]["reason"], "breakpoint") << stopped.dump();
  EXPECT_EQ(StoppedLine(), 18);
  std::map<std::string, std::string> globals = Globals();
  EXPECT_EQ(globals["I"], "1");
  EXPECT_EQ(globals["CUBE"], "1");
  // next: the following line.
  EXPECT_TRUE(dap.Call("next", {{"threadId", 1}})["success"].get<bool>());
  EXPECT_EQ(dap.Event("stopped")["body"]["reason"], "step");
  EXPECT_EQ(StoppedLine(), 19);
  // continue: the break point again, in the loop's next round; the values
  // seen are the new ones.
  EXPECT_TRUE(dap.Call("continue", {{"threadId", 1}})["success"].get<bool>());
  EXPECT_EQ(dap.Event("stopped")["body"]["reason"], "breakpoint");
  EXPECT_EQ(StoppedLine(), 18);
  globals = Globals();
  EXPECT_EQ(globals["SQUARE"], "4");
  EXPECT_EQ(globals["TOTAL"], "1");
  EXPECT_EQ(dap.Call("evaluate", {{"expression", "cube"}, {"context", "hover"}})["body"]["result"], "8");
  // The client changes TOTAL: the program goes on with it.
  const json scopes = dap.Call("scopes", {{"frameId", 1}});
  int globalsRef = 0;
  for (const json& s : scopes["body"]["scopes"])
    if (s["name"] == "Globals") globalsRef = s["variablesReference"];
  const json changed =
      dap.Call("setVariable", {{"variablesReference", globalsRef}, {"name", "TOTAL"}, {"value", "100"}});
  EXPECT_EQ(changed["body"]["value"], "100") << changed.dump();
  // No more break points: on to the end.
  dap.Call("setBreakpoints", {{"source", Source("loop.bas")}, {"breakpoints", json::array()}});
  EXPECT_TRUE(dap.Call("continue", {{"threadId", 1}})["success"].get<bool>());
  EXPECT_EQ(dap.Event("exited", 60000)["body"]["exitCode"], 0);
  EXPECT_EQ(dap.Event("terminated")["event"], "terminated");
  // 100, then the cubes of 2 to 10: 100 + 3025 - 1.
  EXPECT_NE(dap.ProgramOutput().find("Sum of the cubes: 3124"), std::string::npos) << dap.ProgramOutput();
  // A reference of an earlier stop is refused.
  EXPECT_FALSE(dap.Call("variables", {{"variablesReference", globalsRef}})["success"].get<bool>());
  EXPECT_TRUE(dap.Call("disconnect")["success"].get<bool>());
}

INSTANTIATE_TEST_SUITE_P(Profiles, DapProfileTest, ::testing::Values("full", "console"));

// The program's input requests are answered from the debug console (the
// repl context), and stopOnEntry stops on the program's own first line.
TEST_F(DapSessionTest, ConsoleInputComesFromTheDebugConsole) {
  ASSERT_TRUE(Launch("input.bas", {{"stopOnEntry", true}})["success"].get<bool>());
  dap.Call("configurationDone");
  EXPECT_EQ(dap.Event("stopped")["body"]["reason"], "entry");
  const json trace = dap.Call("stackTrace", {{"threadId", 1}});
  EXPECT_EQ(trace["body"]["stackFrames"][0]["source"]["name"], "input.bas") << trace.dump();
  for (const char* line : {"2", "300", "-4"})
    EXPECT_TRUE(dap.Call("evaluate", {{"expression", line}, {"context", "repl"}})["success"].get<bool>());
  dap.Call("continue", {{"threadId", 1}});
  EXPECT_EQ(dap.Event("exited", 60000)["body"]["exitCode"], 0);
  EXPECT_NE(dap.ProgramOutput().find("Total: 296"), std::string::npos) << dap.ProgramOutput();
}

// A division by zero stops as an exception on its line while the "fault"
// filter is set; the program cannot go on past it (status 5).  Without
// the filter the run ends at once with that status.
TEST_F(DapSessionTest, AProgramFaultIsAnExceptionStopAtItsLine) {
  std::ofstream(Here("divide.bas")) << "LIBRARY VOLMAR.LIB\nGLOBAL WORD X\nFUNCTION NONE MAIN\nBEGIN\n"
                                       "  PRINTS ( \"before\" )\n  LET ( X 0W )\n  LET ( X / ( 10W X ) )\n"
                                       "  PRINTS ( \"after\" )\nENDFUNCTION\n";
  ASSERT_TRUE(Launch("divide.bas")["success"].get<bool>());
  dap.Call("configurationDone");
  const json stopped = dap.Event("stopped", 30000);
  EXPECT_EQ(stopped["body"]["reason"], "exception") << stopped.dump();
  EXPECT_NE(stopped["body"]["description"].get<std::string>().find("division by zero"), std::string::npos);
  EXPECT_EQ(StoppedLine(), 7);
  dap.Call("continue", {{"threadId", 1}});
  EXPECT_EQ(dap.Event("exited")["body"]["exitCode"], 5);
  EXPECT_EQ(dap.ProgramOutput(), "before");

  // A step that runs into the fault ends there too (it would step the
  // faulted module for ever).
  DapClient stepping(KESTREL_DAP_PATH);
  stepping.Call("initialize", {{"adapterID", "kestrel"}});
  ASSERT_TRUE(stepping.Call("launch", {{"program", Here("divide.bas")}}, 30000)["success"].get<bool>());
  stepping.Call("setBreakpoints", {{"source", Source("divide.bas")}, {"breakpoints", {{{"line", 7}}}}});
  stepping.Call("configurationDone");
  ASSERT_EQ(stepping.Event("stopped", 30000)["body"]["reason"], "breakpoint");
  stepping.Call("next", {{"threadId", 1}});
  EXPECT_EQ(stepping.Event("stopped", 15000)["body"]["reason"], "exception");
  EXPECT_TRUE(stepping.Call("next", {{"threadId", 1}})["success"].get<bool>());  // stays at the fault
  EXPECT_EQ(stepping.Event("stopped", 15000)["body"]["reason"], "exception");

  DapClient quiet(KESTREL_DAP_PATH);
  quiet.Call("initialize", {{"adapterID", "kestrel"}});
  ASSERT_TRUE(quiet.Call("launch", {{"program", Here("divide.bas")}}, 30000)["success"].get<bool>());
  quiet.Call("setExceptionBreakpoints", {{"filters", json::array()}});
  quiet.Call("configurationDone");
  EXPECT_EQ(quiet.Event("exited", 30000)["body"]["exitCode"], 5);
}

// Break points: a line without code moves to the next line with code (and
// says so); past the last code line, or in a file not of the program,
// none; an empty list clears a file; stepIn enters a call, stepOut leaves
// it for the caller's next line.
TEST_F(DapSessionTest, BreakPointsMoveOrStayUnverifiedAndStepsGoInAndOut) {
  std::ofstream(Here("calls.bas")) << "LIBRARY VOLMAR.LIB\n"                 // 1
                                      "GLOBAL WORD W\n"                      // 2
                                      "FUNCTION WORD TWICE\n"                // 3
                                      "PARAMETER WORD X\n"                   // 4
                                      "BEGIN\n"                              // 5
                                      "  LET ( EXIT_VALUE + ( X X ) )\n"     // 6
                                      "ENDFUNCTION\n"                        // 7
                                      "FUNCTION NONE MAIN\n"                 // 8
                                      "BEGIN\n"                              // 9
                                      "  ; the call\n"                       // 10
                                      "  LET ( W TWICE ( 21 ) )\n"           // 11
                                      "  LET ( W + ( W 1 ) )\n"              // 12
                                      "ENDFUNCTION\n";                       // 13
  ASSERT_TRUE(Launch("calls.bas")["success"].get<bool>());
  const json set = dap.Call("setBreakpoints", {{"source", Source("calls.bas")},
                                               {"breakpoints", {{{"line", 10}}, {{"line", 40}}}}});
  const json& b = set["body"]["breakpoints"];
  ASSERT_EQ(b.size(), 2u) << set.dump();
  EXPECT_EQ(b[0]["verified"], true);
  EXPECT_EQ(b[0]["line"], 11);
  EXPECT_EQ(b[1]["verified"], false);
  EXPECT_TRUE(b[1].contains("message"));
  const json other = dap.Call("setBreakpoints", {{"source", {{"path", Here("nothing.bas")}}}, {"breakpoints", {{{"line", 1}}}}});
  EXPECT_EQ(other["body"]["breakpoints"][0]["verified"], false);
  dap.Call("configurationDone");
  EXPECT_EQ(dap.Event("stopped")["body"]["reason"], "breakpoint");
  EXPECT_EQ(StoppedLine(), 11);
  dap.Call("stepIn", {{"threadId", 1}});
  dap.Event("stopped");
  EXPECT_EQ(StoppedLine(), 6);
  const json locals = dap.Call("scopes", {{"frameId", 1}});
  EXPECT_EQ(locals["body"]["scopes"][0]["name"], "Locals");
  dap.Call("stepOut", {{"threadId", 1}});
  dap.Event("stopped");
  EXPECT_EQ(StoppedLine(), 12);
  EXPECT_EQ(Globals()["W"], "42");
  dap.Call("setBreakpoints", {{"source", Source("calls.bas")}, {"breakpoints", json::array()}});
  dap.Call("continue", {{"threadId", 1}});
  EXPECT_EQ(dap.Event("exited")["body"]["exitCode"], 0);
}

// Back in the run on the virtual module: stepBack to the line before,
// reverseContinue to the last break point, each answered before its
// stop; at the start of the history the program stays and the stop says
// so.  The values read there are those of that moment.
TEST_F(DapSessionTest, StepBackAndReverseContinueGoBackInTheRun) {
  ASSERT_TRUE(Launch("loop.bas")["success"].get<bool>());
  EXPECT_EQ(dap.Received().front()["body"]["supportsStepBack"], true);
  dap.Call("setBreakpoints", {{"source", Source("loop.bas")}, {"breakpoints", {{{"line", 18}}}}});
  dap.Call("configurationDone");
  ASSERT_EQ(dap.Event("stopped")["body"]["reason"], "breakpoint");
  dap.Call("continue", {{"threadId", 1}});
  ASSERT_EQ(dap.Event("stopped")["body"]["reason"], "breakpoint");  // the second round: TOTAL is 1
  EXPECT_EQ(Globals()["TOTAL"], "1");
  dap.Call("next", {{"threadId", 1}});
  dap.Event("stopped");
  EXPECT_EQ(StoppedLine(), 19);
  EXPECT_EQ(Globals()["TOTAL"], "9");
  // One statement back: line 18 again, TOTAL as it was there.
  const int back = dap.Send("stepBack", {{"threadId", 1}});
  std::optional<json> first = dap.Next();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ((*first)["type"], "response");  // the response before the stop
  EXPECT_EQ((*first)["request_seq"], back);
  EXPECT_EQ(dap.Event("stopped")["body"]["reason"], "step");
  EXPECT_EQ(StoppedLine(), 18);
  EXPECT_EQ(Globals()["TOTAL"], "1");
  // Back to the break point's earlier hit.
  dap.Call("reverseContinue", {{"threadId", 1}});
  EXPECT_EQ(dap.Event("stopped")["body"]["reason"], "breakpoint");
  EXPECT_EQ(StoppedLine(), 18);
  EXPECT_EQ(Globals()["TOTAL"], "0");
  // No break points behind: to the start of the history, then no further.
  dap.Call("setBreakpoints", {{"source", Source("loop.bas")}, {"breakpoints", json::array()}});
  dap.Call("reverseContinue", {{"threadId", 1}});
  dap.Event("stopped");
  EXPECT_TRUE(dap.Call("stepBack", {{"threadId", 1}})["success"].get<bool>());
  const json start = dap.Event("stopped");
  EXPECT_NE(start["body"].value("description", "").find("start of the history"), std::string::npos) << start.dump();
  // And forward again to the end, as the run went.
  dap.Call("continue", {{"threadId", 1}});
  EXPECT_EQ(dap.Event("exited", 60000)["body"]["exitCode"], 0);
  EXPECT_NE(dap.ProgramOutput().find("Sum of the cubes: 3025"), std::string::npos);
}

// Pause stops a run at once; disconnect while it runs ends the adapter
// within a moment.
TEST_F(DapSessionTest, PauseAndDisconnectWhileRunning) {
  std::ofstream(Here("spin.bas")) << "LIBRARY VOLMAR.LIB\nGLOBAL WORD N\nFUNCTION NONE MAIN\nBEGIN\n"
                                     "  WHILE 1B\n    INCR ( N )\n  LOOP\nENDFUNCTION\n";
  ASSERT_TRUE(Launch("spin.bas")["success"].get<bool>());
  dap.Call("configurationDone");
  ::usleep(300000);
  EXPECT_TRUE(dap.Call("pause", {{"threadId", 1}})["success"].get<bool>());
  EXPECT_EQ(dap.Event("stopped")["body"]["reason"], "pause");
  const int line = StoppedLine();
  EXPECT_TRUE(line == 5 || line == 6 || line == 7) << line;
  dap.Call("continue", {{"threadId", 1}});
  ::usleep(200000);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(dap.Call("disconnect")["success"].get<bool>());
  for (int i = 0; i < 200 && !dap.Exited(); ++i) ::usleep(10000);
  EXPECT_TRUE(dap.Exited());
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
  EXPECT_EQ(dap.ExitStatus(), 0);
}

// Input the adapter must refuse with an error response, each followed by a
// request it still answers.
TEST_F(DapSessionTest, HostileInputGetsErrorResponsesAndTheAdapterGoesOn) {
  const std::string framed = [] {
    std::string deep = "{\"seq\":1,\"type\":\"request\",\"command\":\"threads\",\"arguments\":";
    deep += std::string(60000, '[') + std::string(60000, ']') + "}";
    return kit::framing::MessageReader::Framed(deep);
  }();
  struct Case {
    const char* what;
    std::string bytes;  // sent raw
  };
  const Case cases[] = {
      {"not JSON", kit::framing::MessageReader::Framed("{this is not json")},
      {"not an object", kit::framing::MessageReader::Framed("[1,2,3]")},
      {"no command", kit::framing::MessageReader::Framed(R"({"seq":5,"type":"request"})")},
      {"nested too deep", framed},
      {"a header that is no header", "Content-Length: banana\r\n\r\n{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dap.SendRaw(c.bytes);
    std::optional<json> answer = dap.Next();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ((*answer)["type"], "response");
    EXPECT_EQ((*answer)["success"], false);
  }
  EXPECT_FALSE(dap.Call("threads")["success"].get<bool>());  // before initialize
  ASSERT_TRUE(dap.Call("initialize", {{"adapterID", "kestrel"}})["success"].get<bool>());
  dap.Event("initialized");
  const struct {
    const char* command;
    json arguments;
  } requests[] = {
      {"launch", {{"program", 5}}},
      {"launch", json::object()},
      {"launch", {{"program", Here("missing.bas")}}},
      {"launch", {{"program", Here("loop.bas")}, {"module", "/nonexistent/tty"}}},
      {"launch", {{"program", Here("loop.bas")}, {"speed", "fast"}}},
      {"noSuchCommand", json::object()},
      {"stackTrace", {{"threadId", 1}}},  // before a launch
      {"next", {{"threadId", 1}}},
      {"setBreakpoints", {{"breakpoints", {{{"line", 3}}}}}},  // no source
      {"evaluate", json::object()},
      {"variables", {{"variablesReference", 12345}}},
  };
  for (const auto& r : requests) {
    const json answer = dap.Call(r.command, r.arguments, 30000);
    EXPECT_EQ(answer["success"], false) << r.command << " " << r.arguments.dump();
    EXPECT_TRUE(answer.contains("message")) << answer.dump();
  }
  // Still at its post: a proper launch works.
  EXPECT_TRUE(dap.Call("launch", {{"program", Here("loop.bas")}}, 30000)["success"].get<bool>());
  EXPECT_TRUE(dap.Call("threads")["success"].get<bool>());
  dap.Call("disconnect");
}

}  // namespace
}  // namespace kit::dap::test
