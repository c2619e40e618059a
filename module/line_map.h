// The line map (BASE.map): what a source-level debugger needs of a compile
// beyond the token and symbol files, whose formats are fixed -- where each
// code line came from (file and line), each procedure's code range with
// its parameters and locals (type and frame slot), and the globals (type
// and address).  Both compilers write it beside BASE.tkn and BASE.sym; the
// debugger, the virtual module and the debug adapter read it.  The format
// is the kit's own, described in docs/line-map.md:
//
//   KESTREL-MAP 1
//   PROFILE full
//   FILE    <index> <path>
//   LINE    <start> <end> <file> <line>
//   PROC    <start> <end> <file> <line> <type> <name>
//   PARAM   <slot> <type> <elements> <name>
//   LOCAL   <slot> <type> <elements> <name>
//   GLOBAL  <address> <type> <elements> <name>
//
// one record a line, fields separated by tabs; addresses in hexadecimal
// (four digits), the rest decimal; <end> is one past the last byte; a
// <type> is the type's name (BYTE, WORD, LONG, FLOAT, STRING, or the TYPE,
// SIZE or RECORD it was declared with).  PARAM and LOCAL belong to the
// PROC before them.  A reader skips records it does not know, so that a
// later version may add some; a first line other than "KESTREL-MAP 1" is
// refused.
#pragma once

#include <string>
#include <vector>

namespace volmar {

inline constexpr const char* kLineMapHeader = "KESTREL-MAP 1";

struct MapLine {
  int start = 0;  // first code byte
  int end = 0;    // one past the last
  int file = -1;  // index in LineMap::files
  int line = 0;   // from 1
};

struct MapVariable {
  int location = 0;  // a global's address; a parameter's or local's frame slot
  std::string type;
  int elements = 1;
  std::string name;
};

struct MapProcedure {
  int start = 0;  // its first code byte
  int end = 0;    // one past its last
  int file = -1;  // where it is defined
  int line = 0;
  std::string type;  // the return type ("NONE" when it returns nothing)
  std::string name;
  std::vector<MapVariable> parameters;  // in order
  std::vector<MapVariable> locals;
};

struct LineMap {
  std::string profile;             // "full" or "console"
  std::vector<std::string> files;  // as the compiler opened them; relative names from the map's folder
  std::vector<MapLine> lines;      // by address
  std::vector<MapProcedure> procedures;  // by address
  std::vector<MapVariable> globals;

  // The code line whose bytes hold `address`; null when none does.
  const MapLine* LineAt(int address) const;
  // The procedure whose code holds `address`; null when none does.
  const MapProcedure* ProcedureAt(int address) const;
  // The code lines that came from `line` of files[file], in address order.
  std::vector<const MapLine*> LinesOf(int file, int line) const;
  // The index of `path` in files (compared as the same file would be:
  // case-insensitive, folders normalised); -1 when it is none of them.
  // `mapFolder` is the folder the map lies in.
  int FileIndex(const std::string& path, const std::string& mapFolder) const;
};

// The text of a map, and a map read back from it; false with a reason
// when the text is no map of this version.
std::string LineMapText(const LineMap& map);
bool ParseLineMap(const std::string& text, LineMap& map, std::string& error);
bool ReadLineMap(const std::string& path, LineMap& map, std::string& error);

// The map beside a token file: BASE.tkn -> BASE.map.
std::string LineMapOf(const std::string& tokenPath);

// A program fault named by its source line when the token file has a map
// that holds the address, in the form editors jump to:
//   "prog.bas:6: fault: division by zero at 0011"
// (the file relative to the current folder where it can be); empty when
// there is no such map or line.
std::string FaultAtSourceLine(const std::string& fault, int address, const std::string& tokenPath);

}  // namespace volmar
