#include "token_machine.h"

#include <cassert>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "module_float.h"
#include "register_map.h"
#include "token_file_reader.h"
#include "tokens.h"

namespace volsim {

namespace {

constexpr int kMaxTasks = 4;
constexpr int kMaxSlots = 96;    // slots of one task's stack
constexpr int kMaxBytes = 1024;  // value bytes of one task's stack
constexpr int kTimeSlice = 16;   // tokens a task runs before the next takes over

enum class Space : std::uint8_t { Ram, Stack, Link };

struct Slot {
  Space space;
  std::uint16_t address;     // RAM location, or offset in the byte stack
  std::uint16_t height;      // byte-stack height when the slot was pushed
  std::uint16_t returnTo;    // link slots: the return address
  std::uint8_t endsTask;     // link slots: returning through it ends the task
  std::uint8_t subroutine = 0;  // link slots of a GOSUB (known to the stack check only)
};

struct Task {
  bool alive = false;
  std::uint16_t pc = 0;
  int slotCount = 0;
  int byteTop = 0;
  Slot slots[kMaxSlots];
  std::uint8_t bytes[kMaxBytes];
};

double DecodeFloat(std::uint32_t v) { return volmar::ModuleFloatToDouble(v); }
std::uint32_t EncodeFloat(double x) { return volmar::SaturatedModuleFloat(x); }

int SizeOfClass(int sizeClass) { return sizeClass == 0 ? 1 : sizeClass == 1 ? 2 : 4; }

std::int32_t SignExtend(std::uint32_t v, int size) {
  if (size == 1) return static_cast<std::int32_t>(v & 0xFF);  // bytes are unsigned
  if (size == 2) return static_cast<std::int16_t>(v & 0xFFFF);
  return static_cast<std::int32_t>(v);
}

}  // namespace

struct TokenMachine::Core {
  Task tasks[kMaxTasks];
  int current = 0;
  int slice = 0;
  std::uint8_t ram[256] = {};
  std::uint8_t plainRegisters[256] = {};
  // Where a pending console input goes.
  Slot inputTarget{};
  int inputTask = 0;
  int inputSize = 0;
  bool inputFloat = false;
  // A text being printed a character at a time.
  std::uint16_t textCursor = 0;
  bool textPending = false;
  std::uint16_t programEnd = 0;  // first address after code and data, 0 when unknown
  // The stack check: the expected depths, and per token address the index
  // of the line starting there (-1 for none); both empty while it is off.
  std::vector<ExpectedDepth> lines;
  std::vector<int> lineAt;
};

TokenMachine::TokenMachine(volmar::RegisterFormat format)
    : format_(format == volmar::RegisterFormat::Unset ? volmar::kLibraryRegisterFormat : format), tokens_(kTokenMemorySize, 0), asmWords_(kAsmWordArea, 0), core_(new Core) {
  Reset();
}

TokenMachine::~TokenMachine() { delete core_; }

void TokenMachine::SetRegisterFormat(volmar::RegisterFormat format) {
  format_ = format == volmar::RegisterFormat::Unset ? volmar::kLibraryRegisterFormat : format;
}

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
  void Message(const std::string& text) override {
    if (first.empty()) first = text.substr(std::min(text.find_first_not_of('\n'), text.size()));
  }
  std::string first;
};

}  // namespace

