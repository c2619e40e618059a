/*
 * Gives the debugger session its byte line to a virtual module: either an in-process module
 * reached through InProcessPort, or a served module opened as a serial device. Start builds the
 * module on first use and keeps it across sessions while the register format stays the same. A new
 * format runs Stop first, which drops the port, the history and the module together.
 * InProcessHistory holds a reference into the in-process module, so it is only made alongside it
 * and is reset before it. SetPace and SetHistoryCap update options_ and, when an in-process module
 * exists, the module too.
 */
#include "virtual_module_port.h"

#include <chrono>
#include <thread>

#include "in_process_module.h"
#include "serial_port.h"
#include "virtual_module_host.h"

namespace volmar::host {

// The in-memory line: the session's BytePort on an in-process module.
class VirtualModulePort::InProcessPort final : public debugger::BytePort {
 public:
  InProcessPort(RegisterFormat format, bool paceAtLineSpeed) : module_(format), paceAtLineSpeed_(paceAtLineSpeed) {}
  volsim::InProcessModule& Module() { return module_; }

  bool IsOpen() const override { return true; }
  // Each read waits at most kReadTimeoutMs for the module.
  int ReadByte() override { return module_.Read(kReadTimeoutMs); }
  bool WriteByte(std::uint8_t byte) override {
    module_.Write(byte);
    return true;
  }
  void Purge() override { module_.Purge(); }
  bool SetSpeed(LineSpeed speed) override {
    // A speed change repaces the module only when pacing follows the line speed; otherwise the
    // pace from Start or SetPace stays.
    if (paceAtLineSpeed_) module_.SetPace(BaudOf(speed));
    return true;
  }
  void ResetPulse(int holdMs) override {
    // Holds the module in reset for holdMs on the calling thread, then releases it.
    module_.HoldReset();
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    module_.ReleaseReset();
  }
  // Reports pacing whenever the module's pace is above 0, whether it came from the line speed or
  // from SetPace.
  bool LinePaced() const override { return module_.Pace() > 0; }

 private:
  static constexpr int kReadTimeoutMs = 50;  // as a serial port's read
  volsim::InProcessModule module_;
  bool paceAtLineSpeed_;
};

// The in-process module's history as the session asks for it.
class VirtualModulePort::InProcessHistory final : public debugger::ModuleHistory {
 public:
  explicit InProcessHistory(volsim::InProcessModule& module) : module_(module) {}
  debugger::HistoryInfo Info() override {
    const volsim::RunHistory::Info i = module_.HistoryStatus();
    debugger::HistoryInfo info;
    // The history is always available here; the other fields are copied one to one.
    info.available = true;
    info.now = i.now;
    info.present = i.present;
    info.oldest = i.oldest;
    info.bytes = i.bytes;
    info.capBytes = i.capBytes;
    info.timelines = i.timelines;
    return info;
  }
  long Travel(const debugger::TravelRequest& r, std::string& why) override {
    volsim::RunHistory::Landmarks marks;
    // One flag per 16-bit address; addresses are masked to their low 16 bits, so 0x12345 marks
    // 0x2345.
    marks.lineStart.assign(65536, false);
    for (int a : r.lineStarts) marks.lineStart[static_cast<size_t>(a & 0xFFFF)] = true;
    marks.breakAt.assign(65536, false);
    for (int a : r.breakAddresses) marks.breakAt[static_cast<size_t>(a & 0xFFFF)] = true;
    for (const auto& w : r.watched) marks.watched.push_back({w.location, w.bytes});
    using Back = volsim::RunHistory::Back;
    // PassBack maps to OverCall, RunBack to Stop and the rest to Statement. ToPoint passes no
    // direction at all, so the module goes straight to r.point.
    const Back back = r.kind == debugger::TravelKind::PassBack  ? Back::OverCall
                      : r.kind == debugger::TravelKind::RunBack ? Back::Stop
                                                                : Back::Statement;
    const long reached = module_.Travel(r.kind == debugger::TravelKind::ToPoint ? nullptr : &back, r.point, marks);
    // A negative result means no such point; why then quotes the history's range so the user sees
    // what can be reached.
    if (reached < 0) {
      const volsim::RunHistory::Info i = module_.HistoryStatus();
      why = r.kind == debugger::TravelKind::ToPoint
                ? "token count " + std::to_string(r.point) + " is not in the history (it holds " +
                      std::to_string(i.oldest) + " to " + std::to_string(i.present) + ")"
                : "the history holds no earlier point of that kind (it reaches back to token count " +
                      std::to_string(i.oldest) + ")";
    }
    return reached;
  }
  std::vector<ConsoleRecord> Console() override {
    std::vector<ConsoleRecord> records;
    for (const volsim::RunHistory::ConsoleRecord& r : module_.Console()) records.push_back({r.code, r.input, r.bytes});
    return records;
  }
  void SetCap(std::size_t bytes) override { module_.SetHistoryCap(bytes); }

