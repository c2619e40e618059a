// The shell's logic behind the main window: the nine areas' file names,
// the File menu, the recent-file list, the settings values, and the start
// of a compile.  Plain C++: the window implements ShellView, the dialogs
// ShellDialogs, and tests drive both with fakes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "report_lines.h"
#include "settings_store.h"
#include "shell_dialogs.h"

namespace volide {

// Area 0 is the primary area, areas 1 to 8 the secondary areas SSF1 to
// SSF8 (shown on pages 0 to 7 of the secondary notebook).
inline constexpr int kPrimaryArea = 0;
inline constexpr int kAreaCount = 9;
inline constexpr int kSecondaryPageCount = 8;

// The file name of an area without a file.
inline constexpr const char* kNoFileName = "?";

inline constexpr const char* kIdeCaption = "Volmar Integrated Development Environment";
inline constexpr const char* kFileCaptionPrefix = "Volmar IDE: ";
inline constexpr const char* kPrimaryTabStart = "PSF: Primary Source File";
inline constexpr const char* kPrimaryTabClosed = "Primary Source File";

// The window side of the shell: the areas' text and flags, captions, the
// secondary notebook's page and the recent items.
class ShellView {
 public:
  virtual ~ShellView() = default;

  // The area's text as file bytes (a CR LF pair after every line).
  virtual std::string AreaBytes(int area) const = 0;
  // Replaces the area's text with the file bytes (any bytes; an empty
  // text empties the area) and forgets the area's report marks.
  virtual void SetAreaBytes(int area, const std::string& bytes) = 0;
  virtual bool AreaModified(int area) const = 0;
  virtual void SetAreaModified(int area, bool modified) = 0;
  virtual void SetAreaReadOnly(int area, bool readOnly) = 0;
  // The area's hint text (its file's full path, or empty).
  virtual void SetAreaHint(int area, const std::string& hint) = 0;
  virtual void FocusArea(int area) = 0;

  virtual void SetWindowCaption(const std::string& caption) = 0;
  virtual void SetPrimaryTabCaption(const std::string& caption) = 0;

  // The page the secondary notebook shows (0 to 7).
  virtual int SecondaryPage() const = 0;
  virtual void ShowSecondaryPage(int page) = 0;

  // The eight items of "Open Recent Primary": caption = entry, enabled
  // exactly when the entry is not empty.
  virtual void ShowRecentPrimaries(const RecentPrimaries& recent) = 0;

  // Selects the whole line `line` (from 0) of the area, scrolls it into
  // view and gives the area the focus (showing its page first).  A line
  // beyond the end selects the last line.
  virtual void SelectAreaLine(int area, int line) = 0;
  // Marks the lines that drew ERROR or WARNING reports (from 0).
  virtual void SetAreaReportMarks(int area, const std::vector<int>& errorLines,
                                  const std::vector<int>& warningLines) = 0;
};

// What an area holds besides its text: the file name ("?" for none) and
// the hint text (the full path, or empty).
struct AreaState {
  std::string fileName = kNoFileName;
  std::string hint;
};

class ShellCommands {
 public:
  ShellCommands(ShellView& view, ShellDialogs& dialogs, std::string settingsPath = SettingsStore::DefaultPath());

  // The main window's creation: settings, recent list and items, the
  // areas without files, StartDir.
  void FormCreate();

  // --- areas
  const AreaState& Area(int area) const { return areas_[static_cast<size_t>(area)]; }
  int CurrentSecondaryArea() const;
  bool AnyAreaModified() const;
  // The first area (primary, then SSF1 to SSF8) whose hint equals `path`
  // without regard to letter case; -1 when none.
  int AreaOfPath(const std::string& path) const;

  // --- File menu
  // A new primary area from a template: a model item (`setTabCaption`),
  // or the popup's "New Primary" with "newPrimary.txt".
  void NewPrimaryFromTemplate(const std::string& templateName, bool setTabCaption);
  void NewPrimaryClick() { NewPrimaryFromTemplate("newPrimary.txt", false); }
  void OpenPrimary1Click();
  // Item n (1 to 8) of "Open Recent Primary".
  void RecentClick(int n);
  // Opens `path` as the primary file as Open Primary does after its dialog
  // (the command line, File > Examples).  False when the area was kept.
  bool OpenPrimaryPath(const std::string& path, bool readOnly);
  void SavePrimaryClick();
  void SavePrimaryAs1Click();
  void ClosePrimaryClick() { ClosePrimaryArea(); }
  void NewSecondaryClick();
  void OpenSecondary1Click();
  void SaveSecondary1Click();
  void SaveSecondaryAs1Click();
  void CloseSecondary1Click() { CloseSecondaryArea(); }
  void SaveAll1Click();
  void CloseAllClick();

