// The per-user settings store "Volmar.INI": an INI file of named sections
// holding named values, and the values the kit keeps in it (the IDE's
// settings, its recent-file list, and the serial port device paths).
//
// Plain C++ (no Qt): the IDE and the command-line debugger both link it.
//
// Value rules:
//  - every value is text in the file; an integer is read as a decimal
//    number (optional sign, digits, within 32 bits, blanks around it
//    allowed); any other text, an empty value, a missing key or section
//    gives the caller's default;
//  - a boolean is written as 0 or 1 and read as an integer: true when not 0;
//  - a text is written as it is, or in double quotes with C escapes when it
//    has blanks at either end, begins with a quote or holds a control
//    character (so a path can never break the file's lines);
//  - section and key names compare without regard to ASCII letter case.
//
// A file that cannot be read (other than missing) or that is not an INI
// file (a NUL byte, a line that is neither a section, a key nor a comment,
// more than kMaxFileSize bytes) reads as all defaults.  Such a file is
// never overwritten: an unreadable one refuses every write; a corrupt one
// is moved aside to "<name>.bad" by the first write, which then starts a
// fresh file.  Writes replace the file as a whole (a temporary file in the
// same folder renamed over it), so a crash never leaves half a file.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace volide {

class SettingsStore {
 public:
  // How the file was found when the store was opened.
  enum class FileState {
    Read,        // read and understood
    Missing,     // no such file (yet): all defaults
    Unreadable,  // could not be read: all defaults, writes refused
    Corrupt,     // not an INI file: all defaults, moved aside on the first write
  };

  static constexpr long kMaxFileSize = 1 << 20;

  // $VOLMAR_SETTINGS if set and not empty; else "Volmar.INI" in
  // $XDG_CONFIG_HOME when that is an absolute path; else in ~/.config.
  static std::string DefaultPath();

  // Opens the store: reads the whole file once.
  explicit SettingsStore(std::string path = DefaultPath());

  const std::string& Path() const { return path_; }
  FileState State() const { return state_; }
  // Why the file was unreadable or corrupt, or why the last Save failed.
  const std::string& LastError() const { return error_; }

  int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;

  // Writes change the store in memory; Save puts them into the file.
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  void WriteString(const std::string& section, const std::string& key, const std::string& value);

  // Writes the file when something changed.  False (with LastError) when
  // the file could not be read at opening or cannot be written now.
  bool Save();

 private:
  // One line of the file as read; comments and blank lines are kept as
  // they are so that a hand-edited file keeps its notes.
  struct Line {
    std::string text;     // the line as it stands in the file (without line end)
    std::string section;  // the section the line belongs to
    std::string key;      // empty unless the line is "key=value"
    std::string value;    // the value, unquoted
    bool isSection = false;
  };

  void Load();
  bool Parse(const std::string& content);
  const Line* Find(const std::string& section, const std::string& key) const;
  bool WriteFile(std::string& error) const;

  std::string path_;
  FileState state_ = FileState::Missing;
  std::string error_;
  std::vector<Line> lines_;
  bool dirty_ = false;
};

// Section "Settings": the six values the IDE keeps, held as integers in
// this order.
struct ShellSettings {
  int comPort = 1;          // "ComPort": 1..12 stands for COM1..COM12
  int comSpeed = 0;         // "ComSpeed": 0 automatic, 1 9600 baud, 2 19200 (VM), 3 19200 (NX)
  int consIn = 0;           // "ConsIn": 0 automatic, 1 input prohibited, 2 allowed
  int volmarRegFormat = 0;  // "VolmarRegFormat": 0 automatic, 1 VM10 .. 5 NX
  int revPrompt = 0;        // "RevPrompt": boolean, stored and edited only
  int verSave = 0;          // "VerSave": boolean, stored and edited only

  bool operator==(const ShellSettings&) const = default;
};

// Reads "ComPort", "RevPrompt", "VerSave", "ComSpeed", "VolmarRegFormat"
// and "ConsIn", in this order, with their defaults.
ShellSettings ReadShellSettings(const SettingsStore& store);
// Writes all six keys in the same order (also those that did not change).
void WriteShellSettings(SettingsStore& store, const ShellSettings& settings);

// Section "RecentFiles", keys "Primary1" to "Primary8": the eight most
// recently opened primary files, most recent first; empty when unused.
inline constexpr int kRecentCount = 8;
using RecentPrimaries = std::array<std::string, kRecentCount>;
RecentPrimaries ReadRecentPrimaries(const SettingsStore& store);
void WriteRecentPrimaries(SettingsStore& store, const RecentPrimaries& recent);

// Section "Ports": key "COMn" (n = 1..12) names the device of port n;
// empty or missing gives "/dev/ttyS<n-1>".  An n outside 1..12 names no
// port: the result is empty.
inline constexpr int kPortCount = 12;
std::string DefaultPortDevicePath(int n);
std::string PortDevicePath(const SettingsStore& store, int n);
// Section "Ports", key "Virtual": 1 when the debugger uses the in-process
// virtual module instead of a serial port.
bool UseVirtualModule(const SettingsStore& store);

// Section "Debugger", key "PlotPane": 1 while the debugger window shows
// its plot pane (the user's last choice, restored at the next start).
bool ReadPlotPaneShown(const SettingsStore& store);
void WritePlotPaneShown(SettingsStore& store, bool shown);

// Section "Editor": what the source areas do while a program is typed,
// each on unless switched off (keys "LiveCheck", "Completion",
// "GoToDefinition", "Hover", "Outline").
struct EditorSettings {
  bool liveCheck = true;       // check in the background, mark ERROR and WARNING lines
  bool completion = true;      // Ctrl+Space, and the list after two letters of a word
  bool goToDefinition = true;  // F12, Ctrl+click and Alt+Left
  bool hover = true;           // what the name under the mouse is
  bool outline = true;         // Ctrl+Shift+O

  // Any feature that needs the check runs (all but none).
  bool AnyOn() const { return liveCheck || completion || goToDefinition || hover || outline; }
  bool operator==(const EditorSettings&) const = default;
};
EditorSettings ReadEditorSettings(const SettingsStore& store);
void WriteEditorSettings(SettingsStore& store, const EditorSettings& settings);

// The Ports section as the options dialog edits it: the device text of
// each port as stored (empty: the default), the virtual-module choice, and
// the virtual module's pace (key "VirtualPace": 0, the default, answers as
// fast as the machine allows; 9600 or 19200 paces its line like a real
// one; any other value reads as 0).
struct PortSettings {
  std::array<std::string, kPortCount> devices;
  bool useVirtual = false;
  int virtualPace = 0;
  int virtualHistoryMB = 64;  // key "VirtualHistoryMB": the memory the virtual module's run history may hold (1 to 4096)
};
PortSettings ReadPortSettings(const SettingsStore& store);
void WritePortSettings(SettingsStore& store, const PortSettings& ports);
// The device of port n (1..12) by these settings: as stored, else
// "/dev/ttyS<n-1>"; empty for an n outside 1..12.
std::string PortDevicePath(const PortSettings& ports, int n);

}  // namespace volide
