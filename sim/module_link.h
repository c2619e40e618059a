// The module's side of the serial debug protocol: a byte-driven state
// machine around a token machine.  Every host byte goes in through
// Receive(), which returns what the module sends back (always the echo
// first); Poll() lets time pass (repeated QUERYs, a program running
// freely, its console requests, abandoned commands).  No I/O, no clocks:
// the caller supplies the time in milliseconds, so tests drive it byte by
// byte and volsim drives it from a pseudo-terminal.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "protocol.h"
#include "token_machine.h"

namespace volsim {

namespace protocol = volmar::protocol;
inline constexpr int kAsmBaseAddress = protocol::kAsmBaseAddress;

using Bytes = std::vector<std::uint8_t>;

// What the link needs of a machine.  TokenMachine is used through
// MachineAdapter below; tests may script their own.
class ModuleMachine {
 public:
  virtual ~ModuleMachine() = default;
  virtual volmar::RegisterFormat RegisterFormat() const = 0;
  virtual std::uint8_t ReadToken(std::uint16_t address) const = 0;
  virtual void WriteToken(std::uint16_t address, std::uint8_t value) = 0;
  virtual std::uint16_t ReadAsmWord(int index) const = 0;
  virtual void WriteAsmWord(int index, std::uint16_t word) = 0;
  virtual std::uint8_t ReadRegister(std::uint8_t address) const = 0;
  virtual void WriteRegister(std::uint8_t address, std::uint8_t value) = 0;
  virtual void Reset() = 0;
  virtual MachineState State() const = 0;
  virtual MachineState Step() = 0;
  virtual MachineState Run(long maxTokens) = 0;
  virtual void StartRunning() = 0;
  virtual void Stop() = 0;
  virtual const ConsoleRequest& Console() const = 0;
  virtual std::uint8_t FetchConsoleByte() = 0;
  virtual void FinishConsoleRequest() = 0;
  virtual void SupplyConsoleByte(std::uint8_t byte) = 0;
  // A step of the host has ended: the module is back at command level
  // where a debugger may stop (a recording notes it).
  virtual void AtRest() {}
  // Why the machine stopped on a fault ("division by zero at 0011"), and
  // the faulting token's address (-1: none).
  virtual std::string FaultText() const { return std::string(); }
  virtual int FaultAddress() const { return -1; }
};

template <class M>
class MachineAdapter final : public ModuleMachine {
 public:
  explicit MachineAdapter(M& m) : m_(m) {}
  volmar::RegisterFormat RegisterFormat() const override { return m_.RegisterFormat(); }
  std::uint8_t ReadToken(std::uint16_t a) const override { return m_.ReadToken(a); }
  void WriteToken(std::uint16_t a, std::uint8_t v) override { m_.WriteToken(a, v); }
  std::uint16_t ReadAsmWord(int i) const override { return m_.ReadAsmWord(i); }
  void WriteAsmWord(int i, std::uint16_t w) override { m_.WriteAsmWord(i, w); }
  std::uint8_t ReadRegister(std::uint8_t a) const override { return m_.ReadRegister(a); }
  void WriteRegister(std::uint8_t a, std::uint8_t v) override { m_.WriteRegister(a, v); }
  void Reset() override { m_.Reset(); }
  MachineState State() const override { return m_.State(); }
  MachineState Step() override { return m_.Step(); }
  MachineState Run(long n) override { return m_.Run(n); }
  void StartRunning() override { m_.StartRunning(); }
  void Stop() override { m_.Stop(); }
  const ConsoleRequest& Console() const override { return m_.Console(); }
  std::uint8_t FetchConsoleByte() override { return m_.FetchConsoleByte(); }
  void FinishConsoleRequest() override { m_.FinishConsoleRequest(); }
  void SupplyConsoleByte(std::uint8_t b) override { m_.SupplyConsoleByte(b); }
  std::string FaultText() const override { return m_.FaultText(); }
  int FaultAddress() const override { return m_.FaultAddress(); }

 private:
  M& m_;
};

struct LinkTiming {
  int queryPeriodMs = 250;     // QUERY repeat while waiting unanswered
  int continueQueryMs = 20;    // QUERY after a CMD_CONTINUE that had nothing to do
  int idleQueryMs = 20;        // ... after one that follows another (the host is idle)
  int commandTimeoutMs = 2000; // a command left unfinished this long is abandoned
  int requestRepeatMs = 1000;  // an output request not taken up is sent again
  long runSlice = 20000;       // tokens per Poll() while the program runs freely
};

class ModuleLink {
 public:
  // What the module is doing, as far as the link is concerned.
  enum class Phase {
    InReset,        // DTR held low: deaf and silent
    Waiting,        // stopped at command level, sending QUERY
    Header,         // inside a download or compare header
    Data,           // receiving the bytes of a transfer
    GetLocation,    // GETVALUE: location expected
    SetLocation,    // SETVALUE: location expected
    SetValue,       // SETVALUE: value expected
    Running,        // the program runs freely
    ConsoleOutput,  // an output request waits for CMD_CONTINUE fetches
    ConsoleInput,   // an input request waits for the host's bytes
  };

