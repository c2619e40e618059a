// Inputs kept from fuzzing the loader (tests/debugger/fuzz_regressions):
// each loads and is looked at without a fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "loader_fuzz_body.h"

namespace {

namespace fs = std::filesystem;

TEST(LoaderFuzzRegressions, EveryKeptInputLoads) {
  char tmpl[] = "/tmp/loader-regression-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  loader_fuzz::NullView view;
  volmar::debugger::SteadyClock clock;
  volmar::debugger::Debugger d(view, clock);
  int inputs = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(KIT_SOURCE_DIR) / "tests/debugger/fuzz_regressions")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string data = bytes.str();
    loader_fuzz::LoadAndLook(d, dir, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    ++inputs;
  }
  EXPECT_GE(inputs, 2);
  fs::remove_all(dir);
}

}  // namespace