  // The area that shows the file `path` (go to definition, an INCLUDE
  // line's file): the one that holds it already, else a secondary area
  // without a file and without changes (the page shown first, then SSF1
  // to SSF8), else the page shown after Close Secondary's question; the
  // file is loaded into it as Open Secondary does.  -1 when the user
  // cancelled or the file cannot be read.
  int OpenInArea(const std::string& path);

  // Ask about a modified area and empty it; true when the user cancelled.
  bool ClosePrimaryArea();
  bool CloseSecondaryArea();

  // Moves `path` to the front of the recent list, refreshes the items and
  // stores the list.
  void AddRecentPrimary(const std::string& path);
  const RecentPrimaries& Recent() const { return recent_; }

  // --- settings
  const ShellSettings& Settings() const { return settings_; }
  // The "Ports" section: each COMn's device and the virtual-module choice.
  const PortSettings& Ports() const { return ports_; }
  // The "Editor" section: which of the editor's language features are on.
  const EditorSettings& Editor() const { return editor_; }
  const std::string& SettingsPath() const { return settingsPath_; }
  // Reads the six values, the ports and the editor's switches from the
  // store again.
  void ReadSettings();
  // Writes the six values (and, when given, the port devices and the
  // editor's switches) to the store; an error box when the store cannot
  // be written.
  void StoreSettings(const ShellSettings& settings, const PortSettings* ports,
                     const EditorSettings* editor = nullptr);
  const std::string& StartDir() const { return startDir_; }

  // --- Execute menu
  // The save question before a compile; false when the user cancelled.
  // Sets CompileAndDebug when the compile goes ahead.
  bool StartCompile(bool compileAndDebug);
  bool CompileAndDebug() const { return compileAndDebug_; }
  // Hands each area the report marks that name its file.
  void ApplyReportMarks(const std::vector<ReportMark>& marks);
  // A double-click on a report line: selects the line it names in the
  // area that holds the file it names.  False when no area matches.
  bool GoToReportLine(const std::string& reportLine);

 private:
  AreaState& AreaAt(int area) { return areas_[static_cast<size_t>(area)]; }
  // Loads a file into an area; an error box and false when it cannot be
  // read (the area is then unchanged).
  bool LoadArea(int area, const std::string& path);
  bool LoadTemplate(int area, const std::string& templateName);
  bool SaveArea(int area, const std::string& path);
  void EmptyArea(int area);
  void SaveAreaCommand(int area, const char* caption, bool primary);
  void SaveAreaAs(int area, bool primary);
  bool CloseArea(int area, bool primary);
  bool ConfirmPath(const std::string& path);

  ShellView& view_;
  ShellDialogs& dialogs_;
  std::string settingsPath_;
  std::array<AreaState, kAreaCount> areas_;
  RecentPrimaries recent_;
  PortSettings ports_;
  EditorSettings editor_;
  ShellSettings settings_;
  std::string startDir_;
  bool saveAllInProgress_ = false;  // SaveAllInProgress: no "not modified" message
  bool compileAndDebug_ = false;    // CompileAndDebug: Ok leads into the debugger
  bool primaryReadOnlyBox_ = false; // the open primary dialog's read-only box
};

// The template file of each model item of "New Primary", in menu order
// (an empty model name stands for the separator).
struct ModelTemplate {
  const char* model;     // the item's caption
  const char* fileName;  // the template file
};
extern const ModelTemplate kModelTemplates[13];

// The recent-list rule: `path` to the front; an entry equal to it further
// down (2 to 7) is taken out, else entry 8 drops off.  Entry 1 equal to it
// leaves the list unchanged.  Returns whether the list changed.
bool MoveToFront(RecentPrimaries& recent, const std::string& path);

}  // namespace volide