bool TokenMachine::LoadTokenFile(const std::string& path, std::string& error) {
  auto file = std::make_unique<volmar::TokenFileImage>();
  StartupLoad listener;
  const volmar::TokenFileResult result = volmar::ReadTokenFile(path, path, listener, *file);
  if (result == volmar::TokenFileResult::NotOpened) {
    error = "cannot open " + path;
    return false;
  }
  if (result == volmar::TokenFileResult::Failed) {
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
  main.pc = static_cast<std::uint16_t>(tokens_[0] | (tokens_[1] << 8));
  c.programEnd = static_cast<std::uint16_t>(tokens_[2] | (tokens_[3] << 8));
  state_ = resumeState_ = MachineState::Stopped;
  console_ = ConsoleRequest{};
  fault_.clear();
  faultAt_ = -1;
  executed_ = 0;
}

StatusRegisters TokenMachine::Status() const {
  const Task& t = core_->tasks[core_->current];
  StatusRegisters s;
  s.pc = t.pc;
  s.tr = static_cast<std::uint8_t>(core_->current);
  s.sp = static_cast<std::uint8_t>(0xFF - t.slotCount);
  s.mp = static_cast<std::uint8_t>(0xFF - kMaxSlots);
  return s;
}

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

void TokenMachine::Stop() {
  if (state_ == MachineState::Running) state_ = MachineState::Stopped;
  if (state_ == MachineState::ConsoleInput || state_ == MachineState::ConsoleOutput) resumeState_ = MachineState::Stopped;
}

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

namespace {

// One token of execution, with access to the machine's memories.
class Executor {
 public:
  Executor(std::vector<std::uint8_t>& tokens, TokenMachine::Core& core, ConsoleRequest& console, std::string& fault,
           int& faultAt)
      : tokens_(tokens), c_(core), console_(console), fault_(fault), faultAt_(faultAt) {}

  enum class Outcome { Continue, Console, Halted, Fault };
  Outcome Run();

 private:
  Task& T() { return c_.tasks[c_.current]; }

  Outcome Fail(const std::string& text) {
    char where[32];
    std::snprintf(where, sizeof where, " at %04X", static_cast<unsigned>(tokenAt_));
    fault_ = text + where;
    faultAt_ = tokenAt_;
    return Outcome::Fault;
  }

  bool Fetch(std::uint8_t& b) {
    b = tokens_[T().pc];
    T().pc = static_cast<std::uint16_t>(T().pc + 1);
    return true;
  }
  std::uint16_t FetchWord() {
    std::uint8_t lo, hi;
    Fetch(lo);
    Fetch(hi);
    return static_cast<std::uint16_t>(lo | (hi << 8));
  }

  bool Push(Slot s) {
    if (T().slotCount >= kMaxSlots) {
      error_ = "stack overflow";
      return false;
    }
    s.height = static_cast<std::uint16_t>(T().byteTop);
    assert(T().slotCount >= 0 && T().slotCount < kMaxSlots);  // checked just above
    T().slots[T().slotCount++] = s;
    return true;
  }
  bool PushValue(std::uint32_t v, int size) {
    if (T().byteTop + size > kMaxBytes) {
      error_ = "stack overflow";
      return false;
    }
    Slot s{Space::Stack, static_cast<std::uint16_t>(T().byteTop), 0, 0, 0};
    for (int i = 0; i < size; ++i) T().bytes[T().byteTop++] = static_cast<std::uint8_t>(v >> (8 * i));
    T().byteTop -= size;
    if (!Push(s)) return false;
    T().byteTop += size;
    return true;
  }
  bool PushBytes(const std::uint8_t* data, int size) {
    if (T().byteTop + size > kMaxBytes) {
      error_ = "stack overflow";
      return false;
    }
    Slot s{Space::Stack, static_cast<std::uint16_t>(T().byteTop), 0, 0, 0};
    if (!Push(s)) return false;
    std::memcpy(T().bytes + T().byteTop, data, static_cast<size_t>(size));
    T().byteTop += size;
    return true;
  }
  bool Pop(Slot& s) {
    if (T().slotCount <= 0) {
      error_ = "stack underflow";
      return false;
    }
    s = T().slots[--T().slotCount];
    assert(T().slotCount >= 0 && T().slotCount < kMaxSlots);
    return true;
  }
  bool Top(Slot*& s) {
    if (T().slotCount <= 0) {
      error_ = "stack underflow";
      return false;
    }
    s = &T().slots[T().slotCount - 1];
    return true;
  }
  bool Discard(int n) {
    if (n > T().byteTop) {
      error_ = "stack underflow";
      return false;
    }
    T().byteTop -= n;
    return true;
  }

  bool Read(const Slot& s, int size, std::uint32_t& v) {
    v = 0;
    for (int i = 0; i < size; ++i) {
      std::uint8_t b = 0;
      if (s.space == Space::Ram) {
        b = c_.ram[(s.address + i) & 0xFF];
      } else if (s.space == Space::Stack) {
        if (s.address + i >= kMaxBytes) {
          error_ = "stack reference out of range";
          return false;
        }
        b = T().bytes[s.address + i];
      } else {
        error_ = "a call frame used as a value";
        return false;
      }
      v |= static_cast<std::uint32_t>(b) << (8 * i);
    }
    return true;
  }
  bool Write(const Slot& s, int size, std::uint32_t v) {
    for (int i = 0; i < size; ++i) {
      const auto b = static_cast<std::uint8_t>(v >> (8 * i));
      if (s.space == Space::Ram) {
        c_.ram[(s.address + i) & 0xFF] = b;
      } else if (s.space == Space::Stack) {
        if (s.address + i >= kMaxBytes) {
          error_ = "stack reference out of range";
          return false;
        }
        T().bytes[s.address + i] = b;
      } else {
        error_ = "a call frame used as a value";
        return false;
      }
    }
    return true;
  }
  bool PopValue(int size, std::uint32_t& v) {
    Slot s;
    return Pop(s) && Read(s, size, v);
  }
  bool WriteTop(int size, std::uint32_t v) {
    Slot* s;
    return Top(s) && Write(*s, size, v);
  }

  bool Jump(std::uint16_t target) {
    if (c_.programEnd != 0 && target >= c_.programEnd) {
      error_ = "jump outside the program";
      return false;
    }
    T().pc = target;
    return true;
  }

  // Leaves a procedure: drops locals and their bytes, the two link slots,
  // then the parameters.
  Outcome ExitFrame(int locals, int localBytes, int params);
  Outcome Operation(std::uint8_t code);
  Outcome Arithmetic(int op, int sizeClass);
  Outcome Compare(int op, int sizeClass);
  Outcome ConsoleOut(std::uint8_t code, std::uint32_t value, int bytes);
  Outcome ConsoleIn(std::uint8_t code, int bytes, bool isFloat);
  bool Fork(std::uint16_t address, bool& started);

  Outcome Error() { return Fail(error_.empty() ? "machine error" : error_); }

  // The line that starts at the token being run, or nullptr (also while
  // the stack check is off).
  const ExpectedDepth* LineHere() const {
    if (c_.lineAt.empty()) return nullptr;
    const int i = c_.lineAt[tokenAt_];
    return i >= 0 ? &c_.lines[static_cast<size_t>(i)] : nullptr;
  }
  bool StackDepthHolds(const ExpectedDepth& line);

  std::vector<std::uint8_t>& tokens_;
  TokenMachine::Core& c_;
  ConsoleRequest& console_;
  std::string& fault_;
  int& faultAt_;
  std::string error_;
  std::uint16_t tokenAt_ = 0;
};

Executor::Outcome Executor::ExitFrame(int locals, int localBytes, int params) {
  Slot s;
  for (int i = 0; i < locals; ++i)
    if (!Pop(s)) return Error();
  if (!Discard(localBytes)) return Error();
  if (T().slotCount < 2) {
    // Leaving the task's outermost procedure ends the task; the first
    // task's end is the end of the program.
    T().alive = false;
    if (c_.current == 0) return Outcome::Halted;
    return Outcome::Continue;
  }
  Slot frame, link;
  if (!Pop(frame) || !Pop(link)) return Error();
  if (link.space != Space::Link) return Fail("return without a call frame");
  for (int i = 0; i < params; ++i)
    if (!Pop(s)) return Error();
  if (link.endsTask) {
    T().alive = false;
    return c_.current == 0 ? Outcome::Halted : Outcome::Continue;
  }
  T().pc = link.returnTo;
  return Outcome::Continue;
}

// The frame base is just above the innermost link slots that a procedure
// call or a task start pushed (the task's bottom when there are none, as in
// MAIN); the link slots of open GOSUBs above it are what they keep.
bool Executor::StackDepthHolds(const ExpectedDepth& line) {
  const Task& t = T();
  int base = 0, baseBytes = 0, kept = 0;
  for (int i = t.slotCount - 1; i >= 0; --i) {
    const Slot& s = t.slots[i];
    if (s.space != Space::Link) continue;
    if (s.subroutine) {
      ++kept;
      continue;
    }
    base = i + 1;
    baseBytes = s.height;
    break;
  }
  const int slots = t.slotCount - base - kept;
  const int bytes = t.byteTop - baseBytes;
  if (slots == line.slots && bytes == line.bytes) return true;
  char text[128];
  std::snprintf(text, sizeof text,
                "stack out of balance at a line start: slots %d (expected %d), bytes %d (expected %d)", slots,
                line.slots, bytes, line.bytes);
  error_ = text;
  return false;
}

bool Executor::Fork(std::uint16_t address, bool& started) {
  started = false;
  for (int i = 1; i < kMaxTasks; ++i) {
    Task& t = c_.tasks[i];
    if (t.alive) continue;
    t.alive = true;
    t.pc = address;
    t.slotCount = 0;
    t.byteTop = 0;
    t.slots[t.slotCount++] = Slot{Space::Link, 0, 0, 0, 1};
    t.slots[t.slotCount++] = Slot{Space::Link, 0, 0, 0, 1};
    started = true;
    return true;
  }
  return true;
}

Executor::Outcome Executor::ConsoleOut(std::uint8_t code, std::uint32_t value, int bytes) {
  console_ = ConsoleRequest{};
  console_.code = code;
  console_.dataLength = bytes;
  for (int i = 0; i < bytes; ++i) console_.data[i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
  return Outcome::Console;
}

Executor::Outcome Executor::ConsoleIn(std::uint8_t code, int bytes, bool isFloat) {
  Slot target;
  if (!Pop(target)) return Error();
  c_.inputTarget = target;
  c_.inputTask = c_.current;
  c_.inputSize = isFloat ? 4 : bytes;
  c_.inputFloat = isFloat;
  console_ = ConsoleRequest{};
  console_.code = code;
  console_.replyLength = bytes;
  return Outcome::Console;
}

Executor::Outcome Executor::Arithmetic(int op, int sizeClass) {
  const int size = SizeOfClass(sizeClass);
  std::uint32_t a = 0, b = 0;
  if (!PopValue(size, a) || !PopValue(size, b)) return Error();
  std::uint32_t r = 0;
  if (sizeClass == 3) {
    const double x = DecodeFloat(a), y = DecodeFloat(b);
    double z = 0;
    switch (op) {
      case tok::kAdd: z = x + y; break;
      case tok::kSub: z = x - y; break;
      case tok::kMul: z = x * y; break;
      case tok::kDiv:
        if (y == 0) return Fail("division by zero");
        z = x / y;
        break;
      default: return Fail("bad token");
    }
    r = EncodeFloat(z);
  } else {
    const std::int32_t x = SignExtend(a, size), y = SignExtend(b, size);
    switch (op) {
      case tok::kAdd: r = a + b; break;
      case tok::kSub: r = a - b; break;
      case tok::kMul: r = a * b; break;
      case tok::kDiv:
      case tok::kMod:
        if (y == 0) return Fail("division by zero");
        if (size == 4 && x == INT32_MIN && y == -1) {
          r = op == tok::kDiv ? a : 0;
        } else {
          r = static_cast<std::uint32_t>(op == tok::kDiv ? x / y : x % y);
        }
        break;
      case tok::kAnd: r = a & b; break;
      case tok::kOr: r = a | b; break;
      case tok::kXor: r = a ^ b; break;
      default: return Fail("bad token");
    }
  }
  return WriteTop(size, r) ? Outcome::Continue : Error();
}

Executor::Outcome Executor::Compare(int op, int sizeClass) {
  const int size = SizeOfClass(sizeClass);
  std::uint32_t a = 0, b = 0;
  if (!PopValue(size, a) || !PopValue(size, b)) return Error();
  int less, equal;
  if (sizeClass == 3) {
    const double x = DecodeFloat(a), y = DecodeFloat(b);
    less = x < y;
    equal = x == y;
  } else {
    const std::int32_t x = SignExtend(a, size), y = SignExtend(b, size);
    less = x < y;
    equal = x == y;
  }
  int r = 0;
  switch (op) {
    case tok::kEq: r = equal; break;
    case tok::kNe: r = !equal; break;
    case tok::kLt: r = less; break;
    case tok::kGt: r = !less && !equal; break;
    case tok::kLe: r = less || equal; break;
    case tok::kGe: r = !less; break;
    default: return Fail("bad token");
  }
  return WriteTop(1, static_cast<std::uint32_t>(r)) ? Outcome::Continue : Error();
}

Executor::Outcome Executor::Operation(std::uint8_t code) {
  const int sizeClass = code & 3;
  const int size = SizeOfClass(sizeClass);
  std::uint32_t a = 0, b = 0;
  Slot s;
  if (code >= tok::kLet && code < tok::kLet + 4) {
    // LET ( destination value ): the destination is the first argument.
    Slot dest;
    if (!Pop(dest) || !PopValue(size, b) || !Write(dest, size, b)) return Error();
    return Outcome::Continue;
  }
  if (code >= tok::kAdd && code < tok::kMod + 4) return Arithmetic(code & 0xFC, sizeClass);
  if (code >= tok::kAnd && code < tok::kXor + 4) return Arithmetic(code & 0xFC, sizeClass);
  if (code >= tok::kNot && code < tok::kNeg + 4) {
    if (!PopValue(size, a)) return Error();
    std::uint32_t r;
    if ((code & 0xFC) == tok::kNot)
      r = ~a;
    else
      r = sizeClass == 3 ? EncodeFloat(-DecodeFloat(a)) : 0u - a;
    return WriteTop(size, r) ? Outcome::Continue : Error();
  }
  if (code >= tok::kEq && code < tok::kGe + 4) return Compare(code & 0xFC, sizeClass);
  if (code == tok::kLogicAnd || code == tok::kLogicOr) {
    if (!PopValue(1, a) || !PopValue(1, b)) return Error();
    const bool r = code == tok::kLogicAnd ? (a && b) : (a || b);
    return WriteTop(1, r ? 1u : 0u) ? Outcome::Continue : Error();
  }
  if (code == tok::kLogicNot) {
    if (!PopValue(1, a)) return Error();
    return WriteTop(1, a ? 0u : 1u) ? Outcome::Continue : Error();
  }
  if ((code >= tok::kInc && code < tok::kInc + 4) || (code >= tok::kDec && code < tok::kDec + 4)) {
    if (!Pop(s) || !Read(s, size, a)) return Error();
    const bool inc = code < tok::kDec;
    std::uint32_t r;
    if (sizeClass == 3)
      r = EncodeFloat(DecodeFloat(a) + (inc ? 1.0 : -1.0));
    else
      r = inc ? a + 1 : a - 1;
    return Write(s, size, r) ? Outcome::Continue : Error();
  }
  if (code >= tok::kConvert && code < tok::kConvert + 16) {
    const int from = (code - tok::kConvert) >> 2, to = (code - tok::kConvert) & 3;
    if (!PopValue(SizeOfClass(from), a)) return Error();
    double x = from == 3 ? DecodeFloat(a) : static_cast<double>(SignExtend(a, SizeOfClass(from)));
    std::uint32_t r;
    if (to == 3) {
      r = EncodeFloat(x);
    } else if (from == 3) {
      if (x > 2147483647.0) x = 2147483647.0;
      if (x < -2147483648.0) x = -2147483648.0;
      r = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::trunc(x)));
    } else {
      r = static_cast<std::uint32_t>(SignExtend(a, SizeOfClass(from)));
    }
    return WriteTop(SizeOfClass(to), r) ? Outcome::Continue : Error();
  }
  if (code >= tok::kPrint && code < tok::kPrint + 4) {
    if (!PopValue(size, a)) return Error();
    if (sizeClass == 0) return ConsoleOut(tok::CON_O8, a, 1);
    if (sizeClass == 3) return ConsoleOut(tok::CON_OFLT, a, 4);
    return ConsoleOut(tok::CON_O32, static_cast<std::uint32_t>(SignExtend(a, size)), 4);
  }
  if (code >= tok::kPrintHex && code < tok::kPrintHex + 3) {
    if (!PopValue(size, a)) return Error();
    const std::uint8_t codes[] = {tok::CON_O8X, tok::CON_O16X, tok::CON_O32X};
    return ConsoleOut(codes[sizeClass], a, size);
  }
  if (code == tok::kPrintChar) {
    if (!PopValue(1, a)) return Error();
    return ConsoleOut(tok::CON_OCHR, a, 1);
  }
  if (code == tok::kNewLine) {
    c_.textPending = true;
    c_.textCursor = 0;  // a pending line end: CR now, LF next
    return ConsoleOut(tok::CON_OCHR, '\r', 1);
  }
  if (code == tok::kPrintText) {
    if (!PopValue(2, a)) return Error();
    const std::uint16_t address = static_cast<std::uint16_t>(a);
    if (tokens_[address] == 0) return Outcome::Continue;
    c_.textPending = true;
    c_.textCursor = static_cast<std::uint16_t>(address + 1);
    return ConsoleOut(tok::CON_OCHR, tokens_[address], 1);
  }
  if (code >= tok::kInput && code < tok::kInput + 4) {
    const std::uint8_t codes[] = {tok::CON_I8, tok::CON_I16, tok::CON_I32, tok::CON_IFLT};
    return ConsoleIn(codes[sizeClass], sizeClass == 3 ? 4 : size, sizeClass == 3);
  }
  if (code >= tok::kInputHex && code < tok::kInputHex + 3) {
    const std::uint8_t codes[] = {tok::CON_I8X, tok::CON_I16X, tok::CON_I32X};
    return ConsoleIn(codes[sizeClass], size, false);
  }
  if (code == tok::kInputChar) return ConsoleIn(tok::CON_ICHR, 1, false);
  if (code == tok::kInKey) return ConsoleIn(tok::CON_IKEY, 1, false);
  if (code >= tok::kEepromRead && code < tok::kEepromRead + 4) {
    if (!PopValue(2, a)) return Error();
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i) v |= static_cast<std::uint32_t>(tokens_[(a + i) & 0xFFFF]) << (8 * i);
    return WriteTop(size, v) ? Outcome::Continue : Error();
  }
  if (code >= tok::kEepromWrite && code < tok::kEepromWrite + 4) {
    // EEPUT ( address value ): the address is the first argument.
    if (!PopValue(2, a) || !PopValue(size, b)) return Error();
    for (int i = 0; i < size; ++i) tokens_[(a + i) & 0xFFFF] = static_cast<std::uint8_t>(b >> (8 * i));
    return Outcome::Continue;
  }
  switch (code) {
    case tok::kDelay:
      if (!PopValue(2, a)) return Error();
      return Outcome::Continue;
    case tok::kYield:
      c_.slice = kTimeSlice;
      return Outcome::Continue;
    case tok::kHalt:
      return Outcome::Halted;
    case tok::kTaskNumber:
      return WriteTop(1, static_cast<std::uint32_t>(c_.current)) ? Outcome::Continue : Error();
    default:
      return Fail("bad token FF" + std::string(1, "0123456789ABCDEF"[code >> 4]) +
                  std::string(1, "0123456789ABCDEF"[code & 15]));
  }
}

