// The module against a host that follows the debugger's link primitives
// and protocol engine to the letter, on a simulated millisecond clock: the
// echo check with its 4 ms limit, the QUERY-synchronised send with its
// drain and 1.5 s limit, the request/reply exchange, the status read, the
// download and verify chain, a trace step and the console requests.  A
// conversation is good when the host logs no protocol complaint.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compile_run.h"
#include "module_link.h"
#include "programs/program_run.h"
#include "token_machine.h"

namespace {

namespace fs = std::filesystem;
using namespace volsim;
using namespace volsim::protocol;

// The host engine's states: the six transfer states act on whichever byte arrives, TRACE steps on
// a QUERY, and the rest answer a QUERY in Engine's second switch.
enum EngineState { IDLE, RESET, EXE1, DOWNLOAD, ERR, TRACE = 9, COMPARE, EXE2 = 13, TRACE2, DOWNLOAD_SEG, COMPARE_SEG,
                   DOWNLOAD_ASM, COMPARE_ASM };

// start goes out only in the addressed header of later segments; segment 0 is sent behind a bare
// CMD_DOWNLOAD, which writes from token 0, so the tests leave its start at 0.
struct Segment {
  int start;
  std::vector<std::uint8_t> bytes;
};

class SimHost {
 public:
  SimHost(ModuleLink& link, int format) : link_(link), format_(format) {}

  std::int64_t t = 0;
  // Starting in EXE2 makes the module's first QUERY log the connection and read the status.
  EngineState state = EXE2;
  std::vector<std::string> log;
  std::string console;
  std::deque<long> entries;  // what the user types at each input request
  // Milliseconds ticked before answering any input request except CON_IKEY; beyond 500 the last
  // input byte must wait for the module's next QUERY in SendCommand.
  int userDelayMs = 0;
  std::vector<Segment> segments;
  std::vector<std::uint16_t> asmWords;
  // -1 until a status read succeeds; StatusRead resets mp to -1 and uses it as its success flag.
  int pc = -1, tr = -1, sp = -1, mp = -1;

  // The link thread, for `ms` of simulated time.
  void Run(int ms) {
    const std::int64_t end = t + ms;
    // Run can end past t + ms, since a Read or engine action begun before the end runs to
    // completion.
    while (t < end) {
      const int b = Read();
      // A timeout (-1) and a byte of value 0 are both skipped; any other byte restarts the
      // interval that SendCommand and WaitReply time from.
      if (b > 0) {
        lastQuery_ = t;
        Engine(static_cast<std::uint8_t>(b));
      }
    }
  }
  // Complaints in the log.
  std::vector<std::string> Complaints() const {
    std::vector<std::string> bad;
    // Each line is reported once, at its first matching word; "NOT" catches the transfer failures
    // and "Re-Sync" every protocol resync.
    for (const std::string& l : log)
      for (const char* word : {"Illegal", "Timeout", "Unexpected", "Did not", "Re-Sync", "NOT", "ERROR", "Error"})
        if (l.find(word) != std::string::npos) {
          bad.push_back(l);
          break;
        }
    return bad;
  }
  bool Logged(const std::string& text) const {
    // A whole-line match, not a substring search.
    for (const std::string& l : log)
      if (l == text) return true;
    return false;
  }

 private:
  // ---- the line -----------------------------------------------------------
  void Tick() {
    // The link is polled once per simulated millisecond, so whatever it has due by t is queued at
    // that millisecond.
    ++t;
    Deliver(link_.Poll(t));
  }
  void Deliver(const Bytes& bytes) { rx_.insert(rx_.end(), bytes.begin(), bytes.end()); }
  // Receive's result is the module's immediate answer to b, queued behind the bytes already
  // waiting.
  void Write(std::uint8_t b) { Deliver(link_.Receive(b, t)); }
  // A one-byte read: a byte as soon as there is one, else -1 after 50 ms.
  int Read() {
    const std::int64_t end = t + 50;
    while (rx_.empty()) {
      if (t >= end) return -1;
      Tick();
    }
    const int b = rx_.front();
    rx_.pop_front();
    return b;
  }

