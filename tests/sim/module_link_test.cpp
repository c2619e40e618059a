// The module's side of the debug protocol, byte for byte: what the module
// sends back for each host byte, and what it sends of its own accord.
#include <gtest/gtest.h>

#include "sim/hex_text.h"

#include <cstdio>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "module_link.h"
#include "token_machine.h"

namespace {

using namespace volsim;
using namespace volsim::protocol;

// A machine whose steps and runs follow a script of states and console
// requests; memory and registers are plain arrays.
class ScriptedMachine : public ModuleMachine {
 public:
  struct Event {
    MachineState state;
    ConsoleRequest request;
  };
  static Event Output(std::uint8_t code, std::vector<std::uint8_t> data) {
    Event e{MachineState::ConsoleOutput, {}};
    e.request.code = code;
    e.request.dataLength = static_cast<int>(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) e.request.data[i] = data[i];
    return e;
  }
  static Event Input(std::uint8_t code, int length) {
    Event e{MachineState::ConsoleInput, {}};
    e.request.code = code;
    e.request.replyLength = length;
    return e;
  }
  static Event Ends(MachineState s) { return Event{s, {}}; }

  std::deque<Event> script;
  std::deque<Event> chained;
  std::vector<std::uint8_t> supplied;
  int resets = 0, steps = 0;
  std::uint8_t regs[256] = {};
  std::uint8_t tokens[65536] = {};
  std::uint16_t words[4096] = {};
  volmar::RegisterFormat format = volmar::RegisterFormat::VM50;

  volmar::RegisterFormat RegisterFormat() const override { return format; }
  std::uint8_t ReadToken(std::uint16_t a) const override { return tokens[a]; }
  void WriteToken(std::uint16_t a, std::uint8_t v) override { tokens[a] = v; }
  std::uint16_t ReadAsmWord(int i) const override { return words[i]; }
  void WriteAsmWord(int i, std::uint16_t w) override { words[i] = w; }
  std::uint8_t ReadRegister(std::uint8_t a) const override { return regs[a]; }
  void WriteRegister(std::uint8_t a, std::uint8_t v) override { regs[a] = v; }
  void Reset() override {
    ++resets;
    state_ = MachineState::Stopped;
  }
  MachineState State() const override { return state_; }
  MachineState Step() override {
    ++steps;
    Next(MachineState::Stopped);
    return state_;
  }
  MachineState Run(long) override {
    if (state_ == MachineState::Running) Next(MachineState::Running);
    return state_;
  }
  void StartRunning() override {
    if (state_ == MachineState::Stopped) state_ = MachineState::Running;
  }
  void Stop() override {
    if (state_ == MachineState::Running) state_ = MachineState::Stopped;
  }
  const ConsoleRequest& Console() const override { return request_; }
  std::uint8_t FetchConsoleByte() override {
    std::uint8_t b = request_.data[request_.fetched++];
    if (request_.fetched >= request_.dataLength) FinishConsoleRequest();
    return b;
  }
  // A request may be followed at once by the next one of a chain.
  void FinishConsoleRequest() override {
    state_ = resume_;
    if (!chained.empty()) {
      state_ = MachineState::ConsoleOutput;
      request_ = chained.front().request;
      chained.pop_front();
    }
  }
  void SupplyConsoleByte(std::uint8_t b) override {
    supplied.push_back(b);
    if (++request_.received >= request_.replyLength) state_ = resume_;
  }

