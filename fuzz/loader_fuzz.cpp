// libFuzzer target: the debugger's token and symbol file loader.
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "clock.h"
#include "loader_fuzz_body.h"

namespace {

std::string g_dir;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  // The scratch folder is made on the first input and kept for the whole run.
  if (g_dir.empty()) {
    char tmpl[] = "/tmp/loader-fuzz-XXXXXX";
    g_dir = ::mkdtemp(tmpl);
  }
  // These are static, so one session lasts across inputs and each round loads a new program into
  // it.
  static loader_fuzz::NullPrompts prompts;
  static volmar::debugger::SteadyClock clock;
  static volmar::debugger::DebugSession d(prompts, clock);
  loader_fuzz::LoadAndLook(d, g_dir, data, size);
  return 0;
}
