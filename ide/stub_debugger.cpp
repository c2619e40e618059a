/*
 * Loading only checks the token file; showing logs the kept choices and the load state as one
 * line.
 */
#include "stub_debugger.h"

#include <sys/stat.h>

namespace volide {

bool StubDebugger::LoadProgram(const std::string& tokenFileName, const DebuggerSettings&) {
  tokenFile_ = tokenFileName;
  struct stat st {};
  // True only for an existing, non-empty regular file; the name is kept even on failure.
  return ::stat(tokenFileName.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

void StubDebugger::ShowDebugger() {
  if (!log_) return;
  log_("Debugger: " + tokenFile_ + (downloadEnabled_ ? " ready" : " not loaded") +
       " (register format " + std::to_string(volmar::NumberOf(registerFormat_)) + ", speed " +
       std::to_string(volmar::NumberOf(speedIndex_)) +
       "); the debugger window is not part of this build yet.");
}

}  // namespace volide
