// The protocol engine: what the link thread does with each byte from the
// module, by EngineState; the status read, the step procedure with its
// break points and watch reads, value reads and writes, and the task
// switch.
#include "protocol_engine.h"

#include <cstdio>

#include "module_float.h"
#include "protocol.h"
#include "register_map.h"

namespace volmar::debugger {

using namespace volmar::protocol;

namespace {

constexpr int kStatusLineTextLength = 127;

int BytesOf(ValueSize size) { return size == ValueSize::Byte ? 1 : size == ValueSize::Word ? 2 : 4; }

}  // namespace

// The states that wait for the module's QUERY.  A byte other than QUERY
// may be a console request; only when it is not is it a protocol error,
// logged with the state's message.
struct ProtocolEngine::QueryRule {
  EngineState state;
  void (ProtocolEngine::*onQuery)();
  const char* illegal;            // the log line's format for any other byte
  bool consoleRequestEndsCommand;  // a console request instead of the QUERY: the command gives way (EXE2)
};

const ProtocolEngine::QueryRule* ProtocolEngine::RuleOf(EngineState state) {
  static const QueryRule kRules[] = {
      {EngineState::IDLE, &ProtocolEngine::ContinueQuery, "Illegal Protocol Character in IDLE: %2x", false},
      {EngineState::RESET, &ProtocolEngine::ResetQuery, "Illegal Protocol Character in RESET: %2x", false},
      {EngineState::EXE1, &ProtocolEngine::ExecuteQuery, "Illegal Protocol Character in EXE1: %2x", false},
      {EngineState::ERR, &ProtocolEngine::ErrorQuery, "Illegal Protocol Character in ERR: %2x", false},
      {EngineState::EXE2, &ProtocolEngine::ConnectQuery, "Illegal Protocol Character in EXE2: %2x", false},
      {EngineState::TRACE2, &ProtocolEngine::VerifyEndQuery, "Illegal Protocol Character TRACE2: %2x", false},
      {EngineState::TRACE, &ProtocolEngine::TraceQuery, "Illegal Protocol Character in TRACE: %2x", false},
      {EngineState::GET, &ProtocolEngine::ExamineQuery, "Illegal Protocol Character in GET: %2x", true},
      {EngineState::SET, &ProtocolEngine::ChangeQuery, "Illegal Protocol Character in SET: %2x", true},
      {EngineState::SWITCH, &ProtocolEngine::SwitchQuery, "Illegal Protocol Character in SWITCH: %2x", true},
      {EngineState::REVIEW, &ProtocolEngine::ReviewQuery, "Illegal Protocol Character in REVIEW: %2x", false},
  };
  for (const QueryRule& r : kRules)
    if (r.state == state) return &r;
  return nullptr;
}

void ProtocolEngine::Run(const std::atomic<bool>& terminate) {
  while (!terminate.load() && !p_.control.Stopping()) PumpOnce();
}

bool ProtocolEngine::PumpOnce() {
  const int b = p_.link.ReadOne();
  if (b < 0) return false;
  if (!p_.control.Stopping() && b > 0) {
    p_.link.NoteQuery();
    TakeUp(static_cast<std::uint8_t>(b));
  }
  return true;
}

void ProtocolEngine::TakeUp(std::uint8_t byte) {
  // The engine's moves while it handles this byte give way to any command
  // given meanwhile.
  HandleByte(byte, p_.control.BeginByte());
  p_.control.EndByte();
}

void ProtocolEngine::HandleByte(std::uint8_t byte, EngineState state) {
  using Kind = Transfers::Kind;
  switch (state) {
    case EngineState::MONITOR:
    case EngineState::STEP:
    case EngineState::PASS:
      MonitorStep(state);
      return;
    case EngineState::DOWNLOAD:
      p_.transfers.StartTokens(Kind::Download, p_.images.Current());
      return;
    case EngineState::COMPARE:
      p_.transfers.StartTokens(Kind::Compare, p_.images.Current());
      return;
    case EngineState::DOWNLOAD_SEG:
      p_.transfers.StartSegment(Kind::Download);
      return;
    case EngineState::COMPARE_SEG:
      p_.transfers.StartSegment(Kind::Compare);
      return;
    case EngineState::DOWNLOAD_ASM:
      p_.transfers.StartAsmWords(Kind::Download, p_.images.Current());
      return;
    case EngineState::COMPARE_ASM:
      p_.transfers.StartAsmWords(Kind::Compare, p_.images.Current());
      return;
    default:
      break;
  }
  const QueryRule* rule = RuleOf(state);
  if (rule == nullptr) return;  // STOP, CLOSED
  if (state == EngineState::RESET) p_.link.Purge();
  if (byte == QUERY) {
    (this->*rule->onQuery)();
  } else if (p_.console.HandleRequest(byte)) {
    if (rule->consoleRequestEndsCommand) p_.control.Advance(EngineState::EXE2);
  } else {
    p_.link.LogF(rule->illegal, byte);
  }
}

// ---- the QUERY of each waiting state ------------------------------------------------

void ProtocolEngine::ContinueQuery() { p_.link.SendAfterQuery(CMD_CONTINUE); }

void ProtocolEngine::ResetQuery() {
  p_.link.SendAfterQuery(CMD_RESET);
  // After everything the program wrote before the reset pulse.
  p_.events.ProgramRestarting(RestartCause::Reset);
  p_.control.Advance(EngineState::EXE2);
}

void ProtocolEngine::ExecuteQuery() {
  p_.link.Log("Executing: Reset the Volmar to Reconnect Debug Protocol...");
  p_.link.SendAfterQuery(CMD_EXECUTE);
  p_.control.Advance(EngineState::EXE2);
}

// The stop of a connection, a transfer's end or its failure is told before
// the engine is IDLE: a front end that waits for IDLE (and then gives its
// next command) has heard it, and never takes it for its command's stop.
void ProtocolEngine::ErrorQuery() {
  p_.link.SendAfterQuery(CMD_CONTINUE);
  StatusRead();
  AnnounceStop();
  p_.control.Advance(EngineState::IDLE);
}

void ProtocolEngine::ConnectQuery() {
  p_.link.Log("Connected to Volmar...");
  StatusRead();
  AnnounceStop();
  p_.control.Advance(EngineState::IDLE);
}

void ProtocolEngine::VerifyEndQuery() {
  StatusRead();
  AnnounceStop();
  p_.control.Advance(EngineState::IDLE);
}

void ProtocolEngine::TraceQuery() { MonitorStep(EngineState::TRACE); }

void ProtocolEngine::ExamineQuery() {
  ReadValue();
  p_.link.SendAfterQuery(CMD_CONTINUE);
}

void ProtocolEngine::ChangeQuery() {
  WriteValue();
  p_.link.SendAfterQuery(CMD_CONTINUE);
}

void ProtocolEngine::SwitchQuery() {
  TaskSwitch();
  p_.link.SendAfterQuery(CMD_CONTINUE);
}

// The module stands at another point of its run: the status and the watched
// values there, shown as a step's ("B>" in the log), where it stopped.
void ProtocolEngine::ReviewQuery() {
  StatusRead();
  const std::shared_ptr<const ProgramImage> image = p_.images.Current();
  const int pc = registers_.pc.load();
  const int lineIndex = image->SymbolFileOpen() && pc >= 0 ? image->FindLineIndex(pc) : -1;
  ReadWatchValues(*image);
  p_.link.SendAfterQuery(CMD_CONTINUE);
  p_.control.Advance(EngineState::IDLE);
  p_.watchWindow.ShowValues(*image, p_.lists.watches);
  LogStatusLine(*image, EngineState::REVIEW, lineIndex >= 0 ? image->Line(lineIndex).position : -1);
  p_.events.Stopped(lineIndex, pc);  // the plot's history is the run's: it hears no values of the past
}

// ---- status, steps and values -------------------------------------------------------

// PC, TR, SP and MP through GETVALUE; a failed attempt is retried after a
// resync for up to 8 s.
void ProtocolEngine::StatusRead() {
  Link& link = p_.link;
  EngineControl& control = p_.control;
  registers_.mp.store(-1);
  const std::int64_t start = link.Time().NowMs();
  const StatusAddresses a = StatusAddressesOf(p_.setup.format.load());
  while (registers_.mp.load() < 0 && link.Time().NowMs() - start < kStatusRetryMs && !control.Stopping() &&
         !control.CommandGiven()) {
    bool failed = true;
    do {
      const int high = link.ReadValue(a.pcHigh);
      if (high < 0) break;
      const int low = link.ReadValue(a.pcLow);
      if (low < 0) break;
      registers_.pc.store(high * 256 + low);
      const int tr = link.ReadValue(a.tr);
      registers_.tr.store(tr);
      if (tr < 0) break;
      const int sp = link.ReadValue(a.sp);
      registers_.sp.store(sp);
      if (sp < 0) break;
      const int mp = link.ReadValue(a.mp);
      registers_.mp.store(mp);
      failed = mp < 0;
    } while (false);
    if (failed && !control.Stopping()) {
      link.Time().Yield();
      link.Resync();
    }
  }
  p_.events.RegistersChanged(registers_.Snapshot());
}

// A value of 1, 2 or 4 bytes at program location L, least significant
// byte first.
std::uint32_t ProtocolEngine::Gather(RegisterFormat format, int location, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    const int b = p_.link.ReadValue(RegisterMap(format, location + i));
    v += static_cast<std::uint32_t>(b) << (8 * i);
  }
  return v;
}

