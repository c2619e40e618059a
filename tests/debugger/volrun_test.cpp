// volrun end to end: the real serial port layer over pseudo-terminals, to
// the virtual module in-process (--sim) or in a volsim process, with the
// streams and exit statuses a script relies on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <sstream>

#include "debugger_fixtures.h"

namespace volmar::debugger::test {
namespace {

fs::path Bin(const char* name) { return fs::read_symlink("/proc/self/exe").parent_path() / name; }

struct Result {
  int status = -1;
  std::string out, err;
  double seconds = 0;
};

std::string Slurp(const fs::path& p) {
  std::ostringstream s;
  s << std::ifstream(p).rdbuf();
  return s.str();
}

Result Volrun(const fs::path& dir, const std::string& args, const std::string& input = "") {
  std::ofstream(dir / "in.txt") << input;
  const std::string command = Bin("volrun").string() + " " + args + " < " + (dir / "in.txt").string() + " > " +
                              (dir / "out.txt").string() + " 2> " + (dir / "err.txt").string();
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  Result r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = Slurp(dir / "out.txt");
  r.err = Slurp(dir / "err.txt");
  return r;
}

// A volsim process serving a module; its device path.
class VolsimProcess {
 public:
  explicit VolsimProcess(const std::vector<std::string>& args) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      const int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 2);
      static std::string exe;
      exe = Bin("volsim").string();
      std::vector<char*> argv{exe.data()};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(exe.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    char c;
    pollfd p{out[0], POLLIN, 0};
    while (::poll(&p, 1, 5000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') path += c;
    ::close(out[0]);
  }
  ~VolsimProcess() { Kill(); }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::string path;

 private:
  pid_t pid_ = -1;
};

class VolrunTest : public ::testing::Test {
 protected:
  void TearDown() override {}
};

TEST_F(VolrunTest, RunsEveryExampleOnTheVirtualModule) {
  const struct {
    const char *file, *input, *output;
  } cases[] = {
      {"hello.bas", "", "Hello from the Volmar virtual module\r\n"},
      {"funcs.bas", "", "gcd(1071, 462) = 21\r\n10! = 3628800\r\n12! = 479001600\r\n"},
      {"input.bas", "2\n30\n-4\n", "How many numbers? 2Number: 30Number: -4Total: 26\r\n"},
      {"loop.bas", "", nullptr},
      {"records.bas", "", nullptr},
      {"tasks.bas", "", nullptr},
  };
  for (const auto& c : cases) {
    CompiledProgram p(ExampleSource(c.file), fs::path(c.file).stem().string());
    ASSERT_TRUE(p.compiled) << p.report;
    const Result r = Volrun(p.dir, "--sim " + p.TokenFile(), c.input);
    EXPECT_EQ(r.status, 0) << c.file << "\n" << r.err;
    if (c.output != nullptr) {
      EXPECT_EQ(r.out, c.output) << c.file;
    }
    EXPECT_NE(r.err.find("Program Segment Verified: Identical to file."), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Illegal"), std::string::npos) << r.err;
    // The same console text as the module's own runner prints.
    if (std::string(c.input).empty()) {
      const std::string exec = Bin("volsim").string() + " --exec " + p.TokenFile() + " > " + (p.dir / "exec.txt").string();
      ASSERT_EQ(std::system(exec.c_str()), 0);
      EXPECT_EQ(r.out, Slurp(p.dir / "exec.txt")) << c.file;
    }
  }
}

// --plot-csv: the console's numbers as CSV rows while the program runs
// (cut short here by the time-out), the console on standard output as
// without it.
TEST_F(VolrunTest, PlotCsvHoldsTheNumbersOfTheConsoleLines) {
  CompiledProgram p(ExampleSource("plot.bas"), "plot");
  ASSERT_TRUE(p.compiled) << p.report;
  const fs::path csv = p.dir / "plot.csv";
  const Result r = Volrun(p.dir, "--sim --timeout 5 --plot-csv " + csv.string() + " " + p.TokenFile());
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string exec = Bin("volsim").string() + " --exec " + p.TokenFile() + " > " + (p.dir / "exec.txt").string();
  ASSERT_EQ(std::system(exec.c_str()), 0);
  // The console's complete lines (the time-out cuts the last one short)
  // are the program's, and each line with numbers has its row.
  const std::string complete = r.out.substr(0, r.out.rfind('\n') + 1);
  EXPECT_EQ(Slurp(p.dir / "exec.txt").rfind(complete, 0), 0u) << complete;

  std::istringstream rows(Slurp(csv)), console(complete);
  std::string row, line;
  ASSERT_TRUE(std::getline(rows, row));
  EXPECT_EQ(row, "line,time (s),position,envelope,lower");
  ASSERT_TRUE(std::getline(console, line));  // the header line
  int n = 0;
  double previous = 0;
  while (std::getline(console, line)) {
    ASSERT_TRUE(std::getline(rows, row)) << "no row for console line " << line;
    double x = 0, y = 0, z = 0, rowNumber = 0, seconds = 0, a = 0, b = 0, c = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf", &x, &y, &z), 3) << line;
    ASSERT_EQ(std::sscanf(row.c_str(), "%lf,%lf,%lf,%lf,%lf", &rowNumber, &seconds, &a, &b, &c), 5) << row;
    EXPECT_EQ(rowNumber, ++n);
    // When the line arrived: on the run's clock, in order, within the run.
    EXPECT_GE(seconds, previous) << row;
    EXPECT_LE(seconds, r.seconds) << row;
    previous = seconds;
    EXPECT_EQ(a, x) << row;
    EXPECT_EQ(b, y) << row;
    EXPECT_EQ(c, z) << row;
  }
  EXPECT_FALSE(std::getline(rows, row)) << "a row without its console line: " << row;
  EXPECT_GE(n, 10);

  const Result refused =
      Volrun(p.dir, "--sim --plot-csv " + (p.dir / "no" / "such.csv").string() + " " + p.TokenFile());
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("volrun: cannot write"), std::string::npos) << refused.err;
}

// A series that first comes in the middle of the run gets a column of its
// own, empty in the rows before it: the file has one header row.
TEST_F(VolrunTest, PlotCsvHasOneHeaderRowWhenASeriesComesLater) {
  CompiledProgram p(
      "LIBRARY VOLMAR.LIB\n"
      "FUNCTION NONE MAIN\n"
      "BEGIN\n"
      "  PRINTS ( \"a b\" )\n"
      "  NEWLINE ( )\n"
      "  PRINTS ( \"1 2\" )\n"
      "  NEWLINE ( )\n"
      "  PRINTS ( \"peak=9\" )\n"
      "  NEWLINE ( )\n"
      "  PRINTS ( \"3 4\" )\n"
      "  NEWLINE ( )\n"
      "ENDFUNCTION\n",
      "later");
  ASSERT_TRUE(p.compiled) << p.report;
  const fs::path csv = p.dir / "later.csv";
  const Result r = Volrun(p.dir, "--sim --plot-csv " + csv.string() + " " + p.TokenFile());
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream rows(Slurp(csv));
  std::vector<std::string> table;
  for (std::string row; std::getline(rows, row);) {
    // The times: a number in each row, left out here.
    const size_t time = row.find(',');
    const size_t after = row.find(',', time + 1);
    if (table.empty()) {
      table.push_back(row);
      continue;
    }
    double seconds = -1;
    EXPECT_EQ(std::sscanf(row.c_str() + time + 1, "%lf", &seconds), 1) << row;
    EXPECT_GE(seconds, 0) << row;
    table.push_back(row.substr(0, time) + row.substr(after));
  }
  EXPECT_EQ(table, (std::vector<std::string>{"line,time (s),a,b,peak", "1,1,2,", "2,,,9", "3,3,4,"}));
}

// The entry that finds no more input is answered with 0 and the run ends
// there with status 4; what the program printed after it on a module as
// fast as the virtual one is its own, and right.
TEST_F(VolrunTest, EndOfInputAnswersZeroAndEndsWithFour) {
  CompiledProgram p(ExampleSource("input.bas"), "input");
  const Result r = Volrun(p.dir, "--sim " + p.TokenFile(), "2\n5\n");
  EXPECT_EQ(r.status, 4) << r.err;
  const std::string whole = "How many numbers? 2Number: 5Number: 0Total: 5\r\n";
  EXPECT_EQ(r.out.rfind("How many numbers? 2Number: 5Number: 0", 0), 0u) << r.out;
  EXPECT_EQ(whole.rfind(r.out, 0), 0u) << r.out;
  EXPECT_NE(r.err.find("volrun: end of input"), std::string::npos) << r.err;
}

TEST_F(VolrunTest, VerifyNoRunAndTrace) {
  CompiledProgram p(ExampleSource("hello.bas"), "hello");
  Result r = Volrun(p.dir, "--sim --no-run " + p.TokenFile());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // A fresh virtual module holds no program: the compare fails.
  r = Volrun(p.dir, "--sim --verify " + p.TokenFile());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("Program Did NOT Verfify! Compare failed."), std::string::npos) << r.err;
  r = Volrun(p.dir, "--sim --trace 3 " + p.TokenFile());
  EXPECT_EQ(r.status, 0) << r.err;
  int steps = 0;  // status lines, among the program's own output
  for (size_t at = r.out.find("T>"); at != std::string::npos; at = r.out.find("T>", at + 1)) ++steps;
  EXPECT_EQ(steps, 3) << r.out;
}

TEST_F(VolrunTest, ArgumentsAndFilesThatCannotBeUsed) {
  CompiledProgram p(ExampleSource("hello.bas"), "hello");
  EXPECT_EQ(Volrun(p.dir, "").status, 2);
  EXPECT_EQ(Volrun(p.dir, "--sim --port COM1 " + p.TokenFile()).status, 2);
  EXPECT_EQ(Volrun(p.dir, "--sim --speed 300 " + p.TokenFile()).status, 2);
  EXPECT_EQ(Volrun(p.dir, "--sim --trace x " + p.TokenFile()).status, 2);
  EXPECT_EQ(Volrun(p.dir, "--sim --pace 300 " + p.TokenFile()).status, 2);
  EXPECT_EQ(Volrun(p.dir, "--port /dev/null --pace 9600 " + p.TokenFile()).status, 2);  // a pace is the virtual module's
  EXPECT_EQ(Volrun(p.dir, "--sim " + (p.dir / "none.tkn").string()).status, 2);
  std::ofstream(p.dir / "bad.tkn") << "01 zz\n";
  EXPECT_EQ(Volrun(p.dir, "--sim " + (p.dir / "bad.tkn").string()).status, 2);
  // Something that is no token file at all: its first message once, then
  // what volrun makes of it.
  std::ofstream text(p.dir / "text.tkn");
  for (int i = 0; i < 40; ++i) text << "This is a line of words, not of token bytes.\n";
  text.close();
  const Result notTokens = Volrun(p.dir, "--sim " + (p.dir / "text.tkn").string());
  EXPECT_EQ(notTokens.status, 2);
  EXPECT_EQ(notTokens.err, "\nERROR: illegal TOKEN character in: text\nvolrun: cannot load the token file " +
                               (p.dir / "text.tkn").string() + "\n");
  const Result help = Volrun(p.dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: volrun [OPTIONS] PROG.tkn"), std::string::npos);
  const Result noDevice = Volrun(p.dir, "--port /nonexistent/tty " + p.TokenFile());
  EXPECT_EQ(noDevice.status, 3);
  EXPECT_NE(noDevice.err.find("Comm Port Specified in Options Can't be Opened"), std::string::npos);
}

// The in-process virtual module answers as fast as the machine allows; a
// pace makes its line take a real line's time (10 bit times a byte), and
// the output is the same either way.
TEST_F(VolrunTest, APacedVirtualModuleTakesALinesTime) {
  CompiledProgram p(ExampleSource("hello.bas"), "hello");
  const auto timed = [&](const std::string& args) {
    const auto start = std::chrono::steady_clock::now();
    const Result r = Volrun(p.dir, args + p.TokenFile());
    return std::make_pair(r, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  };
  const auto [fast, fastSeconds] = timed("--sim --no-run ");
  const auto [paced, pacedSeconds] = timed("--sim --pace 9600 --no-run ");
  EXPECT_EQ(fast.status, 0) << fast.err;
  EXPECT_EQ(paced.status, 0) << paced.err;
  // A download and verify of the program's bytes: each byte, its echo
  // and the reply cross a 9600-baud line at least once.
  const double lineSeconds = 3.0 * p.TokenBytes() * 10 / 9600;
  EXPECT_GT(pacedSeconds - fastSeconds, lineSeconds * 0.9) << fastSeconds << " s fast, " << pacedSeconds << " s paced";
  const Result ran = Volrun(p.dir, "--sim --pace 19200 " + p.TokenFile());
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "Hello from the Volmar virtual module\r\n");
}

// --back after --trace goes back statement by statement through the run
// the virtual module recorded: each earlier statement's status line on
// standard output, the statements the trace passed, in reverse.
TEST_F(VolrunTest, BackGoesBackThroughTheTracedRun) {
  CompiledProgram p(ExampleSource("loop.bas"), "loop");
  const Result r = Volrun(p.dir, "--sim --trace 40 --back 3 " + p.TokenFile());
  EXPECT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> traced, back;
  // (the program's console shares standard output: a status line may
  // follow its text on the same line)
  for (std::string line; std::getline(lines, line);) {
    if (const size_t b = line.find("B>"); b != std::string::npos) back.push_back(line.substr(b));
    if (const size_t t = line.find("T>"); t != std::string::npos) traced.push_back(line.substr(t));
  }
  ASSERT_EQ(back.size(), 3u) << r.out;
  EXPECT_EQ(traced.size(), 40u);
  EXPECT_NE(back[0].find("LET ( SQUARE"), std::string::npos) << back[0];
  EXPECT_NE(back[1].find("WHILE <= ( I 10B )"), std::string::npos) << back[1];
  EXPECT_NE(back[2].find("LET ( I 1B )"), std::string::npos) << back[2];
  // Past the start of the history it stops, and says so.
  const Result far = Volrun(p.dir, "--sim --trace 10 --back 50 " + p.TokenFile());
  EXPECT_EQ(far.status, 0) << far.err;
  EXPECT_NE(far.err.find("the history holds no earlier one"), std::string::npos) << far.err;
  EXPECT_EQ(Volrun(p.dir, "--sim --back 2 " + p.TokenFile()).status, 2);                // without --trace
  EXPECT_EQ(Volrun(p.dir, "--port /dev/null --trace 3 --back 2 " + p.TokenFile()).status, 2);  // not the virtual module
}

TEST_F(VolrunTest, WithoutAPortTheSettingsChoose) {
  CompiledProgram p(ExampleSource("hello.bas"), "hello");
  VolsimProcess module({});
  ASSERT_FALSE(module.path.empty());
  const fs::path settings = p.dir / "Volmar.INI";
  // COM3 is the module's pseudo-terminal; then the settings' port itself.
  std::ofstream(settings) << "[Settings]\nComPort=3\n[Ports]\nCOM3=" << module.path << "\n";
  ::setenv("VOLMAR_SETTINGS", settings.c_str(), 1);
  Result r = Volrun(p.dir, "--port com3 --no-run " + p.TokenFile());
  EXPECT_EQ(r.status, 0) << r.err;
  r = Volrun(p.dir, p.TokenFile());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Hello from the Volmar virtual module\r\n");
  std::ofstream(settings) << "[Settings]\nComPort=3\n[Ports]\nVirtual=1\n";
  r = Volrun(p.dir, p.TokenFile());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Hello from the Volmar virtual module\r\n");
  ::unsetenv("VOLMAR_SETTINGS");
}

TEST_F(VolrunTest, NoModuleAnsweringEndsWithThree) {
  CompiledProgram p(ExampleSource("hello.bas"), "hello");
  VolsimProcess module({"--fault", "silent-after:0"});
  ASSERT_FALSE(module.path.empty());
  const Result r = Volrun(p.dir, "--port " + module.path + " " + p.TokenFile());
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_LT(r.seconds, 1.0 + 5.0 + 1.0);
}

TEST_F(VolrunTest, AVanishingDeviceEndsTheRunWithFourWithinTwoSeconds) {
  CompiledProgram p(
      "LIBRARY VOLMAR.LIB\nGLOBAL WORD N\nFUNCTION NONE MAIN\nBEGIN\n  WHILE == ( 0 0 )\n    INCR ( N )\n  LOOP\n"
      "ENDFUNCTION\n",
      "forever");
  ASSERT_TRUE(p.compiled) << p.report;
  VolsimProcess module({"--pace", "line"});
  ASSERT_FALSE(module.path.empty());
  std::ofstream(p.dir / "in.txt") << "";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string out = (p.dir / "out.txt").string(), err = (p.dir / "err.txt").string();
    ::freopen(out.c_str(), "w", stdout);
    ::freopen(err.c_str(), "w", stderr);
    const std::string exe = Bin("volrun").string();
    ::execl(exe.c_str(), exe.c_str(), "--port", module.path.c_str(), p.TokenFile().c_str(), nullptr);
    ::_exit(127);
  }
  // Wait until the program runs, then pull the plug.
  for (int i = 0; i < 200 && Slurp(p.dir / "err.txt").find("Executing:") == std::string::npos; ++i) ::usleep(50'000);
  ASSERT_NE(Slurp(p.dir / "err.txt").find("Executing:"), std::string::npos) << Slurp(p.dir / "err.txt");
  const auto unplugged = std::chrono::steady_clock::now();
  module.Kill();
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - unplugged).count();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4) << Slurp(p.dir / "err.txt");
  EXPECT_LT(seconds, 2.0);
}

TEST_F(VolrunTest, CtrlCStopsTheRunCleanly) {
  CompiledProgram p(
      "LIBRARY VOLMAR.LIB\nGLOBAL WORD N\nFUNCTION NONE MAIN\nBEGIN\n  WHILE == ( 0 0 )\n    INCR ( N )\n  LOOP\n"
      "ENDFUNCTION\n",
      "forever");
  ASSERT_TRUE(p.compiled) << p.report;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string err = (p.dir / "err.txt").string();
    ::freopen(err.c_str(), "w", stderr);
    ::freopen("/dev/null", "w", stdout);
    const std::string exe = Bin("volrun").string();
    ::execl(exe.c_str(), exe.c_str(), "--sim", p.TokenFile().c_str(), nullptr);
    ::_exit(127);
  }
  for (int i = 0; i < 200 && Slurp(p.dir / "err.txt").find("Executing:") == std::string::npos; ++i) ::usleep(50'000);
  ASSERT_NE(Slurp(p.dir / "err.txt").find("Executing:"), std::string::npos);
  const auto interrupted = std::chrono::steady_clock::now();
  ::kill(pid, SIGINT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - interrupted).count();
  ASSERT_TRUE(WIFEXITED(status));  // not killed by the signal: it stopped and closed the port itself
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_LT(seconds, 1.0);
}

// A program that prints 30 rows of products, four volrun --sim at once
// while three other processes keep both cores busy: every run downloads,
// runs and prints exactly, and says so with status 0.
TEST_F(VolrunTest, ExactOutputWhileOtherProcessesLoadTheCores) {
  CompiledProgram p(
      "LIBRARY VOLMAR.LIB\nGLOBAL BYTE I\nGLOBAL WORD P\nFUNCTION NONE MAIN\nBEGIN\n  LET ( I 1B )\n"
      "  WHILE <= ( I 30B )\n    LET ( P * ( TOWORD ( I ) 5W ) )\n    PRINT ( I )\n    PRINTS ( \" x 5 = \" )\n"
      "    PRINT ( P )\n    NEWLINE ( )\n    INCR ( I )\n  LOOP\nENDFUNCTION\n",
      "products");
  ASSERT_TRUE(p.compiled) << p.report;
  std::string expected;
  for (int i = 1; i <= 30; ++i) expected += std::to_string(i) + " x 5 = " + std::to_string(5 * i) + "\r\n";
  auto load = std::make_unique<CoreLoad>(3);
  std::vector<pid_t> runs;
  for (int i = 0; i < 4; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const std::string n = std::to_string(i);
      const std::string out = (p.dir / ("out" + n)).string(), err = (p.dir / ("err" + n)).string();
      ::freopen(out.c_str(), "w", stdout);
      ::freopen(err.c_str(), "w", stderr);
      ::freopen("/dev/null", "r", stdin);
      const std::string exe = Bin("volrun").string();
      ::execl(exe.c_str(), exe.c_str(), "--sim", "--speed", "19200", p.TokenFile().c_str(), nullptr);
      ::_exit(127);
    }
    runs.push_back(pid);
  }
  std::vector<int> statuses;
  for (pid_t pid : runs) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  load.reset();
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(statuses[static_cast<size_t>(i)], 0) << Slurp(p.dir / ("err" + n));
    EXPECT_EQ(Slurp(p.dir / ("out" + n)), expected) << Slurp(p.dir / ("err" + n));
  }
}

