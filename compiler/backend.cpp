/*
 * Phase functions without arguments; the int ones return 0, the last does nothing.
 */
#include "backend.h"

namespace kestrel {

int OptimizePhase() { return 0; }
int LinkPhase() { return 0; }
int GenerateCodePhase() { return 0; }
int GenerateSymbolFilePhase() { return 0; }
void WriteDataSymbolBlock() {}

}  // namespace kestrel
