// The Kestrel language service: what an editor asks about a program while
// it is typed — its diagnostics, the word at a place, where a name is
// defined and used, what it is (hover), what may be typed there
// (completion), the outline of a file and its foldable blocks.  One
// implementation for kestrel-lsp and the IDE; plain C++, no Qt.
//
// The service keeps the unsaved texts of the open files and, per primary
// file, the outcome of its last check: a check run of the compiler (no
// output files, every use of a name recorded) that reads the unsaved texts
// over the disk.  Look-ups answer from the check whose run read the file
// asked about, and take the words and blocks from the file's current text,
// so that they hold up while the text runs ahead of the last check.
//
// Places: lines count from 1, columns are byte offsets in their line from
// 0 (the compiler's own places); a range ends before its end.  Paths are
// absolute and normal ("/" separated); a path handed in may be relative
// (to the current directory) or "\" separated.  Files that the source
// names (INCLUDE, LIBRARY) are looked up without regard to case, as the
// compiler finds them; the service names them as they are on disk, or as
// an unsaved text was set when one matches.
//
// An instance belongs to one thread at a time; instances share nothing.
// Each checks with one profile of the compiler (the full one unless told).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/compile_result.h"
#include "kestrel/compiler.h"

namespace kestrel::language {

struct Position {
  int line = 1;    // from 1
  int column = 0;  // byte offset in the line, from 0
  auto operator<=>(const Position&) const = default;
};

struct Range {
  Position start;
  Position end;  // exclusive
  bool operator==(const Range&) const = default;
};

struct Location {
  std::string path;
  Range range;
  bool operator==(const Location&) const = default;
};

enum class Severity { Error, Warning };

struct FileDiagnostic {
  Range range;  // the word at fault where the compiler names it, else the statement's whole (last) line
  Severity severity = Severity::Error;
  std::string message;
};

// What a check found.
struct CheckReport {
  std::string primary;
  // Every file the run read, the primary first, each with its diagnostics
  // (an empty list when it has none).  A report that the compiler makes
  // after the end of the source (no MAIN, a failed link) is placed on the
  // primary file's last line.
  std::vector<std::string> files;
  std::map<std::string, std::vector<FileDiagnostic>> diagnostics;
  int errors = 0;
  int warnings = 0;
  bool failed = false;
};

// A word of the source: its text as written and where it is.
struct Word {
  std::string text;
  Range range;
};

// What the word under the cursor names.
struct HoverInfo {
  Range range;                        // the word
  std::string signature;              // declaration-like: "FUNCTION WORD GCD ( WORD A, WORD B )", "GLOBAL WORD T"
  std::vector<std::string> details;   // kind, size, address or place, where it is defined
  std::vector<std::string> comments;  // the ";" comment lines above its definition
};

enum class CompletionKind { Keyword, Directive, Definition };

struct CompletionItem {
  std::string label;
  CompletionKind kind = CompletionKind::Definition;
  DefinitionKind definitionKind = DefinitionKind::Variable;  // for kind Definition
  std::string detail;                                        // type, signature or what the keyword is
  bool library = false;                                      // of the library vocabulary
};

// One entry of a file's outline.
struct DocumentSymbol {
  std::string name;
  DefinitionKind kind = DefinitionKind::Variable;
  std::string detail;                    // type or signature
  Range range;                           // the whole declaration (a procedure or record: its block)
  Range selection;                       // the name
  std::vector<DocumentSymbol> children;  // a record's fields; a procedure's parameters and locals
};

struct FoldingRange {
  int startLine = 1;  // the line that opens the block
  int endLine = 1;    // the line that closes it
  bool comment = false;
};

struct ServiceState;  // the texts, the checks and their compiler runs

class LanguageService {
 public:
  explicit LanguageService(kestrel::Profile profile = kestrel::Profile::Full);
  ~LanguageService();
  LanguageService(const LanguageService&) = delete;
  LanguageService& operator=(const LanguageService&) = delete;

  // "full" or "console": the compiler profile the service checks with.
  const char* Profile() const;
  // Checks with `profile` from now on; the checks made with the other one
  // are forgotten.
  void SetProfile(kestrel::Profile profile);

  // ---- Texts ----
  // An unsaved text for `path`: it wins over the file on disk, for a
  // primary file and for every file a source names.
  void SetText(const std::string& path, std::string text);
  void RemoveText(const std::string& path);
  // The text the service sees for `path`: the unsaved one, else the disk's
  // (nullopt when neither).
  std::optional<std::string> Text(const std::string& path) const;

  // The absolute normal form of `path` that the service names files by.
  static std::string NormalPath(const std::string& path);

  // ---- Checks ----
  // Checks `primaryPath` with the unsaved texts and keeps the outcome for
  // the look-ups in every file the run read (until the next check of that
  // primary, or Forget).
  const CheckReport& Check(const std::string& primaryPath);
  void Forget(const std::string& primaryPath);
  // The primaries whose last check read `path` (itself first when it is one).
  std::vector<std::string> PrimariesReading(const std::string& path) const;
  // The last check of `primaryPath`, or nullptr.
  const CheckReport* LastCheck(const std::string& primaryPath) const;

  // ---- Look-ups (from the last check that read the file) ----
  // Those that need the program's names (definition, references, hover,
  // completion, outline), asked before any check has read `path` (just
  // after it was opened), check it first.
  std::optional<Word> WordAt(const std::string& path, Position at) const;
  // Where the name at `at` is defined: the use the compiler recorded there,
  // else the name looked up from the procedure `at` lies in; on an INCLUDE
  // or LIBRARY line's file name, that file.  Empty when it names nothing.
  std::vector<Location> Definition(const std::string& path, Position at);
  // Every use of what the name at `at` names (all its overloads), and its
  // definitions when `withDefinitions`.
  std::vector<Location> References(const std::string& path, Position at, bool withDefinitions);
  std::optional<HoverInfo> Hover(const std::string& path, Position at);
  // What may be typed at `at`, filtered by the part of the word before it
  // (without regard to case), as the lexicon (kestrel/lexicon.h) says:
  // where a statement starts, the statement words valid in that place and,
  // in a function's code, the procedures; in an argument, the names in
  // scope that fit it (a type, a label, a DEFINE, an expression's names).
  // In the order to offer them: where a statement starts in a function's
  // code the procedures and the vocabulary first, then the statements,
  // then the directives (elsewhere the statements first); the procedure's
  // own names ahead of the global ones; and in each of these, the labels
  // that start with the word in the case typed ahead of the others.
  std::vector<CompletionItem> Complete(const std::string& path, Position at);
  // The outline of `path`: procedures, globals, records, defines, EEPROM
  // allocations, in the order of the file.
  std::vector<DocumentSymbol> Symbols(const std::string& path);
  // The blocks of `path` (procedures, records, IF, loops, BRANCHON,
  // assembly) and its runs of comment lines, from its text alone.
  std::vector<FoldingRange> Folds(const std::string& path) const;

 private:
  // The canonical key of `path`, checked first when no check has read it.
  std::string Checked(const std::string& path);

  std::unique_ptr<ServiceState> state_;
};

}  // namespace kestrel::language
