// The link primitives and the console requests byte by byte, against a
// scripted line on a simulated clock: echoes, replies, time-outs, the
// STOP that ends every wait, and what each console request sends.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "debugger_fixtures.h"
#include "protocol.h"

namespace volmar::debugger::test {
namespace {

using namespace volmar::protocol;

// Each host byte is echoed (unless told otherwise) and answered with the
// next scripted reply (-1: none).  A read without a byte takes 50 ms.
class ScriptedLine final : public BytePort, public Clock {
 public:
  std::int64_t t = 0;
  std::deque<int> replies;
  std::deque<std::uint8_t> rx;
  std::vector<std::uint8_t> written;
  bool echo = true;
  int echoAs = -1;  // echo this byte instead
  std::function<void(std::int64_t)> onTime;
  std::map<size_t, std::vector<std::uint8_t>> extraAfterWrite;  // by the count of bytes written
  std::map<size_t, int> lateBy;  // by the count of bytes written: echo and reply this many ms late
  bool pseudoTerminal = false;

  std::int64_t NowMs() override { return t; }
  void SleepMs(int ms) override { Advance(ms); }
  void Yield() override {}
  bool IsOpen() const override { return true; }
  int ReadByte() override {
    if (rx.empty()) {
      Advance(50);
      return -1;
    }
    const int b = rx.front();
    rx.pop_front();
    return b;
  }
  bool WriteByte(std::uint8_t b) override {
    written.push_back(b);
    std::vector<std::uint8_t> out;
    if (echo) out.push_back(static_cast<std::uint8_t>(echoAs >= 0 ? echoAs : b));
    if (!replies.empty()) {
      if (replies.front() >= 0) out.push_back(static_cast<std::uint8_t>(replies.front()));
      replies.pop_front();
    }
    const auto late = lateBy.find(written.size());
    if (late != lateBy.end()) {
      for (std::uint8_t o : out) late_.emplace_back(t + late->second, o);
    } else {
      rx.insert(rx.end(), out.begin(), out.end());
    }
    const auto extra = extraAfterWrite.find(written.size());
    if (extra != extraAfterWrite.end()) rx.insert(rx.end(), extra->second.begin(), extra->second.end());
    return true;
  }
  void Purge() override { rx.clear(); }
  bool SetSpeed(LineSpeed) override { return true; }
  void ResetPulse(int holdMs) override { Advance(holdMs); }
  bool IsPseudoTerminal() const override { return pseudoTerminal; }

