// The engine a debug session owns: its parts, each with one concern, and
// the wiring between them.  Only the session (and the engine's own tests)
// include this.
//
//   EngineControl   EngineState and the command serial
//   Link            the byte-level primitives on the port
//   ImageHolder     the loaded program, replaced whole
//   DebugLists      BreakList and WatchList
//   WatchWindow     the watch window's text and the values read
//   ConsoleChannel  the program's console requests
//   Transfers       downloads and compares
//   ProtocolEngine  what each byte from the module starts
//   LinkThread      the thread that runs the protocol engine
#pragma once

#include "clock.h"
#include "console_channel.h"
#include "debug_lists.h"
#include "engine_control.h"
#include "engine_parts.h"
#include "link.h"
#include "link_thread.h"
#include "listener_hub.h"
#include "protocol_engine.h"
#include "transfers.h"
#include "watch_window.h"

namespace volmar::debugger {

class Engine {
 public:
  Engine(SessionPrompts& prompts, Clock& clock)
      : control(events),
        link(clock, control, setup, events),
        watchWindow(events),
        console(link, control, events, prompts),
        transfers(link, control, events),
        protocol({link, control, events, console, transfers, images, lists, watchWindow, setup}),
        thread(protocol) {}

  ListenerHub events;
  EngineControl control;
  LinkSetup setup;
  Link link;
  ImageHolder images;
  DebugLists lists;
  WatchWindow watchWindow;
  ConsoleChannel console;
  Transfers transfers;
  ProtocolEngine protocol;
  LinkThread thread;  // last: it ends before the parts it uses go
};

}  // namespace volmar::debugger
