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

  int RegisterFormat() const override { return registerFormat_; }
  void SetRegisterFormat(int format) override { registerFormat_ = format; }
  int SpeedIndex() const override { return speedIndex_; }
  void SetSpeedIndex(int index) override { speedIndex_ = index; }
  bool LoadProgram(const std::string& tokenFileName, const LoaderSettings& settings) override;
  void SetDownloadEnabled(bool enabled) override { downloadEnabled_ = enabled; }
  void ShowDebugger() override;

 private:
  std::function<void(const std::string&)> log_;
  int registerFormat_ = kChoiceUnset;
  int speedIndex_ = kChoiceUnset;
  bool downloadEnabled_ = false;
  std::string tokenFile_;
};

}  // namespace volide
