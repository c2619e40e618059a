// The debugger hand-off of a program without its debugger window: it keeps
// the two choices, checks that the token file is there, and says what it
// would have done.  The debugger window replaces it.
#pragma once

#include <functional>
#include <string>

#include "debugger_handoff.h"

namespace volide {

class StubDebugger : public DebuggerHandOff {
 public:
  // `log` receives one line per step (the main window's status bar).
  explicit StubDebugger(std::function<void(const std::string&)> log) : log_(std::move(log)) {}

  volmar::RegisterFormat RegisterFormat() const override { return registerFormat_; }
  void SetRegisterFormat(volmar::RegisterFormat format) override { registerFormat_ = format; }
  LineSpeed SpeedIndex() const override { return speedIndex_; }
  void SetSpeedIndex(LineSpeed speed) override { speedIndex_ = speed; }
  bool LoadProgram(const std::string& tokenFileName, const DebuggerSettings& settings) override;
  void SetDownloadEnabled(bool enabled) override { downloadEnabled_ = enabled; }
  void ShowDebugger() override;

 private:
  std::function<void(const std::string&)> log_;
  volmar::RegisterFormat registerFormat_ = volmar::RegisterFormat::Unset;
  LineSpeed speedIndex_ = LineSpeed::Unset;
  bool downloadEnabled_ = false;
  std::string tokenFile_;
};

}  // namespace volide
