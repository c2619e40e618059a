// The debugger against a faulty line and a module that falls silent, on
// the simulated clock: the text's messages, the state changes, the limits
// of every wait, and a verify that catches every garbled stored byte.
#include <gtest/gtest.h>

#include "debugger_fixtures.h"

namespace volmar::debugger::test {
namespace {

const char kProgram[] =
    "LIBRARY VOLMAR.LIB\n"
    "GLOBAL WORD N\n"
    "FUNCTION NONE MAIN\n"
    "BEGIN\n"
    "  LET ( N 0 )\n"
    "  WHILE < ( N 50 )\n"
    "    PRINT ( N )\n"
    "    NEWLINE ( )\n"
    "    INCR ( N )\n"
    "  LOOP\n"
    "ENDFUNCTION\n";

class FaultTest : public ::testing::Test {
 protected:
  FaultTest() : d(view, module), program(kProgram) {
    d.AddListener(view);
    view.session = &d;
    d.SetRegisterFormat(RegisterFormat::VM50);
    d.SetSpeedIndex(LineSpeed::Baud19200);
  }
  void Connect() {
    module.PowerOn();
    d.OpenOn(module);
    Pump([&] { return d.State() == EngineState::IDLE; }, 10000);
  }
  void Faults(const volsim::FaultOptions& o) { module.faults = std::make_unique<volsim::FaultyLine>(o); }
  // Runs the link thread's body until `done` or `limitMs` of simulated time.
  template <class Pred>
  bool Pump(Pred done, int limitMs) {
    const std::int64_t end = module.t + limitMs;
    while (!done() && module.t < end) d.PumpOnce();
    return done();
  }
  // Starts a download; true when it ended (IDLE after its chain) in time.
  bool DownloadEnds(int limitMs) {
    d.SetPath(program.TokenFile());
    if (!d.DownloadCurrent()) return false;
    return Pump([&] { return d.State() == EngineState::IDLE && d.LastTransfer() != TransferOutcome::Running; },
                limitMs) ||
           d.State() == EngineState::ERR;
  }

  SimulatedModule module;
  RecordingView view;
  TestSession d;
  CompiledProgram program;
};

TEST_F(FaultTest, AVerifyCatchesEveryGarbledStoredByte) {
  ASSERT_TRUE(program.compiled) << program.report;
  int caught = 0, clean = 0;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    Connect();
    volsim::FaultOptions o;
    o.corrupt = 0.004;
    o.seed = seed;
    Faults(o);
    DownloadEnds(120000);
    module.faults.reset();
    const TokenFileImage& t = d.Tokens();
    bool equal = true;
    for (int a = 0; a < t.segments[0].end; ++a) equal = equal && module.machine.ReadToken(a) == t.image[a];
    if (d.LastTransfer() == TransferOutcome::Succeeded) {
      EXPECT_TRUE(equal) << "seed " << seed << ": a verify passed over a garbled byte";
      ++clean;
    } else {
      EXPECT_EQ(d.LastTransfer(), TransferOutcome::Failed) << seed;
      ++caught;
    }
    // Whatever happened, the engine is back at IDLE or ERR and answers.
    Pump([&] { return d.State() == EngineState::IDLE; }, 5000);
  }
  EXPECT_GT(caught, 0);
}

TEST_F(FaultTest, ASilentModuleEndsEveryWaitWithinItsLimit) {
  Connect();
  volsim::FaultOptions o;
  o.silentAfter = 60;  // in the middle of the download
  Faults(o);
  const std::int64_t start = module.t;
  d.SetPath(program.TokenFile());
  ASSERT_TRUE(d.DownloadCurrent());
  Pump([&] { return d.LastTransfer() == TransferOutcome::Failed; }, 30000);
  EXPECT_EQ(d.LastTransfer(), TransferOutcome::Failed);
  EXPECT_TRUE(view.Logged("Timeout waiting for QUERY retry."));
  // The exchange that met the silence gave up 1.5 s after the last byte
  // heard, plus at most one read and the echo's wait.
  EXPECT_LE(module.t - module.lastSentMs, 1500 + 50 + 1 + 50 + 50);
  EXPECT_LT(module.t - start, 20000);
  EXPECT_EQ(d.State(), EngineState::ERR);
}

TEST_F(FaultTest, StatusReadResyncsForEightSecondsAtMost) {
  Connect();
  volsim::FaultOptions o;
  o.silentAfter = 0;
  Faults(o);
  const std::int64_t start = module.t;
  d.Internals().protocol.StatusRead();
  EXPECT_TRUE(view.Logged("Debug Protocol Re-Sync..."));
  EXPECT_EQ(d.MP(), -1);
  EXPECT_LE(module.t - start, 8000 + 2 * (1500 + 2500 + 200));
  EXPECT_EQ(view.mp, "FFFFFFFF");  // the last values are shown, failed ones negative
}

TEST_F(FaultTest, LostAndLateBytesNeverHangTheEngine) {
  for (double drop : {0.02, 0.2}) {
    Connect();
    volsim::FaultOptions o;
    o.drop = drop;
    o.delayMs = 5;
    Faults(o);
    const std::int64_t start = module.t;
    EXPECT_TRUE(DownloadEnds(300000)) << drop;
    EXPECT_LT(module.t - start, 300000);
    EXPECT_NE(d.State(), EngineState::STOP);
    module.faults.reset();
    EXPECT_TRUE(Pump([&] { return d.State() == EngineState::IDLE; }, 10000)) << drop;
  }
}

TEST_F(FaultTest, SlowRepliesWithinTheReadTimeOutStillDownload) {
  Connect();
  volsim::FaultOptions o;
  o.delayMs = 20;
  Faults(o);
  ASSERT_TRUE(DownloadEnds(600000));
  EXPECT_EQ(d.LastTransfer(), TransferOutcome::Succeeded);
  EXPECT_TRUE(view.Complaints().empty()) << view.Complaints()[0];
}

TEST(FaultOptions, ParseTheirListOrSayWhatIsWrong) {
  volsim::FaultOptions o;
  std::string error;
  ASSERT_TRUE(volsim::ParseFaultOptions("drop:0.1,corrupt:0.01,delay:30,silent-after:100,seed:7", o, error)) << error;
  EXPECT_EQ(o.drop, 0.1);
  EXPECT_EQ(o.corrupt, 0.01);
  EXPECT_EQ(o.delayMs, 30);
  EXPECT_EQ(o.silentAfter, 100);
  EXPECT_EQ(o.seed, 7u);
  for (const char* bad : {"drop:2", "drop:-1", "drop", "delay:x", "loud:1", "delay:20000"}) {
    volsim::FaultOptions b;
    EXPECT_FALSE(volsim::ParseFaultOptions(bad, b, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  // Silent after two bytes: the third is never sent.
  volsim::FaultOptions silent;
  silent.silentAfter = 2;
  volsim::FaultyLine line(silent);
  EXPECT_EQ(line.Outgoing({1, 2, 3}), (volsim::Bytes{1, 2}));
  EXPECT_TRUE(line.Outgoing({4}).empty());
}

}  // namespace
}  // namespace volmar::debugger::test
