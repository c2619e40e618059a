/*
 * Answers editor questions about program sources (diagnostics, definitions, references, hover,
 * completion, outline and folds) by running the compiler with reference recording over unsaved
 * texts laid over the disk. SetText and RemoveText keep the unsaved texts in ServiceState. Check
 * compiles one primary file through RunSources and keeps its result, indexes and CheckReport in an
 * Analysis for that primary. The queries turn a path into the service's name with Canonical, find
 * the word at a position in a scanned FileView of the current text, and answer from the primary's
 * own analysis, else from the latest check that read the file. Scanned views are cached and
 * dropped whenever a text changes or a check starts; a profile change drops every analysis.
 */
#include "language_service.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <unordered_map>

#include "kestrel/compiler.h"
#include "kestrel/lexicon.h"
#include "source_scan.h"

namespace kestrel::language {

namespace fs = std::filesystem;

namespace {

// Lengths are compared first; strcasecmp then compares byte by byte without regard to letter case,
// so "Main.k" and "MAIN.K" match.
bool SameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

// `path` made absolute (a relative one against `folder`, the current
// directory when empty), "/" separated and normal.
std::string Normal(const std::string& path, const std::string& folder) {
  // Backslashes become slashes before std::filesystem parses the path, so a path written with
  // either separator splits into the same components.
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  fs::path a(p);
  if (a.is_relative()) {
    std::error_code ec;
    // With `folder` "/p/" and `path` "lib\a.inc" the result is "/p/lib/a.inc"; with an empty
    // folder the relative path is made absolute against the process's current directory.
    a = folder.empty() ? fs::absolute(a, ec) : fs::path(folder) / a;
  }
  // lexically_normal works on the text alone: "/p/src/../lib/./a.inc" becomes "/p/lib/a.inc", and
  // nothing on disk is consulted or resolved.
  return a.lexically_normal().string();
}

// `path` as it is on disk: a component that does not exist as written is
// matched in its folder without regard to case, as the compiler opens
// files.  Unchanged when there is no such file.
std::string OnDisk(const std::string& path) {
  // A path that exists exactly as written is returned without scanning any folder.
  std::error_code ec;
  if (fs::exists(path, ec)) return path;
  const fs::path p(path);
  fs::path out = p.root_path();
  // The path is rebuilt one component at a time. For "/p/Lib/A.inc" with "/p/lib/a.inc" on disk,
  // "/p" exists, "Lib" is found as "lib" in "/p", then "A.inc" as "a.inc" in "/p/lib".
  for (const fs::path& part : p.relative_path()) {
    fs::path next = out / part;
    if (!fs::exists(next, ec)) {
      bool found = false;
      // A relative path has no root, so its first folder is listed as "."; when several entries
      // differ only in case, the first one the directory iteration yields wins.
      for (fs::directory_iterator it(out.empty() ? fs::path(".") : out, ec), end; !ec && it != end; it.increment(ec)) {
        if (SameNoCase(it->path().filename().string(), part.string())) {
          next = out / it->path().filename();
          found = true;
          break;
        }
      }
      // A missing component, or a folder that cannot be listed, gives back the whole path as it
      // was passed in.
      if (!found) return path;
    }
    out = next;
  }
  return out.string();
}

// The folder keeps its trailing slash ("/p/a.k" gives "/p/"); a path with no slash gives an empty
// folder, which Normal takes as the current directory.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// These three kinds share overload handling, own local scopes and get outline children.
bool IsProcedure(DefinitionKind k) {
  return k == DefinitionKind::Function || k == DefinitionKind::Operation || k == DefinitionKind::AsmFunction;
}

// A declared type name wins; otherwise the lexicon's name for the number; an unknown number reads
// "type 7".
std::string TypeText(int typeNumber, const std::string& typeName) {
  if (!typeName.empty()) return typeName;
  if (const char* name = TypeNameOf(typeNumber)) return name;
  return "type " + std::to_string(typeNumber);
}

// The width counts hex digits only: Hex(26, 4) gives "0x001A". A negative value goes through
// unsigned and prints as eight digits, which still fits the buffer.
std::string Hex(int value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, static_cast<unsigned>(value));
  return buffer;
}

// A text with its lines, words and blocks.  Not movable: the index and
// the scan look into `text`.
struct FileView {
  // Members are built in declaration order: `lines` indexes `text`, `scan` reads `text`, and
  // `blocks` needs both, so reordering the fields would break the view. Views live behind
  // unique_ptr so their addresses stay put.
  explicit FileView(std::string t)
      : text(std::move(t)), lines(text), scan(ScanText(text)), blocks(ScanBlocks(scan, lines)) {}
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;
  const std::string text;
  const LineIndex lines;
  const ScannedText scan;
  const std::vector<Block> blocks;
};

// The place of word `w` of a statement of `view`.
Range RangeOf(const ScannedWord& w) { return Range{{w.line, w.column}, {w.line, w.endColumn}}; }

}  // namespace

// ---- State ---------------------------------------------------------------------

// One primary file's last check and its indexes.
struct Analysis {
  // The canonical path this analysis was checked under; it is also its key in
  // ServiceState::analyses.
  std::string primary;
  // Set from ServiceState::serial at each check; the higher value is the more recent check.
  unsigned long serial = 0;  // order of the checks
  // The same Compiler object runs every check of this primary; a new primary gets a new one.
  Compiler compiler;         // kept from check to check of this primary
  CompileResult result;
  CheckReport report;
  // Indexed like result.sourceFiles. A path read more than once appears more than once, which is
  // why fileIndices keeps a list per path.
  std::vector<std::string> filePath;                         // per file of the result: the service's path
  std::map<std::string, std::vector<int>> fileIndices;       // path -> files of the result
  // The texts as the check read them, so diagnostic ranges and hover comments match what was
  // compiled, not later edits.
  std::map<std::string, std::unique_ptr<FileView>> texts;    // path -> the text the run read
  // Indices into result.references, sorted by line then column by BuildIndexes; RecordedAt relies
  // on that order for its binary search.
  std::vector<std::vector<int>> refsByFile;                  // per file: references by place
  std::vector<std::vector<int>> defsByFile;                  // per file: definitions by place
  // Overloads and same-named definitions of different procedures share one entry, in definition
  // order.
  std::unordered_map<std::string, std::vector<int>> byName;  // name -> definitions
  std::vector<std::vector<int>> members;                     // per definition: those whose parent it is

  // No bounds check: callers pass indices that come from the same result.
  const Definition& Def(int i) const { return result.definitions[static_cast<size_t>(i)]; }
  const std::vector<int>* Indices(const std::string& path) const {
    auto it = fileIndices.find(path);
    return it == fileIndices.end() ? nullptr : &it->second;
  }
  const FileView* Compiled(const std::string& path) const {
    auto it = texts.find(path);
    return it == texts.end() ? nullptr : it->second.get();
  }
  std::string PathOf(int file) const {
    // A negative or out-of-range file number gives an empty path; BuildReport and Details treat
    // empty as no known file.
    return file >= 0 && file < static_cast<int>(filePath.size()) ? filePath[static_cast<size_t>(file)] : std::string();
  }
};