Executor::Outcome Executor::Run() {
  tokenAt_ = T().pc;
  if (c_.programEnd != 0 && tokenAt_ >= c_.programEnd) return Fail("program counter outside the program");
  const ExpectedDepth* line = LineHere();
  if (line != nullptr && !StackDepthHolds(*line)) return Error();
  std::uint8_t t;
  Fetch(t);
  Slot s{};
  std::uint32_t v = 0;
  if (t < tok::kReferenceBound && t != tok::kAsmCall) {
    if (t < tok::kStackRelative) {
      s = Slot{Space::Ram, t, 0, 0, 0};
    } else {
      const int depth = t & 0x7F;
      if (depth < 1 || depth > T().slotCount) return Fail("stack reference out of range");
      assert(T().slotCount - depth >= 0 && T().slotCount - depth < kMaxSlots);
      s = T().slots[T().slotCount - depth];
      if (s.space == Space::Link) return Fail("a call frame used as a variable");
    }
    return Push(s) ? Outcome::Continue : Error();
  }
  switch (t) {
    case tok::kAsmCall:
      Fetch(t);
      return Fail("ASMFUNCTION called: the virtual module does not execute assembly words");
    case tok::kElement1:
    case tok::kElement2:
    case tok::kElement4: {
      const int size = t == tok::kElement1 ? 1 : t == tok::kElement2 ? 2 : 4;
      Slot array;
      if (!Pop(array) || !PopValue(1, v)) return Error();
      array.address = static_cast<std::uint16_t>(array.address + v * size);
      return Push(array) ? Outcome::Continue : Error();
    }
    case tok::kPushArray: {
      std::uint8_t n;
      Fetch(n);
      std::uint8_t data[256];
      for (int i = 0; i < n; ++i) Fetch(data[i]);
      return PushBytes(data, n) ? Outcome::Continue : Error();
    }
    case tok::kPushByte: {
      std::uint8_t b;
      Fetch(b);
      return PushValue(b, 1) ? Outcome::Continue : Error();
    }
    case tok::kPushWord:
      return PushValue(FetchWord(), 2) ? Outcome::Continue : Error();
    case tok::kPushLong: {
      const std::uint32_t lo = FetchWord(), hi = FetchWord();
      return PushValue(lo | (hi << 16), 4) ? Outcome::Continue : Error();
    }
    case tok::kDiscardN: {
      std::uint8_t n;
      Fetch(n);
      return Discard(n) ? Outcome::Continue : Error();
    }
    case tok::kDiscard1:
    case tok::kDiscard2:
    case tok::kDiscard3:
    case tok::kDiscard4:
      return Discard(t - tok::kDiscard1 + 1) ? Outcome::Continue : Error();
    case tok::kZeroByte: return PushValue(0, 1) ? Outcome::Continue : Error();
    case tok::kZeroWord: return PushValue(0, 2) ? Outcome::Continue : Error();
    case tok::kZeroLong: return PushValue(0, 4) ? Outcome::Continue : Error();
    case tok::kReturn: return ExitFrame(0, 0, 0);
    case tok::kExitParams: {
      std::uint8_t p;
      Fetch(p);
      return ExitFrame(0, 0, p);
    }
    case tok::kExitLocals: {
      std::uint8_t n, b;
      Fetch(n);
      Fetch(b);
      return ExitFrame(n, b, 0);
    }
    case tok::kExitFrame: {
      std::uint8_t n, b, p;
      Fetch(n);
      Fetch(b);
      Fetch(p);
      return ExitFrame(n, b, p);
    }
    case tok::kCall: {
      const std::uint16_t target = FetchWord();
      const std::uint8_t subroutine = line != nullptr && line->gosub ? 1 : 0;
      const Slot link{Space::Link, 0, 0, T().pc, 0, subroutine};
      if (!Push(link) || !Push(link)) return Error();
      return Jump(target) ? Outcome::Continue : Error();
    }
    case tok::kJump:
      return Jump(FetchWord()) ? Outcome::Continue : Error();
    case tok::kShortJump: {
      const std::uint16_t at = T().pc;
      std::uint8_t offset;
      Fetch(offset);
      return Jump(static_cast<std::uint16_t>(at + static_cast<std::int8_t>(offset))) ? Outcome::Continue : Error();
    }
    case tok::kJumpIfFalse:
    case tok::kShortJumpIfFalse: {
      const std::uint16_t at = T().pc;
      std::uint16_t target;
      if (t == tok::kJumpIfFalse) {
        target = FetchWord();
      } else {
        std::uint8_t offset;
        Fetch(offset);
        target = static_cast<std::uint16_t>(at + static_cast<std::int8_t>(offset));
      }
      if (!PopValue(1, v)) return Error();
      if (v == 0 && !Jump(target)) return Error();
      return Outcome::Continue;
    }
    case tok::kAssigned: {
      if (!Pop(s)) return Error();
      if (T().byteTop > s.height) T().byteTop = s.height;  // arguments left behind
      return Outcome::Continue;
    }
    case tok::kPrefixFA: {
      Fetch(t);
      if (t != tok::kStaticInit) return Fail("bad token FA");
      std::uint8_t n;
      Fetch(n);
      for (int i = 0; i < n; ++i) Fetch(c_.ram[i]);
      return Outcome::Continue;
    }
    case tok::kPrefixFF:
      break;
    default:
      return Fail("bad token");
  }

  Fetch(t);
  switch (t) {
    case tok::kFork: {
      const std::uint16_t target = FetchWord();
      bool started = false;
      Fork(target, started);
      return Outcome::Continue;
    }
    case tok::kIfFork: {
      const std::uint16_t target = FetchWord();
      bool started = false;
      Fork(target, started);
      // The result fills the zero slot below, the jump's condition; the
      // slot's value byte goes at once (the jump pops only the slot).
      return WriteTop(1, started ? 1u : 0u) && Discard(1) ? Outcome::Continue : Error();
    }
    case tok::kBranchOnRef:
    case tok::kBranchOnValue: {
      std::uint8_t count, start;
      Fetch(count);
      Fetch(start);
      const std::uint16_t table = T().pc;
      const std::uint16_t after = static_cast<std::uint16_t>(table + 2 * (count + 1));
      // Both forms take only the selector's slot: a computed selector's
      // value byte went with the discard in front of the table token.
      if (!PopValue(1, v)) return Error();
      if (v >= start && v <= static_cast<std::uint32_t>(start) + count) {
        const std::uint16_t entry = static_cast<std::uint16_t>(table + 2 * (v - start));
        return Jump(static_cast<std::uint16_t>(tokens_[entry] | (tokens_[(entry + 1) & 0xFFFF] << 8))) ? Outcome::Continue
                                                                                                       : Error();
      }
      T().pc = after;
      return Outcome::Continue;
    }
    case tok::kExitAdjust: {
      std::uint8_t n, b, p;
      Fetch(n);
      Fetch(b);
      Fetch(p);
      if (!PopValue(1, v)) return Error();
      return v ? ExitFrame(n, b, p) : Outcome::Continue;
    }
    case tok::kEepromElement1:
    case tok::kEepromElement2:
    case tok::kEepromElement4: {
      const int size = t == tok::kEepromElement1 ? 1 : t == tok::kEepromElement2 ? 2 : 4;
      std::uint32_t base = 0, index = 0;
      if (!PopValue(2, base) || !PopValue(2, index)) return Error();
      return WriteTop(2, base + index * size) ? Outcome::Continue : Error();
    }
    case tok::kEepromRecord: {
      std::uint32_t base = 0, size = 0, index = 0;
      if (!PopValue(2, base) || !PopValue(2, size) || !PopValue(2, index)) return Error();
      return WriteTop(2, base + index * size) ? Outcome::Continue : Error();
    }
    default:
      return Operation(t);
  }
}

}  // namespace

