// The debugger core against the virtual module on a simulated line:
// connection, downloads and compares, steps with break and watch points,
// values, console requests, and the link primitives' limits.
#include <gtest/gtest.h>

#include "debugger_fixtures.h"
#include "line_depth_file.h"
#include "protocol.h"
#include "register_map.h"
#include "watch_break.h"

namespace volmar::debugger::test {
namespace {

using namespace volmar::protocol;

const char kProgram[] =
    "LIBRARY VOLMAR.LIB\n"
    "GLOBAL BYTE B1\n"
    "WATCH GLOBAL WORD W1\n"
    "GLOBAL LONG L1\n"
    "GLOBAL FLOAT F1\n"
    "FUNCTION WORD TWICE\n"
    "PARAMETER WORD X\n"
    "BEGIN\n"
    "  LET ( EXIT_VALUE + ( X X ) )\n"
    "ENDFUNCTION\n"
    "FUNCTION NONE MAIN\n"
    "BEGIN\n"
    "  LET ( B1 3B )\n"
    "  LET ( W1 TWICE ( 21 ) )\n"
    "BREAK LET ( L1 100000L )\n"
    "  LET ( F1 1.5 )\n"
    "  PRINT ( W1 )\n"
    "  NEWLINE ( )\n"
    "ENDFUNCTION\n";

class DebuggerTest : public ::testing::Test {
 protected:
  explicit DebuggerTest(RegisterFormat format = RegisterFormat::VM50) : module(format), d(view, module) {
    d.AddListener(view);
    view.session = &d;
    view.clock = &module;
    d.SetRegisterFormat(format);
    d.SetSpeedIndex(LineSpeed::Baud19200);
  }

  // Power-on, activation, and the first QUERY reports the connection.
  void Connect() {
    module.PowerOn();
    d.OpenOn(module);
    RunUntil([&] { return d.State() == EngineState::IDLE; });
  }
  template <class Pred>
  bool RunUntil(Pred done, int limitMs = 60000) {
    const std::int64_t end = module.t + limitMs;
    while (!done() && module.t < end) d.PumpOnce();
    return done();
  }
  void RunFor(int ms) {
    const std::int64_t end = module.t + ms;
    while (module.t < end) d.PumpOnce();
  }
  bool Idle() { return d.State() == EngineState::IDLE; }
  // Loads and downloads a program; true when the verify passed.
  bool Download(const CompiledProgram& p) {
    EXPECT_TRUE(p.compiled) << p.report;
    // The module checks the stacks at every line start of this program.
    std::vector<volsim::ExpectedDepth> depths;
    std::string error;
    EXPECT_TRUE(volsim::LoadLineDepthFile(p.DepthFile(), depths, error)) << error;
    module.machine.SetLineDepths(depths);
    d.SetPath(p.TokenFile());
    if (!d.DownloadCurrentAsm()) return false;
    RunUntil([&] { return Idle(); });
    return d.LastTransfer() == TransferOutcome::Succeeded;
  }
  int LineOf(const std::string& text) {
    for (int i = 0; i < d.LineCount(); ++i) {
      std::string s;
      d.SourceText(i, 127, 127, s);
      if (s.rfind(text, 0) == 0) return i;
    }
    return -1;
  }

