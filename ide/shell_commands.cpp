/*
 * Carries out the shell's file, settings and compile commands over the editing areas: one primary
 * area and secondary areas, each secondary shown by a page. Text, modified flags and captions live
 * in the ShellView. The file name and hint of each area live here, and questions and errors go
 * through ShellDialogs. FormCreate must run first to read the settings and the recent-primary list
 * from the store at settingsPath_; later reads and writes reopen the store each time. New, open
 * and close-all all start by closing an area, and a true return from that close means the user
 * kept the area, so the caller stops.
 */
#include "shell_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>

#include "file_io.h"
#include "kit_paths.h"

namespace volide {

namespace {

constexpr const char* kNotModified = "File has not be modified.";
constexpr const char* kCompileQuestion =
    "Compiling Requires All Source Files be Saved. Do You Want to Save Them?";

// Gives false for a directory or a missing path: stat must succeed and the mode must be a regular
// file.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

const ModelTemplate kModelTemplates[13] = {
    {"NX25", "newNX25.txt"}, {"NX20", "newNX20.txt"}, {"NX10", "newNX10.txt"}, {"NX40", "newNX40.txt"},
    {"NX30", "newNX30.txt"}, {"", ""},                {"VM60", "newVM60.txt"}, {"VM50", "newVM50.txt"},
    {"VM40", "newVM40.txt"}, {"VM35", "newVM35.txt"}, {"VM30", "newVM30.txt"}, {"VM20", "newVM20.txt"},
    {"VM10", "newVM10.txt"},
};

// Puts `path` first in the recent list and returns false when it was already first. Only positions
// 2 to kRecentCount-1 (counted from 1) are searched. A path found at position 3 makes entries 1
// and 2 move down to 2 and 3. A path not found makes every entry move down, and the last one is
// dropped.
bool MoveToFront(RecentPrimaries& recent, const std::string& path) {
  if (recent[0] == path) return false;
  int k = kRecentCount;  // 1-based: the entry that is overwritten
  for (int i = 2; i <= kRecentCount - 1; ++i) {
    if (recent[static_cast<size_t>(i - 1)] == path) {
      k = i;
      break;
    }
  }
  for (int i = k; i >= 2; --i) recent[static_cast<size_t>(i - 1)] = recent[static_cast<size_t>(i - 2)];
  recent[0] = path;
  return true;
}

ShellCommands::ShellCommands(ShellView& view, ShellDialogs& dialogs, std::string settingsPath)
    : view_(view), dialogs_(dialogs), settingsPath_(std::move(settingsPath)) {}

void ShellCommands::FormCreate() {
  const SettingsStore store(settingsPath_);
  settings_ = ReadShellSettings(store);
  ports_ = ReadPortSettings(store);
  editor_ = ReadEditorSettings(store);
  recent_ = ReadRecentPrimaries(store);
  view_.ShowRecentPrimaries(recent_);
  for (int a = 0; a < kAreaCount; ++a) {
    AreaAt(a) = AreaState{};
    view_.SetAreaHint(a, "");
    view_.SetAreaModified(a, false);
  }
  startDir_ = WorkingDirectory().substr(0, 255);
}

// ---------------------------------------------------------------- areas

int ShellCommands::CurrentSecondaryArea() const {
  // An out-of-range page is clamped, so page -1 means the first secondary. Secondary areas follow
  // the page numbers by one, so page 2 is area 3.
  const int page = std::clamp(view_.SecondaryPage(), 0, kSecondaryPageCount - 1);
  return page + 1;
}

bool ShellCommands::AnyAreaModified() const {
  for (int a = 0; a < kAreaCount; ++a)
    if (view_.AreaModified(a)) return true;
  return false;
}

int ShellCommands::AreaOfPath(const std::string& path) const {
  for (int a = 0; a < kAreaCount; ++a) {
    const std::string& hint = Area(a).hint;
    // An area without a file names no file, not even an empty one.
    if (!hint.empty() && SamePathIgnoringCase(hint, path)) return a;
  }
  return -1;
}

bool ShellCommands::ConfirmPath(const std::string& path) {
  std::string error;
  if (CheckAreaPath(path, error)) return true;
  dialogs_.ShowError(error);
  return false;
}

bool ShellCommands::LoadArea(int area, const std::string& path) {
  std::string bytes, error;
  if (!ReadWholeFile(path, bytes, error)) {
    dialogs_.ShowError(error);
    return false;
  }
  view_.SetAreaBytes(area, bytes);
  return true;
}

bool ShellCommands::LoadTemplate(int area, const std::string& templateName) {
  // Templates come from the working directory when one is there, else
  // from the kit's library folder.
  const std::string path = IsRegularFile(templateName) ? templateName : volmar::KitLibraryDir() + templateName;
  return LoadArea(area, path);
}

bool ShellCommands::SaveArea(int area, const std::string& path) {
  std::string error;
  if (!WriteWholeFile(path, view_.AreaBytes(area), error)) {
    dialogs_.ShowError(error);
    return false;
  }
  return true;
}

void ShellCommands::EmptyArea(int area) {
  view_.SetAreaBytes(area, std::string());
  AreaAt(area) = AreaState{};
  view_.SetAreaHint(area, "");
  view_.SetAreaModified(area, false);
  view_.SetAreaReadOnly(area, false);
}

// ---------------------------------------------------------------- closing

bool ShellCommands::CloseArea(int area, bool primary) {
  if (view_.AreaModified(area)) {
    const std::string text = std::string(primary ? "Primary Source File: " : "Seconday Source File: ") +
                             Area(area).fileName + " has been modified. Do you want to save it?";
    switch (dialogs_.Confirm(text)) {
      case Answer::Yes:
        SaveAreaCommand(area, primary ? "Save Primary" : "Save Secondary", primary);
        // A save that did not happen (its dialog cancelled, the file not
        // writable) keeps the text: emptying the area would lose it.
        if (view_.AreaModified(area)) return true;
        break;
      case Answer::No:
        break;
      case Answer::Cancel:
        return true;
    }
  }
  EmptyArea(area);
  if (primary) {
    view_.SetWindowCaption(kIdeCaption);
    view_.SetPrimaryTabCaption(kPrimaryTabClosed);
  }
  return false;
}

bool ShellCommands::ClosePrimaryArea() { return CloseArea(kPrimaryArea, true); }

bool ShellCommands::CloseSecondaryArea() { return CloseArea(CurrentSecondaryArea(), false); }

void ShellCommands::CloseAllClick() {
  // The primary is closed first, then each page in turn, since CloseSecondaryArea acts on the page
  // shown. The first area the user keeps stops the loop, and the page shown at the start is
  // restored.
  const int page = view_.SecondaryPage();
  if (!ClosePrimaryArea()) {
    for (int p = 0; p < kSecondaryPageCount; ++p) {
      view_.ShowSecondaryPage(p);
      if (CloseSecondaryArea()) break;
    }
  }
  view_.ShowSecondaryPage(page);
}

// ---------------------------------------------------------------- new and open

void ShellCommands::NewPrimaryFromTemplate(const std::string& templateName, bool setTabCaption) {
  // An unmodified primary is replaced without a question. A modified one must be closed first, and
  // if the user cancels that close the primary is kept.
  if (view_.AreaModified(kPrimaryArea) && ClosePrimaryArea()) return;
  if (!LoadTemplate(kPrimaryArea, templateName)) return;
  if (setTabCaption) view_.SetPrimaryTabCaption(kPrimaryTabStart);
  view_.SetWindowCaption(kIdeCaption);
  // The file name and hint are cleared after loading, so the template text is tied to no file on
  // disk.
  AreaAt(kPrimaryArea) = AreaState{};
  view_.SetAreaHint(kPrimaryArea, "");
  view_.SetAreaModified(kPrimaryArea, false);
  view_.SetAreaReadOnly(kPrimaryArea, false);
}

bool ShellCommands::OpenPrimaryPath(const std::string& path, bool readOnly) {
  if (!ConfirmPath(path) || !LoadArea(kPrimaryArea, path)) return false;
  AreaAt(kPrimaryArea).fileName = path;
  AreaAt(kPrimaryArea).hint = path;
  view_.SetPrimaryTabCaption(path);
  view_.SetAreaHint(kPrimaryArea, path);
  view_.SetWindowCaption(kFileCaptionPrefix + path);
  view_.SetAreaModified(kPrimaryArea, false);
  view_.SetAreaReadOnly(kPrimaryArea, readOnly);
  view_.FocusArea(kPrimaryArea);
  AddRecentPrimary(path);
  return true;
}

void ShellCommands::OpenPrimary1Click() {
  if (view_.AreaModified(kPrimaryArea) && ClosePrimaryArea()) return;
  std::string path;
  // The dialog offers the read-only choice from the previous open, and the choice is remembered
  // only when the dialog returns a file.
  bool readOnly = primaryReadOnlyBox_;
  if (!dialogs_.OpenFile(FileDialog::OpenPrimary, path, readOnly)) return;
  primaryReadOnlyBox_ = readOnly;
  OpenPrimaryPath(path, readOnly);
}

void ShellCommands::RecentClick(int n) {
  if (n < 1 || n > kRecentCount) return;
  // n counts from 1. An empty slot does nothing, and a recent file always opens writable.
  const std::string path = recent_[static_cast<size_t>(n - 1)];
  if (path.empty()) return;
  if (view_.AreaModified(kPrimaryArea) && ClosePrimaryArea()) return;
  OpenPrimaryPath(path, false);
}

void ShellCommands::NewSecondaryClick() {
  const int area = CurrentSecondaryArea();
  if (view_.AreaModified(area) && CloseSecondaryArea()) return;
  if (!LoadTemplate(area, "newsecon.txt")) return;
  AreaAt(area) = AreaState{};
  view_.SetAreaHint(area, "");
  view_.SetAreaModified(area, false);
  view_.SetAreaReadOnly(area, false);
}

void ShellCommands::OpenSecondary1Click() {
  const int area = CurrentSecondaryArea();
  if (view_.AreaModified(area) && CloseSecondaryArea()) return;
  std::string path;
  bool readOnly = false;
  if (!dialogs_.OpenFile(FileDialog::OpenSecondary, path, readOnly)) return;
  if (!ConfirmPath(path) || !LoadArea(area, path)) return;
  AreaAt(area).fileName = path;
  AreaAt(area).hint = path;
  view_.SetAreaHint(area, path);
  view_.SetAreaModified(area, false);
  view_.SetAreaReadOnly(area, readOnly);
}

// Returns the area already holding `path`, or else loads the file into a free area: the shown
// secondary when it has no file and no changes, otherwise the first such area above the primary.
// When no area is free, the shown secondary is closed. -1 means the user kept that area or the
// path was refused or could not be read.
int ShellCommands::OpenInArea(const std::string& path) {
  if (const int area = AreaOfPath(path); area >= 0) return area;
  const int shown = CurrentSecondaryArea();
  int area = -1;
  auto free = [this](int a) { return Area(a).fileName == kNoFileName && !view_.AreaModified(a); };
  if (free(shown)) area = shown;
  for (int a = kPrimaryArea + 1; area < 0 && a < kAreaCount; ++a)
    if (free(a)) area = a;
  if (area < 0) {
    if (CloseSecondaryArea()) return -1;
    area = shown;
  }
  if (!ConfirmPath(path) || !LoadArea(area, path)) return -1;
  AreaAt(area).fileName = path;
  AreaAt(area).hint = path;
  view_.SetAreaHint(area, path);
  view_.SetAreaModified(area, false);
  view_.SetAreaReadOnly(area, false);
  return area;
}

void ShellCommands::AddRecentPrimary(const std::string& path) {
  MoveToFront(recent_, path);
  view_.ShowRecentPrimaries(recent_);
  SettingsStore store(settingsPath_);
  WriteRecentPrimaries(store, recent_);
  // When the store fails to save, the error is reported, but the list in memory and the menu keep
  // the new order.
  if (!store.Save()) dialogs_.ShowError("The list of recent files could not be stored.\n" + store.LastError());
}

// ---------------------------------------------------------------- saving

void ShellCommands::SaveAreaCommand(int area, const char* caption, bool primary) {
  // An unmodified area is not written. During Save All the notice is suppressed, so an unchanged
  // area raises no box.
  if (!view_.AreaModified(area)) {
    if (!saveAllInProgress_) dialogs_.Inform(caption, kNotModified);
    return;
  }
  if (Area(area).fileName == kNoFileName) {
    SaveAreaAs(area, primary);
    return;
  }
  if (SaveArea(area, Area(area).fileName)) view_.SetAreaModified(area, false);
}

void ShellCommands::SaveAreaAs(int area, bool primary) {
  // The Save As dialog starts from "*.lib" for a secondary, "*.bas" for an unnamed primary, or the
  // primary's own path.
  std::string path = !primary ? "*.lib" : Area(area).fileName == kNoFileName ? "*.bas" : Area(area).fileName;
  if (!dialogs_.SaveFile(primary ? FileDialog::SavePrimary : FileDialog::SaveSecondary, path)) return;
  if (!ConfirmPath(path) || !SaveArea(area, path)) return;
  AreaAt(area).fileName = path;
  AreaAt(area).hint = path;
  view_.SetAreaHint(area, path);
  if (primary) view_.SetWindowCaption(kFileCaptionPrefix + path);
  // The modified flag clears only after a successful write, which CloseArea relies on to tell a
  // save from a cancelled one.
  view_.SetAreaModified(area, false);
}

void ShellCommands::SavePrimaryClick() { SaveAreaCommand(kPrimaryArea, "Save Primary", true); }
void ShellCommands::SavePrimaryAs1Click() { SaveAreaAs(kPrimaryArea, true); }
void ShellCommands::SaveSecondary1Click() { SaveAreaCommand(CurrentSecondaryArea(), "Save Secondary", false); }
void ShellCommands::SaveSecondaryAs1Click() { SaveAreaAs(CurrentSecondaryArea(), false); }

void ShellCommands::SaveAll1Click() {
  const int page = view_.SecondaryPage();
  // The flag silences the not-modified notices for the whole pass. Each page is shown in turn
  // because SaveSecondary1Click saves the page shown.
  saveAllInProgress_ = true;
  SavePrimaryClick();
  for (int p = 0; p < kSecondaryPageCount; ++p) {
    view_.ShowSecondaryPage(p);
    SaveSecondary1Click();
  }
  saveAllInProgress_ = false;
  view_.ShowSecondaryPage(page);
}

// ---------------------------------------------------------------- settings

void ShellCommands::ReadSettings() {
  const SettingsStore store(settingsPath_);
  settings_ = ReadShellSettings(store);
  ports_ = ReadPortSettings(store);
  editor_ = ReadEditorSettings(store);
}

// A null `ports` or `editor` leaves that section untouched, both in the store and in the cache.
// The shell settings are written but not cached here; ReadSettings picks them up when the options
// dialog closes.
void ShellCommands::StoreSettings(const ShellSettings& settings, const PortSettings* ports,
                                  const EditorSettings* editor) {
  SettingsStore store(settingsPath_);
  WriteShellSettings(store, settings);
  if (ports) {
    WritePortSettings(store, *ports);
    ports_ = *ports;
  }
  if (editor) {
    WriteEditorSettings(store, *editor);
    editor_ = *editor;
  }
  if (!store.Save()) dialogs_.ShowError("The settings could not be stored.\n" + store.LastError());
}

// ---------------------------------------------------------------- compile

bool ShellCommands::StartCompile(bool compileAndDebug) {
  if (AnyAreaModified()) {
    switch (dialogs_.Confirm(kCompileQuestion)) {
      // After Yes the compile goes ahead even if some saves were cancelled or failed. Only Cancel
      // returns false, and it leaves compileAndDebug_ as it was.
      case Answer::Yes: SaveAll1Click(); break;
      case Answer::No: break;
      case Answer::Cancel: return false;
    }
  }
  compileAndDebug_ = compileAndDebug;
  return true;
}

void ShellCommands::ApplyReportMarks(const std::vector<ReportMark>& marks) {
  // Every area is updated, with empty lists where no mark matches, so marks from an earlier run
  // are cleared. Areas without a file get no marks.
  for (int a = 0; a < kAreaCount; ++a) {
    std::vector<int> errors, warnings;
    if (!Area(a).hint.empty()) {
      for (const ReportMark& m : marks) {
        if (!SamePathIgnoringCase(m.file, Area(a).hint)) continue;
        (m.error ? errors : warnings).push_back(m.line);
      }
    }
    view_.SetAreaReportMarks(a, errors, warnings);
  }
}

bool ShellCommands::GoToReportLine(const std::string& reportLine) {
  const ReportPlace place = ParseReportPlace(reportLine);
  const int area = AreaOfPath(place.file);
  if (area < 0) return false;
  view_.SelectAreaLine(area, static_cast<int>(std::clamp<long>(place.line, 0, INT_MAX)));
  return true;
}

}  // namespace volide
