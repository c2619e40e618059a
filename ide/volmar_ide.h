// The main window TVolmarIDE ("VolmarIDE"): the primary notebook, the
// secondary notebook with eight pages, the splitter between them, the main
// menu and the two popup menus, captions and hints, and closing.  The
// window presents; ShellCommands decides.
//
// Menu items carry the names of their handlers without "Click"
// (OpenPrimary1, SaveAll1, CompileDebug1, recent1..recent8, ...).  The
// popup items repeat the main-menu names with the suffix 2 (PrimaryPopup)
// or 3 (SecondaryPopup); the popup's own "New Primary" is NewPrimary and
// the main menu's "New Primary" submenu NewPrimary1, with the model items
// NewNX25 .. NewVM10.
#pragma once

#include <QMainWindow>
#include <array>
#include <memory>
#include <string>

#include "debugger_handoff.h"
#include "shell_commands.h"

class QAction;
class QMenu;
class QSplitter;
class QTabWidget;

namespace volide {

class ModalHost;
class StubDebugger;
class TCompileDlg;
class TOptionsDlg;
class TSourceEdit;

inline constexpr const char* kApplicationTitle = "Merriwell  Volmar IDE";

class TVolmarIDE : public QMainWindow, public ShellView {
  Q_OBJECT
 public:
  // Creates the window, reads the settings and the recent list
  // (FormCreate), then the other forms in their order.
  TVolmarIDE(ShellDialogs& dialogs, ModalHost& modal, std::string settingsPath = SettingsStore::DefaultPath(),
             QWidget* parent = nullptr);
  ~TVolmarIDE() override;

  ShellCommands& Commands() { return commands_; }
  TSourceEdit* Area(int area) const { return areas_[static_cast<size_t>(area)]; }
  TOptionsDlg* OptionsDlg() const { return options_; }
  TCompileDlg* CompileDlg() const { return compile_; }
  QTabWidget* SecondTab() const { return secondTab_; }

  // The debugger that Debug and Debug Only hand over to; a stub that only
  // reports until the debugger window plugs itself in.  Not owned.
  void SetDebugger(DebuggerHandOff* debugger);
  DebuggerHandOff& Debugger() { return *debugger_; }

  // The area with the input focus (primary first, then 1 to 8); -1 when
  // the focus is in none.
  int FocusedArea() const;
  int CurrentSecondaryArea() const { return commands_.CurrentSecondaryArea(); }
  bool AnyAreaModified() const { return commands_.AnyAreaModified(); }

  // "volide FILE": FILE (made absolute) as the primary file.
  void OpenFromCommandLine(const std::string& path);

  // Handlers of this window (the File commands live in ShellCommands).
  void Exit1Click();
  void CompileDebug1Click() { StartCompile(true); }
  void CompileOnly1Click() { StartCompile(false); }
  void DebugOnly1Click();
  void ConsoleOnly1Click() {}
  void Options1Click();
  void OpenExample(const std::string& path);
  // The simple Edit commands act on the focused area.
  void Undo1Click();
  void Cut1Click();
  void Copy1Click();
  void Paste1Click();

  // ShellView
  std::string AreaBytes(int area) const override;
  void SetAreaBytes(int area, const std::string& bytes) override;
  bool AreaModified(int area) const override;
  void SetAreaModified(int area, bool modified) override;
  void SetAreaReadOnly(int area, bool readOnly) override;
  void SetAreaHint(int area, const std::string& hint) override;
  void FocusArea(int area) override;
  void SetWindowCaption(const std::string& caption) override;
  void SetPrimaryTabCaption(const std::string& caption) override;
  int SecondaryPage() const override;
  void ShowSecondaryPage(int page) override;
  void ShowRecentPrimaries(const RecentPrimaries& recent) override;
  void SelectAreaLine(int area, int line) override;
  void SetAreaReportMarks(int area, const std::vector<int>& errorLines,
                          const std::vector<int>& warningLines) override;

 signals:
  // The window has closed: the program ends.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildAreas();
  void BuildMainMenu();
  QMenu* AddMenu(const char* name, const char* caption);
  void BuildFileMenu();
  void BuildPrintAndEditMenus();
  void BuildExecuteAndToolsMenus();
  void BuildOptionsAndHelp();
  void BuildPopups();
  QMenu* BuildExamplesMenu(QMenu* parent);
  void StartCompile(bool compileAndDebug);
  void ShowDebugger();
  // Hints: only `area` shows its hint (-1: none does).
  void ShowHintOf(int area);

  ShellCommands commands_;
  ShellDialogs& dialogs_;
  ModalHost& modal_;
  std::array<TSourceEdit*, kAreaCount> areas_{};
  std::array<QString, kAreaCount> hints_;
  std::array<bool, kAreaCount> hintShown_{};
  std::array<QAction*, kRecentCount> recentItems_{};
  QTabWidget* primTab_ = nullptr;
  QTabWidget* secondTab_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QMenu* primaryPopup_ = nullptr;
  QMenu* secondaryPopup_ = nullptr;
  TOptionsDlg* options_ = nullptr;
  TCompileDlg* compile_ = nullptr;
  std::unique_ptr<StubDebugger> stubDebugger_;
  DebuggerHandOff* debugger_ = nullptr;
};

}  // namespace volide
