// The virtual module's token machine: token memory, assembly words, the
// register file laid out by register format, and an interpreter for the
// tokens the compiler emits together with the operation tokens of the
// kit's library.  Plain C++; the serial protocol lives beside it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "register_map.h"

namespace volsim {

inline constexpr int kTokenMemorySize = 65536;
inline constexpr int kAsmWordArea = 4096;
inline constexpr int kRegisterFileSize = 256;

enum class MachineState {
  Stopped,        // waiting for the host (after reset, a step, or a stop)
  Running,        // executing freely
  ConsoleOutput,  // a console output request waits for its bytes to be fetched
  ConsoleInput,   // a console input request waits for the host's bytes
  Halted,         // the program ended (MAIN returned)
  Faulted,        // the program stopped on a fault; see FaultText()
};

// A console request of the running program.  Output data bytes are held
// most significant first; an input request expects `replyLength` bytes,
// most significant first.
struct ConsoleRequest {
  std::uint8_t code = 0;
  std::uint8_t data[8] = {};
  int dataLength = 0;   // output bytes in data
  int fetched = 0;      // output bytes fetched so far
  int replyLength = 0;  // input bytes expected
  int received = 0;     // input bytes received so far
  std::uint8_t reply[8] = {};
};

// What the compiler expects of the stacks at the first token of a source
// line: the slots and value bytes above the frame base of the procedure the
// line belongs to (above the two link slots of its call; the task's bottom
// in MAIN).
struct ExpectedDepth {
  std::uint16_t address;  // the line's first token
  int slots;
  int bytes;
  bool gosub;  // the line is a GOSUB: the link slots its call pushes stay until RETURN
};

struct StatusRegisters {
  std::uint16_t pc;
  std::uint8_t tr, sp, mp;
};

class TokenMachine {
 public:
  explicit TokenMachine(volmar::RegisterFormat format = volmar::kLibraryRegisterFormat);

  volmar::RegisterFormat RegisterFormat() const { return format_; }
  // Unset takes the library's format.
  void SetRegisterFormat(volmar::RegisterFormat format);
  using StatusAddresses = volmar::StatusAddresses;

  // Memory the host downloads.
  std::uint8_t ReadToken(std::uint16_t address) const { return tokens_[address]; }
  void WriteToken(std::uint16_t address, std::uint8_t value) { tokens_[address] = value; }
  std::uint16_t ReadAsmWord(int index) const;
  void WriteAsmWord(int index, std::uint16_t word);
  // Loads a token file (.tkn) straight into memory; false with a reason.
  bool LoadTokenFile(const std::string& path, std::string& error);

  // Reset as by power-on or a DTR pulse: the program counter comes from
  // the STARTUP vector at token address 0; stacks, tasks, RAM and the rest
  // of the register file are cleared; token memory and assembly words stay.
  // The machine is Stopped.
  void Reset();

  // The register file as GETVALUE and SETVALUE see it, status registers
  // included.
  std::uint8_t ReadRegister(std::uint8_t address) const;
  void WriteRegister(std::uint8_t address, std::uint8_t value);
  // A program location (0..255) through the register map.
  std::uint8_t ReadLocation(int location) const {
    return ReadRegister(static_cast<std::uint8_t>(volmar::RegisterMap(format_, location)));
  }
  StatusRegisters Status() const;

  MachineState State() const { return state_; }
  // Executes one token; the state afterwards tells why it stopped (a
  // console request, the end, a fault) or is Stopped.
  MachineState Step();
  // Executes freely until the program needs the console, ends, faults,
  // Stop() is called, or `maxTokens` tokens have run (then still Running).
  MachineState Run(long maxTokens);
  void StartRunning();  // Stopped -> Running
  void Stop();          // Running -> Stopped

  // Console requests.
  const ConsoleRequest& Console() const { return console_; }
  // Next output data byte, most significant first.  After the last one the
  // request is done: a text being printed then chains its next character
  // as a new request (the machine stays in ConsoleOutput with nothing
  // fetched yet); otherwise the machine returns to the state it came from.
  std::uint8_t FetchConsoleByte();
  // Completes a request without data (CON_ACK) or skips the rest of one.
  void FinishConsoleRequest();
  // One input byte, most significant first; after the last the value is
  // delivered to the program.
  void SupplyConsoleByte(std::uint8_t byte);

  // The stack check: before the first token of each listed line the
  // current task's stacks must be as deep as the compiler expects (above
  // the frame base, plus the link slots of GOSUBs still open), else the
  // machine faults naming the address and both depths.  The list belongs
  // to the program in token memory and stays over resets; an empty list
  // turns the check off (the default).
  void SetLineDepths(const std::vector<ExpectedDepth>& lines);
  bool StackCheckOn() const;

  const std::string& FaultText() const { return fault_; }
  // The address of the token that faulted, or -1.
  int FaultAddress() const { return faultAt_; }
  long TokensExecuted() const { return executed_; }

  // The whole execution state -- token memory and assembly words, RAM and
  // registers, the tasks and their stacks, the console request, the fault
  // and the token count -- to come back to: what a recording of the run
  // keeps.  Token memory and assembly words are shared with `previous`
  // when they did not change since it.  The stack check's line list is
  // the program's, not the run's: it is neither kept nor restored.
  struct Snapshot;
  std::shared_ptr<const Snapshot> TakeSnapshot(const std::shared_ptr<const Snapshot>& previous = nullptr) const;
  void Restore(const Snapshot& snapshot);
  // What a snapshot holds of its own, in bytes (its shared memory not
  // counted twice: only when `previous` does not share it).
  static std::size_t SnapshotBytes(const Snapshot& snapshot, const Snapshot* previous);
  static long SnapshotTokens(const Snapshot& snapshot);
  // A digest of the execution state (as a snapshot holds it), to compare
  // two runs.
  std::uint64_t StateDigest() const;

 // Execution state: tasks with their slot and byte stacks (opaque).
  struct Core;

 private:

  volmar::RegisterFormat format_;
  MachineState state_ = MachineState::Stopped;
  MachineState resumeState_ = MachineState::Stopped;
  ConsoleRequest console_;
  std::string fault_;
  int faultAt_ = -1;
  long executed_ = 0;
  std::vector<std::uint8_t> tokens_;
  std::vector<std::uint16_t> asmWords_;
  Core* core_;

 public:
  ~TokenMachine();
  TokenMachine(const TokenMachine&) = delete;
  TokenMachine& operator=(const TokenMachine&) = delete;
};

}  // namespace volsim
