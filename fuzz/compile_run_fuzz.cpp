// Fuzz target: the input bytes are the primary source file of one whole
// compile run (source reader to symbol file).  The first byte also picks
// whether jumps are optimised, so both link paths are reached.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kestrel/compiler.h"

namespace {

struct NullSink : kestrel::ReportSink {
  void AddReportLine(const std::string&, kestrel::LineKind) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The run writes its outputs into the current directory.
  char folder[] = "/tmp/kestrel-fuzz-XXXXXX";
  if (::mkdtemp(folder) == nullptr || ::chdir(folder) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen("fuzz.bas", "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  NullSink sink;
  kestrel::CompileOptions options;
  options.primaryPath = "fuzz.bas";
#ifdef KIT_FUZZ_CONSOLE
  options.profile = kestrel::Profile::Console;
#endif
  options.optimizeJumps = size == 0 || (data[0] & 1) == 0;
  kestrel::CompileRun(options, sink);
  return 0;
}
