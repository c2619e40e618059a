// TDebugDlg, "Volmar IDE Debug Dialog (Download & Debugging)": the
// debugger's window.  The console window DebugConsM across the top, the
// log DebugCommM (with the transfer's progress bar below it) in the
// middle, the watch window DebugWatchM on the right, the status bar
// DebugStatP along the bottom, and the menu DebugMenu of download, run and
// inspection commands.  It presents a DebugSession: activation opens the
// session's port (a serial device, or the virtual module the IDE hands in)
// and starts the link thread; closing ends the session's link.  The
// commands go to the session; the engine acts on the module's next QUERY,
// and every change reaches this window as the session's events, through
// QtDebugView, queued onto the user-interface thread in order.
//
// Hooks for the IDE (the main window connects them):
//   PrepareDebugger:  SetRegisterFormat / SetSpeedIndex (and their
//       getters), LoadProgram(token file, settings) -> true when the token
//       file loaded and holds tokens, SetDownloadEnabled(that result),
//       ShowDebugger() (normal state, not modal), SetPortChoice() before.
//   Stepping:  SourceLineReached(lineIndex, pc) when the engine stops with
//       fresh registers; lineIndex is the LineTable entry at pc or -1.
//       EngineRunning() when a command sets the engine going (the IDE
//       takes its current-line mark away); Closed() when the window
//       closes (the mark goes too; break points stay).  LineText(),
//       LineAddress() and Session().Program() read the LineTable for
//       mapping an index to the editor.
//   Break points:  ToggleBreakPoint(lineIndex) from the editor's gutter;
//       BreakLines() lists them; BreakListChanged() after every change
//       the session tells of (the gutter, the break dialog, a load).  The break
//       dialog's fields follow BreakList.
//   Plot:  SetPlotShown()/PlotShown() place or take away the plot pane
//       (below the console); PlotShownChanged() when the user did it from
//       the menu (the IDE keeps the choice in the settings).
#pragma once

#include <QMainWindow>
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "debug_session.h"
#include "log_model.h"

class QAction;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;

namespace volmar::debugger {
class SteadyClock;
}  // namespace volmar::debugger

namespace volmar::dialogs {
class UserDialogs;
}

namespace volmar::debugger::ui {

using volmar::dialogs::UserDialogs;

class ConsoleEdit;
class PlotPane;
class QtDebugView;
class TConsFloatF;
class TConsNumbF;
class TConsNumbXF;
class TDbgBreakF;
class TDbgValueF;
class TDebugHelpF;
class TBreakSelF;
class TVarSelF;
class TWatchManF;

class TDebugDlg final : public QMainWindow {
  Q_OBJECT
 public:
  // `dialogs` shows the modal dialogs and message boxes (not owned; null:
  // Qt's own); `virtualModule` serves the virtual module when the port
  // choice asks for it (not owned; null: no virtual module).
  explicit TDebugDlg(UserDialogs* dialogs = nullptr, QWidget* parent = nullptr,
                     VirtualModuleFactory* virtualModule = nullptr);
  ~TDebugDlg() override;

  // ---- hooks for the IDE ------------------------------------------------------------
  // Takes effect at the next opening of the port.
  void SetPortChoice(const PortChoice& port) { session_->SetPortChoice(port); }
  const PortChoice& Port() const { return session_->Choice(); }
  // RegisterFormat and SpeedIndex: Unset until something sets them.
  volmar::RegisterFormat RegisterFormat() const { return session_->RegisterFormat(); }
  void SetRegisterFormat(volmar::RegisterFormat format) { session_->SetRegisterFormat(format); }
  volmar::LineSpeed SpeedIndex() const { return session_->SpeedIndex(); }
  void SetSpeedIndex(volmar::LineSpeed speed) { session_->SetSpeedIndex(speed); }
  // Loads the token and symbol files (DeriveDebugFileNames, LoadSymbolFile,
  // LoadTokenFile) with the loader settings; true when the token file
  // loaded and holds at least one token byte.  A run in progress is
  // stopped first (the engine reconnects at the module's next QUERY).
  bool LoadProgram(const std::string& tokenFileName, const DebuggerSettings& settings);
  // Enables or disables "Download Current (tokens)" and "Compare Current
  // (tokens)".
  void SetDownloadEnabled(bool enabled);
  // Shows the window in its normal state, not modally, and activates it.
  void ShowDebugger();

