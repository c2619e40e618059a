/*
 * Maps the stored port settings and a COM number to the debugger's port choice.
 */
#include "port_choice.h"

namespace volmar::host {

debugger::PortChoice PortChoiceOf(const volide::PortSettings& ports, int comPort) {
  debugger::PortChoice choice;
  choice.virtualModule = ports.useVirtual;
  choice.devicePath = volide::PortDevicePath(ports, comPort);
  return choice;
}

}  // namespace volmar::host
