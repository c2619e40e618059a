// Whole debugging sessions over a real pseudo-terminal: the termios port,
// the link thread and the virtual module served from a thread, in real
// time.  Connect, download and verify (two segments and assembly words),
// step, pass, monitor to a break point with a watch, examine and change
// values in register formats 3, 0 and 4, console input and output, a
// failed compare, and closing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "debug_session.h"
#include "debugger_fixtures.h"
#include "virtual_module_host.h"
#include "virtual_module_port.h"
#include "watch_break.h"

namespace volmar::debugger::test {
namespace {

const char kProgram[] =
    "SEGMENT 0\n"
    "LIBRARY VOLMAR.LIB\n"
    "ASMFUNCTION NONE NOPS\nBEGIN\n  NOP\n  RETURN\nENDASM\n"
    "GLOBAL BYTE B1\n"
    "WATCH GLOBAL WORD W1\n"
    "GLOBAL LONG L1\n"
    "FUNCTION WORD TWICE\nPARAMETER WORD X\nBEGIN\n  LET ( EXIT_VALUE + ( X X ) )\nENDFUNCTION\n"
    "FUNCTION NONE LATER\nPROTOTYPE\n"
    "FUNCTION NONE MAIN\n"
    "BEGIN\n"
    "  LET ( B1 3B )\n"
    "  LET ( W1 TWICE ( 21 ) )\n"
    "BREAK LET ( L1 100000L )\n"
    "  INPUT ( B1 )\n"
    "  PRINT ( B1 )\n"
    "  NEWLINE ( )\n"
    "  LATER ( )\n"
    "ENDFUNCTION\n"
    "SEGMENT 2048\n"
    "FUNCTION NONE LATER\nBEGIN\n  PRINTS ( \"done\" )\nENDFUNCTION\n";

// A debug session on the virtual module, as the front ends run one.
class PtySession {
 public:
  explicit PtySession(RegisterFormat format)
      : module({volmar::host::VirtualModulePort::Line::PseudoTerminal, 0, false}), session(view, clock, &module), d(session) {
    session.AddListener(view);
    view.session = &d;
    d.SetSpeedIndex(LineSpeed::Baud19200);
    d.SetRegisterFormat(format);
    session.SetPortChoice(PortChoice{true, std::string()});
    std::string error;
    opened = session.Open(error);
    EXPECT_TRUE(opened) << error;
  }
  ~PtySession() { Close(); }

