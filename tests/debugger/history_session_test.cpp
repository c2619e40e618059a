// Going back in the run through a debug session on the in-process virtual
// module, as the debugger window and volrun do it: Step Back shows each
// earlier statement with the watched values and the console of that
// moment, Run Back stops at the previous break point, stepping forward
// again gives the run as it was, a change in the past is told, and a
// serial device says why it cannot go back.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "debug_session.h"
#include "debugger_fixtures.h"
#include "virtual_module_port.h"
#include "watch_break.h"

namespace volmar::debugger::test {
namespace {

// The console as the session shows it: its output, replaced whole when
// the run is taken to another point.
class ConsoleView : public SessionListener {
 public:
  std::mutex m;
  std::string console;
  std::vector<HistoryInfo> moves;
  void ConsoleOutput(const std::string& text) override {
    std::lock_guard<std::mutex> lock(m);
    console += text;
  }
  void HistoryMoved(const HistoryInfo& info, const std::string& text) override {
    std::lock_guard<std::mutex> lock(m);
    console = text;
    moves.push_back(info);
  }
  std::string Console() {
    std::lock_guard<std::mutex> lock(m);
    return console;
  }
};

class HistorySession : public ::testing::Test {
 protected:
  HistorySession() : program(ExampleSource("loop.bas"), "loop"), session(view, clock, &module) {
    session.AddListener(view);
    session.AddListener(console);
    view.session = &session;
  }
  ~HistorySession() override { session.Close(); }