bool ProtocolEngine::ReadWatchValues(const ProgramImage& image) {
  if (registers_.tr.load() < 0) return false;
  const RegisterFormat format = p_.setup.format.load();
  for (int k = 0; k < kListEntries && !p_.control.Stopping(); ++k) {
    const int e = p_.lists.watches.Entry(k);
    if (e < 0 || e >= image.DataSymbolCount()) continue;
    const char type = image.DataType(e);
    const int bytes = type == 'B' ? 1 : type == 'W' ? 2 : (type == 'L' || type == 'F') ? 4 : 1;
    p_.watchWindow.SetValue(k, Gather(format, image.DataLocation(e), bytes));
  }
  return true;
}

void ProtocolEngine::MonitorStep(EngineState mode) {
  Link& link = p_.link;
  EngineControl& control = p_.control;
  const int r = link.Exchange(CMD_STEP);
  if (r == kNoReply) {
    if (!control.Stopping()) link.LogF("Illegal Protocol Character in MON: %2x", 0);
    return;
  }
  if (r != QUERY) {
    if (!p_.console.HandleRequest(static_cast<std::uint8_t>(r))) {
      link.LogF("Illegal Protocol Character in MON: %2x", r);
      return;
    }
    // The request was served: the step ends with the next QUERY.
    const std::int64_t start = link.Time().NowMs();
    int next = -1;
    while (next < 0 && link.Time().NowMs() - start < kStatusRetryMs && !control.Stopping()) {
      next = link.ReadOne();
      if (next < 0) link.Time().Yield();
    }
    if (next != QUERY) {
      // With nothing at all within the wait, the message shows 0.
      if (!control.Stopping()) link.LogF("Illegal Protocol Character in MONC: %2x", next < 0 ? 0 : next);
      return;
    }
    link.NoteQuery();
  }
  StatusRead();
  const std::int64_t step = ++steps_;
  const std::shared_ptr<const ProgramImage> image = p_.images.Current();
  const int pc = registers_.pc.load(), sp = registers_.sp.load(), mp = registers_.mp.load();
  if (sp >= 0 && mp >= 0 && sp <= mp && NumberOf(p_.setup.format.load()) < NumberOf(RegisterFormat::NX))
    link.Log("\n****** POSSIBLE STACK OVERFLOW <press esc> ******");

  bool stop = false;
  for (int k = 0; k < kListEntries; ++k) {
    const int e = p_.lists.breaks.Entry(k);
    if (e >= 0 && e < image->LineCount() && image->Line(e).address == pc) stop = true;
  }
  std::int32_t position = -1;
  int lineIndex = -1;
  if (image->SymbolFileOpen() && pc >= 0) {
    lineIndex = image->FindLineIndex(pc);
    position = lineIndex >= 0 ? image->Line(lineIndex).position : -1;
    if (position >= 0) {
      if (mode == EngineState::STEP) stop = true;
      if (mode == EngineState::PASS && sp >= savedSP_.load()) stop = true;
    }
  } else if (!image->SymbolFileOpen()) {
    stop = true;
  } else {
    link.Log("\nERROR: Communication with Volmar interrupted.");
    stop = true;
  }
  const bool stopping = stop || mode == EngineState::TRACE;
  if (stopping) control.Advance(EngineState::IDLE);
  if (silentMonitor_.load() && control.State() == EngineState::MONITOR) {
    link.SendAfterQuery(CMD_CONTINUE);
    return;
  }
  const bool read = ReadWatchValues(*image);
  link.SendAfterQuery(CMD_CONTINUE);
  p_.watchWindow.ShowValues(*image, p_.lists.watches);
  LogStatusLine(*image, mode, position);
  if (stopping) p_.events.Stopped(lineIndex, pc);
  if (read) p_.events.WatchValuesRead(p_.watchWindow.Sample(*image, p_.lists.watches, step));
}

