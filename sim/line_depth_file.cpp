/*
 * Reads the line depth file into ExpectedDepth entries, one per data line. It stops at the first
 * malformed line with an error naming that file line, and entries parsed before that stay in the
 * vector.
 */
#include "line_depth_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace volsim {

namespace {

// A whole word as a number in `base`, within 0..max.
bool ParseNumber(const std::string& word, int base, long max, long& value) {
  // Signs are refused because strtol would accept them; a missing field arrives here as an empty
  // word. E.g. "1A2F" in base 16 gives 6703.
  if (word.empty() || word[0] == '-' || word[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtol(word.c_str(), &end, base);
  return errno == 0 && *end == '\0' && value <= max;
}

}  // namespace

bool LoadLineDepthFile(const std::string& path, std::vector<ExpectedDepth>& lines, std::string& error) {
  lines.clear();
  std::ifstream in(path);
  if (!in) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  int lineNumber = 0;
  while (std::getline(in, text)) {
    ++lineNumber;
    // Allows files with CRLF line ends.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty() || text[0] == ';') continue;
    std::istringstream words(text);
    std::string address, slots, bytes, mark, extra;
    // A fifth word lands in extra and makes the line malformed.
    words >> address >> slots >> bytes >> mark >> extra;
    long a = 0, s = 0, b = 0;
    if (!ParseNumber(address, 16, 0xFFFF, a) || !ParseNumber(slots, 10, 0xFFFF, s) ||
        !ParseNumber(bytes, 10, 0xFFFF, b) || !(mark.empty() || mark == "GOSUB") || !extra.empty()) {
      error = path + " line " + std::to_string(lineNumber) + ": expected an address, slots, bytes and GOSUB or nothing";
      return false;
    }
    lines.push_back(
        ExpectedDepth{static_cast<std::uint16_t>(a), static_cast<int>(s), static_cast<int>(b), !mark.empty()});
  }
  // Reaching the end of the file ends the loop normally; only a stream error counts as a failure.
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

}  // namespace volsim