  // ---- primitives ---------------------------------------------------------
  void Back(std::uint8_t b) {
    // The extra Tick puts the byte on a fresh millisecond. At least one Read (up to 50 ms) is
    // made, later ones only while under 4 ms have passed since the write, and bytes other than the
    // echo are dropped. The log tells whether a wrong byte or nothing came last.
    Tick();
    Write(b);
    const std::int64_t written = t;
    int last = -1;
    for (bool first = true;; first = false) {
      if (!first && t - written >= 4) break;
      last = Read();
      if (last == b) return;
    }
    log.push_back(last >= 0 ? "Illegal Protocol Character in BACK" : "Timeout waiting for echo in BACK");
  }
  void SendCommand(std::uint8_t b) {
    // After 500 ms without a byte from the module, the host first drains until 50 ms of silence
    // (giving up after 2.5 s of steady traffic), then, only while state is not IDLE and for up to
    // 1.5 s since the last byte, waits for the next byte, which must be QUERY before the command
    // goes out.
    if (t - lastQuery_ > 500) {
      const std::int64_t start = t;
      while (Read() >= 0) {
        lastQuery_ = t;
        if (t - start >= 2500) {
          log.push_back("Timeout waiting for command QUERY hole.");
          break;
        }
      }
      int last = -1;
      while (state != IDLE) {
        if (t - lastQuery_ >= 1500) {
          log.push_back("Timeout waiting for QUERY retry.");
          state = IDLE;
          return;
        }
        last = Read();
        if (last >= 0) break;
      }
      if (last == QUERY)
        lastQuery_ = t;
      else
        log.push_back("Unexpected value received when expecting QUERY.");
    }
    Back(b);
  }
  // Returns the first byte to arrive; after 1.5 s without one since lastQuery_ it logs, drops to
  // IDLE and returns 0, which fails every BYTE_ACK and QUERY check of the callers.
  int WaitReply() {
    for (;;) {
      const int r = Read();
      if (r >= 0) {
        if (r == QUERY) lastQuery_ = t;
        return r;
      }
      if (t - lastQuery_ >= 1500) {
        log.push_back("Timeout waiting for QUERY retry.");
        state = IDLE;
        return 0;
      }
    }
  }
  int Exchange(std::uint8_t b) {
    Back(b);
    // The 1.5 s reply limit counts from the echoed send, not from the module's last byte.
    lastQuery_ = t;
    return WaitReply();
  }
  int GetValue(std::uint8_t location) {
    // GETVALUE must be acknowledged with BYTE_ACK; the reply to the address byte is the register
    // value.
    if (Exchange(GETVALUE) != BYTE_ACK) {
      log.push_back("Did not receive BYTE_ACK in GETVALUE");
      return -1;
    }
    const int v = Exchange(location);
    // Format 0 sends one extra byte after the value, so after 10 ms that byte is read and dropped,
    // keeping it from being taken as the next reply.
    if (format_ == 0) {
      for (int i = 0; i < 10; ++i) Tick();
      Read();
    }
    return v;
  }
  // Drops anything pending and sends CMD_CONTINUE, which a module at command level answers with
  // QUERY; StatusRead ignores the result and simply tries again.
  bool ProtocolResync() {
    log.push_back("Debug Protocol Re-Sync...");
    rx_.clear();
    SendCommand(CMD_CONTINUE);
    const int r = WaitReply();
    return r == QUERY;
  }
  void StatusRead() {
    // Reads pcHigh, pcLow, tr, sp and mp in that order; the first failure makes all later values
    // -1, and the round repeats after a resync until mp is read or 8 s have passed. pc joins the
    // halves: hi 0x12 and lo 0x34 give 0x1234.
    const auto a = TokenMachine::StatusAddressesOf(format_);
    mp = -1;
    const std::int64_t start = t;
    while (mp < 0 && t - start < 8000) {
      const int hi = GetValue(a.pcHigh), lo = hi < 0 ? -1 : GetValue(a.pcLow);
      tr = lo < 0 ? -1 : GetValue(a.tr);
      sp = tr < 0 ? -1 : GetValue(a.sp);
      mp = sp < 0 ? -1 : GetValue(a.mp);
      pc = lo < 0 ? -1 : hi * 256 + lo;
      if (mp < 0) ProtocolResync();
    }
  }