// The state shared by all queries and checks of one LanguageService.
struct ServiceState {
  Profile profile = Profile::Full;                            // of every check
  SourceOverlay overlay;                                      // the unsaved texts over the disk
  std::set<std::string> unsaved;                              // their paths
  // Keyed by canonical primary path; an entry lives until Forget or a profile change.
  std::map<std::string, std::unique_ptr<Analysis>> analyses;  // by primary
  // Counts checks across all primaries; each Check takes the next value.
  unsigned long serial = 0;
  // Mutable so const queries can fill it; cleared by SetText, RemoveText and Check, so a cached
  // view never outlives the text it scanned.
  mutable std::map<std::string, std::unique_ptr<FileView>> views;  // current texts, scanned on demand

  // The path of an unsaved text that `normal` names (exactly, else without
  // regard to case).
  std::optional<std::string> UnsavedKey(const std::string& normal) const {
    // Exact match first; otherwise a linear scan for a key equal without regard to case, the first
    // in set order winning.
    if (unsaved.count(normal)) return normal;
    for (const std::string& key : unsaved)
      if (SameNoCase(key, normal)) return key;
    return std::nullopt;
  }

  // What the service calls the file `path` (relative to `folder`).
  std::string Canonical(const std::string& path, const std::string& folder) const {
    // An unsaved text takes precedence over the disk: with "/p/Main.k" unsaved, "/p/main.k"
    // resolves to "/p/Main.k" even when no such file exists on disk.
    const std::string normal = Normal(path, folder);
    if (auto key = UnsavedKey(normal)) return *key;
    return OnDisk(normal);
  }

  // Returns the cached view when present; a failed read is not cached, so the next call tries
  // again.
  const FileView* View(const std::string& path) const {
    auto it = views.find(path);
    if (it != views.end()) return it->second.get();
    std::string text;
    int error = 0;
    if (!overlay.Read(path, text, error)) return nullptr;
    // The view is read through the overlay, so an unsaved text wins over the file on disk; the
    // pointer stays valid until `views` is next cleared.
    return (views[path] = std::make_unique<FileView>(std::move(text))).get();
  }

  // The analysis to answer from for `path`: its own check, else the
  // latest one that read it.
  const Analysis* For(const std::string& path) const {
    // An analysis whose primary is the path itself wins at once; otherwise the highest serial
    // among analyses whose run read the path. Null when no check read it.
    const Analysis* best = nullptr;
    for (const auto& [primary, a] : analyses) {
      if (primary == path) return a.get();
      if (a->fileIndices.count(path) && (!best || a->serial > best->serial)) best = a.get();
    }
    return best;
  }
};

namespace {

// Reads the run's files through the unsaved texts, under the service's
// names, and keeps what it read.  The run's first read is its primary
// file; the compiler composes the names of the others from its search
// folders, and a relative one counts from the primary's folder.
class RunSources : public SourceProvider {
 public:
  // `folder_` is the primary's folder, the base for relative names the compiler composes.
  RunSources(const ServiceState& state, std::string primary)
      : state_(state), primary_(std::move(primary)), folder_(FolderOf(primary_)) {}

  // The compiler's first read is always answered with the canonical primary, whatever name it
  // passed; later names are canonicalised against the primary's folder.
  bool Read(const std::string& path, std::string& text, int& error) const override {
    const std::string name = first_ ? primary_ : state_.Canonical(path, folder_);
    first_ = false;
    // On a failed read nothing is recorded, and `error` and the false result go back to the
    // compiler.
    if (!state_.overlay.Read(name, text, error)) return false;
    // Remembers the compiler's own name for the file, so NameOf can map result.sourceFiles back to
    // service paths.
    composed_[path] = name;
    // Only the first text read under a name is kept.
    if (!texts_.count(name)) texts_[name] = text;
    return true;
  }

  // A name never read (for example one whose read failed) is canonicalised on the spot.
  std::string NameOf(const std::string& composed) const {
    auto it = composed_.find(composed);
    return it != composed_.end() ? it->second : state_.Canonical(composed, folder_);
  }
  // Hands out the map mutably from a const method so Check can move the texts out after the run.
  std::map<std::string, std::string>& Texts() const { return texts_; }

