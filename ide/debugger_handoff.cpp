#include "debugger_handoff.h"

namespace volide {

std::string TokenFileName(const std::string& primaryFileName) {
  std::string name = primaryFileName.substr(0, kTokenNameMax);
  const size_t sep = name.find_last_of("\\:/");
  const size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot >= nameStart) name.resize(dot);
  return name + ".tkn";
}

int RegisterFormatFor(int volmarRegFormat, int current) {
  // Setting 1..5 (VM10, VM20, VM30/VM40, VM50/VM60, NX) gives 0..4.
  if (volmarRegFormat >= 1 && volmarRegFormat <= 5) return volmarRegFormat - 1;
  // Automatic: the token file decides; until one has, VM30/VM40.
  if (volmarRegFormat == 0 && current == kChoiceUnset) return 2;
  return current;
}

int SpeedIndexFor(int comSpeed, int current) {
  // Setting 1..3 (9600, 19200 VM, 19200 NX) gives 0..2.
  if (comSpeed >= 1 && comSpeed <= 3) return comSpeed - 1;
  // Automatic: the token file decides; until one has, 19200 baud.
  if (comSpeed == 0 && current == kChoiceUnset) return 1;
  return current;
}

void PrepareDebugger(DebuggerHandOff& debugger, const ShellSettings& settings, const std::string& primaryFileName) {
  debugger.SetRegisterFormat(RegisterFormatFor(settings.volmarRegFormat, debugger.RegisterFormat()));
  debugger.SetSpeedIndex(SpeedIndexFor(settings.comSpeed, debugger.SpeedIndex()));
  const LoaderSettings loader{settings.comSpeed, settings.volmarRegFormat, settings.consIn};
  const bool loaded = debugger.LoadProgram(TokenFileName(primaryFileName), loader);
  debugger.SetDownloadEnabled(loaded);
}

}  // namespace volide