  SimulatedModule module;
  RecordingView view;
  TestSession d;
};

TEST_F(DebuggerTest, ConnectsAndAnswersEveryQueryWhenIdle) {
  Connect();
  ASSERT_TRUE(Idle());
  EXPECT_TRUE(view.Logged("Reset the Volmar to Reconnect Debug Protocol..."));
  EXPECT_EQ(view.clears, 1);
  EXPECT_EQ(view.log.Line(0), "Reset the Volmar to Reconnect Debug Protocol...");
  EXPECT_TRUE(view.Logged("Connected to Volmar..."));
  EXPECT_TRUE(view.Complaints().empty()) << view.Complaints()[0];
  const volsim::StatusRegisters s = module.machine.Status();
  char pc[8];
  std::snprintf(pc, sizeof pc, "%4.4X", s.pc);
  EXPECT_EQ(view.pc, pc);
  EXPECT_EQ(d.MP(), s.mp);
  // Idle: each QUERY is answered with CMD_CONTINUE after its echo.
  module.written.clear();
  RunFor(2000);
  ASSERT_FALSE(module.written.empty());
  for (std::uint8_t b : module.written) EXPECT_EQ(b, CMD_CONTINUE);
  EXPECT_TRUE(view.Complaints().empty());
}

TEST_F(DebuggerTest, DownloadsAndVerifiesWithProgress) {
  CompiledProgram p(kProgram);
  Connect();
  d.SetPath(p.TokenFile());
  ASSERT_TRUE(d.DownloadCurrent());
  RunUntil([&] { return Idle(); });
  EXPECT_EQ(d.LastTransfer(), TransferOutcome::Succeeded);
  EXPECT_TRUE(view.Complaints().empty()) << view.Complaints()[0];
  EXPECT_EQ(view.loadStatus, "TKN+SYM");
  EXPECT_EQ(view.fileName, "prog");
  const TokenFileImage& t = d.Tokens();
  char loaded[128];
  std::snprintf(loaded, sizeof loaded, "Token File Loaded (%d bytes in 1 segments).....", t.byteCount);
  EXPECT_TRUE(view.Logged(loaded)) << view.log.Text();
  EXPECT_TRUE(view.Logged("~Downloading (0 bytes transfered)....."));
  EXPECT_TRUE(view.Logged("~Downloading (32 bytes transfered)....."));
  EXPECT_TRUE(view.Logged("Program Segment Downloaded...."));
  EXPECT_TRUE(view.Logged("Program Segment Verified: Identical to file."));
  for (int a = 0; a < t.segments[0].end; ++a) ASSERT_EQ(module.machine.ReadToken(a), t.image[a]) << a;
  // The log shows the last progress line in place of "Downloading.....".
  char done[96];
  std::snprintf(done, sizeof done, "Comparing Segment(%d bytes tested).....", t.segments[0].end);
  EXPECT_EQ(view.log.Line(view.log.LineCount() - 2), done);
  // The progress bar's reports: the download's and then the verify's,
  // each rising to the whole segment with the progress lines.
  const int total = t.segments[0].end;
  std::vector<int> down, verify;
  for (const TransferProgress& r : view.progress) {
    EXPECT_FALSE(r.asmWords);
    EXPECT_EQ(r.total, total);
    (r.download ? down : verify).push_back(r.done);
    EXPECT_TRUE(verify.empty() || r.download == false) << "a download report after the verify began";
  }
  std::vector<int> expected;
  for (int a = 0; a < total; a += 32) expected.push_back(a);
  expected.push_back(total);
  EXPECT_EQ(down, expected);
  EXPECT_EQ(verify, expected);
  // The verify ended with the module at command level: where it stopped.
  ASSERT_FALSE(view.stops.empty());
  EXPECT_EQ(view.stops.back().second, d.PC());
}

TEST_F(DebuggerTest, TwoSegmentsAndAssemblyWordsGoWithAddressedHeaders) {
  CompiledProgram p(
      "SEGMENT 0\n"
      "LIBRARY VOLMAR.LIB\n"
      "ASMFUNCTION NONE NOPS\nBEGIN\n"
      "  NOP\n  NOP\n  RETURN\n"
      "ENDASM\n"
      "FUNCTION NONE MAIN\nBEGIN\n  NEWLINE ( )\nENDFUNCTION\n"
      "SEGMENT 1024\n"
      "FUNCTION NONE LATER\nBEGIN\n  NEWLINE ( )\nENDFUNCTION\n");
  ASSERT_TRUE(p.compiled) << p.report;
  Connect();
  ASSERT_TRUE(Download(p)) << (view.Complaints().empty() ? "" : view.Complaints()[0]);
  const TokenFileImage& t = d.Tokens();
  ASSERT_EQ(t.segmentCount, 2);
  ASSERT_GT(t.asmWordCount, 0);
  EXPECT_TRUE(view.Logged("Program ASM Downloaded. Verifying...."));
  EXPECT_TRUE(view.Logged("Program ASM Verified: Identical to file."));
  for (int w = 0; w < t.asmWordCount; ++w) EXPECT_EQ(module.machine.ReadAsmWord(w), t.asmWords[w]);
  for (int a = t.segments[1].start; a < t.segments[1].end; ++a) ASSERT_EQ(module.machine.ReadToken(a), t.image[a]);
  // The second segment's addressed header, in the download and the verify.
  const std::vector<std::uint8_t> header = {CMD_DOWNLOAD, 0x00, 0x00, SPACE_TOKENS,
                                            static_cast<std::uint8_t>(t.segments[1].start >> 8),
                                            static_cast<std::uint8_t>(t.segments[1].start & 0xFF)};
  int found = 0;
  for (size_t i = 0; i + header.size() <= module.written.size(); ++i)
    if (std::equal(header.begin(), header.end(), module.written.begin() + static_cast<long>(i))) ++found;
  EXPECT_EQ(found, 2);
  // Progress counts both segments together; the assembly words apart.
  const int tokens = (t.segments[0].end - t.segments[0].start) + (t.segments[1].end - t.segments[1].start);
  int lastTokens = -1, asmReports = 0;
  for (const TransferProgress& r : view.progress) {
    if (r.asmWords) {
      ++asmReports;
      EXPECT_EQ(r.total, t.asmWordCount);
      continue;
    }
    EXPECT_EQ(r.total, tokens);
    if (r.download) {
      EXPECT_GE(r.done, lastTokens);
      lastTokens = r.done;
    }
  }
  EXPECT_EQ(lastTokens, tokens);
  EXPECT_GE(asmReports, 2);  // the download's and the verify's ends
}

TEST_F(DebuggerTest, ACompareFindsAChangedByte) {
  CompiledProgram p(kProgram);
  Connect();
  ASSERT_TRUE(Download(p));
  const int last = d.Tokens().segments[0].end - 1;
  module.machine.WriteToken(static_cast<std::uint16_t>(last), module.machine.ReadToken(last) ^ 0x01);
  ASSERT_TRUE(d.CompareCurrent());
  RunUntil([&] { return Idle(); });
  EXPECT_TRUE(view.Logged("Program Did NOT Verfify! Compare failed."));
  EXPECT_EQ(d.LastTransfer(), TransferOutcome::Failed);
}

TEST_F(DebuggerTest, CommandsWaitForTheConnectionOrGiveUp) {
  CompiledProgram p(kProgram);
  d.SetPath(p.TokenFile());
  d.SetState(EngineState::EXE2);  // not connected
  view.confirmAnswers = {true, false};
  EXPECT_FALSE(d.DownloadCurrent());
  EXPECT_EQ(view.confirmations, 2);
  EXPECT_EQ(d.State(), EngineState::EXE2);
  // A file that cannot be loaded disables the Program items.
  Connect();
  d.SetPath(p.dir.string() + "/missing.tkn");
  EXPECT_FALSE(d.DownloadCurrent());
  EXPECT_TRUE(view.Logged("Could not load Token File."));
  EXPECT_FALSE(view.programCommands);
  // The open dialog cancelled: nothing at all.
  EXPECT_FALSE(d.DownloadFromFile());
  // From File while the engine is busy: the connection check comes before
  // the load, so the link thread never meets tables being replaced.
  view.tokenFileChoice = p.TokenFile();
  view.allLog.clear();
  d.SetState(EngineState::MONITOR);
  view.confirmAnswers = {false};
  EXPECT_FALSE(d.DownloadFromFile());
  EXPECT_FALSE(view.Logged("Token File Loaded (" + std::to_string(d.Tokens().byteCount) + " bytes in 1 segments)....."));
  EXPECT_TRUE(view.allLog.empty());
}

TEST_F(DebuggerTest, StepsStopAtSourceLinesAndShowThem) {
  CompiledProgram p(kProgram);
  Connect();
  ASSERT_TRUE(Download(p));
  d.Reset();
  RunUntil([&] { return Idle(); });
  d.Step();
  ASSERT_TRUE(RunUntil([&] { return Idle(); }));
  // The first step leaves STARTUP for MAIN's first line.
  const int line = LineOf("LET ( B1 3B )");
  ASSERT_GE(line, 0);
  char expected[160];
  std::snprintf(expected, sizeof expected, "S>%4.4X mp:%2.2X sp:%2.2X tr:%2.2X LET ( B1 3B ) ", d.Line(line).address,
                d.MP(), d.SP(), d.TR());
  EXPECT_EQ(view.log.Line(view.log.LineCount() - 1), expected);
  EXPECT_EQ(d.PC(), d.Line(line).address);
  // The view hears where the step stopped: the line's index and PC.
  ASSERT_FALSE(view.stops.empty());
  EXPECT_EQ(view.stops.back(), std::make_pair(line, static_cast<int>(d.Line(line).address)));
  EXPECT_EQ(d.FindLineIndex(d.Line(line).address), line);
  EXPECT_EQ(d.FindLineIndex(d.Line(line).address + 1), -1);
  // Pass over the call in the next line: it stops on the line after it,
  // not inside TWICE.
  d.Step();
  RunUntil([&] { return Idle(); });
  d.Pass();
  RunUntil([&] { return Idle(); });
  EXPECT_EQ(d.PC(), d.Line(LineOf("BREAK LET ( L1")).address);
  EXPECT_TRUE(view.Complaints().empty()) << view.Complaints()[0];
}

TEST_F(DebuggerTest, StepIntoACallStopsInsideIt) {
  CompiledProgram p(kProgram);
  Connect();
  ASSERT_TRUE(Download(p));
  d.Reset();
  RunUntil([&] { return Idle(); });
  for (int i = 0; i < 3; ++i) {
    d.Step();
    RunUntil([&] { return Idle(); });
  }
  EXPECT_EQ(d.PC(), d.Line(LineOf("LET ( EXIT_VALUE")).address);
}

TEST_F(DebuggerTest, WithoutASymbolFileEveryStepStopsAfterOneToken) {
  CompiledProgram p(kProgram);
  fs::remove(p.SymbolFile());
  Connect();
  ASSERT_TRUE(Download(p));
  EXPECT_EQ(view.loadStatus, "TOKEN");
  d.Reset();
  RunUntil([&] { return Idle(); });
  const volsim::StatusRegisters before = module.machine.Status();
  d.Step();
  ASSERT_TRUE(RunUntil([&] { return Idle(); }));
  EXPECT_EQ(module.machine.TokensExecuted(), 1);
  char expected[96];
  std::snprintf(expected, sizeof expected, "S>%4.4X mp:%2.2X  sp:%2.2X  tr:%2.2X", d.PC(), d.MP(), d.SP(), d.TR());
  EXPECT_EQ(view.log.Line(view.log.LineCount() - 1), expected);
  EXPECT_NE(d.PC(), before.pc);
}

TEST_F(DebuggerTest, MonitorRunsToABreakPointAndWatchesShowValues) {
  CompiledProgram p(kProgram);
  Connect();
  ASSERT_TRUE(Download(p));
  // The BREAK line and the WATCH variable came from the symbol file.
  const int breakLine = LineOf("BREAK LET ( L1 100000L )");
  ASSERT_GE(breakLine, 0);
  EXPECT_EQ(d.BreakEntry(0), breakLine);
  ASSERT_GE(d.WatchEntry(0), 0);
  EXPECT_STREQ(d.DataName(d.WatchEntry(0)), "W1");
  EXPECT_EQ(view.watch.size(), 20u);
  EXPECT_EQ(view.watch[0], "W1");
  d.Reset();
  RunUntil([&] { return Idle(); });
  d.MonitorVerbose();
  ASSERT_TRUE(RunUntil([&] { return Idle(); }));
  EXPECT_EQ(d.PC(), d.Line(breakLine).address);
  char watched[32];
  std::snprintf(watched, sizeof watched, "^@%2.2X= 42/002A", d.DataLocation(d.WatchEntry(0)));
  EXPECT_EQ(view.watch[1], watched);
  EXPECT_TRUE(view.Complaints().empty()) << view.Complaints()[0];
  // Monitor Stop outside MONITOR does nothing.
  d.MonitorStop();
  EXPECT_TRUE(Idle());
}

// The plot's feed: every step that read the watched values hands them to
// the view, numbered; Monitor Silent reads none but on the step where it
// stops; resets and downloads are announced.  The line carries the same
// bytes as without it (the watch reads are the text's own).
TEST_F(DebuggerTest, StepsThatReadWatchValuesHandThemToTheView) {
  CompiledProgram p(kProgram);
  Connect();
  ASSERT_TRUE(Download(p));
  EXPECT_EQ(view.restarts, std::vector<RestartCause>{RestartCause::Download});
  d.Reset();
  RunUntil([&] { return Idle(); });
  EXPECT_EQ(view.restarts, (std::vector<RestartCause>{RestartCause::Download, RestartCause::Reset}));

  d.MonitorSilent();
  ASSERT_TRUE(RunUntil([&] { return Idle(); }));
  ASSERT_EQ(view.watchSamples.size(), 1u);  // the step that stopped at the break point
  EXPECT_EQ(view.watchSamples[0].values.size(), 1u);

  view.watchSamples.clear();
  d.Reset();
  RunUntil([&] { return Idle(); });
  const size_t logged = view.allLog.size();
  d.MonitorVerbose();
  ASSERT_TRUE(RunUntil([&] { return Idle(); }));
  int statusLines = 0;
  for (size_t i = logged; i < view.allLog.size(); ++i) statusLines += view.allLog[i].rfind("M>", 0) == 0;
  const std::vector<WatchSample>& samples = view.watchSamples;
  ASSERT_EQ(static_cast<int>(samples.size()), statusLines);
  ASSERT_GT(samples.size(), 3u);
  for (size_t i = 0; i < samples.size(); ++i) {
    ASSERT_EQ(samples[i].values.size(), 1u);
    EXPECT_EQ(samples[i].values[0].name, "W1");
    if (i > 0) {
      EXPECT_EQ(samples[i].step, samples[i - 1].step + 1);
    }
  }
  EXPECT_EQ(samples.front().values[0].value, 0.0);
  EXPECT_EQ(samples.back().values[0].value, 42.0);  // what the watch window shows at the break point
  EXPECT_TRUE(view.Complaints().empty()) << view.Complaints()[0];
}

TEST_F(DebuggerTest, ExamineAndChangeValuesOfEverySize) {
  CompiledProgram p(kProgram);
  Connect();
  ASSERT_TRUE(Download(p));
  d.Execute();
  RunUntil([&] { return Idle() && module.machine.State() == volsim::MachineState::Halted; });
  ASSERT_EQ(view.consoleStream, "42\r\n");
  const ValueLocation w1 = ReadValueLocation(d.Image(), "w1");
  ASSERT_EQ(w1.kind, ValueLocation::Kind::Variable);
  EXPECT_EQ(w1.size, ValueSize::Word);
  d.SetValueSize(*w1.size);
  ASSERT_TRUE(d.Examine(w1.location));
  RunUntil([&] { return Idle(); });
  EXPECT_EQ(view.value.current, "         42/0x2A      ");
  EXPECT_EQ(view.value.newValue, "42");
  EXPECT_TRUE(view.value.enableChange);

  d.SetNewValue(-2);
  ASSERT_TRUE(d.Change());
  RunUntil([&] { return Idle(); });
  EXPECT_EQ(module.machine.ReadLocation(w1.location), 0xFE);
  EXPECT_EQ(module.machine.ReadLocation(w1.location + 1), 0xFF);
  EXPECT_EQ(view.value.current, "Value:          -2/0xFFFFFFFE");

  const ValueLocation f1 = ReadValueLocation(d.Image(), "F1");
  d.SetValueSize(ValueSize::Float);
  ASSERT_TRUE(d.Examine(f1.location));
  RunUntil([&] { return Idle(); });
  EXPECT_EQ(view.value.current, "       1.5");
  EXPECT_EQ(view.value.newValue, "1.5");
  d.SetNewFloatValue(-0.25);
  ASSERT_TRUE(d.Change());
  RunUntil([&] { return Idle(); });
  std::uint32_t raw = 0;
  for (int i = 0; i < 4; ++i) raw |= static_cast<std::uint32_t>(module.machine.ReadLocation(f1.location + i)) << (8 * i);
  EXPECT_EQ(raw, 0x8000007Fu);  // -0.25: mantissa 0x800000, exponent 0x7F
  // Change refuses locations from 128 on.
  d.SetExaminedLocation(200);
  EXPECT_FALSE(d.Change());
}

TEST_F(DebuggerTest, ConsoleInputOfASlowUserDuringAFreeRun) {
  CompiledProgram p(ExampleSource("input.bas"), "input");
  Connect();
  ASSERT_TRUE(Download(p));
  d.SetConsoleInputGate(true);
  view.entries = {"2", "300", "-4"};
  view.userDelayMs = 3000;  // slower than 500 ms: the last byte waits for the module's QUERY
  d.Execute();
  ASSERT_TRUE(RunUntil([&] { return Idle() && module.machine.State() == volsim::MachineState::Halted; }));
  EXPECT_EQ(view.consoleStream, "How many numbers? 2Number: 300Number: -4Total: 296\r\n");
  EXPECT_TRUE(view.Complaints().empty()) << view.Complaints()[0];
  EXPECT_TRUE(view.Logged("Connected to Volmar..."));  // the ended program's QUERY reconnects

  CompiledProgram bytes(
      "LIBRARY VOLMAR.LIB\nGLOBAL BYTE B\nFUNCTION NONE MAIN\nBEGIN\n  INPUT ( B )\n  INPUT ( B )\n  PRINT ( B )\n"
      "ENDFUNCTION\n");
  ASSERT_TRUE(Download(bytes));
  d.SetConsoleInputGate(true);
  view.consoleStream.clear();
  view.entries = {"7", "200"};
  view.userDelayMs = 2000;
  d.Execute();
  ASSERT_TRUE(RunUntil([&] { return Idle() && module.machine.State() == volsim::MachineState::Halted; }));
  EXPECT_EQ(view.consoleStream, "7200200");
  EXPECT_TRUE(view.Complaints().empty()) << view.Complaints()[0];
}

class FormatZeroTest : public DebuggerTest {
 protected:
  FormatZeroTest() : DebuggerTest(RegisterFormat::VM10) {}
};

TEST_F(FormatZeroTest, TracesAProgramOneTokenAtATime) {
  CompiledProgram p(ExampleSource("hello.bas"), "hello");
  Connect();
  ASSERT_TRUE(Download(p));
  d.SetRegisterFormat(RegisterFormat::VM10);  // the file asks for VM50; this module has VM10
  int traces = 0;
  while (module.machine.State() != volsim::MachineState::Halted && traces < 400) {
    d.Trace();
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    ++traces;
  }
  EXPECT_EQ(view.consoleStream, "Hello from the Volmar virtual module\r\n");
  EXPECT_TRUE(view.Complaints().empty()) << view.Complaints()[0];
  EXPECT_EQ(d.PC(), module.machine.Status().pc);
  EXPECT_EQ(view.log.Line(view.log.LineCount() - 1).substr(0, 2), "T>");
}

}  // namespace
}  // namespace volmar::debugger::test
