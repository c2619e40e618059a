// The compiler's public interface: what a front end (kestrelx, the IDE, a
// language service, a test) needs to compile Kestrel source and read the
// outcome.  Nothing outside compiler/ includes any other compiler header.
//
// A run reads its sources through a SourceProvider (the disk unless the
// caller hands in another, such as a SourceOverlay of unsaved texts),
// writes its files through an OutputWriter (the current directory unless
// the caller hands in another; NoOutputs for a check run that writes
// nothing), sends its report lines to a ReportSink, and returns a
// CompileResult (compile_result.h) with the diagnostics, the line origins
// and the symbol tables as plain data.  A Compiler keeps one run state from
// run to run: its tables, and the settings that a run leaves for the next
// (MEMORY HIGH, ASSEMBLY and CODESPACE, the SCHEMA values, LIBPATH).
// Compilers share nothing, so each thread may run its own.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/compile_result.h"
#include "kit_paths.h"

namespace kestrel {

// The profile of a run: the full one (the IDE, "volide --compile") or the
// console one (kestrelx).  Both are in every build of the compiler; each
// run says which it is, and its report texts, limits and output files are
// that profile's.
enum class Profile {
  Full,     // the IDE's compiler
  Console,  // kestrelx
};

// "full" or "console", as the language server's options and logs name it.
const char* ProfileName(Profile profile);

// ---- Report ----------------------------------------------------------------

// What a report line is, so that a host can page its output.
enum class LineKind {
  Plain,       // ordinary line; does not take part in paging
  Phase,       // phase result line and similar: page check, then counted
  Paged,       // ANOTE lines, the symbol dump on the console: as Phase
  Header,      // first line of a source-line header block: counted once
  HeaderMore,  // continuation lines of that block: not counted
  Message,     // "    ERROR: ..." / "    WARNING:  ..." lines: counted
};

// Where report lines go while a run is made.
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  virtual void AddReportLine(const std::string& text, LineKind kind) = 0;
  virtual void ShowLineCount(int /*count*/) {}
  virtual void ShowErrorCount(int /*count*/) {}
  virtual void ShowWarningCount(int /*count*/) {}
  // Called at the start of every diagnostic, before its header or message.
  virtual void BeginDiagnostic() {}
};

// A sink that drops every line (the CompileResult still has the diagnostics).
class QuietSink : public ReportSink {
 public:
  void AddReportLine(const std::string&, LineKind) override {}
};

// ---- Sources ---------------------------------------------------------------

// Where the run's source files come from.  `path` is the name as the
// reader composed it: a search folder (as the source or the host wrote
// it, "\" or "/" separated) followed by the file name as the source wrote
// it (ordinary words arrive upper-cased).
class SourceProvider {
 public:
  virtual ~SourceProvider() = default;
  // The whole text of the file at `path`: true with `text` filled, or false
  // with `error` set to the system's error number (ENOENT and the like).
  virtual bool Read(const std::string& path, std::string& text, int& error) const = 0;
};

// The disk: a path that does not exist as written is matched component by
// component without regard to case (OpenFileAnyCase); only regular files
// are read.  A run that reads the disk by default (no SourceProvider
// given) also tells each file it cannot find on standard error ("Unable
// to open: ..."), as kestrelx always has.
class DiskSources : public SourceProvider {
 public:
  bool Read(const std::string& path, std::string& text, int& error) const override;
};

// Unsaved texts by path over another provider (the disk by default): a
// text set for a path wins over the file there, for the primary file and
// for include and library files alike.  Paths are compared after "\" is
// turned into "/" and both are made absolute and normal (relative ones
// against the current directory at the time of the lookup): first exactly,
// then without regard to case, as the disk is searched.
class SourceOverlay : public SourceProvider {
 public:
  explicit SourceOverlay(const SourceProvider* base = nullptr);
  void Set(const std::string& path, std::string text);
  void Remove(const std::string& path);
  bool Read(const std::string& path, std::string& text, int& error) const override;

 private:
  const std::string* Find(const std::string& path) const;

  const SourceProvider* base_;                // the files that no text overrides; nullptr: the disk
  std::map<std::string, std::string> texts_;  // normal absolute path -> text
};

// Opens a file for reading; when `path` does not exist as written, each
// component is matched case-insensitively in its folder.  "\" counts as a
// folder separator.  Only regular files are opened.
std::FILE* OpenFileAnyCase(const std::string& path);

// Where the kit's files are (the library folder, the installed data
// folder): the base layer's rule, the same for every part of the kit.
using volmar::InstalledKitDir;
using volmar::KitLibraryDir;

// The comment lines just above line `line` (counted from 1) of `text`:
// the ";" comments of the lines before it, nearest last, up to the first
// line that is not a comment.  How a library documents its vocabulary, for
// a definition's place in a CompileResult.
std::vector<std::string> CommentLinesAbove(std::string_view text, int line);

