// The step from the compile dialog (or "Debug Only") into the debugger:
// the debugger's register-format and speed choices from the settings, and
// the token and symbol files named after the primary file.
//
// The shell reaches the debugger window only through DebuggerHandOff, so
// that the window can be built (and tested) on its own.
#pragma once

#include <string>

#include "debugger_settings.h"
#include "link_settings.h"
#include "settings_store.h"

namespace volide {

using volmar::LineSpeed;
using volmar::RegisterFormat;
// The settings the debugger consults (the token file loader obeys each of
// its three directives only while the matching setting is 0, automatic):
// "ComSpeed", "VolmarRegFormat" and "ConsIn", as the shell holds them.
using volmar::debugger::DebuggerSettings;
DebuggerSettings DebuggerSettingsOf(const ShellSettings& settings);

class DebuggerHandOff {
 public:
  virtual ~DebuggerHandOff() = default;

  // The debugger's register-format choice and link-speed choice; Unset
  // until something sets them.
  virtual volmar::RegisterFormat RegisterFormat() const = 0;
  virtual void SetRegisterFormat(volmar::RegisterFormat format) = 0;
  virtual LineSpeed SpeedIndex() const = 0;
  virtual void SetSpeedIndex(LineSpeed speed) = 0;

  // Derives the debug file names from the token file name and loads the
  // symbol file and the token file.  True when the token file loaded and
  // holds at least one token byte.  The loader may replace the two
  // choices from the token file where `settings` leave them automatic.
  virtual bool LoadProgram(const std::string& tokenFileName, const DebuggerSettings& settings) = 0;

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
RegisterFormat RegisterFormatFor(int volmarRegFormat, RegisterFormat current);
LineSpeed SpeedIndexFor(int comSpeed, LineSpeed current);

// Sets the two choices from the settings, loads the token and symbol
// files named after the primary file, and enables the download and
// compare commands when that worked.  Does not show the window.
void PrepareDebugger(DebuggerHandOff& debugger, const ShellSettings& settings, const std::string& primaryFileName);

}  // namespace volide