  explicit ModuleLink(ModuleMachine& machine, LinkTiming timing = {});

  // A host byte arrived; returns the module's bytes, the echo first.
  Bytes Receive(std::uint8_t byte, std::int64_t nowMs);
  // Time has passed; returns what the module sends of its own accord.
  Bytes Poll(std::int64_t nowMs);
  // DTR went low: the module is held in reset.
  void HoldReset();
  // Reset (power-on, or DTR raised again): the machine is reset and
  // stopped, and the module sends QUERY at once.
  Bytes Reset(std::int64_t nowMs);

  // The machine was put back to an earlier point of its run (outside the
  // protocol): whatever the module was doing is forgotten, it stands at
  // command level and says QUERY.
  Bytes AtCommandLevel(std::int64_t nowMs);
  // The timing from now on (a QUERY already due keeps its time).
  void SetTiming(const LinkTiming& timing) { t_ = timing; }
  const LinkTiming& Timing() const { return t_; }

  Phase CurrentPhase() const { return phase_; }
  // A fault of the program since the last call: the machine's fault text
  // and address.  A real module cannot say so on the line; the virtual
  // module tells its host this way, outside the serial protocol.
  bool TakeFault(std::string& text, int& address);
  // The earliest time at which Poll() may have something to do; nowMs
  // itself while the program runs.
  std::int64_t NextDueMs(std::int64_t nowMs) const;

 private:
  enum class HeaderStep { First, Second, Space, AddrHigh, AddrLow, LenHigh, LenLow };
  enum class Space { Tokens, Asm };

  void Command(std::uint8_t byte, std::int64_t nowMs, Bytes& out);
  void HeaderByte(std::uint8_t byte, std::int64_t nowMs, Bytes& out);
  void DataByte(std::uint8_t byte, std::int64_t nowMs, Bytes& out);
  void StartTransfer(bool compare, Space space, int start, Bytes& out, std::int64_t nowMs);
  void Reject(std::int64_t nowMs, Bytes& out);
  void ResetModule(std::int64_t nowMs, Bytes& out);
  void BackToWaiting(std::int64_t nowMs, Bytes& out, bool queryNow);
  void AfterMachine(bool fromStep, std::int64_t nowMs, Bytes& out);
  void ConsoleOutputByte(std::uint8_t byte, std::int64_t nowMs, Bytes& out);
  void ConsoleInputByte(std::uint8_t byte, std::int64_t nowMs, Bytes& out);

  ModuleMachine& m_;
  LinkTiming t_;
  Phase phase_ = Phase::Waiting;
  std::int64_t nextQueryMs_ = 0;   // Waiting / ConsoleInput: next QUERY
  std::int64_t lastByteMs_ = 0;    // mid-command: time of the last host byte
  std::int64_t requestSentMs_ = 0; // ConsoleOutput: when the code was sent

  // Transfer in progress.
  std::uint8_t command_ = 0;
  HeaderStep step_ = HeaderStep::First;
  std::uint8_t first_ = 0;
  Space space_ = Space::Tokens;
  bool compare_ = false;
  int address_ = 0;      // token address or word index of the next byte
  long remaining_ = 0;   // bytes still expected
  bool highByte_ = true; // assembly words: high byte next
  std::uint8_t pendingHigh_ = 0;
  // Kind memory: addressed headers always come with CMD_DOWNLOAD.
  bool tokenCompare_ = false;   // kind of the last unaddressed token header
  bool lastWasAsmWrite_ = false; // the previous transfer stored assembly words

  std::uint8_t location_ = 0;  // SETVALUE
  bool fromStep_ = false;      // the console request came from CMD_STEP
  bool idleHost_ = false;      // the host's last byte was a CMD_CONTINUE at command level
  int fetched_ = 0;            // output bytes fetched of the current request
  std::int64_t lastFetchMs_ = 0;
  bool faultPending_ = false;  // the machine faulted and nobody took the fault yet
};

// Paces bytes at a line speed: 10 bit times a byte (8N1).  A speed of 0
// lets every byte through at once.
class LinePacer {
 public:
  explicit LinePacer(int baud = 0) { SetBaud(baud); }
  void SetBaud(int baud);
  int Baud() const { return baud_; }
  void Push(const Bytes& bytes, std::int64_t nowUs);
  // Bytes whose time has come.
  Bytes Pop(std::int64_t nowUs);
  bool Empty() const { return queue_.empty(); }
  // Time at which the next byte may leave, or -1 when nothing waits.
  std::int64_t NextDueUs() const;

 private:
  int baud_ = 0;
  std::int64_t byteUs_ = 0;
  std::int64_t lineFreeUs_ = 0;
  std::deque<std::pair<std::int64_t, std::uint8_t>> queue_;
};

}  // namespace volsim
