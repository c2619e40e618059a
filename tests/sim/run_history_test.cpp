// The virtual module's recording: going back K statements and forward K
// again gives the machine and the console of never having gone back, for
// every example and for generated programs (loops, calls, EEPROM writes,
// console input, tasks), at random K; the ways back find what they look
// for; a change in the past starts a new timeline; the memory cap holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "kestrel/compiler.h"
#include "run_history.h"
#include "scratch_folder.h"
#include "token_machine.h"

namespace volsim {
namespace {

namespace fs = std::filesystem;

struct QuietSink : kestrel::ReportSink {
  std::string text;
  void AddReportLine(const std::string& line, kestrel::LineKind) override { text += line + "\n"; }
};

// A program compiled with the kit's library and loaded into a machine.
struct Loaded {
  bool ok = false;
  std::string report;
  std::vector<bool> lineStart = std::vector<bool>(65536, false);
  std::vector<int> lineAddresses;
  std::vector<kestrel::Definition> globals;
};

Loaded Load(TokenMachine& m, const std::string& source) {
  Loaded l;
  kit::test::ScratchFolder dir;
  std::ofstream(dir.path() / "prog.bas") << source;
  const fs::path old = fs::current_path();
  fs::current_path(dir.path());
  ::setenv("VOLMAR_LIBDIR", KIT_LIBRARY_DIR, 1);
  QuietSink sink;
  kestrel::CompileOptions o;
  o.primaryPath = "prog.bas";
  const kestrel::CompileResult r = kestrel::CompileRun(o, sink);
  std::string error;
  l.ok = !r.failed && m.LoadTokenFile((dir.path() / "prog.tkn").string(), error);
  l.report = sink.text + error;
  fs::current_path(old);
  for (const kestrel::LineOrigin& line : r.lines) {
    l.lineStart[static_cast<size_t>(line.address & 0xFFFF)] = true;
    l.lineAddresses.push_back(line.address & 0xFFFF);
  }
  for (const kestrel::Definition& d : r.definitions)
    if (d.kind == kestrel::DefinitionKind::Variable && !d.library) l.globals.push_back(d);
  return l;
}

// The host as the debugger's Step drives the module: tokens up to the next
// line start, the console's output fetched, its input given from a seeded
// generator.
class Stepper {
 public:
  Stepper(RunHistory& h, TokenMachine& m, const Loaded& program, unsigned seed)
      : h_(h), m_(m), p_(program), input_(seed) {}
  std::string console;
  // One step of the host: a token (or the next request of a chain), its
  // request served, the step's end.  False once the program has ended.
  bool StepOnce() {
    MachineState s = m_.State();
    if (s != MachineState::ConsoleOutput && s != MachineState::ConsoleInput) s = h_.Step();
    if (s == MachineState::ConsoleOutput) {
      const bool chained = m_.Console().fetched == 0;
      (void)chained;
      // One request: its bytes (a chain's next character stays for the next step).
      do console += static_cast<char>(h_.FetchConsoleByte());
      while (m_.State() == MachineState::ConsoleOutput && m_.Console().fetched != 0);
    } else if (s == MachineState::ConsoleInput) {
      while (m_.State() == MachineState::ConsoleInput) h_.SupplyConsoleByte(static_cast<std::uint8_t>(input_() % 7));
    }
    h_.AtRest();
    s = m_.State();
    return s != MachineState::Halted && s != MachineState::Faulted;
  }
  // Steps until a line start, as the debugger's Step does.  False once the
  // program has ended (or faulted).
  bool Statement() {
    for (long guard = 0; guard < 2000000; ++guard) {
      if (!StepOnce()) return false;
      if (p_.lineStart[m_.Status().pc]) return true;
    }
    return false;
  }