  // ---- console ------------------------------------------------------------
  bool HandleConsoleRequest(std::uint8_t code) {
    // Treats a byte the module sent instead of QUERY as a console request, returning false for an
    // unknown code. Output data is fetched one byte per CMD_CONTINUE, most significant first;
    // input is answered from entries.
    int outLength = -1, inLength = -1;
    switch (code) {
      case CON_OCHR: case CON_O8: case CON_O8X: outLength = 1; break;
      case CON_O16: case CON_O16X: outLength = 2; break;
      case CON_O32: case CON_O32X: case CON_OFLT: outLength = 4; break;
      case CON_O64: case CON_O64X: outLength = 8; break;
      // CON_ACK carries no data: the module only echoes the CMD_CONTINUE, so Back is used instead
      // of Exchange.
      case CON_ACK: Back(CMD_CONTINUE); return true;
      case CON_I8: case CON_I8X: case CON_ICHR: case CON_IKEY: inLength = 1; break;
      case CON_I16: case CON_I16X: inLength = 2; break;
      case CON_I32: case CON_I32X: case CON_IFLT: inLength = 4; break;
      case CON_I64: case CON_I64X: inLength = 8; break;
      default: return false;
    }
    if (outLength > 0) {
      std::uint32_t v = 0;
      // v keeps 32 bits, so an 8-byte output keeps only its low four bytes; CON_O16 data 01 2C
      // gives 0x012C and the text "300", and CON_O8 0xFE gives "254", since only a full 32-bit
      // value turns negative.
      for (int i = 0; i < outLength; ++i) v = v << 8 | static_cast<std::uint8_t>(Exchange(CMD_CONTINUE));
      console += code == CON_OCHR ? std::string(1, static_cast<char>(v)) : std::to_string(static_cast<std::int32_t>(v));
      return true;
    }
    if (code != CON_IKEY)
      for (int i = 0; i < userDelayMs; ++i) Tick();  // the user types; the link thread waits
    // An empty entries list answers 0.
    const long value = entries.empty() ? 0 : entries.front();
    if (!entries.empty()) entries.pop_front();
    console += std::to_string(value);
    const auto wide = static_cast<std::int64_t>(value);
    // The value goes most significant byte first: every byte but the last through Exchange, whose
    // BYTE_ACK reply is not checked, and the last through SendCommand, since the module only
    // echoes it and after a slow user a QUERY must be awaited first. -4 in four bytes is FF FF FF,
    // then FC; one-byte inputs skip this loop.
    for (int i = inLength - 1; i > 0; --i) Exchange(static_cast<std::uint8_t>(wide >> (8 * i)));
    SendCommand(static_cast<std::uint8_t>(wide));
    return true;
  }

