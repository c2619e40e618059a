// volide: the Volmar/Nexora IDE.  "volide --compile PATH [--stack-depths]"
// compiles without a display; the windows start from here once they exist.
#include <cstdio>
#include <cstring>

#include "compile_host.h"

namespace {

int Usage() {
  std::fputs("Usage: volide --compile PATH [--stack-depths]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--compile") == 0) {
    const bool depths = argc == 4 && std::strcmp(argv[3], "--stack-depths") == 0;
    if (argc != 3 && !depths) return Usage();
    return volide::HeadlessCompile(argv[2], stdout, depths);
  }
  // The window path joins here; until then only the headless compile exists.
  return Usage();
}
