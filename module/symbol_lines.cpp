/*
 * Reads a symbol file's code lines to find the source line that holds a token address and to add
 * it to a fault message. FindCodeLine scans the file once, parsing each line with ParseCodeLine.
 * DescribeFault calls it on a symbol file, such as the one SymbolFileOf names beside a token file.
 */
#include "symbol_lines.h"

#include <cstdio>
#include <fstream>
#include <strings.h>

namespace volmar {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "AAAA words" or "+AAAA words": the address and the words; false for any
// other line.
bool ParseCodeLine(const std::string& line, int& address, std::string& text) {
  size_t at = line.size() > 0 && line[0] == '+' ? 1 : 0;
  // A code line needs four hex digits and a space after the optional '+': "+000E LET ( X / 0 ) "
  // gives 0x0E and "LET ( X / 0 )".
  if (line.size() < at + 5 || line[at + 4] != ' ') return false;
  address = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const int d = HexDigit(line[i]);
    if (d < 0) return false;
    address = address * 16 + d;
  }
  text = line.substr(at + 5);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
  return true;
}

}  // namespace

bool FindCodeLine(const std::string& symbolPath, int address, CodeLine& found) {
  std::ifstream in(symbolPath, std::ios::binary);
  if (!in) return false;
  // The reset puts address at -1, which marks that nothing was found.
  found = CodeLine{};
  std::string line, text;
  int lineAddress = 0;
  for (int index = 0; std::getline(in, line);) {
    // The data symbols section ends the code lines.
    if (line.rfind("Global Data Symbols", 0) == 0) break;
    if (!ParseCodeLine(line, lineAddress, text)) continue;
    // Keeps the greatest address not above `address`. Because the test is a strict >, the first of
    // several lines at one address wins.
    if (lineAddress <= address && lineAddress > found.address) found = CodeLine{lineAddress, index, text};
    // The index counts only the lines that parse as code lines.
    ++index;
  }
  return found.address >= 0;
}

std::string SymbolFileOf(const std::string& tokenPath) {
  const size_t n = tokenPath.size();
  // The extension is matched case-insensitively: "PROG.TKN" gives "PROG.sym".
  if (n > 4 && ::strcasecmp(tokenPath.c_str() + n - 4, ".tkn") == 0) return tokenPath.substr(0, n - 4) + ".sym";
  return tokenPath + ".sym";
}

std::string DescribeFault(const std::string& fault, int address, const std::string& symbolPath) {
  CodeLine line;
  // The fault comes back unchanged for a negative address, an empty path or no matching line.
  if (address < 0 || symbolPath.empty() || !FindCodeLine(symbolPath, address, line)) return fault;
  char at[16];
  // The address is shown as four upper-case hex digits.
  std::snprintf(at, sizeof at, "%04X", static_cast<unsigned>(line.address));
  return fault + ", in the source line at " + at + ": " + line.text;
}

}  // namespace volmar
