// The debug session's listener and prompts on Qt: every event (most of
// them from the link thread) is queued onto the user-interface thread, in
// order, as a call of the debugger window.  The two calls that need an answer (a
// number entry dialog's value, the character entry's text) queue their
// request and then wait for the answer in short slices, giving up when
// the core says it is stopping; they never block the user-interface
// thread, which may itself be waiting for the link thread to end.
// ConfirmNotConnected and ChooseTokenFile come from the user-interface
// thread's own commands and are asked at once.
#pragma once

#include <condition_variable>
#include <mutex>

#include "session_listener.h"

namespace volmar::debugger::ui {

class TDebugDlg;

class QtDebugView final : public SessionListener, public SessionPrompts {
 public:
  explicit QtDebugView(TDebugDlg& window) : window_(window) {}

  // SessionListener
  void WindowsCleared() override;
  void LogLine(const std::string& text) override;
  void LogLineReplaced(const std::string& text) override;
  void FileNameChanged(const std::string& baseName) override;
  void LoadStatusChanged(const std::string& status) override;
  void RegistersChanged(const Registers& registers) override;
  void WatchWindowChanged(const std::vector<std::string>& lines) override;
  void ProgramCommandsEnabled(bool enabled) override;
  void TransferProgressed(const TransferProgress& progress) override;
  void Stopped(int lineIndex, int pc) override;
  void ConsoleOutput(const std::string& text) override;
  void WatchValuesRead(const WatchSample& sample) override;
  void ProgramRestarting(RestartCause cause) override;
  void ValueFieldsChanged(const ValueFields& fields) override;
  void BreakListChanged(const std::vector<int>& entries) override;
  void ProgramFault(const std::string& fault, int address) override;
  void HistoryMoved(const HistoryInfo& info, const std::string& console) override;

  // SessionPrompts
  bool ShowNumberEntry(NumberEntry kind, long& consoleValue, double& consoleFloat,
                       const StopPredicate& stopped) override;
  void BeginCharacterEntry() override;
  int EndCharacterEntry(const StopPredicate& stopped) override;
  bool ConfirmNotConnected() override;
  bool ChooseTokenFile(std::string& path) override;

  // The user-interface thread's answer to request `id`.
  void Answer(int id, long value, double floatValue, int character);

 private:
  struct Reply {
    int id = 0;  // the request answered; 0: none yet
    long value = 0;
    double floatValue = 0.0;
    int character = 0;
  };
  // A new request number (link thread).
  int NextRequest();
  // Waits for the answer to `id`; false when stopped first.
  bool WaitFor(int id, const StopPredicate& stopped, Reply& reply);

  TDebugDlg& window_;
  std::mutex mutex_;
  std::condition_variable answered_;
  int lastRequest_ = 0;
  Reply reply_;
};

}  // namespace volmar::debugger::ui