 private:
  void Next(MachineState from) {
    if (script.empty()) {
      state_ = from;
      return;
    }
    Event e = script.front();
    script.pop_front();
    state_ = e.state;
    request_ = e.request;
    resume_ = from;
  }
  MachineState state_ = MachineState::Stopped;
  MachineState resume_ = MachineState::Stopped;
  ConsoleRequest request_;
};

// The host's side of a conversation: each byte it sends, in order, and
// everything the module sent back, as hex.
struct Host {
  ModuleLink& link;
  std::int64_t now = 0;
  std::string Send(const Bytes& bytes) {
    Bytes all;
    for (std::uint8_t b : bytes) {
      ++now;
      Bytes r = link.Receive(b, now);
      all.insert(all.end(), r.begin(), r.end());
    }
    return Hex(all);
  }
  std::string Wait(int ms) {
    Bytes all;
    for (int i = 0; i < ms; ++i) {
      ++now;
      Bytes r = link.Poll(now);
      all.insert(all.end(), r.begin(), r.end());
    }
    return Hex(all);
  }
};

// Module on the real token machine, just reset.
struct RealModule {
  explicit RealModule(volmar::RegisterFormat format = volmar::RegisterFormat::VM50, LinkTiming timing = {})
      : machine(format), adapter(machine), link(adapter, timing), host{link} {
    EXPECT_EQ(Hex(link.Reset(0)), "70");
  }
  TokenMachine machine;
  MachineAdapter<TokenMachine> adapter;
  ModuleLink link;
  Host host;
};

struct ScriptedModule {
  ScriptedModule() : link(machine), host{link} { EXPECT_EQ(Hex(link.Reset(0)), "70"); }
  ScriptedMachine machine;
  ModuleLink link;
  Host host;
};

// ---- Download and compare ------------------------------------------------------

TEST(ModuleLinkTransfer, OneSegmentDownloadThenVerify) {
  RealModule m;
  // Unaddressed header: command, length high, length low, then the bytes.
  EXPECT_EQ(m.host.Send({CMD_DOWNLOAD, 0x00, 0x03, 0x11, 0x70, 0x90}),
            "9A 90 00 90 03 90 11 90 70 90 90 90 70");
  EXPECT_EQ(m.link.CurrentPhase(), ModuleLink::Phase::Waiting);
  EXPECT_EQ(m.machine.ReadToken(0), 0x11);
  EXPECT_EQ(m.machine.ReadToken(1), 0x70);
  EXPECT_EQ(m.machine.ReadToken(2), 0x90);
  EXPECT_EQ(m.host.Send({CMD_COMPARE, 0x00, 0x03, 0x11, 0x70, 0x90}),
            "AA 90 00 90 03 90 11 90 70 90 90 90 70");
}

TEST(ModuleLinkTransfer, TwoSegmentsDownloadThenVerifyWithAddressedHeaders) {
  RealModule m;
  const Bytes seg0 = {CMD_DOWNLOAD, 0x00, 0x02, 0x01, 0x02};
  const Bytes seg1 = {CMD_DOWNLOAD, 0x00, 0x00, SPACE_TOKENS, 0x01, 0x00, 0x00, 0x02, 0xA1, 0xA2};
  EXPECT_EQ(m.host.Send(seg0), "9A 90 00 90 02 90 01 90 02 90 70");
  EXPECT_EQ(m.host.Send(seg1), "9A 90 00 90 00 90 80 90 01 90 00 90 00 90 02 90 A1 90 A2 90 70");
  EXPECT_EQ(m.machine.ReadToken(0x100), 0xA1);
  EXPECT_EQ(m.machine.ReadToken(0x101), 0xA2);
  // The verify: CMD_COMPARE for the first segment, then the same
  // addressed header as the download for the second; it compares.
  Bytes cmp0 = seg0;
  cmp0[0] = CMD_COMPARE;
  EXPECT_EQ(m.host.Send(cmp0), "AA 90 00 90 02 90 01 90 02 90 70");
  Bytes wrong1 = seg1;
  wrong1.back() = 0xA3;
  EXPECT_EQ(m.host.Send(wrong1), "9A 90 00 90 00 90 80 90 01 90 00 90 00 90 02 90 A1 90 A3 70");
  EXPECT_EQ(m.machine.ReadToken(0x101), 0xA2) << "a compare never writes";
  EXPECT_EQ(m.host.Send(seg1), "9A 90 00 90 00 90 80 90 01 90 00 90 00 90 02 90 A1 90 A2 90 70");
}

TEST(ModuleLinkTransfer, CompareMismatchAnswersQueryAndReturnsToCommandLevel) {
  RealModule m;
  m.host.Send({CMD_DOWNLOAD, 0x00, 0x03, 0x10, 0x20, 0x30});
  EXPECT_EQ(m.host.Send({CMD_COMPARE, 0x00, 0x03, 0x10, 0x21}), "AA 90 00 90 03 90 10 90 21 70");
  EXPECT_EQ(m.link.CurrentPhase(), ModuleLink::Phase::Waiting);
  // The host's next command is taken at once; unasked, QUERY follows.
  EXPECT_EQ(m.host.Send({GETVALUE}), "BA 90");
  m.host.Send({0x10});
  EXPECT_EQ(m.host.Wait(250), "70");
}

TEST(ModuleLinkTransfer, AsmBlockIsStoredThenVerifiedBySameHeader) {
  RealModule m;
  const Bytes block = {CMD_DOWNLOAD, 0x00, 0x00, SPACE_ASM, 0x40, 0x00, 0x00, 0x02, 0x12, 0x34, 0x3F, 0xFF};
  const std::string acked = "9A 90 00 90 00 90 C0 90 40 90 00 90 00 90 02 90 12 90 34 90 3F 90 FF 90 70";
  EXPECT_EQ(m.host.Send(block), acked);
  EXPECT_EQ(m.machine.ReadAsmWord(0), 0x1234);
  EXPECT_EQ(m.machine.ReadAsmWord(1), 0x3FFF);
  // Right after the store, the same header verifies: a differing low byte
  // of the second word is refused.
  Bytes wrong = block;
  wrong[11] = 0xFE;
  EXPECT_EQ(m.host.Send(wrong), "9A 90 00 90 00 90 C0 90 40 90 00 90 00 90 02 90 12 90 34 90 3F 90 FE 70");
  EXPECT_EQ(m.machine.ReadAsmWord(1), 0x3FFF);
  // A token transfer in between: the next assembly header stores again.
  m.host.Send({CMD_DOWNLOAD, 0x00, 0x01, 0x00});
  EXPECT_EQ(m.host.Send(wrong), "9A 90 00 90 00 90 C0 90 40 90 00 90 00 90 02 90 12 90 34 90 3F 90 FE 90 70");
  EXPECT_EQ(m.host.Send(wrong), "9A 90 00 90 00 90 C0 90 40 90 00 90 00 90 02 90 12 90 34 90 3F 90 FE 90 70");
  EXPECT_EQ(m.machine.ReadAsmWord(1), 0x3FFE);
}

TEST(ModuleLinkTransfer, HeaderBytesItCannotAcceptAreAnsweredWithQuery) {
  struct Case {
    const char* what;
    Bytes sent;
    const char* reply;
  };
  const Case cases[] = {
      {"unknown space code", {CMD_DOWNLOAD, 0, 0, 0x55}, "9A 90 00 90 00 90 55 70"},
      {"assembly address below the word area", {CMD_DOWNLOAD, 0, 0, SPACE_ASM, 0x3F, 0xFF},
       "9A 90 00 90 00 90 C0 90 3F 90 FF 70"},
      {"assembly block past the word area", {CMD_DOWNLOAD, 0, 0, SPACE_ASM, 0x4F, 0xFF, 0x00, 0x02},
       "9A 90 00 90 00 90 C0 90 4F 90 FF 90 00 90 02 70"},
      {"token segment past 64 KB", {CMD_DOWNLOAD, 0, 0, SPACE_TOKENS, 0xFF, 0xFF, 0x00, 0x02},
       "9A 90 00 90 00 90 80 90 FF 90 FF 90 00 90 02 70"},
  };
  for (const Case& c : cases) {
    RealModule m;
    EXPECT_EQ(m.host.Send(c.sent), c.reply) << c.what;
    EXPECT_EQ(m.link.CurrentPhase(), ModuleLink::Phase::Waiting) << c.what;
  }
}

TEST(ModuleLinkTransfer, TruncatedCommandsAreAbandonedWithQuery) {
  const Bytes truncated[] = {{CMD_DOWNLOAD, 0x00}, {CMD_DOWNLOAD, 0x00, 0x05, 0x01}, {GETVALUE}, {SETVALUE, 0x10}};
  for (const Bytes& sent : truncated) {
    RealModule m;
    m.host.Send(sent);
    EXPECT_EQ(m.host.Wait(1999), "") << Hex(sent);
    EXPECT_EQ(m.host.Wait(1), "70") << Hex(sent);
    EXPECT_EQ(m.host.Send({GETVALUE}), "BA 90") << "back at command level after " << Hex(sent);
  }
}

// ---- Register values -----------------------------------------------------------

TEST(ModuleLinkValues, SetThenGetInTwoRegisterFormats) {
  struct Case {
    int format;
    const char* getReply;  // format 0 sends one extra byte after the value
  };
  for (const Case c : {Case{3, "BA 90 20 5A"}, Case{0, "BA 90 20 5A 00"}}) {
    RealModule m(volmar::RegisterFormatOf(c.format));
    EXPECT_EQ(m.host.Send({SETVALUE, 0x20, 0x5A}), "CA 90 20 90 5A 90") << c.format;
    EXPECT_EQ(m.machine.ReadRegister(0x20), 0x5A) << c.format;
    EXPECT_EQ(m.host.Send({GETVALUE, 0x20}), c.getReply) << c.format;
    // Commands follow each other without a QUERY in between.
    EXPECT_EQ(m.host.Send({GETVALUE, 0x21}).substr(0, 8), "BA 90 21") << c.format;
  }
}

TEST(ModuleLinkValues, StatusRegistersReadThroughTheFormatsAddresses) {
  RealModule m(volmar::RegisterFormat::VM10);
  const auto a = volmar::StatusAddressesOf(volmar::RegisterFormat::VM10);
  for (std::uint8_t address : {a.pcHigh, a.pcLow, a.tr, a.sp, a.mp}) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "BA 90 %02X %02X 00", address, m.machine.ReadRegister(address));
    EXPECT_EQ(m.host.Send({GETVALUE, address}), expected);
  }
}