 private:
  const ServiceState& state_;
  const std::string primary_;
  const std::string folder_;
  mutable bool first_ = true;
  mutable std::map<std::string, std::string> composed_;  // name as composed -> service's path
  mutable std::map<std::string, std::string> texts_;     // service's path -> text read
};

// A missing view counts as a line of length zero.
int LineLength(const FileView* view, int line) { return view ? static_cast<int>(view->lines.Line(line).size()) : 0; }

// Rebuilds the report from scratch. The primary is always the first file and always has a
// diagnostics entry, even an empty one; the other files follow once each, in order of first
// appearance.
void BuildReport(Analysis& a) {
  CheckReport& r = a.report;
  r = CheckReport{};
  r.primary = a.primary;
  r.errors = a.result.errorLines;
  r.warnings = a.result.warningLines;
  r.failed = a.result.failed;
  r.files.push_back(a.primary);
  // operator[] creates the primary's empty diagnostics list so a clean primary still has an entry.
  r.diagnostics[a.primary];
  for (const std::string& p : a.filePath)
    if (r.diagnostics.emplace(p, std::vector<FileDiagnostic>{}).second) r.files.push_back(p);
  for (const Diagnostic& d : a.result.diagnostics) {
    FileDiagnostic fd;
    fd.severity = d.kind == DiagnosticKind::Error ? Severity::Error : Severity::Warning;
    fd.message = d.message;
    std::string path;
    // A diagnostic with a word place spans that word; the end is never before the start.
    if (d.word.file >= 0 && d.word.column >= 0) {
      path = a.PathOf(d.word.file);
      fd.range = Range{{d.word.line, d.word.column}, {d.word.line, std::max(d.word.column, d.word.endColumn)}};
    } else if (d.statement.file >= 0) {
      path = a.PathOf(d.statement.file);
      const int line = std::max(1, d.statement.line);
      fd.range = Range{{line, 0}, {line, LineLength(a.Compiled(path), line)}};
    }
    if (path.empty()) {  // after the end of the source: its last line
      path = a.primary;
      const FileView* view = a.Compiled(path);
      int line = view ? view->lines.Count() : 1;
      while (line > 1 && LineLength(view, line) == 0) --line;
      fd.range = Range{{line, 0}, {line, LineLength(view, line)}};
    }
    r.diagnostics[path].push_back(std::move(fd));
  }
}

// Rebuilds every index of the analysis from its result; references or definitions whose file is
// outside the result are left out of the per-file lists, but definitions still go into byName and
// members.
void BuildIndexes(Analysis& a) {
  const CompileResult& r = a.result;
  const size_t files = r.sourceFiles.size();
  a.refsByFile.assign(files, {});
  a.defsByFile.assign(files, {});
  a.byName.clear();
  a.members.assign(r.definitions.size(), {});
  // Compares line and column only, since each sorted list already belongs to one file.
  auto byPlace = [](const SourcePlace& x, const SourcePlace& y) {
    return std::tie(x.line, x.column) < std::tie(y.line, y.column);
  };
  for (int i = 0; i < static_cast<int>(r.references.size()); ++i) {
    const SourcePlace& p = r.references[static_cast<size_t>(i)].place;
    if (p.file >= 0 && static_cast<size_t>(p.file) < files) a.refsByFile[static_cast<size_t>(p.file)].push_back(i);
  }
  for (int i = 0; i < static_cast<int>(r.definitions.size()); ++i) {
    const Definition& d = r.definitions[static_cast<size_t>(i)];
    if (d.place.file >= 0 && static_cast<size_t>(d.place.file) < files)
      a.defsByFile[static_cast<size_t>(d.place.file)].push_back(i);
    a.byName[d.name].push_back(i);
    // members lists children in ascending definition order, which is the order Complete and
    // Symbols offer them.
    if (d.parent >= 0 && static_cast<size_t>(d.parent) < r.definitions.size())
      a.members[static_cast<size_t>(d.parent)].push_back(i);
  }
  // stable_sort keeps the result's order among entries at the same place, the order in which
  // RecordedAt tries them.
  for (auto& list : a.refsByFile)
    std::stable_sort(list.begin(), list.end(), [&](int x, int y) {
      return byPlace(r.references[static_cast<size_t>(x)].place, r.references[static_cast<size_t>(y)].place);
    });
  for (auto& list : a.defsByFile)
    std::stable_sort(list.begin(), list.end(), [&](int x, int y) { return byPlace(a.Def(x).place, a.Def(y).place); });
}

// ---- Look-up helpers ---------------------------------------------------------------

// The word of `view` at `at`: a name or text the position is in or just
// after (a connector such as "(" only when nothing else is there).
struct WordRef {
  int statement = -1;
  int word = -1;
};

// Empty when the line is out of range or holds no statement. A statement may span lines; only its
// words on the requested line count.
WordRef FindWord(const FileView& view, Position at) {
  if (at.line < 1 || at.line > view.lines.Count()) return {};
  // Lines are 1-based; statementOfLine and commentColumn are indexed by line minus one.
  const int s = view.scan.statementOfLine[static_cast<size_t>(at.line - 1)];
  if (s < 0) return {};
  const auto& words = view.scan.statements[static_cast<size_t>(s)].words;
  int inside = -1, after = -1, connector = -1;
  for (int k = 0; k < static_cast<int>(words.size()); ++k) {
    const ScannedWord& w = words[static_cast<size_t>(k)];
    if (w.line != at.line) continue;
    // When several words qualify, the later one in the statement wins, since each match overwrites
    // the index.
    if (w.column <= at.column && at.column < w.endColumn) (w.connector ? connector : inside) = k;
    if (w.endColumn == at.column && !w.connector) after = k;
  }
  // Preference: a name the cursor is inside, then one ending exactly at the cursor, then a
  // connector. In "x(y" with the cursor at column 1, the cursor is on "(", but "x" ends there, so
  // "x" is chosen.
  const int k = inside >= 0 ? inside : after >= 0 ? after : connector;
  return k >= 0 ? WordRef{s, k} : WordRef{};
}

const ScannedWord& WordOf(const FileView& view, WordRef ref) {
  return view.scan.statements[static_cast<size_t>(ref.statement)].words[static_cast<size_t>(ref.word)];
}

// The definition recorded at `line`/`column` of `path` (a use, else a
// definition's own name) that is named `key`.
int RecordedAt(const Analysis& a, const std::string& path, int line, int column, const std::string& key) {
  const std::vector<int>* indices = a.Indices(path);
  if (!indices) return -1;
  for (int file : *indices) {
    const auto& refs = a.refsByFile[static_cast<size_t>(file)];
    // Binary search for the first reference at or after (line, column), comparing reference
    // indices against the pair by the places they point to.
    auto it = std::lower_bound(refs.begin(), refs.end(), std::make_pair(line, column), [&](int i, auto lc) {
      const SourcePlace& p = a.result.references[static_cast<size_t>(i)].place;
      return std::make_pair(p.line, p.column) < lc;
    });
    for (; it != refs.end(); ++it) {
      const Reference& ref = a.result.references[static_cast<size_t>(*it)];
      // Only references at exactly this place are tried; several may share it, and the one whose
      // definition bears `key` wins.
      if (ref.place.line != line || ref.place.column != column) break;
      if (a.Def(ref.definition).name == key) return ref.definition;
    }
    // No use recorded here: fall back to a definition whose own name starts at this place.
    for (int d : a.defsByFile[static_cast<size_t>(file)]) {
      const SourcePlace& p = a.Def(d).place;
      if (p.line == line && p.column == column && a.Def(d).name == key) return d;
    }
  }
  return -1;
}

// The procedure whose block in `view` holds `line`: its definition.
int ProcedureAt(const Analysis& a, const FileView& view, const std::string& path, int line) {
  for (const Block& b : view.blocks) {
    if (b.kind != BlockKind::Procedure || b.startLine > line || line > b.endLine || b.nameWord < 0) continue;
    const ScannedWord& nameWord =
        view.scan.statements[static_cast<size_t>(b.statement)].words[static_cast<size_t>(b.nameWord)];
    auto it = a.byName.find(NameKey(WordText(nameWord, view.lines)));
    if (it == a.byName.end()) return -1;
    const std::vector<int>* files = a.Indices(path);
    int best = -1, distance = 0;
    for (int d : it->second) {
      const Definition& def = a.Def(d);
      // Only procedure definitions placed in one of this path's files of the result are
      // candidates.
      if (!IsProcedure(def.kind) || !files || std::find(files->begin(), files->end(), def.place.file) == files->end())
        continue;
      // The view is the current text while the analysis comes from the last check, so the
      // candidate whose line is nearest the header's name is taken; on a tie the earlier
      // definition stays.
      const int away = std::abs(def.place.line - nameWord.line);
      if (best < 0 || away < distance) best = d, distance = away;
    }
    return best;
  }
  return -1;
}

// True for names owned by a procedure, such as its parameters and locals.
bool InProcedure(const Definition& d, const Analysis& a) { return d.parent >= 0 && IsProcedure(a.Def(d.parent).kind); }

// The definition named `key` seen from inside `procedure` (-1: outside
// every procedure): its own names first, then the global ones, then a
// record's field.
int FindName(const Analysis& a, const std::string& key, int procedure) {
  auto it = a.byName.find(key);
  if (it == a.byName.end()) return -1;
  int global = -1, field = -1;
  for (int i : it->second) {
    const Definition& d = a.Def(i);
    if (procedure >= 0 && d.parent == procedure) return i;
    if (d.kind == DefinitionKind::Field) {
      if (field < 0) field = i;
    } else if (!InProcedure(d, a) && global < 0) {
      global = i;
    }
  }
  return global >= 0 ? global : field;
}

// Compared against the key NameKey makes of a statement's head word; each statement has a long and
// a short form.
bool IsFileStatement(const std::string& key) {
  return key == "INCLUDE" || key == "INC" || key == "LIBRARY" || key == "LIB";
}

Location PlaceLocation(const Analysis& a, const SourcePlace& p) {
  Location l;
  l.path = a.PathOf(p.file);
  const int column = std::max(0, p.column);
  l.range = Range{{std::max(1, p.line), column}, {std::max(1, p.line), std::max(column, p.endColumn)}};
  return l;
}

std::string Signature(const Analysis& a, const Definition& d) {
  std::string type = TypeText(d.typeNumber, d.typeName);
  // The suffix appears only for more than one element: four elements give " [ 4 ]".
  auto array = [&]() { return d.elements > 1 ? " [ " + std::to_string(d.elements) + " ]" : std::string(); };
  switch (d.kind) {
    case DefinitionKind::Function:
    case DefinitionKind::Operation:
    case DefinitionKind::AsmFunction: {
      const char* word = d.kind == DefinitionKind::Function    ? "FUNCTION"
                         : d.kind == DefinitionKind::Operation ? "OPERATION"
                                                               : "ASMFUNCTION";
      std::string s = std::string(word) + " " + type + " " + d.name + " (";
      for (size_t i = 0; i < d.parameters.size(); ++i) {
        const Definition& p = a.Def(d.parameters[i]);
        s += (i ? ", " : " ") + TypeText(p.typeNumber, p.typeName) + " " + p.name;
      }
      if (d.open) s += d.parameters.empty() ? " ???" : ", ???";
      return s + " )";
    }
    case DefinitionKind::Variable:
      return "GLOBAL " + type + " " + d.name + array();
    case DefinitionKind::Alias:
      return "ALIAS " + type + " " + d.name + array();
    case DefinitionKind::Parameter:
      return "PARAMETER " + type + " " + d.name + array();
    case DefinitionKind::Local:
      return "LOCAL " + type + " " + d.name + array();
    case DefinitionKind::Field:
      return "FIELD " + type + " " + d.name + array();
    case DefinitionKind::Record:
      return "RECORD " + d.name;
    case DefinitionKind::Allocation:
      return "ALLOCATE " + type + " " + d.name + array();
    case DefinitionKind::Sequence:
      return "SEQUENCE " + type + " " + d.name + array();
    case DefinitionKind::Label:
      return ": " + d.name;
    case DefinitionKind::Size:
      return "SIZE " + d.name + " " + std::to_string(d.typeNumber);
    case DefinitionKind::Type:
      return "TYPE " + d.name + " " + std::to_string(d.typeNumber);
    case DefinitionKind::Keyword:
      return "KEYWORD " + d.name;
    case DefinitionKind::AsmLabel:
      return ": " + d.name;
    case DefinitionKind::AsmEquate:
      return ": " + d.name + " EQU " + std::to_string(d.address);
    case DefinitionKind::AsmXcall:
      return "ASMXCALL " + d.name;
    case DefinitionKind::Define: {
      std::string s = "DEFINE " + d.name;
      for (const std::string& w : d.words) s += " " + w;
      return s;
    }
  }
  // Reached only for a kind value outside the enum's named cases.
  return d.name;
}

// The short description of a completion item or an outline entry.
std::string Detail(const Analysis& a, const Definition& d) {
  switch (d.kind) {
    case DefinitionKind::Function:
    case DefinitionKind::Operation:
    case DefinitionKind::AsmFunction:
    case DefinitionKind::Define:
    case DefinitionKind::Size:
    case DefinitionKind::Type:
    case DefinitionKind::AsmEquate:
      return Signature(a, d);
    case DefinitionKind::Record:
      return "RECORD, " + std::to_string(d.size) + " bytes";
    case DefinitionKind::Label:
      return "label";
    default:
      break;
  }
  std::string type = TypeText(d.typeNumber, d.typeName);
  if (d.elements > 1) type += " [ " + std::to_string(d.elements) + " ]";
  return type;
}

// Each string becomes one hover detail line: what the definition is and its size, then where it
// lives in memory or in a frame, then the file and line it was defined on.
std::vector<std::string> Details(const Analysis& a, const Definition& d) {
  std::vector<std::string> out;
  const std::string bytes = std::to_string(d.size) + (d.size == 1 ? " byte" : " bytes");
  auto sized = [&](const char* what) {
    std::string s = what;
    if (d.elements > 1) s += ", " + std::to_string(d.elements) + " elements";
    return s + ", " + bytes;
  };
  switch (d.kind) {
    case DefinitionKind::Variable:
      out.push_back(sized("global variable"));
      // The address in two hex digits and in decimal: address 5 reads "RAM address 0x05 (5)".
      out.push_back("RAM address " + Hex(d.address, 2) + " (" + std::to_string(d.address) + ")");
      break;
    case DefinitionKind::Alias:
      out.push_back(sized("alias"));
      out.push_back("RAM address " + Hex(d.address, 2) + " (" + std::to_string(d.address) + ")");
      break;
    case DefinitionKind::Parameter:
    case DefinitionKind::Local:
      out.push_back(sized(d.kind == DefinitionKind::Parameter ? "parameter" : "local variable"));
      out.push_back("frame slot " + std::to_string(d.address) +
                    (d.parent >= 0 ? " of " + a.Def(d.parent).name : std::string()));
      break;
    case DefinitionKind::Function:
    case DefinitionKind::AsmFunction:
      out.push_back(d.kind == DefinitionKind::Function ? "function" : "assembly function");
      // An address of 0xFFFF marks a prototype without a body; only a FUNCTION's real address is
      // shown, an assembly function's never.
      if (d.address == 0xFFFF)
        out.push_back("prototype, no body yet");
      else if (d.kind == DefinitionKind::Function && d.address >= 0)
        out.push_back("code address " + Hex(d.address, 4));
      break;
    case DefinitionKind::Operation:
      out.push_back("operation: " + bytes + " of tokens in place of each call");
      break;
    case DefinitionKind::Label:
      out.push_back(d.parent >= 0 ? "label in " + a.Def(d.parent).name : "label");
      // A label shows a code address only when it is neither negative nor 0xFFFF.
      if (d.address >= 0 && d.address != 0xFFFF) out.push_back("code address " + Hex(d.address, 4));
      break;
    case DefinitionKind::Record:
      out.push_back("record, " + bytes);
      break;
    case DefinitionKind::Field:
      out.push_back(sized("field"));
      out.push_back("offset " + std::to_string(d.address) +
                    (d.parent >= 0 ? " in " + a.Def(d.parent).name : std::string()));
      break;
    case DefinitionKind::Allocation:
      out.push_back(sized("EEPROM allocation"));
      out.push_back("data area offset " + Hex(d.address, 4));
      break;
    case DefinitionKind::Sequence:
      out.push_back(sized("sequence"));
      out.push_back("value " + std::to_string(d.address));
      break;
    case DefinitionKind::Define:
      out.push_back(d.parent >= 0 ? "define, local" : "define");
      break;
    case DefinitionKind::Size:
    case DefinitionKind::Type:
      out.push_back("type number " + std::to_string(d.typeNumber));
      break;
    case DefinitionKind::Keyword:
      out.push_back("reserved word");
      break;
    case DefinitionKind::AsmLabel:
      out.push_back("assembly label, word " + Hex(d.address, 4));
      break;
    case DefinitionKind::AsmEquate:
      out.push_back("assembly constant");
      break;
    case DefinitionKind::AsmXcall:
      out.push_back("assembly macro");
      break;
  }
  // The location line is left out when the definition's file is unknown; library definitions say
  // so instead of "defined in".
  const std::string file = a.PathOf(d.place.file);
  if (!file.empty())
    out.push_back(std::string(d.library ? "library vocabulary, " : "defined in ") + FileNameOf(file) + " line " +
                  std::to_string(d.place.line));
  return out;
}

}  // namespace

