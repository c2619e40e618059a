// The protocol engine: what the link thread does with each byte from the
// module, by EngineState; the status read, the step procedure with its
// break points and watch reads, value reads and writes, and the task
// switch.
#include <cstdio>

#include "debugger.h"
#include "module_float.h"
#include "protocol.h"
#include "register_map.h"

namespace volmar::debugger {

using namespace volmar::protocol;

namespace {

// Interprets each byte from the module according to the current EngineState, which the
// user-interface commands set and the engine moves on. A QUERY byte is the module's prompt: in
// most states the engine answers with one command, reads or writes through GETVALUE and SETVALUE,
// and returns to IDLE, reporting the stop to the view. Other bytes go first to
// HandleConsoleRequest and are logged as protocol errors only when it declines them. Steps,
// passes, traces, monitoring and the task switch all end in MonitorStep, which reads the status,
// checks break points and watch values, and decides whether to stop. The constant caps the source
// text shown after a status line.
constexpr int kStatusLineTextLength = 127;

}  // namespace

// Handles one byte per pass until terminate is set or Stopping() reports true.
void Debugger::LinkThreadBody(const std::atomic<bool>& terminate) {
  while (!terminate.load() && !Stopping()) PumpOnce();
}

// Returns false only when ReadOne gives a negative value. A zero byte is consumed but ignored, and
// no byte reaches the engine once stopping. Every byte handed on records its time in
// lastQueryTime_, whether or not it is QUERY.
bool Debugger::PumpOnce() {
  const int b = ReadOne();
  if (b < 0) return false;
  if (!Stopping() && b > 0) {
    lastQueryTime_.store(clock_.NowMs());
    ProtocolEngine(static_cast<std::uint8_t>(b));
  }
  return true;
}

void Debugger::ProtocolEngine(std::uint8_t byte) {
  // The engine's moves while it handles this byte give way to any command
  // given meanwhile.
  engineSerial_.store(state_.Serial());
  HandleByte(byte);
  // -1 marks that the engine is between bytes.
  engineSerial_.store(-1);
}

void Debugger::HandleByte(std::uint8_t byte) {
  const bool query = byte == QUERY;
  // A byte other than QUERY may be a console request; only when it is not
  // is it a protocol error.
  auto otherwise = [&](const char* format) {
    if (!HandleConsoleRequest(byte)) LogF(format, byte);
  };
  // Most states act only on QUERY; the monitor, step, pass and transfer states act on any byte.
  switch (state_.Load()) {
    case EngineState::IDLE:
      if (query)
        SendCommand(CMD_CONTINUE);
      else
        otherwise("Illegal Protocol Character in IDLE: %2x");
      break;
    case EngineState::RESET:
      // The purge runs on any byte in RESET, QUERY or not, so bytes queued around the reset pulse
      // are dropped.
      if (port_ != nullptr) port_->Purge();
      if (query) {
        SendCommand(CMD_RESET);
        // After everything the program wrote before the reset pulse.
        view_.ProgramRestarting(RestartCause::Reset);
        // EXE2 makes the next QUERY read the status and stop in IDLE.
        Advance(EngineState::EXE2);
      } else {
        otherwise("Illegal Protocol Character in RESET: %2x");
      }
      break;
    case EngineState::EXE1:
      if (query) {
        Log("Executing: Reset the Volmar to Reconnect Debug Protocol...");
        SendCommand(CMD_EXECUTE);
        Advance(EngineState::EXE2);
      } else {
        otherwise("Illegal Protocol Character in EXE1: %2x");
      }
      break;
    case EngineState::ERR:
      if (query) {
        SendCommand(CMD_CONTINUE);
        Advance(EngineState::IDLE);
        // CMD_CONTINUE is sent before the status is read here, unlike in EXE2 and TRACE2.
        StatusRead();
        AnnounceStop();
      } else {
        otherwise("Illegal Protocol Character in ERR: %2x");
      }
      break;
    // Reached after a reset, an activation, an execute or a served console request; the next QUERY
    // reads the status and stops.
    case EngineState::EXE2:
      if (query) {
        Log("Connected to Volmar...");
        StatusRead();
        Advance(EngineState::IDLE);
        AnnounceStop();
      } else {
        otherwise("Illegal Protocol Character in EXE2: %2x");
      }
      break;
    case EngineState::TRACE2:
      if (query) {
        StatusRead();
        Advance(EngineState::IDLE);
        AnnounceStop();
      } else {
        otherwise("Illegal Protocol Character TRACE2: %2x");
      }
      break;
    case EngineState::TRACE:
      if (query)
        MonitorStep(EngineState::TRACE);
      else
        otherwise("Illegal Protocol Character in TRACE: %2x");
      break;
    case EngineState::GET:
    case EngineState::SET:
    case EngineState::SWITCH: {
      // The state is loaded again to pick among the three accesses sharing this case.
      const EngineState s = state_.Load();
      if (query) {
        // ReadValue and WriteValue leave the state at IDLE themselves; TaskSwitch goes on into
        // MonitorStep.
        if (s == EngineState::GET)
          ReadValue();
        else if (s == EngineState::SET)
          WriteValue();
        else
          TaskSwitch();
        SendCommand(CMD_CONTINUE);
      } else if (HandleConsoleRequest(byte)) {
        // A served console request drops the pending access: EXE2 makes the next QUERY re-read the
        // status and stop in IDLE.
        Advance(EngineState::EXE2);
      } else {
        LogF(s == EngineState::GET   ? "Illegal Protocol Character in GET: %2x"
             : s == EngineState::SET ? "Illegal Protocol Character in SET: %2x"
                                     : "Illegal Protocol Character in SWITCH: %2x",
             byte);
      }
      break;
    }
    case EngineState::MONITOR:
    case EngineState::STEP:
    case EngineState::PASS:
      // MonitorStep is called whatever the byte is; it sends CMD_STEP and reads the module's reply
      // itself.
      MonitorStep(state_.Load());
      break;
    case EngineState::DOWNLOAD:
      StartTokenTransfer(TransferKind::Download);
      break;
    case EngineState::COMPARE:
      StartTokenTransfer(TransferKind::Compare);
      break;
    case EngineState::DOWNLOAD_SEG:
      StartSegmentTransfer(TransferKind::Download);
      break;
    case EngineState::COMPARE_SEG:
      StartSegmentTransfer(TransferKind::Compare);
      break;
    case EngineState::DOWNLOAD_ASM:
      StartAsmTransfer(TransferKind::Download);
      break;
    case EngineState::COMPARE_ASM:
      StartAsmTransfer(TransferKind::Compare);
      break;
    default:  // STOP, CLOSED
      break;
  }
}

// PC, TR, SP and MP through GETVALUE; a failed attempt is retried after a
// resync for up to 8 s.
void Debugger::StatusRead() {
  // -1 in mp_ marks the read as not done. The loop ends once MP reads without error, when the time
  // runs out, or when stopping or a new command arrives.
  mp_.store(-1);
  const std::int64_t start = clock_.NowMs();
  // The register addresses depend on the register format.
  const StatusAddresses a = StatusAddressesOf(registerFormat_.load());
  while (mp_.load() < 0 && clock_.NowMs() - start < kStatusRetryMs && !Stopping() && !CommandGiven()) {
    bool failed = true;
    // The do-while(false) lets each break skip the remaining reads after the first failure.
    do {
      const int high = GETVALUE(a.pcHigh);
      if (high < 0) break;
      const int low = GETVALUE(a.pcLow);
      if (low < 0) break;
      // PC comes high byte first: 0x12 then 0x34 give 18 * 256 + 52 = 0x1234. pc_ changes only
      // when both halves read; TR, SP and MP are stored even when negative.
      pc_.store(high * 256 + low);
      const int tr = GETVALUE(a.tr);
      tr_.store(tr);
      if (tr < 0) break;
      const int sp = GETVALUE(a.sp);
      sp_.store(sp);
      if (sp < 0) break;
      const int mp = GETVALUE(a.mp);
      mp_.store(mp);
      failed = mp < 0;
    } while (false);
    if (failed) {
      // Yields, then resyncs the protocol before the next attempt.
      clock_.Yield();
      ProtocolResync();
    }
  }
  char pc[16], tr[16], sp[16], mp[16];
  // The registers are shown whether or not the read succeeded: PC in four hex digits, the others
  // in two.
  std::snprintf(pc, sizeof pc, "%4.4X", static_cast<unsigned>(pc_.load()));
  std::snprintf(tr, sizeof tr, "%2.2X", static_cast<unsigned>(tr_.load()));
  std::snprintf(sp, sizeof sp, "%2.2X", static_cast<unsigned>(sp_.load()));
  std::snprintf(mp, sizeof mp, "%2.2X", static_cast<unsigned>(mp_.load()));
  view_.ShowRegisters(pc, tr, sp, mp);
}

// A value of 1, 2 or 4 bytes at program location L, least significant
// byte first.
static std::uint32_t Gather(Debugger& d, volmar::RegisterFormat format, int location, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    const int b = d.GETVALUE(RegisterMap(format, location + i));
    // Example: bytes 0x34 then 0x12 with bytes = 2 give 0x34 + (0x12 << 8) = 0x1234.
    v += static_cast<std::uint32_t>(b) << (8 * i);
  }
  return v;
}