void ProtocolEngine::AnnounceStop() {
  const int pc = registers_.pc.load();
  const std::shared_ptr<const ProgramImage> image = p_.images.Current();
  p_.events.Stopped(image->SymbolFileOpen() && pc >= 0 ? image->FindLineIndex(pc) : -1, pc);
}

void ProtocolEngine::LogStatusLine(const ProgramImage& image, EngineState mode, std::int32_t position) {
  const char letter = mode == EngineState::MONITOR  ? 'M'
                      : mode == EngineState::STEP   ? 'S'
                      : mode == EngineState::PASS   ? 'P'
                      : mode == EngineState::TRACE  ? 'T'
                      : mode == EngineState::SWITCH ? 'W'
                      : mode == EngineState::REVIEW ? 'B'
                                                    : ' ';
  const Registers r = registers_.Snapshot();
  const unsigned pc = static_cast<unsigned>(r.pc), mp = static_cast<unsigned>(r.mp), sp = static_cast<unsigned>(r.sp),
                 tr = static_cast<unsigned>(r.tr);
  if (position >= 0) {
    std::string text;
    if (!image.ReadSourceAt(position, kStatusLineTextLength, kStatusLineTextLength, text)) return;
    p_.link.LogF("%c>%4.4X mp:%2.2X sp:%2.2X tr:%2.2X %s", letter, pc, mp, sp, tr, text.c_str());
  } else {
    p_.link.LogF("%c>%4.4X mp:%2.2X  sp:%2.2X  tr:%2.2X", letter, pc, mp, sp, tr);
  }
}

