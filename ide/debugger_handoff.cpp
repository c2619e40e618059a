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

RegisterFormat RegisterFormatFor(int volmarRegFormat, RegisterFormat current) {
  // Setting 1..5 (VM10, VM20, VM30/VM40, VM50/VM60, NX) gives VM10..NX.
  if (volmarRegFormat >= 1 && volmarRegFormat <= 5) return volmar::RegisterFormatOf(volmarRegFormat - 1);
  // Automatic: the token file decides; until one has, the default.
  if (volmarRegFormat == 0 && current == RegisterFormat::Unset) return volmar::kDefaultRegisterFormat;
  return current;
}

LineSpeed SpeedIndexFor(int comSpeed, LineSpeed current) {
  // Setting 1..3 (9600, 19200 VM, 19200 NX) gives the three speeds.
  if (comSpeed >= 1 && comSpeed <= 3) return volmar::LineSpeedOf(comSpeed - 1);
  // Automatic: the token file decides; until one has, the default.
  if (comSpeed == 0 && current == LineSpeed::Unset) return volmar::kDefaultLineSpeed;
  return current;
}

DebuggerSettings DebuggerSettingsOf(const ShellSettings& settings) {
  DebuggerSettings d;
  d.comSpeed = settings.comSpeed;
  d.volmarRegFormat = settings.volmarRegFormat;
  d.consIn = settings.consIn;
  return d;
}

void PrepareDebugger(DebuggerHandOff& debugger, const ShellSettings& settings, const std::string& primaryFileName) {
  debugger.SetRegisterFormat(RegisterFormatFor(settings.volmarRegFormat, debugger.RegisterFormat()));
  debugger.SetSpeedIndex(SpeedIndexFor(settings.comSpeed, debugger.SpeedIndex()));
  const bool loaded = debugger.LoadProgram(TokenFileName(primaryFileName), DebuggerSettingsOf(settings));
  debugger.SetDownloadEnabled(loaded);
}

}  // namespace volide
