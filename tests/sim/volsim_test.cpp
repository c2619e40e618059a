// volsim end to end: the module served on a real pseudo-terminal, reached
// through its device path with termios as a host reaches a serial port;
// and --exec with the console on standard input and output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/compiler.h"
#include "line_depth_file.h"
#include "module_link.h"
#include "programs/program_run.h"
#include "scratch_folder.h"
#include "sim/hex_text.h"
#include "token_machine.h"

namespace {

namespace fs = std::filesystem;
using namespace volsim::protocol;

fs::path VolsimPath() { return fs::read_symlink("/proc/self/exe").parent_path() / "volsim"; }


// volsim serving on a pseudo-terminal, and the host's end of the line.
class ServedModule {
 public:
  explicit ServedModule(const std::vector<std::string>& args) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      std::vector<char*> argv;
      static std::string exe;
      exe = VolsimPath().string();
      argv.push_back(exe.data());
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    // The first line of standard output names the device.
    char c;
    pollfd p{out[0], POLLIN, 0};
    while (poll(&p, 1, 5000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') path_ += c;
    close(out[0]);
    fd_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
    if (fd_ >= 0) SetSpeed(B9600);
  }
  ~ServedModule() {
    if (fd_ >= 0) close(fd_);
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Connected() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

  void SetSpeed(speed_t speed) {
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    tcsetattr(fd_, TCSANOW, &t);
  }
  void Discard() { tcflush(fd_, TCIFLUSH); }
  // Everything the module sends within `ms`, or until `count` bytes came.
  std::vector<std::uint8_t> Read(int ms, std::size_t count = SIZE_MAX) {
    std::vector<std::uint8_t> got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < count) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
      std::uint8_t b;
      if (read(fd_, &b, 1) == 1) got.push_back(b);
    }
    return got;
  }
  // Sends one byte and collects the `count` bytes of the module's answer.
  std::string Exchange(std::uint8_t byte, std::size_t count) {
    EXPECT_EQ(write(fd_, &byte, 1), 1);
    return Hex(Read(1000, count));
  }
  // Waits for a QUERY, then starts a command.
  bool AwaitQuery() {
    for (std::uint8_t b : Read(1500, 1)) return b == QUERY;
    return false;
  }
  int Interrupt() {
    kill(pid_, SIGINT);
    int status = 0;
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10'000);
    }
    return -2;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  bool ended_ = false;
  std::string path_;
};

// Compiles an example with the kit's library into `dir` with its line
// depth file beside the token file (same name, ".stk"), for volsim's stack
// check; the token file, and the run's outcome in `compiled`.
fs::path CompileExample(const fs::path& dir, const std::string& name, kestrel::CompileResult* compiled = nullptr) {
  struct Sink : kestrel::ReportSink {
    void AddReportLine(const std::string&, kestrel::LineKind) override {}
  } sink;
  fs::copy_file(fs::path(KIT_EXAMPLES_DIR) / name, dir / name);
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  ::setenv("VOLMAR_LIBDIR", KIT_LIBRARY_DIR, 1);
  kestrel::CompileOptions options;
  options.primaryPath = name;
  options.writeLineDepths = true;
  const kestrel::CompileResult result = kestrel::CompileRun(options, sink);
  const fs::path tkn = dir / result.files.tokenFile;
  fs::current_path(old);
  EXPECT_FALSE(result.failed) << name;
  if (compiled) *compiled = result;
  return tkn;
}

TEST(Volsim, ServesTheProtocolOnAPseudoTerminal) {
  ServedModule m({"--format", "0"});
  ASSERT_TRUE(m.Connected()) << "no device from volsim: '" << m.Path() << "'";
  EXPECT_EQ(m.Path().rfind("/dev/", 0), 0u);
  m.Discard();
  // The module repeats QUERY while it waits; the host answers one.
  ASSERT_TRUE(m.AwaitQuery());
  EXPECT_EQ(m.Exchange(CMD_RESET, 2), "FA 70");
  EXPECT_EQ(m.Exchange(SETVALUE, 2), "CA 90");
  EXPECT_EQ(m.Exchange(0x21, 2), "21 90");
  EXPECT_EQ(m.Exchange(0x5A, 2), "5A 90");
  EXPECT_EQ(m.Exchange(GETVALUE, 2), "BA 90");
  EXPECT_EQ(m.Exchange(0x21, 3), "21 5A 00");  // format 0: one extra byte
  // A short download, acknowledged byte by byte, QUERY at its end.
  std::string replies;
  for (std::uint8_t b : {CMD_DOWNLOAD, std::uint8_t{0x00}, std::uint8_t{0x02}, std::uint8_t{0x11}})
    replies += m.Exchange(b, 2) + " ";
  replies += m.Exchange(0x22, 3);
  EXPECT_EQ(replies, "9A 90 00 90 02 90 11 90 22 90 70");

  // Line speed 0 drops DTR: the module is silent until it is raised, then
  // starts again with QUERY; a command it was in the middle of is gone.
  EXPECT_EQ(m.Exchange(GETVALUE, 2), "BA 90");
  m.SetSpeed(B0);
  usleep(200'000);
  m.Discard();
  EXPECT_EQ(Hex(m.Read(400)), "");
  m.SetSpeed(B9600);
  EXPECT_EQ(Hex(m.Read(200, 1)), "70");
  EXPECT_EQ(m.Exchange(CMD_DOWNLOAD, 2), "9A 90");
  EXPECT_EQ(m.Interrupt(), 0);
}

TEST(Volsim, RunsAPreloadedProgramWithItsConsoleOverTheLine) {
  kit::test::ScratchFolder dir;
  const fs::path tkn = CompileExample(dir.path(), "hello.bas");
  ServedModule m({"--check-stack", fs::path(tkn).replace_extension(".stk").string(), tkn.string()});
  ASSERT_TRUE(m.Connected());
  m.Discard();
  ASSERT_TRUE(m.AwaitQuery());
  EXPECT_EQ(m.Exchange(CMD_RESET, 2), "FA 70");
  EXPECT_EQ(m.Exchange(CMD_EXECUTE, 1), "DA");
  // Console output requests: each data byte fetched with CMD_CONTINUE.
  std::string text;
  for (int requests = 0; requests < 200; ++requests) {
    const std::vector<std::uint8_t> code = m.Read(1000, 1);
    ASSERT_EQ(code.size(), 1u) << text;
    if (code[0] == QUERY) break;  // the program ended
    ASSERT_TRUE(code[0] == CON_OCHR || code[0] == CON_ACK) << Hex(code) << " after " << text;
    if (code[0] == CON_ACK) {
      EXPECT_EQ(m.Exchange(CMD_CONTINUE, 1), "8A");
      continue;
    }
    const std::string reply = m.Exchange(CMD_CONTINUE, 2);
    ASSERT_EQ(reply.substr(0, 3), "8A ");
    text += static_cast<char>(std::stoi(reply.substr(3), nullptr, 16));
  }
  EXPECT_EQ(text, "Hello from the Volmar virtual module\r\n");
  EXPECT_EQ(m.Interrupt(), 0);
}

// The host's step: CMD_STEP answered by QUERY, or by one console request
// whose bytes it fetches, then QUERY.
TEST(Volsim, StepsThroughACompiledProgramOneRequestPerStep) {
  kit::test::ScratchFolder dir;
  volsim::TokenMachine machine;
  std::string error;
  const fs::path tkn = CompileExample(dir.path(), "hello.bas");
  ASSERT_TRUE(machine.LoadTokenFile(tkn.string(), error)) << error;
  std::vector<volsim::ExpectedDepth> lines;
  ASSERT_TRUE(volsim::LoadLineDepthFile(fs::path(tkn).replace_extension(".stk").string(), lines, error)) << error;
  machine.SetLineDepths(lines);
  volsim::MachineAdapter<volsim::TokenMachine> adapter(machine);
  volsim::ModuleLink link(adapter);
  std::int64_t now = 0;
  ASSERT_EQ(Hex(link.Reset(now)), "70");
  std::string text;
  int steps = 0;
  while (machine.State() != volsim::MachineState::Halted && steps < 500) {
    ++steps;
    const volsim::Bytes r = link.Receive(CMD_STEP, ++now);
    ASSERT_EQ(r.size(), 2u);
    ASSERT_EQ(r[0], CMD_STEP);
    if (r[1] == QUERY) continue;
    ASSERT_EQ(r[1], CON_OCHR) << "step " << steps;
    const volsim::Bytes f = link.Receive(CMD_CONTINUE, ++now);
    ASSERT_EQ(f.size(), 3u) << Hex(f);
    EXPECT_EQ(f[0], CMD_CONTINUE);
    EXPECT_EQ(f[2], QUERY);
    text += static_cast<char>(f[1]);
  }
  EXPECT_EQ(machine.State(), volsim::MachineState::Halted) << machine.FaultText();
  EXPECT_EQ(text, "Hello from the Volmar virtual module\r\n");
}

TEST(Volsim, PacedBytesLeaveNoFasterThanTheLine) {
  struct Case {
    const char* pace;
    speed_t hostSpeed;
    int minimumMs;  // 206 bytes of ten bit times each
  };
  for (const Case c : {Case{"9600", B9600, 214}, Case{"19200", B9600, 107}, Case{"line", B19200, 107}}) {
    ServedModule m({"--pace", c.pace});
    ASSERT_TRUE(m.Connected());
    m.SetSpeed(c.hostSpeed);
    m.Discard();
    ASSERT_TRUE(m.AwaitQuery());
    // 100 data bytes: 206 bytes come back.
    const auto start = std::chrono::steady_clock::now();
    std::string last;
    for (std::uint8_t b : {CMD_DOWNLOAD, std::uint8_t{0x00}, std::uint8_t{100}}) last = m.Exchange(b, 2);
    for (int i = 0; i < 100; ++i) last = m.Exchange(static_cast<std::uint8_t>(i), i == 99 ? 3 : 2);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(last, "63 90 70") << c.pace;
    EXPECT_GE(ms, c.minimumMs) << c.pace;
    EXPECT_LT(ms, 2000) << c.pace;
    EXPECT_EQ(m.Interrupt(), 0);
  }
}

struct ExecResult {
  int status;
  std::string out, err;
};

ExecResult Exec(const fs::path& dir, const std::string& args, const std::string& input) {
  std::ofstream(dir / "in.txt") << input;
  const std::string command = VolsimPath().string() + " " + args + " < " + (dir / "in.txt").string() + " > " +
                              (dir / "out.txt").string() + " 2> " + (dir / "err.txt").string();
  const int status = std::system(command.c_str());
  auto slurp = [&](const char* name) {
    std::ostringstream s;
    s << std::ifstream(dir / name).rdbuf();
    return s.str();
  };
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp("out.txt"), slurp("err.txt")};
}

TEST(Volsim, ExecRunsAProgramWithTheConsoleOnTheTerminal) {
  kit::test::ScratchFolder dir;
  const fs::path input = CompileExample(dir.path(), "input.bas");
  const std::string check = " --check-stack " + fs::path(input).replace_extension(".stk").string();
  ExecResult r = Exec(dir.path(), "--exec " + input.string() + check, "2\n30\n-4\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // Input that is not typed on a terminal is shown as if it were.
  EXPECT_EQ(r.out, "How many numbers? 2\r\nNumber: 30\r\nNumber: -4\r\nTotal: 26\r\n");
  // End of input gives 0: no numbers to add.
  r = Exec(dir.path(), "--exec " + input.string() + check, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "How many numbers? Total: 0\r\n");
}

TEST(Volsim, ExecExitStatusTellsTheEnd) {
  kit::test::ScratchFolder dir;
  struct Case {
    const char* file;
    const char* text;    // nullptr: no such file
    const char* depths;  // a line depth file for --check-stack, or nullptr
    int status;
    const char* err;
  };
  const Case cases[] = {
      {"halts.tkn", "04 00 06 00\nFF D2\n", nullptr, 0, ""},
      {"faults.tkn", "04 00 06 00\nFF EE\n", nullptr, 1, "volsim: fault: bad token FFEE at 0004\n"},
      {"garbage.tkn", "04 00 XY\n", nullptr, 2, nullptr},
      {"missing.tkn", nullptr, nullptr, 2, nullptr},
      {"halts.tkn", "04 00 06 00\nFF D2\n", "; MAIN\n0004 0 0\n", 0, ""},
      {"halts.tkn", "04 00 06 00\nFF D2\n", "0004 1 0\n", 1,
       "volsim: fault: stack out of balance at a line start: slots 0 (expected 1), bytes 0 (expected 0) at 0004\n"},
      {"halts.tkn", "04 00 06 00\nFF D2\n", "0004 1\n", 2, nullptr},
  };
  for (const Case& c : cases) {
    if (c.text != nullptr) std::ofstream(dir.path() / c.file) << c.text;
    std::string args = std::string("--exec ") + (dir.path() / c.file).string();
    if (c.depths != nullptr) {
      std::ofstream(dir.path() / "depths.stk") << c.depths;
      args += " --check-stack " + (dir.path() / "depths.stk").string();
    }
    const ExecResult r = Exec(dir.path(), args, "");
    EXPECT_EQ(r.status, c.status) << c.file << ": " << r.err;
    if (c.err != nullptr) {
      EXPECT_EQ(r.err, c.err) << c.file;
    }
    EXPECT_EQ(r.out, "") << c.file;
  }
  const ExecResult usage = Exec(dir.path(), "--format 9", "");
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("usage: volsim"), std::string::npos);
}

// The line depth file holds what the compile run's table holds, and a
// malformed one is refused naming its line.
TEST(Volsim, LineDepthFilesCarryTheCompilersDepths) {
  kit::test::ScratchFolder dir;
  kestrel::CompileResult result;
  const fs::path tkn = CompileExample(dir.path(), "funcs.bas", &result);
  const std::vector<volsim::ExpectedDepth> compiled = programs::CompiledLineDepths(result);
  std::vector<volsim::ExpectedDepth> read;
  std::string error;
  ASSERT_TRUE(volsim::LoadLineDepthFile(fs::path(tkn).replace_extension(".stk").string(), read, error)) << error;
  ASSERT_EQ(read.size(), compiled.size());
  EXPECT_GT(read.size(), 10u);
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].address, compiled[i].address) << i;
    EXPECT_EQ(read[i].slots, compiled[i].slots) << i;
    EXPECT_EQ(read[i].bytes, compiled[i].bytes) << i;
    EXPECT_EQ(read[i].gosub, compiled[i].gosub) << i;
  }
  struct Bad {
    const char* text;
    const char* line;
  };
  for (const Bad& b : {Bad{"0012 1 2\n0014 1\n", "line 2"}, Bad{"; note\n\nZZ 0 0\n", "line 3"},
                       Bad{"0012 1 2 CALL\n", "line 1"}, Bad{"10000 0 0\n", "line 1"},
                       Bad{"0012 -1 0\n", "line 1"}, Bad{"0012 1 2 GOSUB x\n", "line 1"}}) {
    std::ofstream(dir.path() / "bad.stk") << b.text;
    EXPECT_FALSE(volsim::LoadLineDepthFile((dir.path() / "bad.stk").string(), read, error)) << b.text;
    EXPECT_NE(error.find(b.line), std::string::npos) << error;
  }
  EXPECT_FALSE(volsim::LoadLineDepthFile((dir.path() / "none.stk").string(), read, error));
}

}  // namespace