// ---- The QUERY rhythm, reset, unknown bytes ------------------------------------

TEST(ModuleLinkQuery, RepeatsWhileWaitingAndPausesForCommands) {
  ScriptedModule m;
  EXPECT_EQ(m.host.Wait(249), "");
  EXPECT_EQ(m.host.Wait(1), "70");
  EXPECT_EQ(m.host.Wait(250), "70");
  // CMD_CONTINUE has nothing to do: QUERY comes again soon.
  EXPECT_EQ(m.host.Send({CMD_CONTINUE}), "8A");
  EXPECT_EQ(m.host.Wait(20), "70");
  // Bytes that are no command are echoed only; the rhythm goes on.
  EXPECT_EQ(m.host.Send({0x00, QUERY, 0x13, BYTE_ACK}), "00 70 13 90");
  EXPECT_EQ(m.host.Wait(250), "70");
  // No QUERY inside a command.
  m.host.Send({CMD_DOWNLOAD, 0x00});
  EXPECT_EQ(m.host.Wait(1000), "");
}

// A CMD_CONTINUE after work (a value read, a step) gets its QUERY at once;
// one that answers a QUERY with nothing between (the host idle, answering
// QUERY after QUERY) the idle rhythm's, so that an idle host and module do
// not keep a core busy answering each other.
TEST(ModuleLinkQuery, AnIdleHostGetsTheIdleRhythm) {
  ScriptedMachine machine;
  LinkTiming timing;
  timing.continueQueryMs = 0;
  timing.idleQueryMs = 5;
  ModuleLink link(machine, timing);
  Host host{link};
  EXPECT_EQ(Hex(link.Reset(0)), "70");
  machine.regs[0x12] = 0x34;
  EXPECT_EQ(host.Send({GETVALUE, 0x12}), "BA 90 12 34");
  EXPECT_EQ(host.Send({CMD_CONTINUE}), "8A");
  EXPECT_EQ(host.Wait(1), "70");
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(host.Send({CMD_CONTINUE}), "8A");
    EXPECT_EQ(host.Wait(4), "") << round;
    EXPECT_EQ(host.Wait(1), "70") << round;
  }
  // Work again: at once.
  EXPECT_EQ(host.Send({GETVALUE, 0x12, CMD_CONTINUE}), "BA 90 12 34 8A");
  EXPECT_EQ(host.Wait(1), "70");
}

