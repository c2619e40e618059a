/*
 * Implements the token machine: token memory and assembly words, reset from the startup vector,
 * the register file seen through the register format, one-token steps, the console handshake, and
 * snapshots of the run. Step builds an Executor for each token over the token memory and the
 * opaque Core, and turns its outcome into a state. On a console outcome it saves the state it came
 * from in resumeState_. FetchConsoleByte, FinishConsoleRequest and SupplyConsoleByte later put
 * that state back. TakeSnapshot and Restore copy everything Step can change except the stack
 * check's line list, which stays with the program.
 */
#include "token_machine.h"

#include <cassert>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "executor.h"
#include "machine_core.h"
#include "module_float.h"
#include "register_map.h"
#include "token_file_reader.h"
#include "tokens.h"

namespace volsim {

// Token memory and assembly words are sized and zeroed before Reset reads the startup vector from
// tokens_[0..3]. A fresh machine therefore starts with pc 0 and programEnd 0.
TokenMachine::TokenMachine(volmar::RegisterFormat format)
    : format_(format == volmar::RegisterFormat::Unset ? volmar::kLibraryRegisterFormat : format), tokens_(kTokenMemorySize, 0), asmWords_(kAsmWordArea, 0), core_(new Core) {
  Reset();
}

// The Core is owned through a raw pointer; the header deletes copying, so only one machine ever
// deletes it.
TokenMachine::~TokenMachine() { delete core_; }

void TokenMachine::SetRegisterFormat(volmar::RegisterFormat format) {
  format_ = format == volmar::RegisterFormat::Unset ? volmar::kLibraryRegisterFormat : format;
}

// An index outside 0..kAsmWordArea-1 reads as 0, and WriteAsmWord below ignores it.
std::uint16_t TokenMachine::ReadAsmWord(int index) const {
  return index >= 0 && index < kAsmWordArea ? asmWords_[static_cast<size_t>(index)] : 0;
}

void TokenMachine::WriteAsmWord(int index, std::uint16_t word) {
  if (index >= 0 && index < kAsmWordArea) asmWords_[static_cast<size_t>(index)] = word;
}

namespace {

// The start-up load keeps the machine's own register format and reports
// the first complaint of the reader.
class StartupLoad final : public volmar::TokenFileListener {
 public:
  // Only the first message is kept, without its leading newlines. A message of nothing but
  // newlines leaves `first` empty, so a later message can still take its place.
  void Message(const std::string& text) override {
    if (first.empty()) first = text.substr(std::min(text.find_first_not_of('\n'), text.size()));
  }
  std::string first;
};

}  // namespace

// Only the addresses inside the file's segments are written; the rest of token memory and the
// machine's state are left as they were. No reset is done here.
bool TokenMachine::LoadTokenFile(const std::string& path, std::string& error) {
  auto file = std::make_unique<volmar::TokenFileImage>();
  StartupLoad listener;
  const volmar::TokenFileResult result = volmar::ReadTokenFile(path, path, listener, *file);
  if (result == volmar::TokenFileResult::NotOpened) {
    error = "cannot open " + path;
    return false;
  }
  if (result == volmar::TokenFileResult::Failed) {
    // A failed read with no message from the reader gets a generic reason.
    error = listener.first.empty() ? "bad token file " + path : listener.first;
    return false;
  }
  if (file->byteCount == 0) {
    error = "no program bytes in " + path;
    return false;
  }
  // Every segment as a download stores it, the assembly words from word
  // address 0x4000 (index 0) on.
  for (int i = 0; i < file->segmentCount; ++i) {
    const volmar::TokenSegment& seg = file->segments[static_cast<size_t>(i)];
    for (int a = seg.start; a < seg.end; ++a) tokens_[static_cast<size_t>(a)] = file->image[static_cast<size_t>(a)];
  }
  for (int w = 0; w < file->asmWordCount; ++w) asmWords_[static_cast<size_t>(w)] = file->asmWords[static_cast<size_t>(w)];
  return true;
}

// Clears the run but keeps the program: tokens_, asmWords_ and the Core's line list (the stack
// check) are not touched.
void TokenMachine::Reset() {
  Core& c = *core_;
  for (Task& t : c.tasks) {
    t.alive = false;
    t.slotCount = 0;
    t.byteTop = 0;
  }
  std::memset(c.ram, 0, sizeof c.ram);
  std::memset(c.plainRegisters, 0, sizeof c.plainRegisters);
  c.current = 0;
  c.slice = 0;
  c.textPending = false;
  Task& main = c.tasks[0];
  main.alive = true;
  // The startup vector is little-endian: tokens 0x34 then 0x12 give pc 0x1234. Tokens 2 and 3 give
  // programEnd the same way.
  main.pc = static_cast<std::uint16_t>(tokens_[0] | (tokens_[1] << 8));
  c.programEnd = static_cast<std::uint16_t>(tokens_[2] | (tokens_[3] << 8));
  state_ = resumeState_ = MachineState::Stopped;
  console_ = ConsoleRequest{};
  fault_.clear();
  faultAt_ = -1;
  executed_ = 0;
}

// sp counts down from 0xFF by the current task's slots: 3 slots give 0xFC. mp is fixed at the
// lowest value sp can reach.
StatusRegisters TokenMachine::Status() const {
  const Task& t = core_->tasks[core_->current];
  StatusRegisters s;
  s.pc = t.pc;
  s.tr = static_cast<std::uint8_t>(core_->current);
  s.sp = static_cast<std::uint8_t>(0xFF - t.slotCount);
  s.mp = static_cast<std::uint8_t>(0xFF - kMaxSlots);
  return s;
}

// Status registers come first and shadow any RAM location mapped to the same address. After them
// comes the first of the 256 locations the map sends to `address`, and only then the plain
// register. With format None there are no status registers.
std::uint8_t TokenMachine::ReadRegister(std::uint8_t address) const {
  const StatusAddresses a = volmar::StatusAddressesOf(format_);
  const StatusRegisters s = Status();
  if (format_ != volmar::RegisterFormat::None) {
    if (address == a.tr) return s.tr;
    if (address == a.pcHigh) return static_cast<std::uint8_t>(s.pc >> 8);
    if (address == a.pcLow) return static_cast<std::uint8_t>(s.pc & 0xFF);
    if (address == a.sp) return s.sp;
    if (address == a.mp) return s.mp;
    if (format_ == volmar::RegisterFormat::NX && address == a.taskSwitch) return static_cast<std::uint8_t>(core_->current);
  }
  for (int location = 0; location < 256; ++location)
    if (volmar::RegisterMap(format_, location) == address) return core_->ram[location];
  return core_->plainRegisters[address];
}

// Both pc halves change the current task's pc; writing pcHigh 0x12 keeps the low byte.
void TokenMachine::WriteRegister(std::uint8_t address, std::uint8_t value) {
  const StatusAddresses a = volmar::StatusAddressesOf(format_);
  Task& t = core_->tasks[core_->current];
  if (format_ != volmar::RegisterFormat::None) {
    if (address == a.pcHigh) {
      t.pc = static_cast<std::uint16_t>((t.pc & 0xFF) | (value << 8));
      return;
    }
    if (address == a.pcLow) {
      t.pc = static_cast<std::uint16_t>((t.pc & 0xFF00) | value);
      return;
    }
    // A task switch is ignored unless the task number is below kMaxTasks and the task is alive.
    if ((format_ == volmar::RegisterFormat::NX && address == a.taskSwitch) || address == a.tr) {
      if (value < kMaxTasks && core_->tasks[value].alive) core_->current = value;
      return;
    }
    if (address == a.sp || address == a.mp) return;  // kept by the machine
  }
  for (int location = 0; location < 256; ++location) {
    if (volmar::RegisterMap(format_, location) == address) {
      core_->ram[location] = value;
      return;
    }
  }
  core_->plainRegisters[address] = value;
}

void TokenMachine::StartRunning() {
  if (state_ == MachineState::Stopped) state_ = MachineState::Running;
}

// During a console request, Stop changes only the state to return to. The request completes, and
// the machine then stops instead of running on.
void TokenMachine::Stop() {
  if (state_ == MachineState::Running) state_ = MachineState::Stopped;
  if (state_ == MachineState::ConsoleInput || state_ == MachineState::ConsoleOutput) resumeState_ = MachineState::Stopped;
}

// The check is on exactly when lineAt is filled (StackCheckOn). An empty list clears it and turns
// the check off.
void TokenMachine::SetLineDepths(const std::vector<ExpectedDepth>& lines) {
  Core& c = *core_;
  c.lines = lines;
  c.lineAt.clear();
  if (lines.empty()) return;
  c.lineAt.assign(kTokenMemorySize, -1);
  // Where two lines share an address (one lost its code), the token there
  // is the later line's.
  for (size_t i = 0; i < lines.size(); ++i) c.lineAt[lines[i].address] = static_cast<int>(i);
}

bool TokenMachine::StackCheckOn() const { return !core_->lineAt.empty(); }

// ---- Execution -------------------------------------------------------------------


MachineState TokenMachine::Step() {
  // Only Stopped and Running execute. Any other state comes back unchanged, so a pending console
  // request must be served first. `mode` is the state the request will return to.
  if (state_ != MachineState::Stopped && state_ != MachineState::Running) return state_;
  const MachineState mode = state_;
  Core& c = *core_;
  // Round-robin from the task after the current one. If none of the kMaxTasks lives, the machine
  // halts without counting a token.
  if (!c.tasks[c.current].alive) {
    // The current task ended: go on with the next one that lives.
    for (int i = 1; i <= kMaxTasks && !c.tasks[c.current].alive; ++i) c.current = (c.current + 1) % kMaxTasks;
    if (!c.tasks[c.current].alive) {
      state_ = MachineState::Halted;
      return state_;
    }
  }
  Executor ex(tokens_, c, console_, fault_, faultAt_);
  const Executor::Outcome outcome = ex.Run();
  // Every token the Executor ran is counted, including one that ends in a console request, a halt
  // or a fault. This count is what snapshots and the history measure points by.
  ++executed_;
  switch (outcome) {
    case Executor::Outcome::Continue:
      break;
    case Executor::Outcome::Console:
      resumeState_ = mode;
      // A request that expects reply bytes is input; any other is output.
      state_ = console_.replyLength > 0 ? MachineState::ConsoleInput : MachineState::ConsoleOutput;
      return state_;
    case Executor::Outcome::Halted:
      state_ = MachineState::Halted;
      return state_;
    case Executor::Outcome::Fault:
      state_ = MachineState::Faulted;
      return state_;
  }
  // Time slices between tasks.
  if (++c.slice >= kTimeSlice || !c.tasks[c.current].alive) {
    c.slice = 0;
    for (int i = 1; i <= kMaxTasks; ++i) {
      const int next = (c.current + i) % kMaxTasks;
      if (c.tasks[next].alive) {
        c.current = next;
        break;
      }
    }
    if (!c.tasks[c.current].alive) {
      state_ = MachineState::Halted;
      return state_;
    }
  }
  return state_;
}

// Ends early on any state change. With maxTokens 0 a stopped machine becomes Running without
// executing anything.
MachineState TokenMachine::Run(long maxTokens) {
  if (state_ == MachineState::Stopped) state_ = MachineState::Running;
  for (long i = 0; i < maxTokens && state_ == MachineState::Running; ++i) Step();
  return state_;
}

// With dataLength 2, the first call returns data[0] and the second returns data[1] and finishes
// the request. Calls after that return 0.
std::uint8_t TokenMachine::FetchConsoleByte() {
  if (state_ != MachineState::ConsoleOutput) return 0;
  const std::uint8_t b = console_.fetched < console_.dataLength ? console_.data[console_.fetched] : 0;
  ++console_.fetched;
  if (console_.fetched >= console_.dataLength) FinishConsoleRequest();
  return b;
}

// While a text is printing, each finished character chains a new one-byte output request. A
// textCursor of 0 stands for a line end, which sends an LF and ends the text. A zero token ends
// the text and falls through to resume the earlier state.
void TokenMachine::FinishConsoleRequest() {
  Core& c = *core_;
  if (state_ == MachineState::ConsoleOutput && c.textPending) {
    // The next character of a text, or the LF of a line end.
    if (c.textCursor == 0) {
      c.textPending = false;
      console_ = ConsoleRequest{};
      console_.code = tok::CON_OCHR;
      console_.data[0] = '\n';
      console_.dataLength = 1;
      return;
    }
    const std::uint8_t ch = tokens_[c.textCursor];
    if (ch != 0) {
      c.textCursor = static_cast<std::uint16_t>(c.textCursor + 1);
      console_ = ConsoleRequest{};
      console_.code = tok::CON_OCHR;
      console_.data[0] = ch;
      console_.dataLength = 1;
      return;
    }
    c.textPending = false;
  }
  // SupplyConsoleByte restores resumeState_ once enough bytes have come, which ends this loop.
  if (state_ == MachineState::ConsoleInput) {
    // Input skipped: the program gets 0 for the bytes that did not come.
    while (state_ == MachineState::ConsoleInput) SupplyConsoleByte(0);
    return;
  }
  state_ = resumeState_;
}

// Bytes past the eighth are counted but not stored.
void TokenMachine::SupplyConsoleByte(std::uint8_t byte) {
  if (state_ != MachineState::ConsoleInput) return;
  if (console_.received < console_.replyLength && console_.received < 8) console_.reply[console_.received] = byte;
  ++console_.received;
  if (console_.received < console_.replyLength) return;
  Core& c = *core_;
  std::uint32_t v = 0;
  // The value is assembled most significant first. It is then stored least significant first:
  // reply 0x12,0x34 with inputSize 2 puts 0x34 at the target address and 0x12 just after it.
  for (int i = 0; i < console_.replyLength && i < 8; ++i) v = (v << 8) | console_.reply[i];
  Task& task = c.tasks[c.inputTask];
  const Slot& s = c.inputTarget;
  for (int i = 0; i < c.inputSize; ++i) {
    const auto b = static_cast<std::uint8_t>(v >> (8 * i));
    // RAM addresses wrap within 256 bytes; stack bytes at or beyond kMaxBytes are dropped.
    if (s.space == Space::Ram)
      c.ram[(s.address + i) & 0xFF] = b;
    else if (s.space == Space::Stack && s.address + i < kMaxBytes)
      task.bytes[s.address + i] = b;
  }
  state_ = resumeState_;
}

}  // namespace volsim