bool Debugger::ReadWatchValues() {
  // A negative TR from the last status read means no watch is read; the caller then skips
  // announcing values.
  if (tr_.load() < 0) return false;
  const volmar::RegisterFormat format = registerFormat_.load();
  for (int k = 0; k < kListEntries && !Stopping(); ++k) {
    const int e = watchList_[static_cast<size_t>(k)].load();
    // Empty or out-of-range list entries are skipped.
    if (e < 0 || e >= dataCount_) continue;
    const char type = DataType(e);
    // B takes 1 byte, W 2, L and F 4; any other type reads 1.
    const int bytes = type == 'B' ? 1 : type == 'W' ? 2 : (type == 'L' || type == 'F') ? 4 : 1;
    watchValues_[static_cast<size_t>(k)].store(Gather(*this, format, DataLocation(e), bytes));
  }
  return true;
}

// The values just read, as numbers, for the view's history.
void Debugger::AnnounceWatchValues(std::int64_t step) {
  WatchSample sample;
  sample.step = step;
  for (int k = 0; k < kListEntries; ++k) {
    const int e = watchList_[static_cast<size_t>(k)].load();
    if (e < 0 || e >= dataCount_) continue;
    const std::uint32_t raw = watchValues_[static_cast<size_t>(k)].load();
    double value = 0;
    switch (DataType(e)) {
      case 'B':
        // B and W are unsigned after masking; L is reinterpreted as signed, so 0xFFFFFFFF becomes
        // -1.
        value = static_cast<double>(raw & 0xFF);
        break;
      case 'W':
        value = static_cast<double>(raw & 0xFFFF);
        break;
      case 'L':
        value = static_cast<double>(static_cast<std::int32_t>(raw));
        break;
      case 'F':
        value = ModuleFloatToDouble(raw);
        break;
      default:
        continue;  // the watch window shows no value for it either
    }
    sample.values.push_back(WatchValue{DataName(e), value});
  }
  view_.WatchValuesRead(sample);
}

