// kestrelx: compiles one Kestrel primary source file from the command line.
#include <sys/utsname.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console_sink.h"
#include "kestrel/compiler.h"

namespace {

const char* const kUsage[] = {
    "No source file or too many files specified.",
    "     Syntax: KESTREL <primary source> <!> <#> <->",
    "",
    "     Primary source file is an ASCII file. If no file extension",
    "     is given .BAS is assumed. All source files referenced in",
    "     the primary file are also compiled and the resultant tokens",
    "     are placed in a file of the same name as the primary source",
    "     file with an extension of .TKN and symbolic data in .SYM.",
    "",
    "     ! = Compile without jump optimization. Use this option for",
    "",
    "     # = Compile and display detailed information while compiling",
    "",
    "     - = Compile but do not halt for keyboard input (redirected output)",
};

int OsMajorVersion() {
  utsname u{};
  if (::uname(&u) != 0) return 2;
  return std::atoi(u.release);
}

constexpr const char* kBanner = "KESTREL compiler DOS EXTENDED version 9.0";

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrel;
#ifdef __GLIBC__
  // One run, then exit: large blocks (the growing tables of a big program)
  // from the heap, which frees them for the next growth, instead of fresh
  // mappings whose every page faults again; and the heap grown in large
  // steps.  A tenth of a large compile's time on this kernel's faults.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
#endif
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // --help (or -h) and --version alone: what they ask for, status 0, no
  // compile.
  const std::string only = argc == 2 ? argv[1] : "";
  const bool help = only == "--help" || only == "-h";
  if (help || only == "--version") {
    std::puts(kBanner);
    if (help)
      for (const char* line : kUsage) std::puts(line);
    return 0;
  }
  ConsoleSink sink(stdout, true, WaitForKey);
  sink.Print(kBanner);
  if (OsMajorVersion() < 2) {
    sink.Print("This program requires DOS version 2.0 or greater.");
    return 255;
  }
  if (argc < 2) {
    for (const char* line : kUsage) sink.Print(line);
    return 3;
  }

  CompileOptions options;
  options.profile = Profile::Console;
  options.describeProgram = false;  // the exit status needs only the counts
  options.optimizeJumps = true;
  options.optimizeAssignments = true;
  bool haveFile = false;
  bool rejected = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "!") {
      options.optimizeJumps = false;
    } else if (arg == "#") {
      options.verbose = true;
    } else if (arg == "-") {
      sink.SetPause(false);
    } else if (haveFile) {
      sink.PageCheck();
      sink.Print("ERROR: Unexpected Argument on Command Line");
      rejected = true;
    } else {
      options.primaryPath = arg;
      haveFile = true;
    }
  }
  if (!haveFile || rejected) return 0;

  const CompileResult result = CompileRun(options, sink);
  sink.Print("");
  return CompileExitStatus(result);
}
