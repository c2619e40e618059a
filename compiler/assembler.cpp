#include "assembler.h"

namespace kestrel {

bool AsmFourteenBit = false;

// No instruction set is assembled yet: every line is unrecognised.
bool AssembleLine() { return false; }

}  // namespace kestrel
