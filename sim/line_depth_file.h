// The line depth file (PROG.stk) that a compile run writes on request:
// for each source line of function code, the address of its first token
// and what the stacks hold there above the frame base, as the compiler
// counts them.  It feeds the token machine's stack check.
#pragma once

#include <string>
#include <vector>

#include "token_machine.h"

namespace volsim {

// Reads a line depth file.  Lines are "AAAA slots bytes", optionally
// followed by "GOSUB"; lines starting with ';' and empty lines are
// comments.  False with a reason naming the line when the file cannot be
// read or a line is malformed.
bool LoadLineDepthFile(const std::string& path, std::vector<ExpectedDepth>& lines, std::string& error);

}  // namespace volsim