void Debugger::MonitorStep(EngineState mode) {
  // kNoReply means nothing came back to CMD_STEP.
  const int r = Exchange(CMD_STEP);
  if (r == kNoReply) {
    LogF("Illegal Protocol Character in MON: %2x", 0);
    return;
  }
  if (r != QUERY) {
    if (!HandleConsoleRequest(static_cast<std::uint8_t>(r))) {
      LogF("Illegal Protocol Character in MON: %2x", r);
      return;
    }
    // The request was served: the step ends with the next QUERY.
    const std::int64_t start = clock_.NowMs();
    int next = -1;
    // Waits up to kStatusRetryMs for the next byte, yielding after each empty read.
    while (next < 0 && clock_.NowMs() - start < kStatusRetryMs && !Stopping()) {
      next = ReadOne();
      if (next < 0) clock_.Yield();
    }
    if (next != QUERY) {
      // With nothing at all within the wait, the message shows 0.
      LogF("Illegal Protocol Character in MONC: %2x", next < 0 ? 0 : next);
      return;
    }
    // Records the QUERY's time, as PumpOnce does for bytes it handles.
    lastQueryTime_.store(clock_.NowMs());
  }
  StatusRead();
  const std::int64_t step = ++steps_;
  const int pc = pc_.load(), sp = sp_.load(), mp = mp_.load();
  // Warns when SP has reached MP, for example both at 0x40, but only for register formats numbered
  // below NX.
  if (sp >= 0 && mp >= 0 && sp <= mp && volmar::NumberOf(registerFormat_.load()) < volmar::NumberOf(volmar::RegisterFormat::NX))
    Log("\n****** POSSIBLE STACK OVERFLOW <press esc> ******");

  bool stop = false;
  for (int k = 0; k < kListEntries; ++k) {
    const int e = breakList_[static_cast<size_t>(k)].load();
    // A break point hits when the line it names has its address at PC.
    if (e >= 0 && e < lineCount_ && lines_[static_cast<size_t>(e)].address == pc) stop = true;
  }
  std::int32_t position = -1;
  int lineIndex = -1;
  // With symbols, STEP stops at any PC with a source position; PASS stops there only when SP is at
  // least the SP saved by Pass.
  if (SymbolFileOpen() && pc >= 0) {
    lineIndex = FindLineIndex(pc);
    position = lineIndex >= 0 ? lines_[static_cast<size_t>(lineIndex)].position : -1;
    if (position >= 0) {
      if (mode == EngineState::STEP) stop = true;
      if (mode == EngineState::PASS && sp >= savedSP_.load()) stop = true;
    }
  } else if (!SymbolFileOpen()) {
    stop = true;
  } else {
    Log("\nERROR: Communication with Volmar interrupted.");
    stop = true;
  }
  // TRACE always stops after one step.
  const bool stopping = stop || mode == EngineState::TRACE;
  if (stopping) Advance(EngineState::IDLE);
  // The state is checked after Advance, so a silent monitor that just hit a stop still reports it.
  if (silentMonitor_.load() && state_.Load() == EngineState::MONITOR) {
    SendCommand(CMD_CONTINUE);
    return;
  }
  // Watch values are read before CMD_CONTINUE is sent; display and announcement follow it.
  const bool read = ReadWatchValues();
  SendCommand(CMD_CONTINUE);
  ShowWatchValues();
  LogStatusLine(mode, -1, position);
  if (stopping) view_.EngineStopped(lineIndex, pc);
  if (read) AnnounceWatchValues(step);
}