TEST(ModuleLinkQuery, ResetByCommandOrLine) {
  ScriptedModule m;
  EXPECT_EQ(m.host.Send({CMD_RESET}), "FA 70");
  EXPECT_EQ(m.machine.resets, 2);
  // DTR low: deaf and silent until released.
  m.link.HoldReset();
  EXPECT_EQ(m.host.Send({GETVALUE, CMD_RESET}), "");
  EXPECT_EQ(m.host.Wait(2000), "");
  EXPECT_EQ(Hex(m.link.Reset(m.host.now)), "70");
  EXPECT_EQ(m.machine.resets, 3);
  // A running program hears CMD_RESET too.
  m.host.Send({CMD_EXECUTE});
  EXPECT_EQ(m.link.CurrentPhase(), ModuleLink::Phase::Running);
  EXPECT_EQ(m.host.Send({0x33, CMD_RESET}), "33 FA 70");
  EXPECT_EQ(m.machine.resets, 4);
  EXPECT_EQ(m.link.CurrentPhase(), ModuleLink::Phase::Waiting);
}

// ---- Step, execute and console requests ----------------------------------------

TEST(ModuleLinkStep, OneTokenThenQuery) {
  ScriptedModule m;
  EXPECT_EQ(m.host.Send({CMD_STEP}), "EA 70");
  EXPECT_EQ(m.machine.steps, 1);
  // A step that makes a console request: the request instead of QUERY,
  // and QUERY after its last byte.
  m.machine.script = {ScriptedMachine::Output(CON_O16, {0x01, 0x2C})};
  EXPECT_EQ(m.host.Send({CMD_STEP}), "EA 52");
  EXPECT_EQ(m.host.Send({CMD_CONTINUE}), "8A 01");
  EXPECT_EQ(m.host.Send({CMD_CONTINUE}), "8A 2C 70");
  m.machine.script = {ScriptedMachine::Input(CON_I8, 1)};
  EXPECT_EQ(m.host.Send({CMD_STEP}), "EA 61");
  EXPECT_EQ(m.host.Send({0x7B}), "7B 70");
  EXPECT_EQ(m.machine.supplied, Bytes{0x7B});
  // A token that makes a chain of requests (a text): one request per
  // step, the rest announced by the next steps without running a token.
  m.machine.script = {ScriptedMachine::Output(CON_OCHR, {'o'})};
  m.machine.chained = {ScriptedMachine::Output(CON_OCHR, {'k'}), ScriptedMachine::Output(CON_ACK, {})};
  EXPECT_EQ(m.host.Send({CMD_STEP, CMD_CONTINUE}), "EA 59 8A 6F 70");
  EXPECT_EQ(m.host.Send({GETVALUE, 0x8C, CMD_CONTINUE}), "BA 90 8C 00 8A");
  EXPECT_EQ(m.host.Send({CMD_STEP, CMD_CONTINUE}), "EA 59 8A 6B 70");
  EXPECT_EQ(m.host.Send({CMD_STEP, CMD_CONTINUE}), "EA 7F 8A 70");
  EXPECT_EQ(m.machine.steps, 4);
  // A step that ends the program; further steps run nothing.
  m.machine.script = {ScriptedMachine::Ends(MachineState::Halted)};
  EXPECT_EQ(m.host.Send({CMD_STEP}), "EA 70");
  EXPECT_EQ(m.host.Send({CMD_STEP, CMD_EXECUTE}), "EA 70 DA");
  EXPECT_EQ(m.machine.steps, 5);
  EXPECT_EQ(m.link.CurrentPhase(), ModuleLink::Phase::Waiting);
}

