// The step from the compile dialog (or "Debug Only") into the debugger:
// the debugger's register-format and speed choices from the settings, and
// the token and symbol files named after the primary file.
//
// The shell reaches the debugger window only through DebuggerHandOff, so
// that the window can be built (and tested) on its own.
#pragma once

#include <string>

#include "settings_store.h"

namespace volide {

// A choice of the debugger that nothing has set yet.
inline constexpr int kChoiceUnset = 99;

// The settings the token file loader consults: each of its three
// directives is obeyed only while the matching setting is 0 (automatic).
struct LoaderSettings {
  int comSpeed = 0;         // "ComSpeed"
  int volmarRegFormat = 0;  // "VolmarRegFormat"
  int consIn = 0;           // "ConsIn"
};

class DebuggerHandOff {
 public:
  virtual ~DebuggerHandOff() = default;

  // The debugger's register-format choice `RegisterFormat` (0 VM10 ..
  // 4 NX) and link-speed choice `SpeedIndex` (0 9600 baud, 1 19200 VM,
  // 2 19200 NX); kChoiceUnset until something sets them.
  virtual int RegisterFormat() const = 0;
  virtual void SetRegisterFormat(int format) = 0;
  virtual int SpeedIndex() const = 0;
  virtual void SetSpeedIndex(int index) = 0;

  // Derives the debug file names from the token file name and loads the
  // symbol file and the token file.  True when the token file loaded and
  // holds at least one token byte.  The loader may replace the two
  // choices from the token file where `settings` leave them automatic.
  virtual bool LoadProgram(const std::string& tokenFileName, const LoaderSettings& settings) = 0;

  // Enables or disables "Download Current (tokens)" and "Compare Current
  // (tokens)".
  virtual void SetDownloadEnabled(bool enabled) = 0;

  // Shows the debugger window in its normal state, not modally.
  virtual void ShowDebugger() = 0;
};

// The most characters of the primary name that go into TokenFileName.
inline constexpr int kTokenNameMax = 150;

// The primary file name with its extension replaced by ".tkn": cut to 150
// characters; when the file-name part (after the last "\", ":" or "/")
// holds a ".", cut at the last one; then ".tkn".
std::string TokenFileName(const std::string& primaryFileName);

// The debugger's choices for a setting (tables of the compile dialog);
// `current` is the debugger's present choice.
int RegisterFormatFor(int volmarRegFormat, int current);
int SpeedIndexFor(int comSpeed, int current);

// Sets the two choices from the settings, loads the token and symbol
// files named after the primary file, and enables the download and
// compare commands when that worked.  Does not show the window.
void PrepareDebugger(DebuggerHandOff& debugger, const ShellSettings& settings, const std::string& primaryFileName);

}  // namespace volide
