// The debugger window as the IDE's debugger: Debug and Debug Only hand
// over to it (DebuggerHandOff), the port comes from the settings (a COM
// port's device, or the virtual module), and the editor areas follow the
// debugging: the line where the engine stopped is highlighted in the area
// that holds its file, and a click in an area's gutter sets or clears a
// break point on that line (the break dialog and the gutters stay in step).
// Whether the window shows its plot pane is kept in the settings.
//
// Source lines are found through the compile run of this session: entry n
// of the symbol file's line table is entry n of the compiler's line
// tables, which name the file and line.  A program compiled elsewhere is
// debugged without the editor marks.
#pragma once

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "debug_dlg.h"
#include "debugger_handoff.h"
#include "user_dialogs.h"
#include "virtual_module_port.h"

namespace volide {

class TVolmarIDE;

class IdeDebugger final : public QObject, public DebuggerHandOff {
  Q_OBJECT
 public:
  // `dialogs` answers the debugger window's dialogs (null: Qt's own).
  IdeDebugger(TVolmarIDE& ide, UserDialogs* dialogs = nullptr);
  ~IdeDebugger() override;

  volmar::debugger::ui::TDebugDlg& Window() { return *window_; }

  // DebuggerHandOff
  volmar::RegisterFormat RegisterFormat() const override { return window_->RegisterFormat(); }
  void SetRegisterFormat(volmar::RegisterFormat format) override { window_->SetRegisterFormat(format); }
  LineSpeed SpeedIndex() const override { return window_->SpeedIndex(); }
  void SetSpeedIndex(LineSpeed speed) override { window_->SetSpeedIndex(speed); }
  bool LoadProgram(const std::string& tokenFileName, const DebuggerSettings& settings) override;
  void SetDownloadEnabled(bool enabled) override { window_->SetDownloadEnabled(enabled); }
  void ShowDebugger() override;

  // Where line table entry `lineIndex` came from: an absolute path and a
  // line counted from 0; false when it is not known.
  bool LineOrigin(int lineIndex, std::string& path, int& line) const;
  // The line table entry for a click on `line` (from 0) of the file
  // `path`: the entry of that line, else of the next line with code in
  // the same file; -1 when there is none.
  int LineIndexAt(const std::string& path, int line) const;

 private:
  struct Origin {
    int file = -1;  // index in files_, -1: unknown
    int line = 0;   // from 0
  };
  void TakeLineOrigins(const std::string& tokenFileName);
  void ShowStop(int lineIndex);
  void ClearStop();
  void ShowBreakMarks();
  void GutterClicked(int area, int line);

  TVolmarIDE& ide_;
  volmar::host::VirtualModulePort virtualModule_;  // outlives the window, which uses it
  std::unique_ptr<volmar::debugger::ui::TDebugDlg> window_;
  std::vector<std::string> files_;  // absolute paths
  std::vector<Origin> origins_;     // by line table entry
  bool placed_ = false;             // the window has had its first place on the screen
};

}  // namespace volide