namespace volsim {

// Mirrors the Core without its line list, plus the machine's own fields. Token memory and assembly
// words are held through shared pointers so that consecutive snapshots can share them.
struct TokenMachine::Snapshot {
  MachineState state;
  MachineState resume;
  ConsoleRequest console;
  std::string fault;
  int faultAt;
  long executed;
  std::shared_ptr<const std::vector<std::uint8_t>> tokens;
  std::shared_ptr<const std::vector<std::uint16_t>> asmWords;
  // The execution core without the stack check's configuration.
  Task tasks[kMaxTasks];
  int current, slice;
  std::uint8_t ram[256];
  std::uint8_t plainRegisters[256];
  Slot inputTarget;
  int inputTask, inputSize;
  bool inputFloat;
  std::uint16_t textCursor;
  bool textPending;
  std::uint16_t programEnd;
};

// Sharing is decided by comparing the whole memory with the previous snapshot's. An unchanged
// program costs one comparison per snapshot and no copy.
std::shared_ptr<const TokenMachine::Snapshot> TokenMachine::TakeSnapshot(
    const std::shared_ptr<const Snapshot>& previous) const {
  auto s = std::make_shared<Snapshot>();
  s->state = state_;
  s->resume = resumeState_;
  s->console = console_;
  s->fault = fault_;
  s->faultAt = faultAt_;
  s->executed = executed_;
  s->tokens = previous != nullptr && *previous->tokens == tokens_
                  ? previous->tokens
                  : std::make_shared<const std::vector<std::uint8_t>>(tokens_);
  s->asmWords = previous != nullptr && *previous->asmWords == asmWords_
                    ? previous->asmWords
                    : std::make_shared<const std::vector<std::uint16_t>>(asmWords_);
  const Core& c = *core_;
  std::copy(std::begin(c.tasks), std::end(c.tasks), std::begin(s->tasks));
  s->current = c.current;
  s->slice = c.slice;
  std::memcpy(s->ram, c.ram, sizeof c.ram);
  std::memcpy(s->plainRegisters, c.plainRegisters, sizeof c.plainRegisters);
  s->inputTarget = c.inputTarget;
  s->inputTask = c.inputTask;
  s->inputSize = c.inputSize;
  s->inputFloat = c.inputFloat;
  s->textCursor = c.textCursor;
  s->textPending = c.textPending;
  s->programEnd = c.programEnd;
  return s;
}

// The shared memory is copied back into the machine's own vectors, so later writes never reach the
// snapshot. The register format and the stack check's lines are not restored.
void TokenMachine::Restore(const Snapshot& s) {
  state_ = s.state;
  resumeState_ = s.resume;
  console_ = s.console;
  fault_ = s.fault;
  faultAt_ = s.faultAt;
  executed_ = s.executed;
  tokens_ = *s.tokens;
  asmWords_ = *s.asmWords;
  Core& c = *core_;
  std::copy(std::begin(s.tasks), std::end(s.tasks), std::begin(c.tasks));
  c.current = s.current;
  c.slice = s.slice;
  std::memcpy(c.ram, s.ram, sizeof c.ram);
  std::memcpy(c.plainRegisters, s.plainRegisters, sizeof c.plainRegisters);
  c.inputTarget = s.inputTarget;
  c.inputTask = s.inputTask;
  c.inputSize = s.inputSize;
  c.inputFloat = s.inputFloat;
  c.textCursor = s.textCursor;
  c.textPending = s.textPending;
  c.programEnd = s.programEnd;
}

// The first snapshot counts sizeof(Snapshot), the fault text, the 65536 token bytes and the 4096
// words at 2 bytes each. A later snapshot that shares both counts only the first two.
std::size_t TokenMachine::SnapshotBytes(const Snapshot& s, const Snapshot* previous) {
  std::size_t bytes = sizeof(Snapshot) + s.fault.size();
  if (previous == nullptr || previous->tokens != s.tokens) bytes += s.tokens->size();
  if (previous == nullptr || previous->asmWords != s.asmWords) bytes += s.asmWords->size() * 2;
  return bytes;
}

long TokenMachine::SnapshotTokens(const Snapshot& s) { return s.executed; }

// FNV-1a over the machine state, the token count, token memory, RAM, registers and each task's
// live stack part. Assembly words, the console request, the fault and resumeState_ are not mixed
// in, so they never change the digest.
std::uint64_t TokenMachine::StateDigest() const {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  const Core& c = *core_;
  mix(&state_, sizeof state_);
  mix(&executed_, sizeof executed_);
  mix(tokens_.data(), tokens_.size());
  mix(c.ram, sizeof c.ram);
  mix(c.plainRegisters, sizeof c.plainRegisters);
  mix(&c.current, sizeof c.current);
  mix(&c.slice, sizeof c.slice);
  for (const Task& t : c.tasks) {
    mix(&t.alive, sizeof t.alive);
    mix(&t.pc, sizeof t.pc);
    mix(&t.slotCount, sizeof t.slotCount);
    mix(&t.byteTop, sizeof t.byteTop);
    for (int i = 0; i < t.slotCount && i < kMaxSlots; ++i) {
      mix(&t.slots[i].space, sizeof t.slots[i].space);
      mix(&t.slots[i].address, sizeof t.slots[i].address);
      mix(&t.slots[i].returnTo, sizeof t.slots[i].returnTo);
    }
    // A byteTop outside 1..kMaxBytes mixes no stack bytes.
    mix(t.bytes, static_cast<std::size_t>(t.byteTop > 0 && t.byteTop <= kMaxBytes ? t.byteTop : 0));
  }
  return h;
}

}  // namespace volsim
