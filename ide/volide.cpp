// volide: the Volmar/Nexora IDE.  "volide --compile PATH" compiles without
// a display; the windows start from here once they exist.
#include <cstdio>
#include <cstring>

#include "compile_host.h"

namespace {

int Usage() {
  std::fputs("Usage: volide --compile PATH\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--compile") == 0) {
    if (argc != 3) return Usage();
    return volide::HeadlessCompile(argv[2], stdout);
  }
  // The window path joins here; until then only the headless compile exists.
  return Usage();
}