// A module that falls silent in the middle of a download or a verify: the
// failed transfer ends the run at once with status 1.
TEST_F(VolrunTest, ASilentModuleEndsAFailedTransferWithOne) {
  std::string body;
  for (int i = 0; i < 12; ++i) body += "  LET ( N + ( N 1W ) )\n";
  CompiledProgram p("LIBRARY VOLMAR.LIB\nGLOBAL WORD N\nFUNCTION NONE MAIN\nBEGIN\n" + body + "ENDFUNCTION\n", "hundred");
  ASSERT_TRUE(p.compiled) << p.report;
  for (const char* after : {"silent-after:40", "silent-after:400"}) {
    VolsimProcess module({"--fault", after});
    ASSERT_FALSE(module.path.empty());
    const Result r = Volrun(p.dir, "--port " + module.path + " " + p.TokenFile());
    EXPECT_EQ(r.status, 1) << after << "\n" << r.err;
    const bool said = r.err.find("Program Did NOT") != std::string::npos ||
                      r.err.find("Error Downloading") != std::string::npos ||
                      r.err.find("Program ASM Did NOT") != std::string::npos;
    EXPECT_TRUE(said) << after << "\n" << r.err;
    EXPECT_LT(r.seconds, 12.0) << after;
  }
}

// The virtual module tells of a program fault outside the serial line:
// volrun logs it with its source line and ends with status 5.  With the
// line map beside the token file the line is named as editors read a
// compiler's messages, FILE:LINE; without it, by the symbol file's text.
TEST_F(VolrunTest, AProgramFaultEndsWithFiveAndNamesItsLine) {
  CompiledProgram p(
      "LIBRARY VOLMAR.LIB\nGLOBAL WORD X\nFUNCTION NONE MAIN\nBEGIN\n  PRINTS ( \"before\" )\n  LET ( X 0W )\n"
      "  LET ( X / ( 10W X ) )\n  PRINTS ( \"after\" )\nENDFUNCTION\n",
      "divide");
  ASSERT_TRUE(p.compiled) << p.report;
  const std::string exec = Bin("volsim").string() + " --exec " + p.TokenFile() + " > /dev/null 2> " +
                           (p.dir / "exec.txt").string();
  // With the map: the file and line.
  Result r = Volrun(p.dir, "--sim " + p.TokenFile());
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_EQ(r.out, "before");
  EXPECT_NE(r.err.find("divide.bas:7: fault: division by zero at "), std::string::npos) << r.err;
  EXPECT_NE(std::system(exec.c_str()), 0);
  EXPECT_NE(Slurp(p.dir / "exec.txt").find("divide.bas:7: fault: division by zero at "), std::string::npos)
      << Slurp(p.dir / "exec.txt");
  // Without it: the symbol file's line.
  fs::remove(p.dir / "divide.map");
  r = Volrun(p.dir, "--sim " + p.TokenFile());
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_NE(r.err.find("Program fault on the virtual module: division by zero at "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(": LET ( X / ( 10W X ) )\n"), std::string::npos) << r.err;
  EXPECT_NE(std::system(exec.c_str()), 0);
  EXPECT_NE(Slurp(p.dir / "exec.txt").find(", in the source line at "), std::string::npos) << Slurp(p.dir / "exec.txt");
}

// The log says which line speed the link uses and where it came from.
TEST_F(VolrunTest, TheLineSpeedAndItsOriginAreLogged) {
  CompiledProgram p(ExampleSource("hello.bas"), "hello");
  std::istringstream tokens(Slurp(p.TokenFile()));
  std::ofstream plain(p.dir / "plain.tkn"), slow(p.dir / "slow.tkn");
  slow << "#DLSPEED=0\n";
  for (std::string line; std::getline(tokens, line);)
    if (line.rfind("#DLSPEED", 0) != 0) plain << line << "\n", slow << line << "\n";
  plain.close();
  slow.close();
  const struct {
    std::string args, line;
  } cases[] = {
      {(p.dir / "plain.tkn").string(), "Line speed 19200 baud (the default)\n"},
      {"--speed 9600 " + (p.dir / "plain.tkn").string(), "Line speed 9600 baud (--speed)\n"},
      {(p.dir / "slow.tkn").string(), "Line speed 9600 baud (the token file's #DLSPEED)\n"},
  };
  for (const auto& c : cases) {
    const Result r = Volrun(p.dir, "--sim --no-run " + c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << c.args << "\n" << r.err;
  }
}

TEST_F(VolrunTest, TimeoutEndsAFreeRun) {
  CompiledProgram p(
      "LIBRARY VOLMAR.LIB\nGLOBAL WORD N\nFUNCTION NONE MAIN\nBEGIN\n  WHILE == ( 0 0 )\n    INCR ( N )\n  LOOP\n"
      "ENDFUNCTION\n",
      "forever");
  const Result r = Volrun(p.dir, "--sim --timeout 0.5 " + p.TokenFile());
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace volmar::debugger::test
