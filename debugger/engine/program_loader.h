// The token and symbol file loader: makes a new ProgramImage from a
// program's files, with the token file's directives that the settings let
// through applied to the link (line speed, register format) and the
// console (the input limit).
#pragma once

#include <memory>

#include "byte_port.h"
#include "debugger_settings.h"
#include "link.h"
#include "program_image.h"
#include "session_listener.h"

namespace volmar::debugger {

class ProgramLoader {
 public:
  ProgramLoader(const DebuggerSettings& settings, LinkSetup& setup, BytePort* port, SessionListener& events)
      : settings_(settings), setup_(setup), port_(port), events_(events) {}

  // LoadSymbolFile, then LoadTokenFile: the program's name and load status
  // are shown, the directives' messages logged.  `consoleInputLimit` gets
  // the token file's #CONSOLEIN (0 without one).
  std::shared_ptr<const ProgramImage> Load(const ProgramFiles& files, int& consoleInputLimit);

 private:
  void LoadSymbolFile(ProgramImage& image);
  bool LoadTokenFile(ProgramImage& image, int& consoleInputLimit);

  const DebuggerSettings& settings_;
  LinkSetup& setup_;
  BytePort* port_;
  SessionListener& events_;
};

}  // namespace volmar::debugger
