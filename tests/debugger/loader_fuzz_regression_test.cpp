// Inputs kept from fuzzing the loader (tests/debugger/fuzz_regressions):
// each loads and is looked at without a fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "scratch_folder.h"
#include "clock.h"
#include "loader_fuzz_body.h"

namespace {

namespace fs = std::filesystem;

// Every file in the fuzz_regressions folder goes through one DebugSession in turn, so state left
// by an earlier input is carried into the next load; the test passes as long as no load faults.
TEST(LoaderFuzzRegressions, EveryKeptInputLoads) {
  const kit::test::ScratchFolder folder;
  const std::string dir = folder.path().string();
  loader_fuzz::NullPrompts prompts;
  volmar::debugger::SteadyClock clock;
  volmar::debugger::DebugSession d(prompts, clock);
  int inputs = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(KIT_SOURCE_DIR) / "tests/debugger/fuzz_regressions")) {
    // Opened in binary mode and read whole through rdbuf, so the bytes reach LoadAndLook exactly
    // as kept, with no newline translation.
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string data = bytes.str();
    loader_fuzz::LoadAndLook(d, dir, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    ++inputs;
  }
  // An empty folder fails here instead of passing with nothing loaded.
  EXPECT_GE(inputs, 2);
}

}  // namespace