 private:
  RunHistory& h_;
  TokenMachine& m_;
  const Loaded& p_;
  std::minstd_rand input_;
};

struct Point {
  long tokens;
  std::uint64_t digest;
  std::string console;
};

// Steps the whole program (at most `limit` statements), noting each
// statement's point, then goes back and forth at random and compares.
void BackAndForth(const std::string& name, const std::string& source, long interval, unsigned seed) {
  SCOPED_TRACE(name);
  TokenMachine m;
  const Loaded program = Load(m, source);
  ASSERT_TRUE(program.ok) << program.report;
  RunHistory h(m, RunHistory::kDefaultCapBytes, interval);
  h.Reset();
  Stepper step(h, m, program, seed);
  std::vector<Point> points{{m.TokensExecuted(), m.StateDigest(), std::string()}};
  RunHistory::Position last = h.Here();
  for (int n = 0; n < 400 && step.Statement(); ++n) {
    points.push_back({m.TokensExecuted(), m.StateDigest(), step.console});
    last = h.Here();
  }
  ASSERT_GT(points.size(), 2u);
  RunHistory::Landmarks marks;
  marks.lineStart = program.lineStart;
  // The end of a program lies past its last statement's start: from there.
  ASSERT_TRUE(h.GoTo(last));
  step.console = points.back().console;

  std::mt19937 random(seed);
  size_t at = points.size() - 1;
  for (int trial = 0; trial < 12; ++trial) {
    if (at < 2) break;                          // points[0] is the reset, no statement's start
    const size_t back = 1 + random() % (at - 1);  // 1 .. at-1 statements
    for (size_t k = 1; k <= back; ++k) {
      const RunHistory::Position target = h.Find(RunHistory::Back::Statement, marks);
      ASSERT_EQ(target.point, points[at - k].tokens) << "trial " << trial << ", back " << k;
      ASSERT_TRUE(h.GoTo(target));
    }
    at -= back;
    ASSERT_EQ(m.StateDigest(), points[at].digest) << "trial " << trial;
    ASSERT_EQ(h.OutputHere(), points[at].console);
    // Forward again, a random part of the way: the same machine, the same
    // console, no input asked for again.
    const size_t forward = random() % (points.size() - at);
    step.console = points[at].console;
    for (size_t k = 0; k < forward; ++k) {
      step.Statement();
      ++at;
      ASSERT_EQ(m.TokensExecuted(), points[at].tokens) << "trial " << trial;
      ASSERT_EQ(m.StateDigest(), points[at].digest) << "trial " << trial;
      ASSERT_EQ(step.console, points[at].console);
    }
  }
  EXPECT_EQ(h.Status().timelines, 1);  // going back and forth changed nothing
}

std::string Example(const char* file) {
  std::ifstream in(fs::path(KIT_EXAMPLES_DIR) / file);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(RunHistory, BackAndForthOverEveryExampleGivesTheSameRun) {
  for (const char* file : {"hello.bas", "loop.bas", "funcs.bas", "records.bas", "tasks.bas", "input.bas", "plot.bas"})
    for (long interval : {7L, 1000L})
      BackAndForth(std::string(file) + ", snapshots every " + std::to_string(interval), Example(file), interval, 11);
}

// Generated programs: loops, calls, EEPROM writes and reads, console input
// and output, at random sizes.
std::string Generated(unsigned seed) {
  std::mt19937 r(seed);
  std::string s =
      "LIBRARY VOLMAR.LIB\nGLOBAL WORD A\nGLOBAL WORD B\nGLOBAL BYTE K\n"
      "FUNCTION WORD MIX\nPARAMETER WORD X\nBEGIN\n  LET ( EXIT_VALUE + ( X " +
      std::to_string(r() % 50) + " ) )\nENDFUNCTION\nFUNCTION NONE MAIN\nBEGIN\n  INPUT ( K )\n";
  const int blocks = 2 + static_cast<int>(r() % 4);
  for (int b = 0; b < blocks; ++b) {
    switch (r() % 4) {
      case 0:
        s += "  LET ( A 0W )\n  WHILE < ( A " + std::to_string(3 + r() % 20) + "W )\n    LET ( B MIX ( A ) )\n"
             "    INCR ( A )\n  LOOP\n";
        break;
      case 1:
        s += "  EEPUT ( " + std::to_string(1000 + r() % 100) + "W B )\n  LET ( A EEWORD ( " +
             std::to_string(1000 + r() % 100) + "W ) )\n";
        break;
      case 2:
        s += "  PRINT ( A )\n  PRINTS ( \" \" )\n  PRINT ( K )\n  NEWLINE ( )\n";
        break;
      default:
        s += "  INPUT ( K )\n  LET ( B + ( B TOWORD ( K ) ) )\n";
        break;
    }
  }
  return s + "  PRINT ( B )\nENDFUNCTION\n";
}

TEST(RunHistory, BackAndForthOverGeneratedProgramsGivesTheSameRun) {
  for (unsigned seed = 1; seed <= 12; ++seed)
    BackAndForth("generated " + std::to_string(seed), Generated(seed), 1 + static_cast<long>(seed * 13 % 97), seed);
}

// Run Back finds the latest break point before now, or the latest change
// of a watched value (at the start of the statement that made it), else the
// history's start; Pass Back the latest line start at the same or an
// outer call level.
TEST(RunHistory, TheWaysBackFindWhatTheyLookFor) {
  TokenMachine m;
  const Loaded program = Load(m,
                              "LIBRARY VOLMAR.LIB\nGLOBAL WORD N\nGLOBAL WORD T\n"  // 1-3
                              "FUNCTION WORD TWICE\nPARAMETER WORD X\nBEGIN\n"     // 4-6
                              "  LET ( EXIT_VALUE + ( X X ) )\nENDFUNCTION\n"       // 7-8
                              "FUNCTION NONE MAIN\nBEGIN\n"                         // 9-10
                              "  LET ( N 0W )\n"                                    // 11
                              "  WHILE < ( N 5W )\n"                                // 12
                              "    LET ( T TWICE ( N ) )\n"                         // 13
                              "    INCR ( N )\n"                                    // 14
                              "  LOOP\n"                                            // 15
                              "ENDFUNCTION\n");
  ASSERT_TRUE(program.ok) << program.report;
  RunHistory h(m, RunHistory::kDefaultCapBytes, 5);
  h.Reset();
  Stepper step(h, m, program, 1);
  // Where each statement began, by address.
  std::vector<std::pair<long, int>> starts;  // (point, pc)
  while (step.Statement()) starts.emplace_back(m.TokensExecuted(), m.Status().pc);

  RunHistory::Landmarks marks;
  marks.lineStart = program.lineStart;
  marks.breakAt.assign(65536, false);
  // A break point on line 14 (INCR): Run Back stops at its last hit.
  const int incr = program.lineAddresses[program.lineAddresses.size() - 3];
  marks.breakAt[static_cast<size_t>(incr)] = true;
  long lastIncr = -1;
  for (const auto& [point, pc] : starts)
    if (pc == incr) lastIncr = point;
  ASSERT_GT(lastIncr, 0);
  EXPECT_EQ(h.Find(RunHistory::Back::Stop, marks).point, lastIncr);
  // Without break points, a watched N: where its last change began.
  marks.breakAt.assign(65536, false);
  marks.watched.push_back({program.globals[0].address, 2});
  EXPECT_EQ(h.Find(RunHistory::Back::Stop, marks).point, lastIncr);
  // Nothing to find: the start of the history.
  marks.watched.clear();
  EXPECT_EQ(h.Find(RunHistory::Back::Stop, marks).point, 0);
  // Pass Back from MAIN after a call: the statement before is TWICE's
  // last; over the call, the statement that made it.
  const int twice = program.lineAddresses[0];
  size_t call = 0;
  while (call + 1 < starts.size() && starts[call + 1].second != twice) ++call;
  ASSERT_LT(call + 3, starts.size());
  ASSERT_TRUE(h.GoTo(starts[call + 3].first));  // back in MAIN, after TWICE's two lines
  EXPECT_EQ(h.Find(RunHistory::Back::Statement, marks).point, starts[call + 2].first);
  EXPECT_EQ(h.Find(RunHistory::Back::OverCall, marks).point, starts[call].first);
}

// A value written in the past drops the history after it; the history
// then reaches only as far as that point, and the run goes on from there.
TEST(RunHistory, AChangeInThePastStartsANewTimeline) {
  TokenMachine m;
  const Loaded program = Load(m, Example("loop.bas"));
  ASSERT_TRUE(program.ok) << program.report;
  RunHistory h(m, RunHistory::kDefaultCapBytes, 16);
  h.Reset();
  Stepper step(h, m, program, 1);
  for (int i = 0; i < 30; ++i) step.Statement();
  const RunHistory::Info before = h.Status();
  RunHistory::Landmarks marks;
  marks.lineStart = program.lineStart;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(h.GoTo(h.Find(RunHistory::Back::Statement, marks)));
  const long past = m.TokensExecuted();
  EXPECT_EQ(h.Status().present, before.present);
  h.WriteRegister(static_cast<std::uint8_t>(program.globals[0].address), 9);
  const RunHistory::Info after = h.Status();
  EXPECT_EQ(after.timelines, 2);
  EXPECT_EQ(after.present, past);
  EXPECT_FALSE(h.GoTo(before.present));
  EXPECT_TRUE(step.Statement());
  EXPECT_GT(h.Status().present, past);
}

// A long run keeps within the cap: the oldest history goes first.
TEST(RunHistory, TheMemoryCapHoldsOnALongRun) {
  TokenMachine m;
  const Loaded program = Load(m,
                              "LIBRARY VOLMAR.LIB\nGLOBAL LONG N\nFUNCTION NONE MAIN\nBEGIN\n  LET ( N 0L )\n"
                              "  WHILE < ( N 200000L )\n    EEPUT ( 2000W N )\n    INCR ( N )\n  LOOP\nENDFUNCTION\n");
  ASSERT_TRUE(program.ok) << program.report;
  const std::size_t cap = 2u << 20;
  RunHistory h(m, cap, 4096);
  h.Reset();
  h.StartRunning();
  while (h.Run(100000) == MachineState::Running) {
  }
  const RunHistory::Info info = h.Status();
  EXPECT_EQ(m.State(), MachineState::Halted);
  EXPECT_LE(info.bytes, cap);
  EXPECT_GT(info.oldest, 0);  // the start went
  EXPECT_GT(info.present - info.oldest, 4096 * 5);
  // What is kept can be gone to.
  EXPECT_TRUE(h.GoTo(info.oldest + 1));
  EXPECT_FALSE(h.GoTo(info.oldest - 1));
}

}  // namespace
}  // namespace volsim
