// Inputs that once crashed or hung a compile run under the fuzzer, and the
// fuzzer's seed programs: each must compile to its end, with jump
// optimisation on and off.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "compile_run.h"
#include "test_support.h"

namespace kestrel::test {
namespace {

TEST(FuzzRegressions, EveryKeptInputCompilesToItsEnd) {
  // From the source tree, not __FILE__ (relative when ccache rewrites paths).
  const std::filesystem::path tests = std::filesystem::path(KIT_SOURCE_DIR) / "tests" / "compiler";
  std::vector<std::filesystem::path> inputs;
  for (const auto& folder : {tests / "fuzz_regressions", tests.parent_path().parent_path() / "fuzz" / "corpus"})
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.is_regular_file() && entry.path().filename() != "README.md") inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty());
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    std::ifstream in(input, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    for (bool optimize : {true, false}) {
      CompileResult result;
      const RecordingSink sink = CompileSource(bytes.str(), &result, optimize);
      EXPECT_FALSE(sink.lines.empty());
    }
  }
}

}  // namespace
}  // namespace kestrel::test