void Debugger::AnnounceStop() {
  const int pc = pc_.load();
  // No line (-1) without a symbol file or a known PC.
  view_.EngineStopped(SymbolFileOpen() && pc >= 0 ? FindLineIndex(pc) : -1, pc);
}

void Debugger::LogStatusLine(EngineState mode, int, std::int32_t position) {
  // The letter tells which mode produced the line; other modes give a blank.
  const char letter = mode == EngineState::MONITOR ? 'M'
                      : mode == EngineState::STEP  ? 'S'
                      : mode == EngineState::PASS  ? 'P'
                      : mode == EngineState::TRACE ? 'T'
                      : mode == EngineState::SWITCH ? 'W'
                                                    : ' ';
  const unsigned pc = static_cast<unsigned>(pc_.load()), mp = static_cast<unsigned>(mp_.load()),
                 sp = static_cast<unsigned>(sp_.load()), tr = static_cast<unsigned>(tr_.load());
  if (position >= 0) {
    std::string text;
    // Up to kStatusLineTextLength characters of source at the position; nothing is logged when it
    // cannot be read.
    if (!ReadSourceAt(position, kStatusLineTextLength, kStatusLineTextLength, text)) return;
    LogF("%c>%4.4X mp:%2.2X sp:%2.2X tr:%2.2X %s", letter, pc, mp, sp, tr, text.c_str());
  } else {
    LogF("%c>%4.4X mp:%2.2X  sp:%2.2X  tr:%2.2X", letter, pc, mp, sp, tr);
  }
}