TEST(ModuleLinkConsole, EachOutputRequestWhileRunning) {
  struct Case {
    std::uint8_t code;
    Bytes data;
  };
  const Case cases[] = {
      {CON_OCHR, {'A'}},
      {CON_O8, {0xFE}},
      {CON_O8X, {0x7F}},
      {CON_O16, {0x01, 0x2C}},
      {CON_O16X, {0x12, 0xAB}},
      {CON_O32, {0xFF, 0xFF, 0xFF, 0xFE}},
      {CON_O32X, {0xDE, 0xAD, 0xBE, 0xEF}},
      {CON_O64, {0, 0, 0, 0, 0, 0, 0x01, 0x00}},
      {CON_O64X, {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0}},
      {CON_OFLT, {0x00, 0x00, 0x00, 0x81}},
  };
  for (const Case& c : cases) {
    ScriptedModule m;
    m.machine.script = {ScriptedMachine::Output(c.code, c.data)};
    EXPECT_EQ(m.host.Send({CMD_EXECUTE}), "DA");
    EXPECT_EQ(m.host.Wait(1), Hex({c.code}));
    // Each data byte is fetched with CMD_CONTINUE: echo, then the byte.
    for (std::uint8_t b : c.data) EXPECT_EQ(m.host.Send({CMD_CONTINUE}), Hex({CMD_CONTINUE, b})) << int(c.code);
    EXPECT_EQ(m.link.CurrentPhase(), ModuleLink::Phase::Running) << int(c.code);
    EXPECT_EQ(m.host.Wait(300), "") << "a running program sends no QUERY";
  }
}

