// Phases that follow the compile phase.
#pragma once

namespace kestrel {

// Number of jumps shortened, or a negative value on failure.
int OptimizePhase();
int LinkPhase();
int GenerateCodePhase();
int GenerateSymbolFilePhase();
// Writes the global data symbol block to the temporary file after STARTUP.
void WriteDataSymbolBlock();

}  // namespace kestrel