// ---- The service ---------------------------------------------------------------

LanguageService::LanguageService(kestrel::Profile profile) : state_(std::make_unique<ServiceState>()) {
  state_->profile = profile;
}
LanguageService::~LanguageService() = default;

const char* LanguageService::Profile() const { return ProfileName(state_->profile); }

void LanguageService::SetProfile(kestrel::Profile profile) {
  // Every analysis was made under the old profile, so all are dropped; a repeated call with the
  // same profile keeps them. Cached views stay, as the texts are unchanged.
  if (profile == state_->profile) return;
  state_->profile = profile;
  state_->analyses.clear();
}

// Only normalises against the current directory; unlike Canonical, letter case is left as written.
std::string LanguageService::NormalPath(const std::string& path) { return Normal(path, std::string()); }

// The analyses are left alone, so queries answer from the last check until Check runs again; only
// the cached scans are dropped.
void LanguageService::SetText(const std::string& path, std::string text) {
  const std::string key = NormalPath(path);
  state_->overlay.Set(key, std::move(text));
  state_->unsaved.insert(key);
  state_->views.clear();
}

void LanguageService::RemoveText(const std::string& path) {
  const std::string key = NormalPath(path);
  state_->overlay.Remove(key);
  state_->unsaved.erase(key);
  state_->views.clear();
}

