// The compiler profile a test program runs its tests with: the compiler's
// and the programs' tests are one program each, run once per profile
// ("--profile full" or "--profile console" on the command line; full when
// none is given).
#pragma once

#include "kestrel/compiler.h"

namespace kestrel::test {

Profile TestProfile();
inline bool TestConsole() { return TestProfile() == Profile::Console; }

// Options of a run in the test's profile.
inline CompileOptions TestOptions() {
  CompileOptions options;
  options.profile = TestProfile();
  return options;
}

}  // namespace kestrel::test
