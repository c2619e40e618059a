// The engine behind a debug session, for the tests of its parts (and of a
// window in a state no command reaches on its own).
#pragma once

#include "debug_session.h"
#include "engine/engine.h"

namespace volmar::debugger {

struct SessionInternals {
  static Engine& Of(DebugSession& session) { return *session.engine_; }
};

}  // namespace volmar::debugger