// Reads through the overlay: the unsaved text when one is set under the normal path, otherwise
// what the overlay reads for it. Empty optional when the read fails.
std::optional<std::string> LanguageService::Text(const std::string& path) const {
  std::string text;
  int error = 0;
  if (!state_->overlay.Read(NormalPath(path), text, error)) return std::nullopt;
  return text;
}

// The returned report belongs to the primary's analysis and stays valid until that primary is
// checked again, forgotten, or the profile changes.
const CheckReport& LanguageService::Check(const std::string& primaryPath) {
  ServiceState& s = *state_;
  const std::string primary = s.Canonical(primaryPath, std::string());
  // operator[] makes an empty slot for a new primary; an existing analysis is reused with its
  // compiler.
  std::unique_ptr<Analysis>& slot = s.analyses[primary];
  if (!slot) slot = std::make_unique<Analysis>();
  Analysis& a = *slot;
  a.primary = primary;
  a.serial = ++s.serial;
  s.views.clear();  // files on disk may have changed since

  RunSources sources(s, primary);
  NoOutputs none;
  QuietSink sink;
  CompileOptions options;
  options.primaryPath = primary;
  options.profile = s.profile;
  options.recordReferences = true;
  options.sources = &sources;
  options.outputs = &none;
  // References are recorded so the indexes can answer queries; `none` is passed as the outputs and
  // the sink is quiet.
  a.result = a.compiler.Run(options, sink);

  a.filePath.clear();
  a.fileIndices.clear();
  // result.sourceFiles holds the compiler's names; NameOf maps each to the service's path, so
  // every later lookup uses service paths.
  for (size_t i = 0; i < a.result.sourceFiles.size(); ++i) {
    a.filePath.push_back(sources.NameOf(a.result.sourceFiles[i]));
    a.fileIndices[a.filePath.back()].push_back(static_cast<int>(i));
  }
  a.texts.clear();
  // The texts are moved out of RunSources into FileViews, scanned once here.
  for (auto& [path, text] : sources.Texts()) a.texts[path] = std::make_unique<FileView>(std::move(text));
  BuildIndexes(a);
  // BuildReport runs last because it needs filePath and the kept texts to name files and measure
  // lines.
  BuildReport(a);
  return a.report;
}

void LanguageService::Forget(const std::string& primaryPath) {
  state_->analyses.erase(state_->Canonical(primaryPath, std::string()));
}

// The path's own analysis comes first, then the others that read it, most recently checked first:
// with A checked (serial 1) and B (serial 2) both reading x, the list is x's own primary if any,
// then B, then A.
std::vector<std::string> LanguageService::PrimariesReading(const std::string& path) const {
  const std::string key = state_->Canonical(path, std::string());
  std::vector<const Analysis*> found;
  for (const auto& [primary, a] : state_->analyses)
    if (primary == key || a->fileIndices.count(key)) found.push_back(a.get());
  std::sort(found.begin(), found.end(), [&](const Analysis* x, const Analysis* y) {
    if ((x->primary == key) != (y->primary == key)) return x->primary == key;
    return x->serial > y->serial;
  });
  std::vector<std::string> out;
  for (const Analysis* a : found) out.push_back(a->primary);
  return out;
}

// Null when this primary has never been checked or was forgotten.
const CheckReport* LanguageService::LastCheck(const std::string& primaryPath) const {
  auto it = state_->analyses.find(state_->Canonical(primaryPath, std::string()));
  return it == state_->analyses.end() ? nullptr : &it->second->report;
}

// Works on the current text and needs no check.
std::optional<Word> LanguageService::WordAt(const std::string& path, Position at) const {
  const FileView* view = state_->View(state_->Canonical(path, std::string()));
  if (!view) return std::nullopt;
  const WordRef ref = FindWord(*view, at);
  if (ref.word < 0) return std::nullopt;
  const ScannedWord& w = WordOf(*view, ref);
  return Word{WordText(w, view->lines), RangeOf(w)};
}