// Examine: the value at ExaminedLocation in the chosen size.
void Debugger::ReadValue() {
  const int location = examinedLocation_.load();
  const ValueSize size = valueSize_.load();
  // Float also takes 4 bytes.
  const int bytes = size == ValueSize::Byte ? 1 : size == ValueSize::Word ? 2 : 4;
  const std::uint32_t v = Gather(*this, registerFormat_.load(), location, bytes);
  ValueFields f;
  char current[64], next[64];
  if (size == ValueSize::Float) {
    const double x = ModuleFloatToDouble(v);
    std::snprintf(current, sizeof current, "%10.7G", x);
    std::snprintf(next, sizeof next, "%G", x);
  } else {
    // 4-byte values are signed, 1- and 2-byte ones unsigned: a word 0xFFFF shows 65535, a long
    // 0xFFFFFFFF shows -1. The current field holds decimal and hex, the new field plain decimal
    // ready for a change.
    const long value = bytes == 4 ? static_cast<long>(static_cast<std::int32_t>(v)) : static_cast<long>(v);
    std::snprintf(current, sizeof current, "%11ld/0x%-8lX", value, static_cast<unsigned long>(v));
    std::snprintf(next, sizeof next, "%ld", value);
  }
  f.setCurrent = f.setNew = true;
  f.current = current;
  f.newValue = next;
  f.enableChange = true;
  view_.ShowValueFields(f);
  // HandleByte sends CMD_CONTINUE after this returns.
  Advance(EngineState::IDLE);
}

// Change: the new value at ExaminedLocation, least significant byte first.
void Debugger::WriteValue() {
  const int location = examinedLocation_.load();
  const ValueSize size = valueSize_.load();
  const int bytes = size == ValueSize::Byte ? 1 : size == ValueSize::Word ? 2 : 4;
  const volmar::RegisterFormat format = registerFormat_.load();
  const double floatValue = newFloatValue_.load();
  const long value = newValue_.load();
  const std::uint32_t raw =
      size == ValueSize::Float ? SaturatedModuleFloat(floatValue) : static_cast<std::uint32_t>(value);
  ValueFields f;
  char text[64];
  // For Float the same text fills both fields.
  if (size == ValueSize::Float) {
    std::snprintf(text, sizeof text, "%G", floatValue);
    f.setCurrent = true;
    f.current = text;
  }
  for (int i = 0; i < bytes; ++i) SETVALUE(RegisterMap(format, location + i), static_cast<int>((raw >> (8 * i)) & 0xFF));
  if (size == ValueSize::Float) {
    f.setNew = true;
    f.newValue = text;
  } else {
    char current[64], next[64];
    std::snprintf(current, sizeof current, "Value: %11ld/0x%-8lX", value, static_cast<unsigned long>(raw));
    std::snprintf(next, sizeof next, "%ld", value);
    f.setCurrent = f.setNew = true;
    f.current = current;
    f.newValue = next;
  }
  view_.ShowValueFields(f);
  Advance(EngineState::IDLE);
}

void Debugger::TaskSwitch() {
  // Reads one register at the format's task switch address, logs it in decimal and hex, then takes
  // a step in SWITCH mode, whose status line carries W.
  const int v = GETVALUE(StatusAddressesOf(registerFormat_.load()).taskSwitch);
  LogF("W>Task Switch Result: %11ld/0x%-8lX", static_cast<long>(v), static_cast<unsigned long>(v));
  MonitorStep(EngineState::SWITCH);
}

}  // namespace volmar::debugger