  using BreakToggle = DebugSession::BreakToggle;
  BreakToggle ToggleBreakPoint(int lineIndex);
  // The LineTable indexes in BreakList, in list order (no -1 entries).
  std::vector<int> BreakLines() const { return session_->BreakLines(); }
  // LineTable entry `lineIndex`: its code address (-1 for no entry) and
  // its source text as the symbol file holds it.
  int LineAddress(int lineIndex) const;
  QString LineText(int lineIndex) const;
  DebugSession& Session() { return *session_; }
  const DebugSession& Session() const { return *session_; }

  // ---- the window ------------------------------------------------------------------------
  // FormActivate: on every activation; opens the link only while the port
  // is closed.  After a refused opening it waits for the next ShowDebugger.
  void FormActivate();
  bool PortOpen() const { return session_->IsOpen(); }
  bool LinkRunning() const { return session_->LinkRunning(); }
  // A reset pulse is running (off the user-interface thread).
  bool ResetRunning() const { return session_->ResetRunning(); }
  const LogModel& Log() const { return log_; }
  ConsoleEdit* Console() const { return console_; }

  // ---- the plot pane ------------------------------------------------------------------
  PlotPane* Plot() const { return plot_; }
  bool PlotShown() const;
  void SetPlotShown(bool shown);

 Q_SIGNALS:
  void SourceLineReached(int lineIndex, int pc);
  void EngineRunning();
  void BreakListChanged();
  void PlotShownChanged(bool shown);
  // The window was closed (the link with it): the IDE takes its
  // current-line mark away.
  void Closed();

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class QtDebugView;

  // Setup.
  void BuildControls();
  QFrame* BuildStatusPanel();
  void BuildMenu();
  void BuildProgramMenu(QMenu* menu);
  void BuildRunMenu(QMenu* menu);
  void BuildBackMenu(QMenu* menu);
  QAction* Item(QWidget* menu, const char* caption, const char* name, const QKeySequence& shortcut,
                void (TDebugDlg::*handler)());

  // Link.
  void FormClose();
  void CloseEntries();  // entries the link thread left open when it stopped

  // Menu handlers.
  void ProgramCommand(bool (DebugSession::*command)());
  void DownloadCurrentClick() { ProgramCommand(&DebugSession::DownloadCurrent); }
  void CompareCurrentClick() { ProgramCommand(&DebugSession::CompareCurrent); }
  void DownloadFromFileClick() { ProgramCommand(&DebugSession::DownloadFromFile); }
  void CompareWithFileClick() { ProgramCommand(&DebugSession::CompareWithFile); }
  void DownloadCurrentAsmClick() { ProgramCommand(&DebugSession::DownloadCurrentAsm); }
  void CompareCurrentAsmClick() { ProgramCommand(&DebugSession::CompareCurrentAsm); }
  void WavImageClick() {}  // the WAV image items have no action
  void RunCommand(void (DebugSession::*command)());
  void StepClick() { RunCommand(&DebugSession::Step); }
  void PassClick() { RunCommand(&DebugSession::Pass); }
  void TraceClick() { RunCommand(&DebugSession::Trace); }
  void ExecuteClick() { RunCommand(&DebugSession::Execute); }
  void MonitorVerboseClick() { RunCommand(&DebugSession::MonitorVerbose); }
  void MonitorSilentClick() { RunCommand(&DebugSession::MonitorSilent); }
  void MonitorStopClick() { RunCommand(&DebugSession::MonitorStop); }
  void SwitchTaskClick() { RunCommand(&DebugSession::SwitchTask); }
  // The Back menu: going back in the run (the virtual module only).
  void BackCommand(bool (DebugSession::*command)());
  void StepBackClick() { BackCommand(&DebugSession::StepBack); }
  void PassBackClick() { BackCommand(&DebugSession::PassBack); }
  void RunBackClick() { BackCommand(&DebugSession::RunBack); }
  void GoToTokenCountClick();
  // The history indicator and the Back menu's items, as the session's
  // history stands.
  void ShowHistory();
  void ResetClick();
  void WatchClick();
  void BreaksClick();
  void ValuesClick();
  void HelpClick();
  void QuitClick();
  void PlotClick();