namespace {

// What the word at a place names: a definition, or the file of an
// INCLUDE or LIBRARY line.
struct Target {
  // The three fields: a definition index (-1 for none), a file path (empty for none), and the
  // word's range, filled even when nothing resolves.
  int definition = -1;
  std::string file;
  Range word;
};

// The file an INCLUDE or LIBRARY line names: one the check read under
// that name, else one in the folders the compiler searches.
std::string ResolveFile(const ServiceState& s, const Analysis* a, const std::string& path, const std::string& name) {
  std::string written = name;
  for (char& c : written)
    if (c == '\\') c = '/';
  if (a) {
    for (const std::string& file : a->filePath) {
      // A file path must be longer than the name so a character is left before the tail to check
      // for "/".
      if (file.size() <= written.size()) continue;
      const std::string tail = file.substr(file.size() - written.size());
      if (file[file.size() - written.size() - 1] == '/' && SameNoCase(tail, written)) return file;
    }
  }
  std::vector<std::string> folders = {FolderOf(path)};
  if (a) folders.push_back(FolderOf(a->primary));
  folders.push_back(KitLibraryDir());
  for (const std::string& folder : folders) {
    const std::string candidate = s.Canonical(written, folder);
    std::error_code ec;
    // A candidate counts when it is an unsaved text or a regular file on disk.
    if (s.UnsavedKey(candidate) || fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::string();
}

// Resolves against the current text: the word right after an INCLUDE or LIBRARY head names a file;
// otherwise a name is looked up in the analysis for the path.
Target Resolve(const ServiceState& s, const std::string& path, Position at) {
  Target t;
  const FileView* view = s.View(path);
  if (!view) return t;
  const WordRef ref = FindWord(*view, at);
  if (ref.word < 0) return t;
  const ScannedStatement& statement = view->scan.statements[static_cast<size_t>(ref.statement)];
  const ScannedWord& w = WordOf(*view, ref);
  t.word = RangeOf(w);
  const Analysis* a = s.For(path);
  const size_t head = StatementHead(statement, view->lines);
  if (static_cast<size_t>(ref.word) == head + 1 &&
      IsFileStatement(NameKey(WordText(statement.words[head], view->lines)))) {
    t.file = ResolveFile(s, a, path, WordText(w, view->lines));
    return t;
  }
  // Without an analysis, or on a literal or connector, only the word's range is returned.
  if (!a || w.literal || w.connector) return t;
  const std::string key = NameKey(WordText(w, view->lines));
  // The recorded reference at the word's start wins; when edits since the check moved the word,
  // the scope lookup from the enclosing procedure takes over.
  t.definition = RecordedAt(*a, path, w.line, w.column, key);
  if (t.definition < 0) t.definition = FindName(*a, key, ProcedureAt(*a, *view, path, w.line));
  return t;
}

}  // namespace

// A file no check has read yet is checked as a primary of its own before the query; the canonical
// key is returned for the caller to use.
std::string LanguageService::Checked(const std::string& path) {
  std::string key = state_->Canonical(path, std::string());
  if (!state_->For(key)) Check(key);
  return key;
}

// A file target goes to the start of that file; an unresolved word gives no location.
std::vector<Location> LanguageService::Definition(const std::string& path, Position at) {
  const std::string key = Checked(path);
  const Target t = Resolve(*state_, key, at);
  if (!t.file.empty()) return {Location{t.file, Range{{1, 0}, {1, 0}}}};
  if (t.definition < 0) return {};
  const Analysis& a = *state_->For(key);
  return {PlaceLocation(a, a.Def(t.definition).place)};
}

std::vector<Location> LanguageService::References(const std::string& path, Position at, bool withDefinitions) {
  const std::string key = Checked(path);
  const Target t = Resolve(*state_, key, at);
  if (t.definition < 0) return {};
  const Analysis& a = *state_->For(key);
  std::set<int> targets = {t.definition};
  const kestrel::Definition& d = a.Def(t.definition);
  // A procedure's references include those of every procedure definition with the same name.
  if (IsProcedure(d.kind))  // every overload of the name
    for (int i : a.byName.at(d.name))
      if (IsProcedure(a.Def(i).kind)) targets.insert(i);
  std::vector<Location> out;
  for (const Reference& ref : a.result.references)
    if (targets.count(ref.definition)) out.push_back(PlaceLocation(a, ref.place));
  if (withDefinitions)
    for (int i : targets) out.push_back(PlaceLocation(a, a.Def(i).place));
  // Sorted by path and then start, so std::unique can drop the duplicates left where a definition
  // place coincides with a recorded reference.
  std::sort(out.begin(), out.end(), [](const Location& x, const Location& y) {
    return std::tie(x.path, x.range.start) < std::tie(y.path, y.range.start);
  });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::optional<HoverInfo> LanguageService::Hover(const std::string& path, Position at) {
  const std::string key = Checked(path);
  const Target t = Resolve(*state_, key, at);
  HoverInfo h;
  h.range = t.word;
  // A file target shows the file's name as its signature and the full path as its detail.
  if (!t.file.empty()) {
    h.signature = "file " + FileNameOf(t.file);
    h.details.push_back(t.file);
    return h;
  }
  if (t.definition < 0) return std::nullopt;
  const Analysis& a = *state_->For(key);
  const kestrel::Definition& d = a.Def(t.definition);
  h.signature = Signature(a, d);
  h.details = Details(a, d);
  // Each other procedure of the name outside any procedure adds its signature on a new line. With
  // three procedures named f, two lines are added and "3 overloads" goes after the first detail
  // line.
  if (IsProcedure(d.kind)) {  // every overload of the name, one a line
    int more = 0;
    for (int i : a.byName.at(d.name))
      if (i != t.definition && IsProcedure(a.Def(i).kind) && !InProcedure(a.Def(i), a)) {
        h.signature += "\n" + Signature(a, a.Def(i));
        ++more;
      }
    if (more > 0) h.details.insert(h.details.begin() + 1, std::to_string(more + 1) + " overloads");
  }
  // Comments are read from the text as checked, above the definition's line, when that file's text
  // was kept.
  if (const FileView* view = a.Compiled(a.PathOf(d.place.file)))
    h.comments = CommentLinesAbove(view->text, d.place.line);
  return h;
}

namespace {

// An empty prefix matches every word.
bool StartsNoCase(const std::string& word, const std::string& prefix) {
  return word.size() >= prefix.size() && ::strncasecmp(word.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// What may be typed where the cursor is: a statement's first word, or
// an argument of the statement as the lexicon says.
enum class Slot { Statement, Type, Define, Name, Label, Expression, None };

// The place (kestrel/lexicon.h) of a statement on `line` of `view`: the
// block it lies in, and for a procedure whether it lies in its header
// (up to and with BEGIN) or its body.  The block's opening statement is
// outside it.
std::uint16_t PlaceAt(const FileView& view, int line) {
  for (const Block& b : view.blocks) {
    if (b.kind != BlockKind::Procedure && b.kind != BlockKind::Assembly && b.kind != BlockKind::Record) continue;
    if (line <= b.startLine || line > b.endLine) continue;
    const ScannedStatement& opening = view.scan.statements[static_cast<size_t>(b.statement)];
    const std::string key = NameKey(WordText(opening.words[StatementHead(opening, view.lines)], view.lines));
    const StatementEntry* e = FindStatementEntry(key);
    const std::string_view word = e ? e->word : "";
    if (b.kind == BlockKind::Record) return kPlaceRecord;
    if (word == "ASMHEADER") return kPlaceAsmHeaderBody;
    if (word == "ASMXCALL") return kPlaceAsmXcallBody;
    // A procedure: its header runs up to its BEGIN.
    bool body = false;
    for (size_t n = static_cast<size_t>(b.statement) + 1; n < view.scan.statements.size(); ++n) {
      const ScannedStatement& s = view.scan.statements[n];
      if (s.firstLine >= line) break;
      const size_t head = StatementHead(s, view.lines);
      if (head < s.words.size() && NameKey(WordText(s.words[head], view.lines)) == "BEGIN") body = true;
    }
    if (word == "OPERATION") return body ? kPlaceOperationBody : kPlaceOperationHeader;
    if (word == "ASMFUNCTION") return body ? kPlaceAsmFunctionBody : kPlaceAsmFunctionHeader;
    return body ? kPlaceFunctionBody : kPlaceFunctionHeader;
  }
  return kPlaceOutside;
}

// The slot of the word `index` of `statement` (words before it counted,
// connectors too).
Slot SlotOf(const ScannedStatement& statement, size_t index, const LineIndex& lines) {
  const size_t head = StatementHead(statement, lines);
  auto entry = [&](size_t k) { return FindStatementEntry(NameKey(WordText(statement.words[k], lines))); };
  // Before the head are line prefixes; a word right after a Condition prefix names a define to
  // test.
  if (index < head) {  // among the line prefixes: a prefix, or the name an IFDEF tests
    const StatementEntry* before = index > 0 ? entry(index - 1) : nullptr;
    return before && before->kind == StatementClass::Condition ? Slot::Define : Slot::Statement;
  }
  if (index == head) return Slot::Statement;
  const StatementEntry* e = entry(head);
  // A head the lexicon does not know is a call, so each of its arguments is an expression.
  if (!e) return Slot::Expression;  // a call: its arguments
  switch (ArgumentAt(*e, static_cast<int>(index - head))) {
    case ArgumentKind::Type:
      return Slot::Type;
    case ArgumentKind::Name:
      return Slot::Name;
    case ArgumentKind::Label:
      return Slot::Label;
    case ArgumentKind::Expression:
      return Slot::Expression;
    case ArgumentKind::NewName:
    // New names and file names get no completion.
    case ArgumentKind::File:
    case ArgumentKind::None:
      break;
  }
  return Slot::None;
}

// The order of the items offered where a statement starts: in a
// FUNCTION's code the procedures and the vocabulary lead, then the
// statements, then the directives; elsewhere the statements lead.  A
// symbol (an operation such as "+") starts no statement: last.
int StatementRank(const CompletionItem& item, std::uint16_t place) {
  // In a FUNCTION body definitions lead with rank 0, then statements at 1 and directives at 2. A
  // label that does not start with a letter or "_" always ranks 4.
  if (item.kind == CompletionKind::Definition) {
    const bool name =
        !item.label.empty() && (std::isalpha(static_cast<unsigned char>(item.label[0])) || item.label[0] == '_');
    if (!name) return 4;
    return place == kPlaceFunctionBody ? 0 : 3;
  }
  return item.kind == CompletionKind::Directive ? 2 : 1;
}

// Case as typed first: a label that starts with the prefix exactly.
bool CaseMatches(const std::string& label, const std::string& prefix) {
  // A label shorter than the prefix never matches.
  return label.compare(0, prefix.size(), prefix) == 0;
}

// Orders completion items, keeping their order within a rank: where a
// statement starts, by StatementRank; everywhere, labels in the case
// typed ahead of the others.
void Rank(std::vector<CompletionItem>& items, bool statementStart, std::uint16_t place, const std::string& prefix) {
  std::vector<std::pair<std::pair<int, bool>, size_t>> order;
  order.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i)
    order.push_back({{statementStart ? StatementRank(items[i], place) : 0, !CaseMatches(items[i].label, prefix)}, i});
  // stable_sort keeps the insertion order among items with equal keys, so a procedure's own names
  // stay ahead of the globals.
  std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<CompletionItem> ranked;
  ranked.reserve(items.size());
  for (const auto& [rank, i] : order) ranked.push_back(std::move(items[i]));
  items.swap(ranked);
}

}  // namespace

std::vector<CompletionItem> LanguageService::Complete(const std::string& path, Position at) {
  const std::string key = Checked(path);
  const FileView* view = state_->View(key);
  if (!view || at.line < 1 || at.line > view->lines.Count()) return {};
  const std::string_view lineText = view->lines.Line(at.line);
  // The column is clamped into the line, so a position past its end completes at the end.
  at.column = std::clamp(at.column, 0, static_cast<int>(lineText.size()));
  const int comment = view->scan.commentColumn[static_cast<size_t>(at.line - 1)];
  // Nothing is offered after the start of a comment; a cursor exactly on its first column still
  // completes.
  if (comment >= 0 && at.column > comment) return {};

  // The word being typed, and the words of its statement before it.
  std::string prefix;
  size_t index = 0;  // the typed word's index in the statement
  const ScannedStatement* statement = nullptr;
  const int s = view->scan.statementOfLine[static_cast<size_t>(at.line - 1)];
  if (s >= 0) {
    statement = &view->scan.statements[static_cast<size_t>(s)];
    for (const ScannedWord& w : statement->words) {
      // Words starting at or after the cursor are not part of what is typed, so the scan stops
      // there.
      if (std::tie(w.line, w.column) >= std::tie(at.line, at.column)) break;
      // A name on the cursor's line that ends at or after the cursor is the one being typed; its
      // text up to the cursor is the prefix. If no word is under the cursor the prefix stays empty
      // and `index` is the slot of the next word.
      if (w.line == at.line && w.endColumn >= at.column && !w.connector) {
        // Nothing is offered inside a literal.
        if (w.literal) return {};
        prefix = std::string(lineText.substr(static_cast<size_t>(w.column), static_cast<size_t>(at.column - w.column)));
        break;
      }
      ++index;
    }
  }
  // A line with no statement is a blank line, where a statement may start.
  const Slot slot = statement ? SlotOf(*statement, index, view->lines) : Slot::Statement;
  if (slot == Slot::None) return {};
  const std::uint16_t place = PlaceAt(*view, at.line);

  std::vector<CompletionItem> items;
  std::set<std::string> seen;
  auto add = [&](CompletionItem item) {
    // Filters by prefix without regard to case and keeps only the first item of each label, so
    // names added earlier shadow later ones.
    if (!StartsNoCase(item.label, prefix) || !seen.insert(item.label).second) return;
    items.push_back(std::move(item));
  };
  // The statement words the compiler accepts here.
  if (slot == Slot::Statement) {
    auto keyword = [&](const StatementEntry& w, const char* word) {
      // Condition statements are offered as directives too.
      const bool directive = w.kind == StatementClass::Directive || w.kind == StatementClass::Condition;
      add(CompletionItem{word, directive ? CompletionKind::Directive : CompletionKind::Keyword, DefinitionKind::Keyword,
                         directive ? "directive" : "statement", false});
    };
    for (const StatementEntry& w : StatementEntries()) {
      // A statement is offered only in the current profile and where its place mask includes the
      // cursor's place, unless it may stand anywhere.
      if (!InProfile(w, state_->profile) || (w.where != kPlaceAnywhere && !(w.where & place))) continue;
      keyword(w, w.word);
      // A statement with a short form offers both spellings.
      if (w.shortForm) keyword(w, w.shortForm);
    }
  }

  const Analysis* a = state_->For(key);
  // With no analysis only statement words can be offered.
  if (!a) {
    Rank(items, slot == Slot::Statement, place, prefix);
    return items;
  }
  const int procedure = ProcedureAt(*a, *view, key, at.line);
  auto wanted = [&](const kestrel::Definition& d) {
    switch (slot) {
      case Slot::Statement:  // a call where code is compiled
        // At a statement start, only in a FUNCTION body are procedures and defines offered, as
        // calls.
        return place == kPlaceFunctionBody && (IsProcedure(d.kind) || d.kind == DefinitionKind::Define);
      case Slot::Type:
        return d.kind == DefinitionKind::Size || d.kind == DefinitionKind::Type || d.kind == DefinitionKind::Record;
      case Slot::Define:
        return d.kind == DefinitionKind::Define;
      case Slot::Label:
        return d.kind == DefinitionKind::Label;
      case Slot::Name:  // a name defined before, to give a value or an address to
      case Slot::Expression:
        return d.kind != DefinitionKind::Size && d.kind != DefinitionKind::Type && d.kind != DefinitionKind::Keyword &&
               d.kind != DefinitionKind::Label && d.kind != DefinitionKind::AsmLabel &&
               d.kind != DefinitionKind::AsmEquate && d.kind != DefinitionKind::AsmXcall;
      default:
        return false;
    }
  };
  auto item = [&](int i) {
    const kestrel::Definition& d = a->Def(i);
    return CompletionItem{d.name, CompletionKind::Definition, d.kind, Detail(*a, d), d.library};
  };
  // The procedure's own names first, then the global ones.
  if (procedure >= 0) {
    for (int i : a->members[static_cast<size_t>(procedure)])
      if (wanted(a->Def(i))) add(item(i));
    const kestrel::Definition& p = a->Def(procedure);
    // Inside a FUNCTION with a non-zero type number, expressions may also use EXIT_VALUE.
    if (slot == Slot::Expression && p.kind == DefinitionKind::Function && p.typeNumber != 0)
      add(CompletionItem{"EXIT_VALUE", CompletionKind::Definition, DefinitionKind::Local,
                         TypeText(p.typeNumber, p.typeName) + ", the result of " + p.name, false});
  }
  // Counts procedures per name; only the first of each name is added, the rest only raise the
  // count.
  std::map<std::string, int> overloads;
  for (int i = 0; i < static_cast<int>(a->result.definitions.size()); ++i) {
    const kestrel::Definition& d = a->Def(i);
    if (InProcedure(d, *a) || !wanted(d)) continue;
    if (d.library && d.name.rfind("__", 0) == 0) continue;  // the library's own (its vectors), not for programs
    // The check runs after the wanted filter, so only wanted procedures are counted.
    if (IsProcedure(d.kind) && ++overloads[d.name] > 1) continue;
    add(item(i));
  }
  // With three global procedures f, the count is 3 and f's detail gets " (+2 more)".
  for (CompletionItem& c : items)
    if (auto it = overloads.find(c.label); it != overloads.end() && it->second > 1)
      c.detail += " (+" + std::to_string(it->second - 1) + " more)";
  Rank(items, slot == Slot::Statement, place, prefix);
  return items;
}

// An outline of the top-level definitions of the file, from the analysis that answers for it, in
// place order within each of the file's result files.
std::vector<DocumentSymbol> LanguageService::Symbols(const std::string& path) {
  const std::string key = Checked(path);
  const Analysis* a = state_->For(key);
  const std::vector<int>* files = a ? a->Indices(key) : nullptr;
  // Empty when no analysis read this file.
  if (!files) return {};
  // The checked text, not the current one, so block ranges line up with the places the check
  // recorded.
  const FileView* view = a->Compiled(key);
  // The block a procedure or record opens, by its name's line.
  auto blockRange = [&](const kestrel::Definition& d) -> std::optional<Range> {
    if (!view) return std::nullopt;
    for (const Block& b : view->blocks) {
      if (b.nameWord < 0) continue;
      const ScannedWord& w =
          view->scan.statements[static_cast<size_t>(b.statement)].words[static_cast<size_t>(b.nameWord)];
      // The block whose name word starts exactly at the definition's place spans from its start
      // line to the end of its end line.
      if (w.line == d.place.line && w.column == d.place.column)
        return Range{{b.startLine, 0}, {b.endLine, LineLength(view, b.endLine)}};
    }
    return std::nullopt;
  };
  auto symbol = [&](int i) {
    const kestrel::Definition& d = a->Def(i);
    DocumentSymbol s;
    s.name = d.name;
    s.kind = d.kind;
    s.detail = Detail(*a, d);
    s.selection = PlaceLocation(*a, d.place).range;
    const int line = s.selection.start.line;
    // Without such a block, the symbol spans its definition's whole line, and never less than the
    // selected name.
    s.range =
        blockRange(d).value_or(Range{{line, 0}, {line, std::max(LineLength(view, line), s.selection.end.column)}});
    return s;
  };
  std::vector<DocumentSymbol> out;
  std::vector<int> defs;
  for (int file : *files)
    defs.insert(defs.end(), a->defsByFile[static_cast<size_t>(file)].begin(),
                a->defsByFile[static_cast<size_t>(file)].end());
  for (int i : defs) {
    const kestrel::Definition& d = a->Def(i);
    // Members appear only as children of their procedure or record.
    if (d.parent >= 0) continue;
    switch (d.kind) {
      case DefinitionKind::Function:
      case DefinitionKind::Operation:
      case DefinitionKind::AsmFunction:
      case DefinitionKind::Record: {
        DocumentSymbol s = symbol(i);
        for (int m : a->members[static_cast<size_t>(i)]) {
          const DefinitionKind k = a->Def(m).kind;
          // A child is a parameter, local or field; other members of the block, such as labels,
          // are not listed.
          if (k == DefinitionKind::Parameter || k == DefinitionKind::Local || k == DefinitionKind::Field)
            s.children.push_back(symbol(m));
        }
        out.push_back(std::move(s));
        break;
      }
      case DefinitionKind::Variable:
      case DefinitionKind::Alias:
      case DefinitionKind::Define:
      case DefinitionKind::Allocation:
      case DefinitionKind::Sequence:
      case DefinitionKind::Size:
      case DefinitionKind::Type:
        out.push_back(symbol(i));
        break;
      default:
        break;
    }
  }
  return out;
}

// Works on the current text and needs no check.
std::vector<FoldingRange> LanguageService::Folds(const std::string& path) const {
  const FileView* view = state_->View(state_->Canonical(path, std::string()));
  if (!view) return {};
  std::vector<FoldingRange> out;
  for (const Block& b : view->blocks)
    if (b.endLine > b.startLine) out.push_back(FoldingRange{b.startLine, b.endLine, false});
  // Runs of comment lines.
  const int count = view->lines.Count();
  for (int line = 1; line <= count;) {
    // A comment-only line has no statement and a comment.
    auto commentOnly = [&](int l) {
      return view->scan.statementOfLine[static_cast<size_t>(l - 1)] < 0 &&
             view->scan.commentColumn[static_cast<size_t>(l - 1)] >= 0;
    };
    if (!commentOnly(line)) {
      ++line;
      continue;
    }
    int end = line;
    while (end < count && commentOnly(end + 1)) ++end;
    // Runs of two or more comment-only lines fold as comments; a single comment line does not.
    if (end > line) out.push_back(FoldingRange{line, end, true});
    line = end + 1;
  }
  // std::sort is not stable, so ranges starting on the same line keep no set order.
  std::sort(out.begin(), out.end(),
            [](const FoldingRange& x, const FoldingRange& y) { return x.startLine < y.startLine; });
  return out;
}

}  // namespace kestrel::language
