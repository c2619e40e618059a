// Runs a program on the token machine with its console on text streams:
// output requests are printed as the debugger's console prints them,
// input requests read from the input stream.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "token_machine.h"

namespace volsim {

// Text of a finished console output request ("%ld", "%lX", a character,
// or "%10.7G" of a float), as the host's console shows it.
std::string ConsoleOutputText(std::uint8_t code, std::uint32_t value);

// Runs until the program ends or faults, or `maxTokens` have run.  Number
// requests read one number per line (hexadecimal for the hex requests, 0
// at the end of input); character requests read one character.  With
// `echoInput` each value read is written to `out` as the user would have
// seen it typed (for input that does not come from a terminal).
MachineState RunWithConsole(TokenMachine& machine, std::istream& in, std::ostream& out, long maxTokens,
                            bool echoInput = false);

}  // namespace volsim