MachineState TokenMachine::Step() {
  if (state_ != MachineState::Stopped && state_ != MachineState::Running) return state_;
  const MachineState mode = state_;
  Core& c = *core_;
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
  ++executed_;
  switch (outcome) {
    case Executor::Outcome::Continue:
      break;
    case Executor::Outcome::Console:
      resumeState_ = mode;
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

MachineState TokenMachine::Run(long maxTokens) {
  if (state_ == MachineState::Stopped) state_ = MachineState::Running;
  for (long i = 0; i < maxTokens && state_ == MachineState::Running; ++i) Step();
  return state_;
}

std::uint8_t TokenMachine::FetchConsoleByte() {
  if (state_ != MachineState::ConsoleOutput) return 0;
  const std::uint8_t b = console_.fetched < console_.dataLength ? console_.data[console_.fetched] : 0;
  ++console_.fetched;
  if (console_.fetched >= console_.dataLength) FinishConsoleRequest();
  return b;
}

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
  if (state_ == MachineState::ConsoleInput) {
    // Input skipped: the program gets 0 for the bytes that did not come.
    while (state_ == MachineState::ConsoleInput) SupplyConsoleByte(0);
    return;
  }
  state_ = resumeState_;
}

void TokenMachine::SupplyConsoleByte(std::uint8_t byte) {
  if (state_ != MachineState::ConsoleInput) return;
  if (console_.received < console_.replyLength && console_.received < 8) console_.reply[console_.received] = byte;
  ++console_.received;
  if (console_.received < console_.replyLength) return;
  Core& c = *core_;
  std::uint32_t v = 0;
  for (int i = 0; i < console_.replyLength && i < 8; ++i) v = (v << 8) | console_.reply[i];
  Task& task = c.tasks[c.inputTask];
  const Slot& s = c.inputTarget;
  for (int i = 0; i < c.inputSize; ++i) {
    const auto b = static_cast<std::uint8_t>(v >> (8 * i));
    if (s.space == Space::Ram)
      c.ram[(s.address + i) & 0xFF] = b;
    else if (s.space == Space::Stack && s.address + i < kMaxBytes)
      task.bytes[s.address + i] = b;
  }
  state_ = resumeState_;
}

}  // namespace volsim
