// The Kestrel lexicon: how the compiler's reader splits a line into words,
// how long a name is, the names of the types the compiler knows, and every
// word that starts a statement, with where it may stand and what each of
// its arguments is.  The compiler's source reader and statement dispatch
// read it; so do the tools that read Kestrel source without compiling it
// (the highlighter, the language service's scanner and completion, the
// language server, the editor's word rule).  Part of the compiler's public
// interface, beside kestrel/compiler.h; plain data, no I/O.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kestrel/compiler.h"

namespace kestrel {

// ---- Characters --------------------------------------------------------------

// Characters between words: tab, the two control characters 16 and 18,
// space and comma.
inline constexpr std::string_view kSeparatorChars{"\t\x10\x12 ,", 5};
// Characters that are a word of their own wherever they stand.
inline constexpr std::string_view kConnectorChars = "!():@[]|";
// Either quote opens a literal; either closes it.
inline constexpr std::string_view kQuoteChars = "\"'";
inline constexpr char kCommentChar = ';';       // the rest of the line is a comment
inline constexpr char kContinuationChar = '~';  // the statement goes on after the next line's '~'
inline constexpr char kEscapeChar = '\\';       // in a literal: \xHH, \dDDD, \r, \l, or the character itself

constexpr bool IsSeparatorChar(char c) { return kSeparatorChars.find(c) != std::string_view::npos; }
constexpr bool IsConnectorChar(char c) { return kConnectorChars.find(c) != std::string_view::npos; }
constexpr bool IsQuoteChar(char c) { return kQuoteChars.find(c) != std::string_view::npos; }
// A character that ends a word: a separator, a connector, a quote, the
// comment and the continuation characters.
constexpr bool EndsWord(char c) {
  return IsSeparatorChar(c) || IsConnectorChar(c) || IsQuoteChar(c) || c == kCommentChar || c == kContinuationChar;
}

// Characters of a name that count: a longer name is the same name as its
// first kNameLength characters.  Names compare in upper case (the reader
// upper-cases every word outside a literal).
inline constexpr int kNameLength = 16;

// ---- Types -------------------------------------------------------------------

// A type the compiler knows by its number, under the name the kit's
// library gives it (SIZE NAME number).  Other SIZEs, TYPEs and RECORDs
// are the program's own.
struct TypeName {
  const char* name;
  int number;  // the type number: bytes for 1, 2 and 4; 10 a string's address, 28 the module's float; 0 no value
};
inline constexpr TypeName kTypeNames[] = {
    {"NONE", 0}, {"BYTE", 1}, {"WORD", 2}, {"LONG", 4}, {"STRING", 10}, {"FLOAT", 28},
};
// The name of type number `number`, or nullptr for a type of the program's own.
constexpr const char* TypeNameOf(int number) {
  for (const TypeName& t : kTypeNames)
    if (t.number == number) return t.name;
  return nullptr;
}

// ---- Statements --------------------------------------------------------------

// Where a statement stands: outside every block, or in a part of one.
// Bits of a mask.
enum Place : std::uint16_t {
  kPlaceOutside = 1u << 0,            // outside every block
  kPlaceFunctionHeader = 1u << 1,     // FUNCTION (or EQUIVALENT) up to BEGIN: PARAMETER, LOCAL, DEFINE
  kPlaceFunctionBody = 1u << 2,       // a function's code, BEGIN to ENDFUNCTION
  kPlaceOperationHeader = 1u << 3,    // OPERATION up to BEGIN
  kPlaceOperationBody = 1u << 4,      // an operation's lines of token bytes
  kPlaceRecord = 1u << 5,             // RECORD to ENDRECORD: FIELD lines
  kPlaceAsmFunctionHeader = 1u << 6,  // ASMFUNCTION up to BEGIN
  kPlaceAsmFunctionBody = 1u << 7,    // its assembly lines
  kPlaceAsmXcallBody = 1u << 8,       // ASMXCALL's lines of instruction words
  kPlaceAsmHeaderBody = 1u << 9,      // ASMHEADER's assembly lines
  kPlaceAnywhere = 0xFFFFu,           // every place, whatever block the compiler is in
};

enum class StatementClass : std::uint8_t {
  Condition,  // a line prefix that tests a DEFINE (IFDEF name): the statement follows it on the line
  Mark,       // a line prefix that marks the line for the debugger (BREAK, WATCH): the statement follows it
  Directive,  // tells the compiler something (INCLUDE, DEFINE, MEMORY, ...); makes no code
  Statement,  // a declaration or a statement of code
};

// What an argument of a statement is.
enum class ArgumentKind : std::uint8_t {
  None,        // nothing a name could complete: numbers, settings, free text, or no argument at all
  Type,        // a type: a SIZE, TYPE or RECORD name
  NewName,     // the name the statement defines
  Name,        // a name defined before (IFDEF and IFNDEF: a DEFINE's)
  Label,       // a label of the procedure
  File,        // a file or folder name
  Expression,  // constants and the names in scope
};

inline constexpr int kListedArguments = 3;

// A word that starts a statement.
struct StatementEntry {
  const char* word;
  const char* shortForm;  // nullptr when it has none
  StatementClass kind;
  std::uint16_t where;  // Place bits where the compiler accepts it
  bool fullOnly;        // the console profile has no such statement
  // Its first arguments by position, the first after the word first, up
  // to the first None; every later position is of the kind `rest`.
  ArgumentKind arguments[kListedArguments];
  ArgumentKind rest;
};

// Every word that starts a statement: the line prefixes and ANOTE (which
// the compiler looks at first), then the keywords in the order in which
// the statement dispatch tries them.
std::span<const StatementEntry> StatementEntries();

// What the argument at `position` (1: the first after the word) is.
ArgumentKind ArgumentAt(const StatementEntry& w, int position);
// Whether the profile has the statement.
bool InProfile(const StatementEntry& w, Profile profile);
// The statement word `word` (upper case; the word or its short form), or
// nullptr.
const StatementEntry* FindStatementEntry(std::string_view word);

// A word that the statement dispatch recognises at the start of a
// statement: a line prefix, a keyword or its short form.  For editors that
// highlight source.
struct StatementKeyword {
  const char* word;
  bool directive;  // a compiler directive or a conditional prefix (IFDEF, DEFINE, LIBRARY, MEMORY, ...), else a
                   // statement
};

// Every word of the dispatch in `profile`, in the order of StatementWords,
// each keyword before its short form.
std::vector<StatementKeyword> StatementKeywords(Profile profile);

}  // namespace kestrel