TEST(ModuleLinkConsole, AckRequestAndUnfetchedRequests) {
  ScriptedModule m;
  m.machine.script = {ScriptedMachine::Output(CON_ACK, {}), ScriptedMachine::Output(CON_O8, {0x05})};
  m.host.Send({CMD_EXECUTE});
  EXPECT_EQ(m.host.Wait(1), "7F");
  EXPECT_EQ(m.host.Send({CMD_CONTINUE}), "8A");
  EXPECT_EQ(m.host.Wait(1), "51");
  // Other bytes do not fetch; a request not taken up is sent again.
  EXPECT_EQ(m.host.Send({0x44}), "44");
  EXPECT_EQ(m.host.Wait(1000), "51");
  EXPECT_EQ(m.host.Send({CMD_CONTINUE}), "8A 05");
  // Requests chained by the machine (the characters of a text) follow
  // each other directly, each announced after the last byte of the one
  // before; in a step, QUERY comes after the last.
  m.machine.script = {ScriptedMachine::Output(CON_OCHR, {'o'})};
  m.machine.chained = {ScriptedMachine::Output(CON_OCHR, {'k'}), ScriptedMachine::Output(CON_ACK, {})};
  EXPECT_EQ(m.host.Wait(1), "59");
  EXPECT_EQ(m.host.Send({CMD_CONTINUE}), "8A 6F 59");
  EXPECT_EQ(m.host.Send({CMD_CONTINUE}), "8A 6B 7F");
  EXPECT_EQ(m.host.Send({CMD_CONTINUE}), "8A");
  EXPECT_EQ(m.link.CurrentPhase(), ModuleLink::Phase::Running);
  // The program ends: the module waits for commands again.
  m.machine.script = {ScriptedMachine::Ends(MachineState::Halted)};
  EXPECT_EQ(m.host.Wait(1), "70");
  EXPECT_EQ(m.link.CurrentPhase(), ModuleLink::Phase::Waiting);
  // A reset request reaches a module whose request waits to be fetched.
  m.host.Send({CMD_RESET, CMD_EXECUTE});
  m.machine.script = {ScriptedMachine::Output(CON_O32, {1, 2, 3, 4})};
  EXPECT_EQ(m.host.Wait(1), "54");
  EXPECT_EQ(m.host.Send({CMD_CONTINUE, CMD_RESET}), "8A 01 FA 70");
  EXPECT_EQ(m.machine.State(), MachineState::Stopped);
  EXPECT_EQ(m.host.Send({CMD_CONTINUE}), "8A");
}

