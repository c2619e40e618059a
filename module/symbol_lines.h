// Where a token address lies in the source, as a compiled program's symbol
// file (BASE.sym) tells it: its code lines are "AAAA words " ("+AAAA" for
// a BREAK line), the address of the line's first token and its words, up
// to the line "Global Data Symbols".  Used to name the line of a fault
// that the virtual module reports.
#pragma once

#include <string>

namespace volmar {

struct CodeLine {
  int address = -1;  // the line's first token
  int index = -1;    // the code line's number in the symbol file, from 0
  std::string text;  // its words, without the trailing space
};

// The code line with the greatest address at or below `address`; false
// when the file cannot be read or no line lies at or below it.
bool FindCodeLine(const std::string& symbolPath, int address, CodeLine& line);

// The symbol file beside a token file: BASE.tkn -> BASE.sym (".sym"
// appended when the name has no ".tkn" extension).
std::string SymbolFileOf(const std::string& tokenPath);

// A fault text with its source line when the symbol file has one:
// "division by zero at 0011, in the source line at 000E: LET ( X / 0 )".
std::string DescribeFault(const std::string& fault, int address, const std::string& symbolPath);

}  // namespace volmar