// Examine: the value at ExaminedLocation in the chosen size.
void ProtocolEngine::ReadValue() {
  const int location = values_.location.load();
  const ValueSize size = values_.size.load();
  const int bytes = BytesOf(size);
  const std::uint32_t v = Gather(p_.setup.format.load(), location, bytes);
  ValueFields f;
  char current[64], next[64];
  if (size == ValueSize::Float) {
    const double x = ModuleFloatToDouble(v);
    std::snprintf(current, sizeof current, "%10.7G", x);
    std::snprintf(next, sizeof next, "%G", x);
  } else {
    const long value = bytes == 4 ? static_cast<long>(static_cast<std::int32_t>(v)) : static_cast<long>(v);
    std::snprintf(current, sizeof current, "%11ld/0x%-8lX", value, static_cast<unsigned long>(v));
    std::snprintf(next, sizeof next, "%ld", value);
  }
  f.setCurrent = f.setNew = true;
  f.current = current;
  f.newValue = next;
  f.enableChange = true;
  p_.events.ValueFieldsChanged(f);
  p_.control.Advance(EngineState::IDLE);
}

// Change: the new value at ExaminedLocation, least significant byte first.
void ProtocolEngine::WriteValue() {
  const int location = values_.location.load();
  const ValueSize size = values_.size.load();
  const int bytes = BytesOf(size);
  const RegisterFormat format = p_.setup.format.load();
  const double floatValue = values_.newFloatValue.load();
  const long value = values_.newValue.load();
  const std::uint32_t raw =
      size == ValueSize::Float ? SaturatedModuleFloat(floatValue) : static_cast<std::uint32_t>(value);
  ValueFields f;
  char text[64];
  if (size == ValueSize::Float) {
    std::snprintf(text, sizeof text, "%G", floatValue);
    f.setCurrent = true;
    f.current = text;
  }
  for (int i = 0; i < bytes; ++i)
    p_.link.WriteValue(RegisterMap(format, location + i), static_cast<int>((raw >> (8 * i)) & 0xFF));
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
  p_.events.ValueFieldsChanged(f);
  p_.control.Advance(EngineState::IDLE);
}

void ProtocolEngine::TaskSwitch() {
  const int v = p_.link.ReadValue(StatusAddressesOf(p_.setup.format.load()).taskSwitch);
  p_.link.LogF("W>Task Switch Result: %11ld/0x%-8lX", static_cast<long>(v), static_cast<unsigned long>(v));
  MonitorStep(EngineState::SWITCH);
}

}  // namespace volmar::debugger