  template <class Pred>
  bool WaitFor(Pred done, int limitMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool Idle() { return session.State() == EngineState::IDLE; }
  bool Connect() {
    // The program first, as the front ends load it: its #REGIMAGE chooses
    // the module's register format.
    if (!session.LoadProgram(program.TokenFile(), DebuggerSettings{})) return false;
    session.SetPortChoice(PortChoice{true, std::string()});
    std::string error;
    if (!session.Open(error)) return false;
    session.Reset();
    session.StartLink();
    if (!WaitFor([&] { return Idle(); })) return false;
    session.SetPath(program.TokenFile());
    return session.DownloadCurrentAsm() && WaitFor([&] { return session.LastTransfer() != TransferOutcome::Running; }) &&
           session.LastTransfer() == TransferOutcome::Succeeded && WaitFor([&] { return Idle(); });
  }
  int DataIndex(const char* name) {
    const auto image = session.Program();
    for (int i = 0; i < image->DataSymbolCount(); ++i)
      if (std::string(image->DataName(i)) == name) return i;
    return -1;
  }
  std::vector<std::string> Watch() {
    std::lock_guard<std::recursive_mutex> lock(view.m);
    return view.watch;
  }
  bool Do(bool started) { return started && WaitFor([&] { return Idle(); }); }

  CompiledProgram program;
  SteadyClock clock;
  RecordingView view;
  ConsoleView console;
  volmar::host::VirtualModulePort module;
  TestSession session;
};

struct Moment {
  int pc;
  std::vector<std::string> watch;
  std::string console;
};

TEST_F(HistorySession, StepBackShowsEachEarlierStatementAndForwardGivesTheRunAgain) {
  ASSERT_TRUE(program.compiled) << program.report;
  ASSERT_TRUE(Connect()) << view.log.Text();
  session.SetWatchEntries({DataIndex("TOTAL"), DataIndex("SQUARE")});
  std::vector<Moment> moments;
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(Do((session.Step(), true))) << i << " " << EngineStateName(session.State()) << "\n" << view.log.Text();
    moments.push_back({session.PC(), Watch(), console.Console()});
  }
  // Back one statement at a time: the statement, the values and the
  // console of that moment.
  for (int i = 38; i >= 25; --i) {
    ASSERT_TRUE(session.StepBack());
    ASSERT_TRUE(WaitFor([&] { return Idle(); }));
    EXPECT_EQ(session.PC(), moments[static_cast<size_t>(i)].pc) << i;
    EXPECT_EQ(Watch(), moments[static_cast<size_t>(i)].watch) << i;
    EXPECT_EQ(console.Console(), moments[static_cast<size_t>(i)].console) << i;
  }
  const HistoryInfo past = session.History();
  EXPECT_TRUE(past.available);
  EXPECT_LT(past.now, past.present);
  {
    std::lock_guard<std::recursive_mutex> lock(view.m);
    EXPECT_EQ(view.allLog.back().substr(0, 2), "B>");
  }
  // Forward again: the run as it was, to the present and beyond.
  for (int i = 26; i < 40; ++i) {
    ASSERT_TRUE(Do((session.Step(), true)));
    EXPECT_EQ(session.PC(), moments[static_cast<size_t>(i)].pc) << i;
    EXPECT_EQ(Watch(), moments[static_cast<size_t>(i)].watch) << i;
    EXPECT_EQ(console.Console(), moments[static_cast<size_t>(i)].console) << i;
  }
  EXPECT_EQ(session.History().now, session.History().present);
  EXPECT_EQ(session.History().timelines, 1);
  {
    std::lock_guard<std::recursive_mutex> lock(view.m);
    EXPECT_TRUE(view.Complaints().empty()) << view.Complaints()[0];
  }
}

// Run Back stops at the last hit of a break point; with none it goes to
// the start of the history.  A value changed in the past is told as a new
// timeline.
TEST_F(HistorySession, RunBackStopsAtThePreviousBreakPointAndAChangeStartsATimeline) {
  ASSERT_TRUE(program.compiled) << program.report;
  ASSERT_TRUE(Connect());
  // A break point on PRINT ( I ): Monitor runs to it three times.
  int line = -1;
  for (int i = 0; i < session.LineCount(); ++i) {
    std::string text;
    session.SourceText(i, 127, 127, text);
    if (text.rfind("PRINT ( I )", 0) == 0) line = i;
  }
  ASSERT_GE(line, 0);
  session.SetBreakEntries({line});
  std::vector<std::string> consoles;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(Do((session.MonitorSilent(), true)));
    ASSERT_EQ(session.PC(), session.Line(line).address);
    consoles.push_back(console.Console());
  }
  ASSERT_TRUE(Do((session.Step(), true)));
  ASSERT_TRUE(session.RunBack());
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  EXPECT_EQ(session.PC(), session.Line(line).address);
  EXPECT_EQ(console.Console(), consoles[2]);
  ASSERT_TRUE(session.RunBack());
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  EXPECT_EQ(console.Console(), consoles[1]);
  session.SetBreakEntries({});
  ASSERT_TRUE(session.RunBack());
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  EXPECT_EQ(session.History().now, session.History().oldest);
  EXPECT_EQ(console.Console(), "");
  // Go to a token count, then change a value there.
  ASSERT_TRUE(session.GoToTokenCount(100));
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  EXPECT_EQ(session.History().now, 100);
  EXPECT_FALSE(session.GoToTokenCount(session.History().present + 1));
  const ValueLocation total = ReadValueLocation(session.Image(), "TOTAL");
  session.SetValueSize(ValueSize::Long);
  ASSERT_TRUE(Do(session.Examine(total.location)));
  session.SetNewValue(7);
  ASSERT_TRUE(Do(session.Change()));
  {
    std::lock_guard<std::recursive_mutex> lock(view.m);
    EXPECT_TRUE(view.Logged("A change in the past: a new timeline begins here (the run after this point is dropped)"));
  }
  EXPECT_EQ(session.History().present, 100);
  EXPECT_EQ(session.History().timelines, 2);
}

TEST(HistoryOnASerialLine, CannotGoBackAndSaysWhy) {
  SteadyClock clock;
  RecordingView view;
  TestSession session(view, clock);
  session.AddListener(view);
  SimulatedModule line;
  session.OpenOn(line);
  const HistoryInfo info = session.History();
  EXPECT_FALSE(info.available);
  EXPECT_NE(info.why.find("serial line"), std::string::npos) << info.why;
  EXPECT_FALSE(session.StepBack());
  EXPECT_EQ(view.allLog.back(),
            "Cannot go back: only the virtual module records its run: a module on a serial line cannot go back");
  session.Close();
}

}  // namespace
}  // namespace volmar::debugger::test
