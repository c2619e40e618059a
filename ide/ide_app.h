// The start of volide's window: the application title, every form created
// once in its order, the primary file from the command line, and the
// message loop.
#pragma once

namespace volide {

// Runs the IDE until its main window closes; the exit status.
int RunIde(int argc, char** argv);

// True when a window can be shown: a display (X11 or Wayland) or a Qt
// platform is named in the environment or on the command line.
bool HasDisplay(int argc, char** argv);

}  // namespace volide
