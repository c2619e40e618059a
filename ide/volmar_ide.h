// The main window TVolmarIDE ("VolmarIDE"): the primary notebook, the
// secondary notebook with eight pages, the splitter between them, the main
// menu and the two popup menus, captions and hints, and closing; the Edit
// and Print commands, Help, and the tool windows.  The window presents;
// ShellCommands and FindReplace decide.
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
#include "edit_commands.h"
#include "shell_commands.h"
#include "user_dialogs.h"

class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QSplitter;
class QTabWidget;

namespace voltools {
class TImagePropertiesForm;
class TWav2Inc;
class TWav2IncX;
class WavOutputAreas;
}  // namespace voltools

namespace volide {

class EditorAssist;
class StubDebugger;
class TCompileDlg;
class TGotoLineF;
class THelpAbout;
class THelpAcroReadF;
class THelpUsing;
class TOptionsDlg;
class TReplaceAskDlg;
class TSearchDialog;
class TSourceEdit;

inline constexpr const char* kApplicationTitle = "Merriwell  Volmar IDE";

class TVolmarIDE : public QMainWindow, public ShellView, public FindReplaceView {
  Q_OBJECT
 public:
  // Creates the window, reads the settings and the recent list
  // (FormCreate), then the other forms in their order.
  TVolmarIDE(UserDialogs& dialogs, std::string settingsPath = SettingsStore::DefaultPath(),
             QWidget* parent = nullptr);
  ~TVolmarIDE() override;

  ShellCommands& Commands() { return commands_; }
  TSourceEdit* Area(int area) const { return areas_[static_cast<size_t>(area)]; }
  TOptionsDlg* OptionsDlg() const { return options_; }
  TCompileDlg* CompileDlg() const { return compile_; }
  QTabWidget* SecondTab() const { return secondTab_; }
  TSearchDialog* FindDialog() const { return findDialog_; }
  TSearchDialog* ReplaceDialog() const { return replaceDialog_; }
  TReplaceAskDlg* ReplaceAskDlg() const { return replaceAsk_; }
  THelpUsing* HelpUsing() const { return using_; }
  // The editor's language features: live check, completion, go to
  // definition, hover, outline.
  EditorAssist& Assist() const { return *assist_; }
  const FindReplace& FindReplaceFlow() const { return findReplace_; }
  // The printer of the Print menu and Printer Setup, made when first used.
  QPrinter& Printer();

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
  void GotoLine1Click();
  // Find and Replace address the primary area when it has the focus, else
  // the secondary area shown.
  void Find1Click();
  void FindReplace1Click();
  // The language features' commands act on the focused area.
  void CompleteWord1Click();
  void GoToDefinition1Click();
  void GoBack1Click();
  void Outline1Click();
  // Print: the print dialog, then the areas of the command.
  void PrintPrimary1Click() { Print(PrintCommand::Primary); }
  void PrintSecondary1Click() { Print(PrintCommand::Secondary); }
  void PrintAll1Click() { Print(PrintCommand::All); }
  void PrinterSetup1Click();
  // Help: the manuals open in the desktop's PDF viewer.
  void About1Click();
  void WinManualHClick();
  void DosManualHClick();
  void ReleaseNotesHClick();
  void InstallAcrobat401Click();
  void UsingThisProgramHClick();
  void SerialTerminal1Click();
  // Tools and Execute's Firmware Update.
  void WAVtoINIconversion1Click();
  void FirmwareUpdate1Click();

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

  // FindReplaceView
  EditArea& SearchArea(int area) override;
  void FocusSearchArea(int area) override;
  void CloseReplaceDialog() override;
  void ShowReplaceAsk() override;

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
  class WavAreas;
  class AssistAreas;
  void BuildEditDialogs();
  void CreateForms();
  void StartCompile(bool compileAndDebug);
  void ShowDebugger();
  void Print(PrintCommand command);
  void OpenManual(const char* fileName);
  // Hints: only `area` shows its hint (-1: none does).
  void ShowHintOf(int area);

  ShellCommands commands_;
  UserDialogs& dialogs_;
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
  THelpAbout* about_ = nullptr;
  THelpUsing* using_ = nullptr;
  THelpAcroReadF* acroRead_ = nullptr;
  TGotoLineF* gotoLine_ = nullptr;
  TSearchDialog* findDialog_ = nullptr;     // PrimaryFindDialog
  TSearchDialog* replaceDialog_ = nullptr;  // PrimaryReplaceDialog
  TReplaceAskDlg* replaceAsk_ = nullptr;
  voltools::TWav2IncX* wavOverflow_ = nullptr;
  voltools::TWav2Inc* wav_ = nullptr;
  voltools::TImagePropertiesForm* image_ = nullptr;
  std::unique_ptr<voltools::WavOutputAreas> wavAreas_;  // the secondary areas, for the WAV tool
  std::unique_ptr<QPrinter> printer_;
  FindReplace findReplace_;
  std::unique_ptr<StubDebugger> stubDebugger_;
  DebuggerHandOff* debugger_ = nullptr;
  QLabel* liveCounts_ = nullptr;  // the live check's counts in the status bar
  std::unique_ptr<AssistAreas> assistAreas_;
  std::unique_ptr<EditorAssist> assist_;  // before the areas go: it leaves them alone first
};

}  // namespace volide