  // The view's side, on the user-interface thread, in the core's order.
  void ViewClearWindows();
  // BreakList changed: the break dialog's fields and the signal.
  void ViewBreakList(const std::vector<int>& entries);
  // The run was taken to another point: the console as it stood there.
  void ViewHistoryMoved(const HistoryInfo& info, const std::string& console);
  void ViewLogLine(const std::string& text);
  void ViewReplaceLastLogLine(const std::string& text);
  void ViewFileName(const std::string& name);
  void ViewLoadStatus(const std::string& status);
  void ViewRegisters(const std::string& pc, const std::string& tr, const std::string& sp, const std::string& mp);
  void ViewWatchWindow(const std::vector<std::string>& lines);
  void ViewProgramCommands(bool enabled);
  void ViewProgress(const TransferProgress& progress);
  void ViewEngineStopped(int lineIndex, int pc);
  void ClearProgress();
  void ShowProgramFault(const std::string& fault, int address);
  // EngineRunning, the fault's mark forgotten.
  void AnnounceRunning();
  void ViewConsoleWrite(const std::string& text);
  void ViewWatchValues(const WatchSample& sample);
  void ViewProgramRestarting(RestartCause cause);
  void ViewValueFields(const ValueFields& fields);
  void ViewNumberEntry(int request, NumberEntry kind, long value);
  void ViewBeginCharacterEntry();
  void ViewEndCharacterEntry(int request);
  bool AskNotConnected();
  bool AskTokenFile(std::string& path);
  void ScheduleLogRender();
  void RenderLog();

  // Owned before the core, which refers to them.
  std::unique_ptr<UserDialogs> ownDialogs_;
  UserDialogs* dialogs_;
  std::unique_ptr<SteadyClock> clock_;
  std::unique_ptr<QtDebugView> view_;
  std::unique_ptr<DebugSession> session_;
  bool openRefused_ = false;  // the last opening failed: no retry until ShowDebugger
  int faultLine_ = -1;        // the line of the program fault the virtual module told of, until the next command
  int faultPc_ = -1;

  LogModel log_;
  bool logRenderPending_ = false;

  // Controls (children of the window).
  ConsoleEdit* console_ = nullptr;
  QPlainTextEdit* logEdit_ = nullptr;
  QPlainTextEdit* watchEdit_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* fileName_ = nullptr;
  QLabel* loadStatus_ = nullptr;
  QLabel* memPntr_ = nullptr;
  QLabel* stackPntr_ = nullptr;
  QLabel* progCnt_ = nullptr;
  QLabel* taskReg_ = nullptr;
  QLabel* history_ = nullptr;               // HistoryL: token count now / at the present / oldest kept
  std::array<QAction*, 4> backItems_{};     // Step Back, Pass Back, Run Back, Go to Token Count
  QLabel* entryLabel_ = nullptr;
  QLineEdit* entryVal_ = nullptr;
  QFileDialog* openTokenDialog_ = nullptr;
  PlotPane* plot_ = nullptr;                // below the console, hidden until the Plot item shows it
  QAction* plotItem_ = nullptr;             // the menu's Plot item (checked while the pane shows)
  std::array<QAction*, 4> programItems_{};  // Download Current, Compare Current, the two ASM items
  std::vector<QKeySequence> menuKeys_;      // the menu's shortcuts win over the text windows' keys

  // Dialogs (children of the window, created once).
  TVarSelF* varSel_ = nullptr;
  TWatchManF* watchMan_ = nullptr;
  TBreakSelF* breakSel_ = nullptr;
  TDbgBreakF* dbgBreak_ = nullptr;
  TDbgValueF* dbgValue_ = nullptr;
  TDebugHelpF* help_ = nullptr;
  TConsNumbF* consNumb_ = nullptr;
  TConsNumbXF* consNumbX_ = nullptr;
  TConsFloatF* consFloat_ = nullptr;
};

}  // namespace volmar::debugger::ui