 private:
  void Advance(int ms) {
    for (int i = 0; i < ms; ++i) {
      ++t;
      while (!late_.empty() && late_.front().first <= t) {
        rx.push_back(late_.front().second);
        late_.pop_front();
      }
      if (onTime) onTime(t);
    }
  }
  std::deque<std::pair<std::int64_t, std::uint8_t>> late_;  // (due, byte)
};

class LinkTest : public ::testing::Test {
 protected:
  LinkTest() : d(view, line) {
    d.AddListener(view);
    d.Internals().link.Attach(&line);
    view.session = &d;
    d.SetRegisterFormat(RegisterFormat::VM50);
    d.SetState(EngineState::IDLE);
  }
  ScriptedLine line;
  RecordingView view;
  TestSession d;
};

TEST_F(LinkTest, BackLogsAWrongEchoAndGoesOn) {
  line.echoAs = 0x55;
  d.Internals().link.SendWithEcho(0x8A);
  EXPECT_EQ(view.allLog, (std::vector<std::string>{"Illegal Protocol Character in BACK: 55"}));
  EXPECT_EQ(line.written, (std::vector<std::uint8_t>{0x8A}));
}

// Without a module a BACK costs its read and one more read of the drain;
// an exchange whose echo did not come takes no reply and ends at once, back
// at IDLE; a reply that does not come ends its wait after 1.5 s.
TEST_F(LinkTest, WithoutAModuleEachWaitEndsAtItsLimit) {
  line.echo = false;
  EXPECT_FALSE(d.Internals().link.SendWithEcho(0x8A));
  EXPECT_EQ(view.allLog.back(), "Timeout waiting for echo in BACK");
  EXPECT_LE(line.t, 1 + 50 + 50);

  view.allLog.clear();
  std::int64_t start = line.t;
  d.SetState(EngineState::STEP);
  EXPECT_EQ(d.Internals().link.Exchange(CMD_STEP), kNoReply);
  EXPECT_EQ(view.allLog, (std::vector<std::string>{"Timeout waiting for echo in BACK"}));
  EXPECT_EQ(d.State(), EngineState::IDLE);
  EXPECT_LE(line.t - start, 1 + 50 + 50);

  line.echo = true;  // echoed, but never answered
  view.allLog.clear();
  start = line.t;
  d.SetState(EngineState::STEP);
  EXPECT_EQ(d.Internals().link.Exchange(CMD_STEP), kNoReply);
  EXPECT_EQ(view.allLog, (std::vector<std::string>{"Timeout waiting for QUERY retry."}));
  EXPECT_EQ(d.State(), EngineState::IDLE);
  EXPECT_GE(line.t - start, 1500);
  EXPECT_LE(line.t - start, 1500 + 50 + 1);
  EXPECT_EQ(d.TimeOuts(), 3);  // the two missing echoes and the missing reply
}

// An echo that comes after BACK gave up is never taken for the reply: the
// exchange fails visibly, the late bytes are drained, and the next
// exchange is in step again.  On a pseudo-terminal (the virtual module)
// BACK waits long enough for such an echo.
TEST_F(LinkTest, ALateEchoIsNeverTakenAsData) {
  line.replies = {0x41, 0x42};
  line.lateBy[1] = 60;  // the first byte's echo and reply come 60 ms late
  d.SetState(EngineState::EXE2);
  EXPECT_EQ(d.Internals().link.Exchange(CMD_CONTINUE), kNoReply);
  EXPECT_EQ(view.allLog, (std::vector<std::string>{"Timeout waiting for echo in BACK"}));
  EXPECT_EQ(d.LinkFaults(), 1);
  EXPECT_EQ(d.Internals().link.Exchange(CMD_CONTINUE), 0x42);
  EXPECT_TRUE(line.rx.empty());

  line.pseudoTerminal = true;
  d.Internals().link.Attach(&line);
  view.allLog.clear();
  line.replies = {0x43};
  line.lateBy[line.written.size() + 1] = 400;
  EXPECT_EQ(d.Internals().link.Exchange(CMD_CONTINUE), 0x43);
  EXPECT_TRUE(view.allLog.empty()) << view.allLog[0];
  EXPECT_EQ(d.LinkFaults(), 1);
}

// A command the user gives while the link thread handles a byte wins over
// the state the engine was about to set: Reset pressed while "Connected to
// Volmar..." reads the status stays RESET.
TEST_F(LinkTest, ACommandGivenWhileTheEngineIsBusyWins) {
  for (int i = 0; i < 5; ++i) line.replies.insert(line.replies.end(), {BYTE_ACK, 0x10});
  d.SetState(EngineState::EXE2);
  line.onTime = [&](std::int64_t t) {
    if (t == 3) d.SetState(EngineState::RESET);
  };
  d.Internals().protocol.TakeUp(QUERY);
  EXPECT_EQ(view.allLog.front(), "Connected to Volmar...");
  EXPECT_EQ(d.State(), EngineState::RESET);
  // Without a command meanwhile, the engine moves on as before.
  line.onTime = nullptr;
  for (int i = 0; i < 5; ++i) line.replies.insert(line.replies.end(), {BYTE_ACK, 0x10});
  d.SetState(EngineState::EXE2);
  d.Internals().protocol.TakeUp(QUERY);
  EXPECT_EQ(d.State(), EngineState::IDLE);
}

TEST_F(LinkTest, StopEndsAnyWaitWithinOneRead) {
  d.SetState(EngineState::EXE2);  // echoed, but no reply comes
  line.onTime = [&](std::int64_t t) {
    if (t == 300) d.SetState(EngineState::STOP);
  };
  d.Internals().link.Exchange(0xBA);
  EXPECT_LE(line.t, 350);
  EXPECT_EQ(d.State(), EngineState::STOP);  // never moved away from STOP
  // SendCommand's drain and wait give up at once too.
  line.t = 10000;
  d.Internals().link.SendAfterQuery(CMD_CONTINUE);
  EXPECT_LE(line.t, 10000 + 50 + 1 + 50 + 50);
}

TEST_F(LinkTest, SendCommandSoonAfterAQuerySendsAtOnce) {
  d.Internals().protocol.TakeUp(QUERY);  // IDLE: the link thread saw a QUERY just now
  EXPECT_EQ(line.written, (std::vector<std::uint8_t>{CMD_CONTINUE}));
  EXPECT_LE(line.t, 2);
  EXPECT_TRUE(view.allLog.empty());
}

TEST_F(LinkTest, SendCommandLateDrainsAndWaitsForTheNextQuery) {
  line.t = 5000;  // long after the last QUERY
  line.rx = {QUERY, QUERY};
  line.onTime = [&](std::int64_t t) {
    if (t == 5200) line.rx.push_back(QUERY);
  };
  d.SetState(EngineState::EXE2);
  d.Internals().link.SendAfterQuery(0x2C);
  EXPECT_EQ(line.written, (std::vector<std::uint8_t>{0x2C}));
  EXPECT_GE(line.t, 5200);
  EXPECT_TRUE(view.allLog.empty()) << view.allLog[0];
  EXPECT_EQ(d.LastQueryTime(), 5200);
}

TEST_F(LinkTest, AStaleQueryNeverPassesForTheEchoOfA0x70) {
  line.rx = {QUERY};          // left in the buffer
  line.replies = {BYTE_ACK};  // the module's reply to the 0x70 it gets
  EXPECT_EQ(d.Internals().link.Exchange(0x70), BYTE_ACK);
  EXPECT_TRUE(view.allLog.empty());
}

TEST_F(LinkTest, GetValueDropsFormatZerosExtraByte) {
  d.SetRegisterFormat(RegisterFormat::VM10);
  line.replies = {BYTE_ACK, 0x42};
  line.extraAfterWrite[2] = {0x00};  // the format's byte after the value
  EXPECT_EQ(d.Internals().link.ReadValue(0x1C), 0x42);
  EXPECT_TRUE(line.rx.empty());
  EXPECT_TRUE(view.allLog.empty());
  d.SetRegisterFormat(RegisterFormat::VM50);
  line.replies = {QUERY};
  EXPECT_EQ(d.Internals().link.ReadValue(0x8C), -1);
  EXPECT_EQ(view.allLog.back(), "Did not receive BYTE_ACK in GETVALUE");
}

// ---- console requests ------------------------------------------------------

class ConsoleTest : public LinkTest {
 protected:
  ConsoleTest() {
    d.SetState(EngineState::EXE2);
    d.SetConsoleInputGate(true);
  }
};

// A data byte whose echo is late prints nothing: no shifted character or
// number ever reaches the console.
TEST_F(ConsoleTest, AnOutputWithALateByteShowsNothing) {
  line.replies = {0x00, 0x1A};
  line.lateBy[2] = 80;
  EXPECT_TRUE(d.Internals().console.HandleRequest(CON_O16));
  EXPECT_EQ(view.consoleStream, "");
  EXPECT_EQ(view.allLog.back(), "Console output lost: the module's reply did not come");
  EXPECT_EQ(d.LinkFaults(), 1);
}

TEST_F(ConsoleTest, OutputRequestsFetchTheirBytesAndPrint) {
  const struct {
    std::uint8_t code;
    std::vector<int> data;
    const char* text;
  } cases[] = {
      {CON_OCHR, {'A'}, "A"},
      {CON_O8, {0xFE}, "254"},
      {CON_O8X, {0x0F}, "F"},
      {CON_O16, {0x01, 0x2C}, "300"},
      {CON_O16X, {0x12, 0xAB}, "12AB"},
      {CON_O32, {0xFF, 0xFF, 0xFF, 0xFE}, "-2"},
      {CON_O32X, {0xDE, 0xAD, 0xBE, 0xEF}, "DEADBEEF"},
      {CON_O64, {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFD}, "-3"},
      {CON_O64X, {0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x01, 0x00}, "100"},
      {CON_OFLT, {0x40, 0x00, 0x00, 0x81}, "       1.5"},
  };
  for (const auto& c : cases) {
    view.consoleStream.clear();
    line.written.clear();
    line.replies.assign(c.data.begin(), c.data.end());
    EXPECT_TRUE(d.Internals().console.HandleRequest(c.code));
    EXPECT_EQ(view.consoleStream, c.text) << std::hex << int(c.code);
    EXPECT_EQ(line.written, std::vector<std::uint8_t>(c.data.size(), CMD_CONTINUE));
  }
  line.written.clear();
  EXPECT_TRUE(d.Internals().console.HandleRequest(CON_ACK));
  EXPECT_EQ(line.written, (std::vector<std::uint8_t>{CMD_CONTINUE}));
  EXPECT_FALSE(d.Internals().console.HandleRequest(0x42));
  EXPECT_TRUE(view.allLog.empty());
}

TEST_F(ConsoleTest, NumberEntriesAreEchoedAndSentMostSignificantFirst) {
  const struct {
    std::uint8_t code;
    const char* typed;
    const char* echo;
    std::vector<std::uint8_t> sent;
  } cases[] = {
      {CON_I8, "300", "44", {0x2C}},
      {CON_I16, "300", "300", {0x01, 0x2C}},
      {CON_I32, "-2", "-2", {0xFF, 0xFF, 0xFF, 0xFE}},
      {CON_I64, "-2", "-2", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
      {CON_I64, "5", "5", {0, 0, 0, 0, 0, 0, 0, 5}},
      {CON_I16X, "1fab", "1FAB", {0x1F, 0xAB}},
      {CON_I8X, "zz", "0", {0x00}},
      {CON_IFLT, "1.5", "1.500000", {0x40, 0x00, 0x00, 0x81}},
  };
  for (const auto& c : cases) {
    view.consoleStream.clear();
    line.written.clear();
    view.entries = {c.typed};
    line.replies.assign(c.sent.size() - 1, BYTE_ACK);
    EXPECT_TRUE(d.Internals().console.HandleRequest(c.code));
    EXPECT_EQ(view.consoleStream, c.echo) << c.typed;
    EXPECT_EQ(line.written, c.sent) << c.typed;
  }
  EXPECT_TRUE(view.allLog.empty()) << view.allLog[0];
}

TEST_F(ConsoleTest, ADecimalEntryClosedWithoutOkSendsTheLastNumber) {
  view.entries = {"77"};
  line.replies = {BYTE_ACK};
  d.Internals().console.HandleRequest(CON_I16);
  line.written.clear();
  view.consoleStream.clear();
  line.replies = {BYTE_ACK};
  d.Internals().console.HandleRequest(CON_I16);  // no text typed: the dialog was closed
  EXPECT_EQ(view.consoleStream, "77");
  EXPECT_EQ(line.written, (std::vector<std::uint8_t>{0x00, 0x4D}));
}

TEST_F(ConsoleTest, ClosedGateIgnoresInputButNotTheKey) {
  d.SetConsoleInputGate(false);
  const std::pair<std::uint8_t, const char*> closed[] = {
      {CON_I8, "Console Byte Input Request Ignored"},       {CON_I16, "Console Word Input Request Ignored"},
      {CON_I32, "Console Long Input Request Ignored"},      {CON_I64, "Console BIGI Input Request Ignored"},
      {CON_I8X, "Console Hex Byte Input Request Ignored"},  {CON_I16X, "Console Hex Word Input Request Ignored"},
      {CON_I32X, "Console Hex Long Input Request Ignored"}, {CON_I64X, "Console Hex BIGI Input Request Ignored"},
      {CON_IFLT, "Console FLOT Input Request Ignored"},     {CON_ICHR, "Console Char Byte Input Request Ignored"},
  };
  for (const auto& [code, message] : closed) {
    EXPECT_TRUE(d.Internals().console.HandleRequest(code));
    EXPECT_EQ(view.allLog.back(), message);
  }
  EXPECT_TRUE(line.written.empty());
  EXPECT_TRUE(view.entryKinds.empty());
  d.ConsoleKey('k');
  EXPECT_TRUE(d.Internals().console.HandleRequest(CON_IKEY));
  EXPECT_EQ(line.written, (std::vector<std::uint8_t>{'k'}));
  EXPECT_EQ(view.consoleStream, "k");
  EXPECT_TRUE(d.Internals().console.HandleRequest(CON_IKEY));  // the key was taken
  EXPECT_EQ(line.written.back(), 0);
  EXPECT_EQ(view.consoleStream, "k");
}

TEST_F(ConsoleTest, CharacterEntryWaitsForAKeyOrForStop) {
  view.entries = {"Q"};
  EXPECT_TRUE(d.Internals().console.HandleRequest(CON_ICHR));
  EXPECT_EQ(line.written, (std::vector<std::uint8_t>{'Q'}));
  EXPECT_EQ(view.consoleStream, "Q");
  // Nobody types: STOP ends the wait and nothing is sent.
  line.written.clear();
  const std::int64_t stopAt = line.t + 500;
  line.onTime = [&](std::int64_t t) {
    if (t == stopAt) d.SetState(EngineState::STOP);
  };
  EXPECT_TRUE(d.Internals().console.HandleRequest(CON_ICHR));
  EXPECT_TRUE(line.written.empty());
}

TEST_F(ConsoleTest, TheGateFollowsTheSettingThenTheFile) {
  const struct {
    int consIn, directive;
    bool open;
  } cases[] = {{0, 0, true}, {0, 1, true}, {0, 2, false}, {1, 2, true}, {2, 0, false}, {2, 1, false}, {1, 0, true}};
  for (const auto& c : cases) {
    CompiledProgram p("SCHEMA CONSOLEIN " + std::to_string(c.directive == 0 ? 1 : c.directive) +
                      "\nLIBRARY VOLMAR.LIB\nFUNCTION NONE MAIN\nBEGIN\n  NEWLINE ( )\nENDFUNCTION\n");
    ASSERT_TRUE(p.compiled) << p.report;
    if (c.directive == 0) {  // no directive at all
      std::ifstream in(p.TokenFile());
      std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      all.replace(all.find("#CONSOLEIN=1"), 12, "#NOTE(01):  ");
      std::ofstream(p.TokenFile()) << all;
    }
    DebuggerSettings s;
    s.consIn = c.consIn;
    d.SetSettings(s);
    d.SetState(EngineState::IDLE);
    d.SetPath(p.TokenFile());
    ASSERT_TRUE(d.CompareCurrent());
    EXPECT_EQ(d.ConsoleInputGateOpen(), c.open) << c.consIn << " " << c.directive;
  }
}

}  // namespace
}  // namespace volmar::debugger::test
