// A debug session on the in-process virtual module, where the line is
// never quiet: while the engine is IDLE it answers the module's QUERYs as
// fast as memory allows, so every command lands while the engine is
// taking up a byte.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "debug_session.h"
#include "debugger_fixtures.h"
#include "virtual_module_port.h"

namespace volmar::debugger::test {
namespace {

template <class Pred>
bool WaitFor(Pred done, int limitMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

// Each step is told once, at the place the module went to: a command given
// just as the engine took up an IDLE QUERY is followed as a whole, never in
// the new state with the status read of the old one skipped (which told a
// stop at the place the step started from, and then the real one).
TEST(InProcessSession, EveryStepIsToldOnceAtItsNewPlace) {
  CompiledProgram program(
      "LIBRARY VOLMAR.LIB\nGLOBAL WORD N\nFUNCTION NONE MAIN\nBEGIN\n  LET ( N 0W )\n"
      "  WHILE < ( N 30000W )\n    INCR ( N )\n  LOOP\nENDFUNCTION\n",
      "steps");
  ASSERT_TRUE(program.compiled) << program.report;
  SteadyClock clock;
  RecordingView view;
  volmar::host::VirtualModulePort module;
  TestSession session(view, clock, &module);
  session.AddListener(view);
  view.session = &session;
  ASSERT_TRUE(session.LoadProgram(program.TokenFile(), DebuggerSettings{}));
  session.SetPortChoice(PortChoice{true, std::string()});
  std::string error;
  ASSERT_TRUE(session.Open(error)) << error;
  session.Reset();
  session.StartLink();
  const auto idle = [&] { return session.State() == EngineState::IDLE; };
  ASSERT_TRUE(WaitFor(idle));
  session.SetPath(program.TokenFile());
  ASSERT_TRUE(session.DownloadCurrentAsm());
  ASSERT_TRUE(WaitFor([&] { return session.LastTransfer() != TransferOutcome::Running && idle(); }));
  ASSERT_EQ(session.LastTransfer(), TransferOutcome::Succeeded);

  const auto stops = [&] {
    std::lock_guard<std::recursive_mutex> lock(view.m);
    return view.stops;
  };
  int before = session.PC();
  for (int i = 0; i < 1500; ++i) {
    const size_t told = stops().size();
    session.Step();
    ASSERT_TRUE(WaitFor([&] { return stops().size() > told && idle(); }))
        << "step " << i << " " << EngineStateName(session.State()) << "\n" << view.log.Text();
    const std::vector<std::pair<int, int>> now = stops();
    ASSERT_EQ(now.size(), told + 1) << "step " << i << ": told at " << now[told].second << " and again at "
                                    << now.back().second;
    ASSERT_NE(now.back().second, before) << "step " << i;
    ASSERT_EQ(now.back().second, session.PC()) << "step " << i;
    before = session.PC();
  }
  {
    std::lock_guard<std::recursive_mutex> lock(view.m);
    EXPECT_TRUE(view.Complaints().empty()) << view.Complaints()[0];
  }
  session.Close();
}

}  // namespace
}  // namespace volmar::debugger::test
