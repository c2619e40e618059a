// Generated Kestrel programs for the benchmarks: one that fills the object
// stream with jumps (many functions, each with local labels, GOTOs forward
// and backward at distances around the short-jump range, one-byte
// statements between), and large clean and faulty ones for check runs.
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

// The same program's shape in PIC18 assembly, line for line, for the
// reference assembler (gpasm): each function a label, its labels local
// to it, a GOTO where the program has one, a RETURN where it has one.
inline std::string MaximalAssembly(int functions = 105, int labelsPerFunction = 30, unsigned seed = 7) {
  std::mt19937 rng(seed);
  std::string out = "\tLIST P=18F8722, R=DEC\n\tORG 0\n\tGOTO MAIN\n";
  char line[64];
  for (int f = 0; f < functions; ++f) {
    std::snprintf(line, sizeof line, "F%d\n\tNOP\n", f);
    out += line;
    for (int l = 0; l < labelsPerFunction; ++l) {
      std::snprintf(line, sizeof line, "F%d_L%d\n", f, l);
      out += line;
      for (int s = 0; s < 12; ++s) {
        if (rng() % 3 == 0) {
          const int target = static_cast<int>(rng() % static_cast<unsigned>(labelsPerFunction));
          std::snprintf(line, sizeof line, "\tGOTO F%d_L%d\n", f, target);
          out += line;
        } else {
          out += "\tRETURN\n";
        }
      }
    }
    out += "\tRETURN\n";
  }
  return out + "MAIN\n\tNOP\n\tGOTO MAIN_L0\nMAIN_L0\n\tRETURN\n\tEND\n";
}

// A program of about `lines` lines that compiles cleanly: functions of IF
// blocks and assignments over two globals, and a MAIN.
inline std::string CleanProgram(int lines) {
  std::string out = "LIBRARY VOLMAR.LIB\nGLOBAL WORD A\nGLOBAL WORD B\n";
  int count = 3, f = 0;
  while (count < lines - 4) {
    out += "FUNCTION NONE F" + std::to_string(f++) + "\nBEGIN\n";
    for (int i = 0; i < 40; ++i)
      out += "  LET ( A + ( A " + std::to_string(i) + " ) )\n  IF > ( A 100 )\n    LET ( B A )\n  ENDIF\n";
    out += "ENDFUNCTION\n";
    count += 163;
  }
  return out + "FUNCTION NONE MAIN\nBEGIN\n  F0 ( )\nENDFUNCTION\n";
}

// A program of `lines` lines whose every statement names an unknown item
// (three report lines each).
inline std::string FaultyProgram(int lines) {
  std::string out = "LIBRARY VOLMAR.LIB\nGLOBAL WORD A\nFUNCTION NONE MAIN\nBEGIN\n";
  for (int i = 4; i < lines - 1; ++i) out += "  LET ( A + ( A NOSUCH ) )\n";
  return out + "ENDFUNCTION\n";
}

}  // namespace kestrel::bench