 private:
  volsim::InProcessModule& module_;
};

VirtualModulePort::VirtualModulePort() : VirtualModulePort(Options{}) {}
VirtualModulePort::VirtualModulePort(const Options& options) : options_(options) {}
VirtualModulePort::~VirtualModulePort() { Stop(); }

// A module runs on as long as the format stays: a new session (the window
// opened again) finds the program it downloaded before.
debugger::BytePort* VirtualModulePort::Start(RegisterFormat format, LineSpeed speed,
                                             const debugger::ModuleNotices& notices, std::string& error) {
  // A changed format discards the running module or served host; the same format reuses them.
  if (format_ != format) Stop();
  format_ = format;
  if (options_.line == Line::InProcess) {
    if (inProcess_ == nullptr) {
      inProcess_ = std::make_unique<InProcessPort>(format, options_.paceAtLineSpeed);
      history_ = std::make_unique<InProcessHistory>(inProcess_->Module());
      inProcess_->Module().SetHistoryCap(options_.historyCapBytes);
      // The pace is set only when the module is made; later changes come through SetPace or, when
      // pacing follows the line, through SetSpeed.
      inProcess_->Module().SetPace(options_.paceAtLineSpeed ? BaudOf(speed) : options_.paceBaud);
    }
    // The handlers are set on every Start, so they reach the current session's notices even when
    // the module is reused.
    inProcess_->Module().SetFaultHandler(notices.onFault);
    inProcess_->Module().SetEndHandler(notices.onEnded);
    return inProcess_.get();
  }
  // A served host is started once and kept; if it fails to start it is dropped, so the next Start
  // tries again.
  if (served_ == nullptr) {
    served_ = std::make_unique<volsim::VirtualModuleHost>(format);
    served_->Options().onFault = notices.onFault;
    served_->Options().paceAtLineSpeed = options_.paceAtLineSpeed;
    if (!served_->Start(error)) {
      served_.reset();
      return nullptr;
    }
  }
  // Each Start opens a fresh serial port on the host's device, replacing the previous session's
  // port.
  servedPort_ = std::make_unique<debugger::SerialPort>();
  if (!servedPort_->Open(served_->DevicePath(), speed)) {
    error = served_->DevicePath() + ": " + debugger::PortErrorText(servedPort_->Error());
    servedPort_.reset();
    return nullptr;
  }
  return servedPort_.get();
}

void VirtualModulePort::Stop() {
  // The serial port is closed before its host is stopped.
  servedPort_.reset();
  if (served_ != nullptr) served_->Stop();
  served_.reset();
  history_.reset();
  inProcess_.reset();
  format_ = RegisterFormat::Unset;
}

void VirtualModulePort::SetPace(int baud) {
  options_.paceBaud = baud;
  // With pacing at line speed the new baud is only stored, and the module keeps following
  // SetSpeed.
  if (inProcess_ != nullptr && !options_.paceAtLineSpeed) inProcess_->Module().SetPace(baud);
}

debugger::ModuleHistory* VirtualModulePort::History() { return history_.get(); }

void VirtualModulePort::SetHistoryCap(std::size_t bytes) {
  options_.historyCapBytes = bytes;
  if (inProcess_ != nullptr) inProcess_->Module().SetHistoryCap(bytes);
}

// The in-process module comes first; the result is nullptr before any Start and after Stop.
volsim::TokenMachine* VirtualModulePort::Machine() {
  if (inProcess_ != nullptr) return &inProcess_->Module().Machine();
  if (served_ != nullptr) return &served_->Machine();
  return nullptr;
}

}  // namespace volmar::host
