// The debugger's port as the settings choose it: the in-process virtual
// module when "Ports" says so, else the device of the "ComPort" setting.
#pragma once

#include "debug_session.h"
#include "settings_store.h"

namespace volmar::host {

debugger::PortChoice PortChoiceOf(const volide::PortSettings& ports, int comPort);

}  // namespace volmar::host