// ---- Outputs ---------------------------------------------------------------

// One output file being written.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual void Write(std::string_view bytes) = 0;
  // Finishes the file: false when not every byte reached it.
  virtual bool Close() = 0;
};

// Where the run's output files go (.tkn, .sym, .stk and the temporary
// .tmp, named as FileNames says).
class OutputWriter {
 public:
  virtual ~OutputWriter() = default;
  // Creates (or empties) the file `name`: nullptr when it cannot be.
  virtual std::unique_ptr<OutputFile> Create(const std::string& name) = 0;
  // Deletes the file `name` (the temporary file at the end of a run).
  virtual void Remove(const std::string& name) = 0;
  // Whether ReadBack gives back what was written: a run then writes its
  // temporary file as it goes and reads it back for the symbol file,
  // instead of keeping its text in memory beside the sources.
  virtual bool CanReadBack() const { return false; }
  // The bytes of the closed file `name`: false when they cannot be read.
  virtual bool ReadBack(const std::string& /*name*/, std::string& /*bytes*/) { return false; }
};

// Files under `folder` ("" : the current directory, where the outputs
// have always gone).
class DiskOutputs : public OutputWriter {
 public:
  explicit DiskOutputs(std::string folder = std::string()) : folder_(std::move(folder)) {}
  std::unique_ptr<OutputFile> Create(const std::string& name) override;
  void Remove(const std::string& name) override;
  bool CanReadBack() const override { return true; }
  bool ReadBack(const std::string& name, std::string& bytes) override;

 private:
  std::string folder_;  // prefix of every name
};

// Nothing is written: a check run.
class NoOutputs : public OutputWriter {
 public:
  std::unique_ptr<OutputFile> Create(const std::string& name) override;
  void Remove(const std::string&) override {}
};

// Keeps every file's bytes in memory, by name (a removed file is gone).
class MemoryOutputs : public OutputWriter {
 public:
  std::unique_ptr<OutputFile> Create(const std::string& name) override;
  void Remove(const std::string& name) override { files_.erase(name); }
  // The bytes of `name` as last closed, or nullptr.
  const std::string* Find(const std::string& name) const;
  const std::map<std::string, std::string>& Files() const { return files_; }

 private:
  std::map<std::string, std::string> files_;  // name -> bytes
};

// ---- Runs ------------------------------------------------------------------

struct CompileOptions {
  std::string primaryPath;
  Profile profile = Profile::Full;
  bool optimizeJumps = true;
  bool optimizeAssignments = true;  // always on in the console profile
  bool verbose = false;
  // Also write the line depth file (BASE.stk) for the virtual module's
  // stack check: what the stacks hold at the first token of each line.
  bool writeLineDepths = false;
  // Record every use of a name in CompileResult::references (a language
  // service's go-to-definition); off, a run costs nothing per name used.
  bool recordReferences = false;
  // Fill CompileResult::lines and definitions (and the references when
  // recorded); off, a run that only writes its files (kestrelx) spends
  // nothing on them: the result has the counts, the files and the
  // diagnostics.
  bool describeProgram = true;
  // Write the line map BASE.map (kestrel/compile_result.h, MapOf) beside
  // the token and symbol files after a run that succeeded; it needs the
  // program's description, which the run then makes even without
  // describeProgram (and leaves out of the result).
  bool writeLineMap = true;
  const SourceProvider* sources = nullptr;  // nullptr: DiskSources
  OutputWriter* outputs = nullptr;          // nullptr: DiskOutputs in the current directory
};

// The names of a run's files in `profile` (the console profile reads the
// primary file by the whole name as given, the full one searches folders).
FileNames DeriveFileNames(const std::string& hostPath, Profile profile = Profile::Full);

struct CompileContext;  // the whole run state (internal to the compiler)

// A compiler: one run state, kept from run to run.  Its tables are
// allocated once; a run resets only what the run before it used.
class Compiler {
 public:
  Compiler();
  ~Compiler();
  Compiler(const Compiler&) = delete;
  Compiler& operator=(const Compiler&) = delete;

  // Runs the whole sequence after the host's banner: file names, the
  // compile phase and every later phase in order, with their result lines,
  // and removes the temporary file.
  CompileResult Run(const CompileOptions& options, ReportSink& sink);

  CompileContext& Context() { return *context_; }

 private:
  std::unique_ptr<CompileContext> context_;  // the run state
};

// One run with a run state of its own (the surviving settings at their
// initial values), as kestrelx makes it.
CompileResult CompileRun(const CompileOptions& options, ReportSink& sink);

// Exit status of a compiler front end (kestrelx, "volide --compile") for
// a finished run: 2 when the run failed (an ERROR line was counted or any
// phase failed), 1 with WARNING lines, else 0.
int CompileExitStatus(const CompileResult& result);

}  // namespace kestrel
