#include "module_link.h"

namespace volsim {

using namespace protocol;

ModuleLink::ModuleLink(ModuleMachine& machine, LinkTiming timing) : m_(machine), t_(timing) {}

void ModuleLink::HoldReset() { phase_ = Phase::InReset; }

Bytes ModuleLink::Reset(std::int64_t nowMs) {
  Bytes out;
  ResetModule(nowMs, out);
  return out;
}

Bytes ModuleLink::AtCommandLevel(std::int64_t nowMs) {
  Bytes out;
  fetched_ = 0;
  fromStep_ = false;
  BackToWaiting(nowMs, out, true);
  return out;
}

// The machine restarts from its STARTUP vector, stopped; whatever the
// module was doing is forgotten, and it says QUERY.
void ModuleLink::ResetModule(std::int64_t nowMs, Bytes& out) {
  m_.Stop();
  m_.Reset();
  tokenCompare_ = false;
  lastWasAsmWrite_ = false;
  fetched_ = 0;
  BackToWaiting(nowMs, out, true);
}

void ModuleLink::BackToWaiting(std::int64_t nowMs, Bytes& out, bool queryNow) {
  if (fromStep_) {
    fromStep_ = false;
    m_.AtRest();  // a step ends here
  }
  phase_ = Phase::Waiting;
  if (queryNow) out.push_back(QUERY);
  nextQueryMs_ = nowMs + t_.queryPeriodMs;
}

// A byte the module cannot accept inside a command: QUERY instead of
// BYTE_ACK, and the module is back at command level.
void ModuleLink::Reject(std::int64_t nowMs, Bytes& out) { BackToWaiting(nowMs, out, true); }

Bytes ModuleLink::Receive(std::uint8_t byte, std::int64_t nowMs) {
  Bytes out;
  if (phase_ == Phase::InReset) return out;  // deaf while held in reset
  out.push_back(byte);                        // every byte is echoed first
  lastByteMs_ = nowMs;
  const bool continued = phase_ == Phase::Waiting && byte == CMD_CONTINUE;
  switch (phase_) {
    case Phase::InReset:
      break;
    case Phase::Waiting:
      Command(byte, nowMs, out);
      break;
    case Phase::Header:
      HeaderByte(byte, nowMs, out);
      break;
    case Phase::Data:
      DataByte(byte, nowMs, out);
      break;
    case Phase::GetLocation:
      out.push_back(m_.ReadRegister(byte));
      if (m_.RegisterFormat() == volmar::RegisterFormat::VM10) out.push_back(0x00);  // the format's extra byte
      BackToWaiting(nowMs, out, false);
      break;
    case Phase::SetLocation:
      location_ = byte;
      out.push_back(BYTE_ACK);
      phase_ = Phase::SetValue;
      break;
    case Phase::SetValue:
      m_.WriteRegister(location_, byte);
      out.push_back(BYTE_ACK);
      BackToWaiting(nowMs, out, false);
      break;
    case Phase::Running:
      // The program runs: host bytes are echoed and ignored, except a
      // reset request.
      if (byte == CMD_RESET) ResetModule(nowMs, out);
      break;
    case Phase::ConsoleOutput:
      ConsoleOutputByte(byte, nowMs, out);
      break;
    case Phase::ConsoleInput:
      ConsoleInputByte(byte, nowMs, out);
      break;
  }
  idleHost_ = continued;
  return out;
}

void ModuleLink::Command(std::uint8_t byte, std::int64_t nowMs, Bytes& out) {
  switch (byte) {
    case CMD_CONTINUE:
      // A host that answers QUERY after QUERY with nothing else is idle:
      // the module's rhythm slows to the idle one.
      phase_ = Phase::Waiting;
      nextQueryMs_ = nowMs + (idleHost_ ? t_.idleQueryMs : t_.continueQueryMs);
      return;
    case CMD_DOWNLOAD:
    case CMD_COMPARE:
      command_ = byte;
      step_ = HeaderStep::First;
      phase_ = Phase::Header;
      out.push_back(BYTE_ACK);
      return;
    case GETVALUE:
      phase_ = Phase::GetLocation;
      out.push_back(BYTE_ACK);
      return;
    case SETVALUE:
      phase_ = Phase::SetLocation;
      out.push_back(BYTE_ACK);
      return;
    case CMD_EXECUTE: {
      MachineState s = m_.State();
      if (s == MachineState::ConsoleOutput || s == MachineState::ConsoleInput) {
        AfterMachine(false, nowMs, out);  // a request left by a step comes first
        return;
      }
      if (s == MachineState::Halted || s == MachineState::Faulted) {
        // Nothing left to run: still waiting.
        nextQueryMs_ = nowMs + t_.queryPeriodMs;
        return;
      }
      m_.StartRunning();
      phase_ = Phase::Running;
      return;
    }
    case CMD_STEP: {
      MachineState s = m_.State();
      if (s == MachineState::Halted || s == MachineState::Faulted) {
        BackToWaiting(nowMs, out, true);
        return;
      }
      // A request chained within the last step's token is this step's.
      if (s != MachineState::ConsoleOutput && s != MachineState::ConsoleInput) m_.Step();
      AfterMachine(true, nowMs, out);
      return;
    }
    case CMD_RESET:
      ResetModule(nowMs, out);
      return;
    default:
      // Not a command: echoed only; the QUERY rhythm goes on.
      return;
  }
}

// After the machine ran (a step, a slice of a free run, or the end of a
// console request): report what it now needs.
void ModuleLink::AfterMachine(bool fromStep, std::int64_t nowMs, Bytes& out) {
  fromStep_ = fromStep;
  switch (m_.State()) {
    case MachineState::ConsoleOutput:
      phase_ = Phase::ConsoleOutput;
      fetched_ = 0;
      requestSentMs_ = nowMs;
      lastFetchMs_ = nowMs;
      out.push_back(m_.Console().code);
      return;
    case MachineState::ConsoleInput:
      phase_ = Phase::ConsoleInput;
      out.push_back(m_.Console().code);
      nextQueryMs_ = nowMs + t_.queryPeriodMs;
      if (m_.Console().replyLength <= 0) {
        m_.FinishConsoleRequest();
        AfterMachine(fromStep, nowMs, out);
      }
      return;
    case MachineState::Running:
      if (fromStep) {
        m_.Stop();
        BackToWaiting(nowMs, out, true);
      } else {
        phase_ = Phase::Running;
      }
      return;
    case MachineState::Stopped:
      if (!fromStep) {
        // A free run that a console request interrupted goes on.
        m_.StartRunning();
        if (m_.State() == MachineState::Running) {
          phase_ = Phase::Running;
          return;
        }
      }
      BackToWaiting(nowMs, out, true);
      return;
    case MachineState::Faulted:
      faultPending_ = true;
      [[fallthrough]];
    case MachineState::Halted:
      BackToWaiting(nowMs, out, true);
      return;
  }
}

bool ModuleLink::TakeFault(std::string& text, int& address) {
  if (!faultPending_) return false;
  faultPending_ = false;
  text = m_.FaultText();
  address = m_.FaultAddress();
  return true;
}

void ModuleLink::ConsoleOutputByte(std::uint8_t byte, std::int64_t nowMs, Bytes& out) {
  if (byte == CMD_RESET) {
    ResetModule(nowMs, out);
    return;
  }
  if (byte != CMD_CONTINUE) return;  // echoed and ignored
  const ConsoleRequest& req = m_.Console();
  if (fetched_ >= req.dataLength || req.code == CON_ACK) {
    m_.FinishConsoleRequest();
  } else {
    out.push_back(m_.FetchConsoleByte());
    ++fetched_;
    lastFetchMs_ = nowMs;
  }
  // The machine may chain the next request (the next character of a text)
  // straight on.  Running freely, it is announced at once.  In a step the
  // host takes one request per CMD_STEP, so the step ends here with QUERY
  // and the next CMD_STEP announces the chained request.
  if (m_.State() == MachineState::ConsoleOutput && m_.Console().fetched != 0) return;
  if (fromStep_ && m_.State() == MachineState::ConsoleOutput) {
    BackToWaiting(nowMs, out, true);
    return;
  }
  AfterMachine(fromStep_, nowMs, out);
}

void ModuleLink::ConsoleInputByte(std::uint8_t byte, std::int64_t nowMs, Bytes& out) {
  m_.SupplyConsoleByte(byte);
  if (m_.State() == MachineState::ConsoleInput) {
    out.push_back(BYTE_ACK);  // more bytes to come
    return;
  }
  AfterMachine(fromStep_, nowMs, out);
}

// Unaddressed header: CMD_DOWNLOAD|CMD_COMPARE, length high, length low.
// Addressed header: CMD_DOWNLOAD, 0x00, 0x00, space, address high,
// address low, length high, length low.  A zero length high and low right
// after the command byte always opens an addressed header.
void ModuleLink::HeaderByte(std::uint8_t byte, std::int64_t nowMs, Bytes& out) {
  switch (step_) {
    case HeaderStep::First:
      first_ = byte;
      step_ = HeaderStep::Second;
      out.push_back(BYTE_ACK);
      return;
    case HeaderStep::Second:
      if (first_ == 0 && byte == 0) {
        step_ = HeaderStep::Space;
        out.push_back(BYTE_ACK);
        return;
      }
      // Unaddressed: the first token segment, from address 0.
      tokenCompare_ = command_ == CMD_COMPARE;
      lastWasAsmWrite_ = false;
      space_ = Space::Tokens;
      compare_ = tokenCompare_;
      address_ = 0;
      remaining_ = first_ * 256L + byte;
      highByte_ = true;
      out.push_back(BYTE_ACK);
      if (remaining_ == 0) {
        BackToWaiting(nowMs, out, true);
      } else {
        phase_ = Phase::Data;
      }
      return;
    case HeaderStep::Space:
      if (byte == SPACE_TOKENS) {
        space_ = Space::Tokens;
      } else if (byte == SPACE_ASM) {
        space_ = Space::Asm;
      } else {
        Reject(nowMs, out);
        return;
      }
      step_ = HeaderStep::AddrHigh;
      out.push_back(BYTE_ACK);
      return;
    case HeaderStep::AddrHigh:
      first_ = byte;
      step_ = HeaderStep::AddrLow;
      out.push_back(BYTE_ACK);
      return;
    case HeaderStep::AddrLow: {
      int address = first_ * 256 + byte;
      if (space_ == Space::Asm) {
        address -= kAsmBaseAddress;
        if (address < 0 || address >= kAsmWordArea) {
          Reject(nowMs, out);
          return;
        }
      }
      address_ = address;
      step_ = HeaderStep::LenHigh;
      out.push_back(BYTE_ACK);
      return;
    }
    case HeaderStep::LenHigh:
      first_ = byte;
      step_ = HeaderStep::LenLow;
      out.push_back(BYTE_ACK);
      return;
    case HeaderStep::LenLow: {
      long length = first_ * 256L + byte;
      long limit = space_ == Space::Asm ? kAsmWordArea : kTokenMemorySize;
      if (address_ + length > limit) {
        Reject(nowMs, out);
        return;
      }
      if (space_ == Space::Asm) {
        // The host verifies a stored block by sending the same header
        // again right after it; any other assembly header stores.
        compare_ = command_ == CMD_COMPARE || lastWasAsmWrite_;
        lastWasAsmWrite_ = !compare_;
        remaining_ = length * 2;
      } else {
        compare_ = command_ == CMD_COMPARE || tokenCompare_;
        lastWasAsmWrite_ = false;
        remaining_ = length;
      }
      highByte_ = true;
      out.push_back(BYTE_ACK);
      if (remaining_ == 0) {
        BackToWaiting(nowMs, out, true);
      } else {
        phase_ = Phase::Data;
      }
      return;
    }
  }
}

void ModuleLink::DataByte(std::uint8_t byte, std::int64_t nowMs, Bytes& out) {
  if (space_ == Space::Tokens) {
    auto address = static_cast<std::uint16_t>(address_);
    if (compare_) {
      if (m_.ReadToken(address) != byte) {
        Reject(nowMs, out);
        return;
      }
    } else {
      m_.WriteToken(address, byte);
    }
    ++address_;
  } else {
    std::uint16_t stored = m_.ReadAsmWord(address_);
    if (highByte_) {
      if (compare_ && (stored >> 8) != byte) {
        Reject(nowMs, out);
        return;
      }
      pendingHigh_ = byte;
      highByte_ = false;
    } else {
      if (compare_) {
        if ((stored & 0xFF) != byte) {
          Reject(nowMs, out);
          return;
        }
      } else {
        m_.WriteAsmWord(address_, static_cast<std::uint16_t>(pendingHigh_ << 8 | byte));
      }
      highByte_ = true;
      ++address_;
    }
  }
  out.push_back(BYTE_ACK);
  if (--remaining_ == 0) {
    // Transfer complete.  A new program starts afresh: the machine is
    // reset once token bytes were stored.
    if (space_ == Space::Tokens && !compare_) m_.Reset();
    BackToWaiting(nowMs, out, true);
  }
}

Bytes ModuleLink::Poll(std::int64_t nowMs) {
  Bytes out;
  switch (phase_) {
    case Phase::InReset:
      break;
    case Phase::Waiting:
      if (nowMs >= nextQueryMs_) {
        out.push_back(QUERY);
        nextQueryMs_ = nowMs + t_.queryPeriodMs;
      }
      break;
    case Phase::Header:
    case Phase::Data:
    case Phase::GetLocation:
    case Phase::SetLocation:
    case Phase::SetValue:
      if (nowMs - lastByteMs_ >= t_.commandTimeoutMs) Reject(nowMs, out);
      break;
    case Phase::Running:
      m_.Run(t_.runSlice);
      AfterMachine(false, nowMs, out);
      break;
    case Phase::ConsoleOutput:
      if (fetched_ == 0) {
        if (nowMs - requestSentMs_ >= t_.requestRepeatMs) {
          out.push_back(m_.Console().code);
          requestSentMs_ = nowMs;
        }
      } else if (nowMs - lastFetchMs_ >= t_.commandTimeoutMs) {
        m_.FinishConsoleRequest();  // the host went away mid-request
        AfterMachine(fromStep_, nowMs, out);
      }
      break;
    case Phase::ConsoleInput:
      if (m_.Console().received == 0 && nowMs >= nextQueryMs_) {
        out.push_back(QUERY);
        nextQueryMs_ = nowMs + t_.queryPeriodMs;
      }
      break;
  }
  return out;
}

std::int64_t ModuleLink::NextDueMs(std::int64_t nowMs) const {
  const std::int64_t kNever = nowMs + 3'600'000;  // nothing to do for the time being
  switch (phase_) {
    case Phase::InReset:
      return kNever;
    case Phase::Waiting:
      return nextQueryMs_;
    case Phase::Header:
    case Phase::Data:
    case Phase::GetLocation:
    case Phase::SetLocation:
    case Phase::SetValue:
      return lastByteMs_ + t_.commandTimeoutMs;
    case Phase::Running:
      return nowMs;
    case Phase::ConsoleOutput:
      return fetched_ == 0 ? requestSentMs_ + t_.requestRepeatMs : lastFetchMs_ + t_.commandTimeoutMs;
    case Phase::ConsoleInput:
      return m_.Console().received == 0 ? nextQueryMs_ : kNever;
  }
  return kNever;
}

void LinePacer::SetBaud(int baud) {
  baud_ = baud > 0 ? baud : 0;
  byteUs_ = baud_ > 0 ? (10'000'000LL + baud_ - 1) / baud_ : 0;
}

void LinePacer::Push(const Bytes& bytes, std::int64_t nowUs) {
  for (std::uint8_t b : bytes) {
    if (lineFreeUs_ < nowUs) lineFreeUs_ = nowUs;
    lineFreeUs_ += byteUs_;
    queue_.emplace_back(lineFreeUs_, b);
  }
}

Bytes LinePacer::Pop(std::int64_t nowUs) {
  Bytes out;
  while (!queue_.empty() && queue_.front().first <= nowUs) {
    out.push_back(queue_.front().second);
    queue_.pop_front();
  }
  return out;
}

std::int64_t LinePacer::NextDueUs() const { return queue_.empty() ? -1 : queue_.front().first; }

}  // namespace volsim