  bool Idle() { return d.State() == EngineState::IDLE; }
  template <class Pred>
  bool WaitFor(Pred done, int limitMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // The reset pulse (line speed 0 for a second on a pseudo-terminal), then
  // the link thread meets the module's first QUERY.
  bool Connect() {
    session.Reset();
    session.StartLink();
    return WaitFor([&] { return Idle(); }, 6000);
  }
  bool Command(bool started) { return started && WaitFor([&] { return Idle(); }); }
  bool Logged(const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(view.m);
    return view.Logged(text);
  }
  std::string LastLog() {
    std::lock_guard<std::recursive_mutex> lock(view.m);
    return view.log.Line(view.log.LineCount() - 1);
  }
  std::vector<std::string> Complaints() {
    std::lock_guard<std::recursive_mutex> lock(view.m);
    return view.Complaints();
  }
  // Closing as the window does: STOP ends every wait, the thread ends,
  // CLOSED, the port closes.  Returns how long the thread took.
  double Close() {
    if (!opened) return 0;
    const auto start = std::chrono::steady_clock::now();
    session.Close();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    opened = false;
    return ms;
  }

  volmar::host::VirtualModulePort module;
  SteadyClock clock;
  RecordingView view;
  TestSession session;
  TestSession& d;
  bool opened = false;
};

int LineOf(const TestSession& d, const std::string& text) {
  for (int i = 0; i < d.LineCount(); ++i) {
    std::string s;
    d.SourceText(i, 127, 127, s);
    if (s.rfind(text, 0) == 0) return i;
  }
  return -1;
}

// The host releases the reset line and writes its first command at once
// (CMD_RESET after a QUERY that came before the pulse): the virtual module
// is out of reset before it hears the byte and echoes it, however late
// its thread runs -- a module still deaf from the pulse would drop it, and
// the host would see the module's restart QUERY in place of the echo.
TEST(PtySessionTest, TheFirstByteAfterAResetPulseIsHeard) {
  volsim::VirtualModuleHost module;
  std::string error;
  ASSERT_TRUE(module.Start(error)) << error;
  SerialPort port;
  ASSERT_TRUE(port.Open(module.DevicePath(), LineSpeed::Baud19200));
  for (int round = 0; round < 10; ++round) {
    port.ResetPulse(30);
    ASSERT_TRUE(port.WriteByte(protocol::CMD_RESET));
    bool echoed = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!echoed && std::chrono::steady_clock::now() < end) echoed = port.ReadByte() == protocol::CMD_RESET;
    ASSERT_TRUE(echoed) << "round " << round;
  }
  port.Close();
  module.Stop();
}

// Reset pressed as soon as "Connected to Volmar..." shows, while the link
// thread still reads the status: the user's RESET wins, and the module
// connects again every time.
TEST(PtySessionTest, ResetRightAfterConnectingConnectsAgain) {
  PtySession s(RegisterFormat::VM50);
  ASSERT_TRUE(s.Connect());
  const auto connections = [&] {
    std::lock_guard<std::recursive_mutex> lock(s.view.m);
    int n = 0;
    for (const std::string& l : s.view.allLog) n += l == "Connected to Volmar..." ? 1 : 0;
    return n;
  };
  for (int round = 0; round < 5; ++round) {
    const int before = connections();
    std::thread reset([&] { s.d.Reset(); });
    reset.join();
    ASSERT_TRUE(s.WaitFor([&] { return connections() > before; }, 6000)) << "round " << round;
    // Again the moment it shows: the status read is still running.
  }
  EXPECT_TRUE(s.WaitFor([&] { return s.Idle(); }, 10000));
}

// Reset pressed while Monitor steps the program, as the window's Reset
// does (the pulse on a thread of its own), with both cores loaded: the
// pulse meets no exchange half way -- no byte of the run before it is
// taken for an echo or a reply -- and the module connects again, every
// time.
TEST(PtySessionTest, ResetWhileMonitorRunsIsCleanUnderLoad) {
  CompiledProgram p(
      "LIBRARY VOLMAR.LIB\nGLOBAL WORD N\nFUNCTION NONE MAIN\nBEGIN\n  LET ( N 0W )\n"
      "  WHILE < ( N 60000W )\n    INCR ( N )\n  LOOP\nENDFUNCTION\n",
      "spin");
  ASSERT_TRUE(p.compiled) << p.report;
  CoreLoad load(3);
  PtySession s(RegisterFormat::VM50);
  ASSERT_TRUE(s.Connect());
  s.d.SetPath(p.TokenFile());
  ASSERT_TRUE(s.Command(s.d.DownloadCurrent()));
  ASSERT_EQ(s.d.LastTransfer(), TransferOutcome::Succeeded);
  const auto connections = [&] {
    std::lock_guard<std::recursive_mutex> lock(s.view.m);
    return static_cast<int>(std::count(s.view.allLog.begin(), s.view.allLog.end(), "Connected to Volmar..."));
  };
  for (int round = 0; round < 3; ++round) {
    s.d.MonitorSilent();
    std::this_thread::sleep_for(std::chrono::milliseconds(150 + 100 * round));
    const int before = connections();
    ASSERT_TRUE(s.session.StartReset());
    ASSERT_TRUE(s.WaitFor([&] { return connections() > before && s.Idle(); }, 15000)) << "round " << round;
  }
  const std::vector<std::string> complaints = s.Complaints();
  EXPECT_TRUE(complaints.empty()) << complaints[0];
}

TEST(PtySessionTest, ASessionFromDownloadToConsoleAndClose) {
  CompiledProgram p(kProgram);
  ASSERT_TRUE(p.compiled) << p.report;
  PtySession s(RegisterFormat::VM50);
  ASSERT_TRUE(s.opened);
  ASSERT_TRUE(s.Connect());
  EXPECT_TRUE(s.Logged("Connected to Volmar..."));

  s.d.SetPath(p.TokenFile());
  ASSERT_TRUE(s.Command(s.d.DownloadCurrentAsm()));
  ASSERT_EQ(s.d.LastTransfer(), TransferOutcome::Succeeded) << s.Complaints()[0];
  ASSERT_EQ(s.d.Tokens().segmentCount, 2);
  EXPECT_TRUE(s.Logged("Program ASM Verified: Identical to file."));

  // Step into MAIN, pass over the call, then monitor to the break point.
  ASSERT_TRUE(s.Command((s.d.Step(), true)));
  EXPECT_EQ(s.d.PC(), s.d.Line(LineOf(s.d, "LET ( B1 3B )")).address);
  EXPECT_EQ(s.LastLog().substr(0, 2), "S>");
  ASSERT_TRUE(s.Command((s.d.Step(), true)));
  ASSERT_TRUE(s.Command((s.d.Pass(), true)));
  EXPECT_EQ(s.d.PC(), s.d.Line(LineOf(s.d, "BREAK LET ( L1")).address);
  s.d.Reset();
  ASSERT_TRUE(s.WaitFor([&] { return s.Idle(); }, 6000));
  ASSERT_TRUE(s.Command((s.d.MonitorVerbose(), true)));
  EXPECT_EQ(s.d.PC(), s.d.Line(LineOf(s.d, "BREAK LET ( L1")).address);
  {
    std::lock_guard<std::recursive_mutex> lock(s.view.m);
    ASSERT_GE(s.view.watch.size(), 2u);
    EXPECT_EQ(s.view.watch[0], "W1");
    EXPECT_NE(s.view.watch[1].find("= 42/002A"), std::string::npos) << s.view.watch[1];
  }

  // Examine and change W1.
  const ValueLocation w1 = ReadValueLocation(s.d.Image(), "W1");
  s.d.SetValueSize(*w1.size);
  ASSERT_TRUE(s.Command(s.d.Examine(w1.location)));
  {
    std::lock_guard<std::recursive_mutex> lock(s.view.m);
    EXPECT_EQ(s.view.value.newValue, "42");
  }
  s.d.SetNewValue(1000);
  ASSERT_TRUE(s.Command(s.d.Change()));
  ASSERT_TRUE(s.Command(s.d.Examine(w1.location)));
  {
    std::lock_guard<std::recursive_mutex> lock(s.view.m);
    EXPECT_EQ(s.view.value.newValue, "1000");
  }

  // Run on: the program asks for a byte and prints it, then "done".
  {
    std::lock_guard<std::recursive_mutex> lock(s.view.m);
    s.view.entries = {"77"};
  }
  s.d.Execute();
  ASSERT_TRUE(s.WaitFor([&] {
    std::lock_guard<std::recursive_mutex> lock(s.view.m);
    return s.view.consoleStream.find("done") != std::string::npos;
  }));
  ASSERT_TRUE(s.WaitFor([&] { return s.Idle(); }));
  {
    std::lock_guard<std::recursive_mutex> lock(s.view.m);
    EXPECT_EQ(s.view.consoleStream, "7777\r\ndone");
  }

  // A compare against another program fails.
  CompiledProgram other("LIBRARY VOLMAR.LIB\nFUNCTION NONE MAIN\nBEGIN\n  NEWLINE ( )\nENDFUNCTION\n", "other");
  {
    std::lock_guard<std::recursive_mutex> lock(s.view.m);
    s.view.tokenFileChoice = other.TokenFile();
  }
  ASSERT_TRUE(s.Command(s.d.CompareWithFile()));
  EXPECT_EQ(s.d.LastTransfer(), TransferOutcome::Failed);
  EXPECT_TRUE(s.Logged("Program Did NOT Verfify! Compare failed."));

  EXPECT_LT(s.Close(), 100.0);  // the link thread is gone within one read
}

TEST(PtySessionTest, ValuesInRegisterFormatsZeroAndFour) {
  CompiledProgram p("LIBRARY VOLMAR.LIB\nGLOBAL BYTE B1\nGLOBAL WORD W1\nFUNCTION NONE MAIN\nBEGIN\n"
                    "  LET ( W1 513 )\n  LET ( B1 7B )\nENDFUNCTION\n");
  ASSERT_TRUE(p.compiled) << p.report;
  for (RegisterFormat format : {RegisterFormat::VM10, RegisterFormat::NX}) {
    PtySession s(format);
    DebuggerSettings fixed;
    fixed.volmarRegFormat = NumberOf(format) + 1;  // the format is chosen: the file's #REGIMAGE is not obeyed
    s.d.SetSettings(fixed);
    ASSERT_TRUE(s.Connect()) << NumberOf(format);
    s.d.SetPath(p.TokenFile());
    ASSERT_TRUE(s.Command(s.d.DownloadCurrent()));
    ASSERT_EQ(s.d.LastTransfer(), TransferOutcome::Succeeded) << NumberOf(format);
    EXPECT_EQ(s.d.RegisterFormat(), format);
    s.d.Execute();
    ASSERT_TRUE(s.WaitFor([&] { return s.Idle(); }));
    const ValueLocation w1 = ReadValueLocation(s.d.Image(), "W1");
    s.d.SetValueSize(ValueSize::Word);
    ASSERT_TRUE(s.Command(s.d.Examine(w1.location)));
    {
      std::lock_guard<std::recursive_mutex> lock(s.view.m);
      EXPECT_EQ(s.view.value.newValue, "513") << NumberOf(format);
    }
    s.d.SetNewValue(0x1234);
    ASSERT_TRUE(s.Command(s.d.Change()));
    const ValueLocation b1 = ReadValueLocation(s.d.Image(), "B1");
    s.d.SetValueSize(ValueSize::Byte);
    ASSERT_TRUE(s.Command(s.d.Examine(b1.location)));
    {
      std::lock_guard<std::recursive_mutex> lock(s.view.m);
      EXPECT_EQ(s.view.value.newValue, "7") << NumberOf(format);
    }
    // The WORD written least significant byte first: its two bytes read
    // one by one (through the module, whose thread owns its memory).
    for (const auto& [offset, expected] : {std::pair{0, "52"}, std::pair{1, "18"}}) {
      ASSERT_TRUE(s.Command(s.d.Examine(w1.location + offset)));
      std::lock_guard<std::recursive_mutex> lock(s.view.m);
      EXPECT_EQ(s.view.value.newValue, expected) << NumberOf(format) << " byte " << offset;
    }
    {
      std::lock_guard<std::recursive_mutex> lock(s.view.m);
      EXPECT_TRUE(s.view.Complaints().empty()) << s.view.log.Text();
    }
    s.Close();
  }
}

}  // namespace
}  // namespace volmar::debugger::test
