// What a compile run hands back to its caller, as plain data: the counts,
// every ERROR and WARNING with its place, where each code line came from,
// and every named thing the program and its include and library files
// define (with, on request, every use of a name).  Part of the compiler's
// public interface (kestrel/compiler.h).
#pragma once

#include <string>
#include <vector>

#include "line_map.h"

namespace kestrel {

// A place in a source file.  `file` indexes CompileResult::sourceFiles;
// `line` counts from 1; the columns are byte offsets in that line, from 0,
// of the word [column, endColumn).  A column of -1: the word is not known
// (a report about the statement as a whole); a file of -1: no place.
struct SourcePlace {
  int file = -1;
  int line = 0;
  int column = -1;
  int endColumn = -1;
};

enum class DiagnosticKind { Error, Warning };

// One ERROR or WARNING of the report.
struct Diagnostic {
  DiagnosticKind kind = DiagnosticKind::Error;
  // The statement it was reported against: its file and its last physical
  // line (the report header's line); file -1 for a report made after the
  // end of the source (a missing MAIN, a failed link).
  SourcePlace statement;
  // The word at fault where the compiler knows it (column -1 otherwise);
  // a word that a DEFINE put into the statement has the place of the
  // DEFINE's name there.
  SourcePlace word;
  std::string message;  // as reported, without "ERROR: " or "WARNING:  "
};

// One code line: the object bytes from `address` on came from `line` of
// sourceFiles[file] (the last physical line of its statement).  Entry n is
// line n of the symbol file.
struct LineOrigin {
  int address = 0;  // final object position, after jump optimisation
  int file = -1;    // index in CompileResult::sourceFiles
  int line = 0;     // from 1
  // The stacks at the line's first token, above its function's frame
  // base (slots -1: no function code, unchecked); a GOSUB line keeps its
  // call's link slots.
  int depthSlots = -1;
  int depthBytes = 0;
  bool gosub = false;
};

enum class DefinitionKind {
  Variable,     // GLOBAL: a static RAM variable
  Alias,        // ALIAS, or GLOBAL ... ALIAS: a second name for RAM
  Parameter,    // PARAMETER of a procedure
  Local,        // LOCAL of a FUNCTION
  Function,     // FUNCTION or EQUIVALENT (one entry per overload); also a VECTOR placeholder
  Operation,    // OPERATION: token bytes copied in place of a call
  AsmFunction,  // ASMFUNCTION: a jump slot into the assembly words
  Label,        // ": name" in a function body, or a GOTO/GOSUB destination
  Record,       // RECORD
  Field,        // FIELD of a record
  Allocation,   // ALLOCATE: a named area of the EEPROM data area
  Sequence,     // SEQUENCE: a numbered offset
  Define,       // DEFINE
  Size,         // SIZE
  Type,         // TYPE
  Keyword,      // KEYWORD
  AsmLabel,     // a label of the embedded assembler
  AsmEquate,    // ": name EQU value" of the embedded assembler
  AsmXcall,     // ASMXCALL macro
};

// One named thing.  Which fields mean something depends on `kind`:
//   Variable, Alias        typeNumber/typeName, elements, size; address: RAM address
//   Parameter, Local       typeNumber/typeName, elements, size; address: frame slot; parent: its procedure
//   Function, Operation,   typeNumber/typeName: the return type (0: none); parameters; open: ends in "???";
//   AsmFunction            address: code address (functions; 0xFFFF a prototype without body), else body offset
//   Label                  address: code address (0xFFFF not placed); parent: its procedure, -1 when global
//   Record                 size: bytes of one record
//   Field                  typeNumber (-1: a record, typeName its name), elements, size; address: offset; parent: its
//   record Allocation, Sequence   typeNumber/typeName, elements, size; address: data area offset (Sequence: the value)
//   Define                 words: the replacement
//   Size, Type             typeNumber: the type number it names
//   AsmLabel, AsmEquate    address: assembly word / value
struct Definition {
  std::string name;
  DefinitionKind kind = DefinitionKind::Variable;
  SourcePlace place;               // the word that names it in its definition
  bool library = false;            // defined in a LIBRARY file: the processor's vocabulary
  int typeNumber = 0;              // 1 BYTE, 2 WORD, 4 LONG, 10 string, 28 FLOAT, other SIZEs; -1 a record
  std::string typeName;            // the TYPE, SIZE or RECORD it was declared with ("" when none)
  int elements = 1;                // array elements
  int size = 0;                    // bytes, all elements
  int address = -1;                // see above
  int parent = -1;                 // index of the procedure or record it belongs to
  std::vector<int> parameters;     // a procedure's parameters, in order (indices of Parameter entries)
  bool open = false;               // a procedure whose parameter list ends in "???"
  std::vector<std::string> words;  // a DEFINE's replacement words
};

// One use of a name (CompileOptions::recordReferences): the word at
// `place` resolved to definitions[definition].
struct Reference {
  SourcePlace place;
  int definition = -1;
};

// The names of a run's files, derived from the primary path.
struct FileNames {
  std::string primaryPath;  // with ".bas" appended when it had no extension
  std::string sourceDir;    // folder part of the primary path (full profile), searched first
  std::string baseName;
  std::string sourceName;  // the name the primary file is read under
  std::string tokenFile;   // BASE.tkn, BASE.sym, BASE.stk, BASE.tmp: no folder
  std::string symbolFile;
  std::string lineDepthFile;
  std::string tempFile;
  std::string mapFile;  // BASE.map, the line map (module/line_map.h)
};

struct CompileResult {
  int errorLines = 0;
  int warningLines = 0;
  bool failed = false;  // some phase failed, whether or not a line was counted
  int codeLines = 0;    // source lines that produced object bytes
  int codeSize = 0;     // object bytes after the link (0 when the link was not reached)
  FileNames files;      // the names of the run's files
  std::vector<Diagnostic> diagnostics;
  // Every source file the run read a statement from, as the reader opened
  // it (search folder and name), the primary file first.
  std::vector<std::string> sourceFiles;
  std::vector<LineOrigin> lines;        // one per code line, in address order
  std::vector<Definition> definitions;  // globals first, then each procedure's own, in order of definition
  std::vector<Reference> references;    // in order of compiling

  // The code line whose bytes hold `address`: the last line starting at or
  // below it; -1 when there is none.
  int LineAt(int address) const;
  // The first code line that came from `line` of sourceFiles[file]; -1.
  int LineFrom(int file, int line) const;
  // The definition named `name` (upper case, as source words arrive) seen
  // from a place inside `procedure` (-1: globals only): its locals first.
  int Find(const std::string& name, int procedure = -1) const;
};

// The line map of a run (module/line_map.h) that a debugger reads from
// BASE.map: the code lines' origins, the procedures with their code ranges,
// parameters and locals, the globals.  `profile` is "full" or "console".
volmar::LineMap MapOf(const CompileResult& result, const std::string& profile);

}  // namespace kestrel