TEST(ModuleLinkConsole, EachInputRequestTakesItsBytesMostSignificantFirst) {
  struct Case {
    std::uint8_t code;
    Bytes sent;
  };
  const Case cases[] = {
      {CON_I8, {0x2A}},
      {CON_I16, {0x01, 0x2C}},
      {CON_I32, {0x00, 0x01, 0x86, 0xA0}},
      {CON_I64, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
      {CON_I8X, {0xAB}},
      {CON_I16X, {0x12, 0x34}},
      {CON_I32X, {0xDE, 0xAD, 0xBE, 0xEF}},
      {CON_I64X, {0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF}},
      {CON_IFLT, {0x00, 0x00, 0x00, 0x81}},
      {CON_ICHR, {'x'}},
      {CON_IKEY, {0x00}},
  };
  for (const Case& c : cases) {
    ScriptedModule m;
    m.machine.script = {ScriptedMachine::Input(c.code, static_cast<int>(c.sent.size()))};
    m.host.Send({CMD_EXECUTE});
    EXPECT_EQ(m.host.Wait(1), Hex({c.code}));
    // While the host's user types, QUERY says the module still waits.
    EXPECT_EQ(m.host.Wait(500), "70 70") << int(c.code);
    // Every byte but the last is answered with BYTE_ACK; the last only
    // echoed, and the program goes on.
    std::string expected;
    for (std::size_t i = 0; i < c.sent.size(); ++i)
      expected += (i ? " " : "") + Hex({c.sent[i]}) + (i + 1 < c.sent.size() ? " 90" : "");
    EXPECT_EQ(m.host.Send(c.sent), expected) << int(c.code);
    EXPECT_EQ(m.machine.supplied, c.sent) << int(c.code);
    EXPECT_EQ(m.link.CurrentPhase(), ModuleLink::Phase::Running) << int(c.code);
  }
}

TEST(ModuleLinkConsole, FaultWhileRunningReturnsToCommandLevel) {
  ScriptedModule m;
  m.machine.script = {ScriptedMachine::Ends(MachineState::Faulted)};
  m.host.Send({CMD_EXECUTE});
  EXPECT_EQ(m.host.Wait(1), "70");
  EXPECT_EQ(m.host.Send({GETVALUE, 0x8C}), "BA 90 8C 00");
}

// ---- Robustness ----------------------------------------------------------------

TEST(ModuleLinkRobustness, AnyByteStreamGetsAnEchoFirstAndNeverStopsTheModule) {
  for (int format : {0, 3, 4}) {
    LinkTiming timing;
    timing.runSlice = 50;
    RealModule m(volmar::RegisterFormatOf(format), timing);
    std::mt19937 random(1234 + format);
    // Bias towards command bytes so that the commands are really entered.
    const std::uint8_t interesting[] = {CMD_CONTINUE, CMD_DOWNLOAD, CMD_COMPARE, GETVALUE, SETVALUE,
                                        CMD_EXECUTE, CMD_STEP, CMD_RESET, 0x00, SPACE_TOKENS, SPACE_ASM, 0x40};
    for (int i = 0; i < 60000; ++i) {
      const unsigned r = random();
      if (r % 7 == 0) {
        m.host.Wait(static_cast<int>(r % 40));
        continue;
      }
      const std::uint8_t b = (r >> 8) % 3 == 0 ? interesting[(r >> 12) % 12] : static_cast<std::uint8_t>(r >> 16);
      ++m.host.now;
      const Bytes out = m.link.Receive(b, m.host.now);
      ASSERT_FALSE(out.empty());
      ASSERT_EQ(out[0], b);
    }
    // Whatever happened, a reset brings the module back to command level.
    m.link.HoldReset();
    EXPECT_EQ(Hex(m.link.Reset(m.host.now)), "70");
    EXPECT_EQ(m.host.Send({GETVALUE}), "BA 90");
  }
}

// ---- Line pacing ---------------------------------------------------------------

TEST(LinePacer, BytesLeaveNoFasterThanTheLine) {
  for (int baud : {9600, 19200}) {
    LinePacer pacer(baud);
    const std::int64_t byteUs = (10'000'000 + baud - 1) / baud;  // 8N1: ten bits
    pacer.Push({1, 2, 3}, 1000);
    EXPECT_EQ(Hex(pacer.Pop(1000 + byteUs - 1)), "");
    EXPECT_EQ(Hex(pacer.Pop(1000 + byteUs)), "01");
    EXPECT_EQ(Hex(pacer.Pop(1000 + 3 * byteUs - 1)), "02");
    EXPECT_EQ(pacer.NextDueUs(), 1000 + 3 * byteUs);
    EXPECT_EQ(Hex(pacer.Pop(1000 + 3 * byteUs)), "03");
    EXPECT_TRUE(pacer.Empty());
  }
  LinePacer unpaced(0);
  unpaced.Push({7, 8}, 50);
  EXPECT_EQ(Hex(unpaced.Pop(50)), "07 08");
}

}  // namespace