  // ---- the engine ---------------------------------------------------------
  void Engine(std::uint8_t b) {
    // Transfer states start on whatever byte arrives; a full image runs DOWNLOAD_ASM, COMPARE_ASM,
    // DOWNLOAD, DOWNLOAD_SEG for each later segment, COMPARE, COMPARE_SEG for each later segment,
    // then TRACE2.
    switch (state) {
      // Segment 0 uses the bare header: the command's reply goes to SegmentPhase, which sends the
      // length next.
      case DOWNLOAD: SegmentPhase(false, 0, Exchange(CMD_DOWNLOAD)); return;
      case COMPARE: SegmentPhase(true, 0, Exchange(CMD_COMPARE)); return;
      case DOWNLOAD_SEG: case COMPARE_SEG: {
        const int a = segments[segment_].start;
        // The addressed header is CMD_DOWNLOAD, two zero bytes, the space code and the start high
        // then low, so 0x1200 goes out as 12, 00; the compare pass sends the same header, which
        // the module then verifies rather than stores.
        for (int x : {int{CMD_DOWNLOAD}, 0, 0, int{SPACE_TOKENS}, a >> 8})
          if (Exchange(static_cast<std::uint8_t>(x)) != BYTE_ACK) return Fail("Header Error");
        SegmentPhase(state == COMPARE_SEG, segment_, Exchange(static_cast<std::uint8_t>(a & 0xFF)));
        return;
      }
      case DOWNLOAD_ASM: case COMPARE_ASM: {
        // Words go to address 0x4000 (0x40, then 0x00), with the same header for store and verify.
        for (int x : {int{CMD_DOWNLOAD}, 0, 0, int{SPACE_ASM}, 0x40})
          if (Exchange(static_cast<std::uint8_t>(x)) != BYTE_ACK) return Fail("ASM Header Error");
        WordPhase(state == COMPARE_ASM, Exchange(0x00));
        return;
      }
      case TRACE:
        // Any other byte in TRACE falls through to console handling.
        if (b == QUERY) return MonitorStep();
        break;
      default:
        break;
    }
    if (b != QUERY) {
      if (!HandleConsoleRequest(b)) log.push_back("Illegal Protocol Character " + std::to_string(b));
      return;
    }
    switch (state) {
      case IDLE: SendCommand(CMD_CONTINUE); break;
      // Pending bytes are dropped before the reset, and EXE2 makes the QUERY that follows it
      // connect.
      case RESET: rx_.clear(); SendCommand(CMD_RESET); state = EXE2; break;
      // Staying in EXE2 while the program runs means its console requests are served and the QUERY
      // sent when it ends reconnects.
      case EXE1: SendCommand(CMD_EXECUTE); state = EXE2; break;
      case ERR: SendCommand(CMD_CONTINUE); state = IDLE; StatusRead(); break;
      case EXE2: log.push_back("Connected to Volmar..."); StatusRead(); state = IDLE; break;
      case TRACE2: StatusRead(); state = IDLE; break;
      default: break;
    }
  }
  // ERR makes the next QUERY send CMD_CONTINUE and read the status, so the host ends IDLE.
  void Fail(const std::string& what) {
    log.push_back("Program Did NOT transfer: " + what);
    state = ERR;
  }
  // r is the reply to the header's last byte. The length goes high then low, 300 as 01 2C, and
  // each data byte must get BYTE_ACK; in a compare a differing byte gets another reply, and the
  // loop stops at the first one.
  void SegmentPhase(bool compare, int s, int r) {
    segment_ = s;
    if (r != BYTE_ACK) return Fail("Header Error0");
    const auto& bytes = segments[s].bytes;
    const int length = static_cast<int>(bytes.size());
    if (Exchange(static_cast<std::uint8_t>(length >> 8)) != BYTE_ACK) return Fail("Header Error1");
    r = Exchange(static_cast<std::uint8_t>(length & 0xFF));
    for (int i = 0; r == BYTE_ACK && i < length; ++i) r = Exchange(bytes[i]);
    if (r != BYTE_ACK) return Fail(compare ? "Compare failed" : "Download failed");
    log.push_back(compare ? "Program Segment Verified: Identical to file." : "Program Segment Downloaded....");
    // More segments go on with their addressed headers; the last download starts the verify from
    // segment 0 again, and the last compare ends in TRACE2.
    if (s + 1 < static_cast<int>(segments.size())) {
      segment_ = s + 1;
      state = compare ? COMPARE_SEG : DOWNLOAD_SEG;
    } else {
      state = compare ? TRACE2 : COMPARE;
    }
  }
  // Like SegmentPhase, with a word count and each word high byte first: 40 words send 00 28, and
  // 0x3F70 goes as 3F, 70.
  void WordPhase(bool compare, int r) {
    if (r != BYTE_ACK) return Fail("ASM Header Error0");
    const int n = static_cast<int>(asmWords.size());
    if (Exchange(static_cast<std::uint8_t>(n >> 8)) != BYTE_ACK) return Fail("ASM Header Error1");
    r = Exchange(static_cast<std::uint8_t>(n & 0xFF));
    for (int i = 0; r == BYTE_ACK && i < n; ++i) {
      r = Exchange(static_cast<std::uint8_t>(asmWords[i] >> 8));
      if (r == BYTE_ACK) r = Exchange(static_cast<std::uint8_t>(asmWords[i] & 0xFF));
    }
    if (r != BYTE_ACK) return Fail("ASM failed");
    log.push_back(compare ? "Program ASM Verified: Identical to file." : "Program ASM Downloaded. Verifying....");
    // A store is verified by repeating the header; after the verify the token segments follow.
    state = compare ? DOWNLOAD : COMPARE_ASM;
  }
  void MonitorStep() {
    // A plain step answers with QUERY; anything else is a console request, after which QUERY must
    // be the first byte within 8 s.
    const int r = Exchange(CMD_STEP);
    if (r != QUERY) {
      if (!HandleConsoleRequest(static_cast<std::uint8_t>(r))) {
        log.push_back("Illegal Protocol Character in MON");
        return;
      }
      int more = -1;
      for (const std::int64_t start = t; more < 0 && t - start < 8000;) more = Read();
      if (more != QUERY) {
        log.push_back("Illegal Protocol Character in MONC");
        return;
      }
    }
    StatusRead();
    state = IDLE;
    SendCommand(CMD_CONTINUE);
  }

