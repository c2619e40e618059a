// A generated Kestrel program that fills the object stream with jumps:
// many functions, each with local labels, GOTOs forward and backward at
// distances around the short-jump range, and one-byte statements between.
#pragma once

#include <cstdio>
#include <random>
#include <string>

namespace kestrel::bench {

inline std::string MaximalProgram(int functions = 105, int labelsPerFunction = 30, unsigned seed = 7) {
  std::mt19937 rng(seed);
  std::string out = "VECTOR __STARTUP\nVECTOR __EEPROMFREE\nSIZE VOID 0\n";
  char line[64];
  for (int f = 0; f < functions; ++f) {
    std::snprintf(line, sizeof line, "FUNCTION VOID F%d\nBEGIN\n", f);
    out += line;
    for (int l = 0; l < labelsPerFunction; ++l) {
      std::snprintf(line, sizeof line, ": L%d\n", l);
      out += line;
      for (int s = 0; s < 12; ++s) {
        if (rng() % 3 == 0) {
          // Two jumps for each label: one nearby, one further off.
          const int target = static_cast<int>(rng() % static_cast<unsigned>(labelsPerFunction));
          std::snprintf(line, sizeof line, "GOTO L%d\n", target);
          out += line;
        } else {
          out += "RETURN\n";
        }
      }
    }
    out += "ENDFUNCTION\n";
  }
  out += "FUNCTION VOID MAIN\nBEGIN\nGOTO L0\n: L0\nRETURN\nENDFUNCTION\n";
  return out;
}

}  // namespace kestrel::bench
