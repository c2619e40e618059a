// Phases that follow the compile phase: jump optimisation, linking, the
// token file and the symbol file.
#pragma once

namespace kestrel {

// Jump tokens of the InternalTokenTable: long forms and their short forms.
enum JumpToken : int {
  TokShortCondJump = 23,
  TokLongCondJump = 24,
  TokShortCondJump2 = 32,
  TokLongCondJump2 = 33,
};

// Number of jumps shortened, or -1 when a label used by a jump is undefined.
int OptimizePhase();
// 0 success, -1 failure.
int LinkPhase();
int GenerateCodePhase();
int GenerateSymbolFilePhase();
// Writes the line depth file: one line "AAAA slots bytes" (and " GOSUB")
// per checked code line, with the line's final address; 0 or -1.
int WriteLineDepthFile();
// Writes the global data symbol block to the temporary file after STARTUP.
void WriteDataSymbolBlock();

// Short form of a long jump token (entry 22, 24 or 33), or -1 when the
// token is none of them.
int ShortFormOf(int longToken);
// Whether a jump with this long token can be shortened: its short form is
// a one-byte token.
bool ShortFormUsable(int longToken);

// The code size as left by the link: the largest segment end, or the
// ALLOCATE base when the program set one at or above it.
extern int CodeSize;

}  // namespace kestrel