  ModuleLink& link_;
  int format_;
  // Bytes received from the module and not yet read.
  std::deque<std::uint8_t> rx_;
  // Time of the module's last byte or of the last echoed send, from which the 500 ms and 1.5 s
  // limits count.
  std::int64_t lastQuery_ = 0;
  // The segment the next addressed header is for.
  int segment_ = 0;
};

struct Module {
  // Members are built in declaration order, each from the one before, so the order must stay; the
  // reset's output is dropped, so the host's first byte comes from Poll.
  explicit Module(int format) : machine(format), adapter(machine), link(adapter), host(link, format) {
    host.log.clear();
    (void)link.Reset(0);
  }
  TokenMachine machine;
  MachineAdapter<TokenMachine> adapter;
  ModuleLink link;
  SimHost host;
};

// Compiles an example (or `source`, when given) and loads it into the
// machine with the stack check on; the load's error.
std::string LoadProgram(TokenMachine& machine, const std::string& name, const std::string& source = "") {
  // Report lines are discarded; a failed compile shows only through the load's error.
  struct Sink : kestrel::ReportSink {
    void AddReportLine(const std::string&, kestrel::LineKind) override {}
  } sink;
  char tmpl[] = "/tmp/volsim-host-XXXXXX";
  const fs::path dir = ::mkdtemp(tmpl);
  if (source.empty())
    fs::copy_file(fs::path(KIT_EXAMPLES_DIR) / name, dir / name);
  else
    std::ofstream(dir / name) << source;
  // The compiler writes its outputs into the current directory, so the folder stays current until
  // the token file is loaded.
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  ::setenv("VOLMAR_LIBDIR", KIT_LIBRARY_DIR, 1);
  kestrel::CompileOptions options;
  options.primaryPath = name;
  kestrel::CompileRun(options, sink);
  std::string error;
  machine.LoadTokenFile((dir / kestrel::RunFiles.tokenFile).string(), error);
  machine.SetLineDepths(programs::CompiledLineDepths());
  fs::current_path(old);
  fs::remove_all(dir);
  return error;
}

TEST(HostConversation, ConnectsAndIdlesWithoutComplaint) {
  // Format 0 adds the extra byte after each GETVALUE value.
  for (int format : {0, 3}) {
    Module m(format);
    m.host.Run(5000);
    EXPECT_TRUE(m.host.Logged("Connected to Volmar...")) << format;
    EXPECT_EQ(m.host.state, IDLE);
    // The host's status read must match the machine's own registers.
    EXPECT_EQ(m.host.mp, m.machine.Status().mp) << format;
    EXPECT_EQ(m.host.pc, m.machine.Status().pc) << format;
    EXPECT_EQ(m.host.Complaints(), std::vector<std::string>{}) << format;
  }
}

TEST(HostConversation, DownloadsAssemblyWordsAndTwoSegmentsThenVerifies) {
  Module m(3);
  m.host.Run(1000);
  m.host.segments.resize(2);
  // 300 bytes make a length of 01 2C; the values wrap within a byte.
  for (int i = 0; i < 300; ++i) m.host.segments[0].bytes.push_back(static_cast<std::uint8_t>(i * 7 + 0x70));
  m.host.segments[1].start = 0x1200;
  for (int i = 0; i < 100; ++i) m.host.segments[1].bytes.push_back(static_cast<std::uint8_t>(0x90 - i));
  for (int i = 0; i < 40; ++i) m.host.asmWords.push_back(static_cast<std::uint16_t>(0x3F70 + i * 0x101));
  // The first second connected and left the host IDLE; DOWNLOAD_ASM starts the full
  // store-and-verify chain on the next QUERY.
  m.host.state = DOWNLOAD_ASM;
  m.host.Run(5000);
  EXPECT_EQ(m.host.Complaints(), std::vector<std::string>{});
  EXPECT_TRUE(m.host.Logged("Program ASM Verified: Identical to file."));
  EXPECT_TRUE(m.host.Logged("Program Segment Verified: Identical to file."));
  EXPECT_EQ(m.host.state, IDLE) << "the verify ends in a status read";
  for (const Segment& s : m.host.segments)
    for (std::size_t i = 0; i < s.bytes.size(); ++i)
      ASSERT_EQ(m.machine.ReadToken(static_cast<std::uint16_t>(s.start + i)), s.bytes[i]);
  for (std::size_t i = 0; i < m.host.asmWords.size(); ++i) ASSERT_EQ(m.machine.ReadAsmWord(static_cast<int>(i)), m.host.asmWords[i]);

  // A verify against a different image fails and the host recovers.
  m.host.segments[1].bytes.back() ^= 1;
  // Segment 0 verifies, segment 1 fails on its last byte, and ERR brings the host back to IDLE
  // through a status read.
  m.host.state = COMPARE;
  m.host.Run(3000);
  // Only the failure counts, since the earlier run added no complaints.
  EXPECT_EQ(m.host.Complaints(), std::vector<std::string>{"Program Did NOT transfer: Compare failed"});
  EXPECT_EQ(m.host.state, IDLE);
}

TEST(HostConversation, ExecutesAProgramWithConsoleInputAndReconnectsAtItsEnd) {
  Module m(3);
  ASSERT_EQ(LoadProgram(m.machine, "input.bas"), "");
  m.host.entries = {2, 300, -4};
  m.host.userDelayMs = 3000;  // slower than the host's 500 ms: its send waits for a QUERY
  m.host.state = RESET;
  m.host.Run(1000);
  // The program starts on the next QUERY, with the host in EXE2 while it runs.
  m.host.state = EXE1;
  m.host.Run(20000);
  // Each entry follows its prompt, and the total 296 is 300 + -4.
  EXPECT_EQ(m.host.console, "How many numbers? 2Number: 300Number: -4Total: 296\r\n");
  EXPECT_EQ(m.host.Complaints(), std::vector<std::string>{});
  EXPECT_EQ(m.machine.State(), MachineState::Halted);
  EXPECT_EQ(m.host.state, IDLE) << "the ended program's QUERY reconnects the debugger";
}

TEST(HostConversation, OneByteInputAfterASlowUserWaitsForTheModulesQuery) {
  Module m(3);
  ASSERT_EQ(LoadProgram(m.machine, "byte.bas",
                        "LIBRARY VOLMAR.LIB\nGLOBAL BYTE B\nFUNCTION NONE MAIN\nBEGIN\n"
                        "  INPUT ( B )\n  INPUT ( B )\n  PRINT ( B )\nENDFUNCTION\n"),
            "");
  // A one-byte input goes out entirely through SendCommand, so after the 2 s delay it waits for a
  // QUERY; the console shows 7, 200, then the printed 200.
  m.host.entries = {7, 200};
  m.host.userDelayMs = 2000;
  m.host.state = RESET;
  m.host.Run(1000);
  m.host.state = EXE1;
  m.host.Run(10000);
  EXPECT_EQ(m.host.console, "7200200");
  EXPECT_EQ(m.host.Complaints(), std::vector<std::string>{});
  EXPECT_EQ(m.machine.State(), MachineState::Halted) << m.machine.FaultText();
}

TEST(HostConversation, TracesAProgramOneTokenAtATime) {
  // Format 0 adds the extra value byte to every status read of every step.
  Module m(0);
  ASSERT_EQ(LoadProgram(m.machine, "hello.bas"), "");
  m.host.state = RESET;
  m.host.Run(1000);
  int traces = 0;
  // Each round sets TRACE so the next QUERY makes one step with its status read, up to 400 steps.
  while (m.machine.State() != MachineState::Halted && traces < 400) {
    m.host.state = TRACE;
    m.host.Run(300);
    ++traces;
  }
  EXPECT_EQ(m.host.console, "Hello from the Volmar virtual module\r\n");
  EXPECT_EQ(m.host.Complaints(), std::vector<std::string>{});
  // The last step's status read saw the halted program's pc.
  EXPECT_EQ(m.host.pc, m.machine.Status().pc);
}

}  // namespace
