// The compiler as a library: runs on threads of their own, sources from a
// caller's unsaved texts, check runs that write nothing, a context kept
// from run to run, and what a CompileResult tells about the program.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kestrel/compiler.h"
#include "test_support.h"

namespace kestrel::test {
namespace {

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::filesystem::path(KIT_SOURCE_DIR) / relative, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What one run gives: its report, its files and its counts.
struct Outcome {
  std::vector<std::string> report;
  std::map<std::string, std::string> files;
  int errorLines = 0;
  int warningLines = 0;
  bool failed = false;
  bool operator==(const Outcome&) const = default;
};

// Compiles `text` as prog.bas with the kit's library, all in memory.
Outcome CompileInMemory(Compiler& compiler, const std::string& text) {
  SourceOverlay sources;
  sources.Set("prog.bas", text);
  sources.Set("volmar.lib", ReadSource("lib/volmar.lib"));
  MemoryOutputs outputs;
  RecordingSink sink;
  CompileOptions options = TestOptions();
  options.primaryPath = "prog.bas";
  options.writeLineDepths = true;
  options.sources = &sources;
  options.outputs = &outputs;
  const CompileResult r = compiler.Run(options, sink);
  return Outcome{sink.lines, outputs.Files(), r.errorLines, r.warningLines, r.failed};
}

TEST(CompilerLibrary, TwoProgramsCompiledAtOnceOnTwoThreadsGiveWhatEachGivesAlone) {
  const std::string programs[] = {ReadSource("examples/funcs.bas"), ReadSource("examples/records.bas")};
  Outcome alone[2];
  for (int i = 0; i < 2; ++i) {
    Compiler compiler;
    alone[i] = CompileInMemory(compiler, programs[i]);
    ASSERT_FALSE(alone[i].failed) << i;
    ASSERT_NE(alone[i].files.count("prog.tkn"), 0u);
    EXPECT_EQ(alone[i].files.count("prog.tmp"), 0u);  // removed at the end
  }
  ASSERT_NE(alone[0].files.at("prog.tkn"), alone[1].files.at("prog.tkn"));
  constexpr int kRuns = 25;
  int same[2] = {0, 0};
  auto runMany = [&](int i) {
    Compiler compiler;  // each thread keeps its own from run to run
    for (int run = 0; run < kRuns; ++run) same[i] += CompileInMemory(compiler, programs[i]) == alone[i] ? 1 : 0;
  };
  std::thread first(runMany, 0), second(runMany, 1);
  first.join();
  second.join();
  EXPECT_EQ(same[0], kRuns);
  EXPECT_EQ(same[1], kRuns);
}

// A context that held another program compiles as a fresh one: no table
// byte of the earlier run reaches the outputs (the data area that ALLOCATE
// reserves, the object bytes a VECTOR or SEGMENT skips).
TEST(CompilerLibrary, AKeptContextCompilesAsAFreshOne) {
  const std::string earlier = ReadSource("examples/funcs.bas");
  const std::string program = ReadSource("examples/records.bas");
  Compiler fresh;
  const Outcome expected = CompileInMemory(fresh, program);
  Compiler kept;
  CompileInMemory(kept, earlier);
  CompileInMemory(kept, program + "ALLOCATE WORD SPARE [ 40 ]\n");
  EXPECT_EQ(CompileInMemory(kept, program), expected);
}

TEST(CompilerLibrary, SettingsOfARunStayWithItsCompilerOnly) {
  const std::string withSchema = "SCHEMA DLSPEED 2\n" + ReadSource("examples/funcs.bas");
  const std::string plain = ReadSource("examples/funcs.bas");
  Compiler kept, other;
  CompileInMemory(kept, withSchema);
  EXPECT_EQ(CompileInMemory(kept, plain).files.at("prog.tkn").substr(0, 10), "#DLSPEED=2");
  EXPECT_EQ(CompileInMemory(other, plain).files.at("prog.tkn").substr(0, 10), "#DLSPEED=0");
}

TEST(CompilerLibrary, AnUnsavedTextWinsOverTheFileOnDisk) {
  ScratchDir dir;
  dir.Write("prog.bas", "INCLUDE part.inc\nREM disk\n");
  dir.Write("part.inc", "bogus on disk\n");
  SourceOverlay sources;
  const std::string unsavedInclude = "REM unsaved\n";
  RecordingSink sink;
  CompileOptions options = TestOptions();
  options.primaryPath = "prog.bas";
  options.sources = &sources;
  NoOutputs none;
  options.outputs = &none;
  // The disk alone: the include's statement is in error.
  CompileRun(options, sink);
  EXPECT_TRUE(sink.Has("    ERROR: Illegal statement or expression outside block")) << sink.Joined();
  // The unsaved include, under the name the source writes (upper-cased) or
  // by its absolute path: it wins.
  for (const std::string& path : {std::string("PART.INC"), (dir.path() / "part.inc").string()}) {
    sources.Set(path, unsavedInclude);
    RecordingSink again;
    const CompileResult r = CompileRun(options, again);
    EXPECT_FALSE(again.Has("    ERROR: Illegal statement or expression outside block")) << again.Joined();
    EXPECT_EQ(r.sourceFiles.size(), 2u);
    sources.Remove(path);
  }
  // An unsaved primary file too.
  sources.Set((dir.path() / "prog.bas").string(), "bad primary\n");
  RecordingSink primary;
  const CompileResult r = CompileRun(options, primary);
  ASSERT_EQ(r.diagnostics.size(), 1u) << primary.Joined();
  EXPECT_EQ(r.diagnostics[0].message, "Illegal statement or expression outside block");
}

TEST(CompilerLibrary, ACheckRunWritesNoFileButReportsAsAFullRun) {
  ScratchDir dir;
  const std::string program = ReadSource("examples/funcs.bas");
  dir.Write("prog.bas", program);
  dir.Write("volmar.lib", ReadSource("lib/volmar.lib"));
  CompileOptions options = TestOptions();
  options.primaryPath = "prog.bas";
  options.writeLineDepths = true;
  RecordingSink written;
  const CompileResult full = CompileRun(options, written);
  ASSERT_FALSE(full.failed) << written.Joined();
  for (const char* name : {"prog.tkn", "prog.sym", "prog.stk", "prog.map"}) {
    EXPECT_TRUE(dir.Exists(name)) << name;
    std::filesystem::remove(dir.path() / name);
  }
  NoOutputs none;
  options.outputs = &none;
  RecordingSink checked;
  const CompileResult check = CompileRun(options, checked);
  EXPECT_EQ(checked.lines, written.lines);
  EXPECT_EQ(check.lines.size(), full.lines.size());
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"prog.bas", "volmar.lib"}));
}

// The line map beside the token and symbol files: every code line with
// its file and line, the procedures with their ranges, parameters and
// locals, the globals; the same map whether the run is described for its
// caller or not (kestrelx), and none after a failed run.
TEST(CompilerLibrary, TheLineMapNamesLinesProceduresAndVariables) {
  ScratchDir dir;
  dir.Write("prog.bas",
            "LIBRARY VOLMAR.LIB\nINCLUDE TWICE.INC\nGLOBAL WORD W1\nGLOBAL BYTE TABLE [ 4 ]\n"
            "FUNCTION NONE MAIN\nLOCAL LONG COUNT\nBEGIN\n  LET ( W1 TWICE ( 21 ) )\n  LET ( COUNT 1L )\nENDFUNCTION\n");
  dir.Write("twice.inc", "FUNCTION WORD TWICE\nPARAMETER WORD X\nBEGIN\n  LET ( EXIT_VALUE + ( X X ) )\nENDFUNCTION\n");
  dir.Write("volmar.lib", ReadSource("lib/volmar.lib"));
  CompileOptions options = TestOptions();
  options.primaryPath = "prog.bas";
  MemoryOutputs described, bare;
  options.outputs = &described;
  RecordingSink sink;
  const CompileResult result = CompileRun(options, sink);
  ASSERT_FALSE(result.failed) << sink.Joined();
  options.describeProgram = false;
  options.outputs = &bare;
  CompileRun(options, sink);
  ASSERT_TRUE(described.Find("prog.map") && bare.Find("prog.map"));
  EXPECT_EQ(*described.Find("prog.map"), *bare.Find("prog.map"));
  volmar::LineMap map;
  std::string error;
  ASSERT_TRUE(volmar::ParseLineMap(*described.Find("prog.map"), map, error)) << error;
  EXPECT_EQ(map.profile, TestConsole() ? "console" : "full");
  ASSERT_EQ(map.lines.size(), result.lines.size());
  const auto file = [&](const char* name) {
    for (size_t i = 0; i < map.files.size(); ++i)
      if (map.files[i].find(name) != std::string::npos) return static_cast<int>(i);
    return -1;
  };
  ASSERT_GE(file("TWICE.INC"), 0);
  std::vector<std::pair<int, int>> places;  // (file, line) of each code line
  for (const volmar::MapLine& l : map.lines) places.emplace_back(l.file, l.line);
  EXPECT_NE(std::find(places.begin(), places.end(), std::make_pair(file("prog.bas"), 8)), places.end());
  EXPECT_NE(std::find(places.begin(), places.end(), std::make_pair(file("TWICE.INC"), 4)), places.end());
  const volmar::MapProcedure* main = nullptr;
  const volmar::MapProcedure* twice = nullptr;
  for (const volmar::MapProcedure& p : map.procedures) (p.name == "MAIN" ? main : p.name == "TWICE" ? twice : main) = &p;
  ASSERT_TRUE(main && twice);
  EXPECT_EQ(map.ProcedureAt(map.LinesOf(file("TWICE.INC"), 4).front()->start), twice);
  ASSERT_EQ(twice->parameters.size(), 1u);
  EXPECT_EQ(twice->parameters[0].name, "X");
  EXPECT_EQ(twice->type, "WORD");
  ASSERT_EQ(main->locals.size(), 1u);
  EXPECT_EQ(main->locals[0].type, "LONG");
  bool table = false;
  for (const volmar::MapVariable& g : map.globals) table = table || (g.name == "TABLE" && g.elements == 4);
  EXPECT_TRUE(table);
  // A run that fails writes none.
  dir.Write("prog.bas", "LIBRARY VOLMAR.LIB\nFUNCTION NONE MAIN\nBEGIN\n  NOSUCHTHING ( )\nENDFUNCTION\n");
  MemoryOutputs failed;
  options.outputs = &failed;
  EXPECT_TRUE(CompileRun(options, sink).failed);
  EXPECT_EQ(failed.Find("prog.map"), nullptr);
}

// Files from disk to disk (the temporary file written as it goes and read
// back), to memory, and without the program's description: the same bytes
// and report every way.
TEST(CompilerLibrary, EveryWayOfRunningWritesTheSameFiles) {
  ScratchDir dir;
  dir.Write("prog.bas",
            ReadSource("examples/funcs.bas") + "FUNCTION NONE MARKED\nBEGIN\n  BREAK RETURN\nENDFUNCTION\n");
  dir.Write("volmar.lib", ReadSource("lib/volmar.lib"));
  CompileOptions options = TestOptions();
  options.primaryPath = "prog.bas";
  RecordingSink onDisk;
  const CompileResult disk = CompileRun(options, onDisk);
  ASSERT_FALSE(disk.failed) << onDisk.Joined();
  EXPECT_FALSE(dir.Exists("prog.tmp"));
  MemoryOutputs memory;
  options.outputs = &memory;
  RecordingSink inMemory;
  CompileRun(options, inMemory);
  options.describeProgram = false;
  MemoryOutputs undescribed;
  options.outputs = &undescribed;
  RecordingSink plain;
  const CompileResult bare = CompileRun(options, plain);
  EXPECT_EQ(inMemory.lines, onDisk.lines);
  EXPECT_EQ(plain.lines, onDisk.lines);
  for (const char* name : {"prog.tkn", "prog.sym"}) {
    ASSERT_TRUE(memory.Find(name) && undescribed.Find(name)) << name;
    EXPECT_EQ(*memory.Find(name), dir.Read(name)) << name;
    EXPECT_EQ(*undescribed.Find(name), dir.Read(name)) << name;
  }
  EXPECT_FALSE(disk.lines.empty());
  EXPECT_FALSE(disk.definitions.empty());
  EXPECT_TRUE(bare.lines.empty() && bare.definitions.empty());
  EXPECT_EQ(bare.codeLines, disk.codeLines);
  EXPECT_EQ(CompileExitStatus(bare), CompileExitStatus(disk));
}

// ---- What the result tells --------------------------------------------------

const char kDefinitions[] =
    "VECTOR __STARTUP\nVECTOR __EEPROMFREE\nSIZE NONE 0\nSIZE BYTE 1\nSIZE WORD 2\n"
    "; The counter of ticks.\n"
    "GLOBAL WORD TICKS\n"
    "GLOBAL BYTE FLAGS [ 4 ]\n"
    "DEFINE LIMIT 10B\n"
    "RECORD POINT\nFIELD WORD X\nFIELD WORD Y\nENDRECORD\n"
    "ALLOCATE POINT ORIGIN\n"
    "OPERATION WORD TWICE\nPARAMETER WORD V\nBEGIN\n  F1\nENDOPERATION\n"
    "FUNCTION NONE ADD\nPARAMETER WORD A\nPARAMETER BYTE B\nLOCAL WORD SUM\nBEGIN\n"
    "  GOTO DONE\n: DONE\n  EXIT\nENDFUNCTION\n"
    "FUNCTION NONE MAIN\nBEGIN\n  ADD ( TICKS LIMIT )\nENDFUNCTION\n";

const Definition* Named(const CompileResult& r, const std::string& name, DefinitionKind kind) {
  for (const Definition& d : r.definitions)
    if (d.name == name && d.kind == kind) return &d;
  return nullptr;
}

TEST(CompileResultData, DefinitionsCarryKindTypeSizePlaceAndOwner) {
  CompileResult r;
  CompileOptions options = TestOptions();
  options.recordReferences = true;
  const RecordingSink sink = CompileSource(kDefinitions, &r);
  ASSERT_EQ(r.errorLines, 0) << sink.Joined();
  struct Case {
    const char* name;
    DefinitionKind kind;
    int line, column, endColumn;
    int typeNumber, size, address;
  };
  const Case cases[] = {
      {"TICKS", DefinitionKind::Variable, 7, 12, 17, 2, 2, 0},
      {"FLAGS", DefinitionKind::Variable, 8, 12, 17, 1, 4, 2},
      {"LIMIT", DefinitionKind::Define, 9, 7, 12, 0, 0, -1},
      {"POINT", DefinitionKind::Record, 10, 7, 12, 0, 4, -1},
      {"Y", DefinitionKind::Field, 12, 11, 12, 2, 2, 2},
      {"ORIGIN", DefinitionKind::Allocation, 14, 15, 21, -1, 4, 0},
      {"TWICE", DefinitionKind::Operation, 15, 15, 20, 2, 1, 0},
      {"A", DefinitionKind::Parameter, 21, 15, 16, 2, 2, 0},
      {"SUM", DefinitionKind::Local, 23, 11, 14, 2, 2, 2},
      {"DONE", DefinitionKind::Label, 26, 2, 6, 0, 0, -2},
      {"WORD", DefinitionKind::Size, 5, 5, 9, 2, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Definition* d = Named(r, c.name, c.kind);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->place.file, 0);
    EXPECT_EQ(d->place.line, c.line);
    EXPECT_EQ(d->place.column, c.column);
    EXPECT_EQ(d->place.endColumn, c.endColumn);
    EXPECT_EQ(d->typeNumber, c.typeNumber);
    EXPECT_EQ(d->size, c.size);
    if (c.address != -2) {
      EXPECT_EQ(d->address, c.address);
    }
  }
  const Definition* add = Named(r, "ADD", DefinitionKind::Function);
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->typeName, "NONE");
  EXPECT_EQ(Named(r, "TICKS", DefinitionKind::Variable)->typeName, "WORD");
  ASSERT_EQ(add->parameters.size(), 2u);
  EXPECT_EQ(r.definitions[static_cast<size_t>(add->parameters[1])].name, "B");
  const int addIndex = static_cast<int>(add - r.definitions.data());
  EXPECT_EQ(Named(r, "SUM", DefinitionKind::Local)->parent, addIndex);
  EXPECT_EQ(Named(r, "DONE", DefinitionKind::Label)->parent, addIndex);
  EXPECT_EQ(r.Find("SUM", addIndex), static_cast<int>(Named(r, "SUM", DefinitionKind::Local) - r.definitions.data()));
  EXPECT_EQ(r.Find("SUM"), -1);  // not seen from outside ADD
  EXPECT_EQ(Named(r, "LIMIT", DefinitionKind::Define)->words, std::vector<std::string>{"10B"});
  EXPECT_EQ(Named(r, "ORIGIN", DefinitionKind::Allocation)->typeName, "POINT");
  // The comment lines above a definition, from the text and its place.
  EXPECT_EQ(CommentLinesAbove(kDefinitions, Named(r, "TICKS", DefinitionKind::Variable)->place.line),
            std::vector<std::string>{"; The counter of ticks."});
  EXPECT_TRUE(CommentLinesAbove(kDefinitions, 8).empty());
}

// What a LIBRARY file defines, also through the files it includes, is the
// processor's vocabulary; what the program and its include files define
// is not.
TEST(CompileResultData, DefinitionsOfALibraryFileAreTheVocabulary) {
  SourceOverlay sources;
  sources.Set("prog.bas", "LIBRARY VOCAB.LIB\nINCLUDE PART.INC\nFUNCTION NONE MAIN\nBEGIN\nENDFUNCTION\n");
  sources.Set("vocab.lib", "VECTOR __STARTUP\nVECTOR __EEPROMFREE\nSIZE NONE 0\nINCLUDE NESTED.INC\n");
  sources.Set("nested.inc", "SIZE BYTE 1\n");
  sources.Set("part.inc", "SIZE WORD 2\n");
  CompileOptions options = TestOptions();
  options.primaryPath = "prog.bas";
  options.sources = &sources;
  NoOutputs none;
  options.outputs = &none;
  RecordingSink sink;
  const CompileResult r = CompileRun(options, sink);
  ASSERT_EQ(r.errorLines, 0) << sink.Joined();
  EXPECT_TRUE(Named(r, "NONE", DefinitionKind::Size)->library);
  EXPECT_TRUE(Named(r, "BYTE", DefinitionKind::Size)->library);
  EXPECT_FALSE(Named(r, "WORD", DefinitionKind::Size)->library);
  EXPECT_FALSE(Named(r, "MAIN", DefinitionKind::Function)->library);
}

TEST(CompileResultData, ReferencesLeadFromEachUseToItsDefinition) {
  ScratchDir dir;
  dir.Write("prog.bas", kDefinitions);
  CompileOptions options = TestOptions();
  options.primaryPath = "prog.bas";
  options.recordReferences = true;
  NoOutputs none;
  options.outputs = &none;
  RecordingSink sink;
  const CompileResult r = CompileRun(options, sink);
  ASSERT_EQ(r.errorLines, 0) << sink.Joined();
  // "  ADD ( TICKS LIMIT )" on line 31.
  struct Use {
    int column;
    const char* name;
  };
  for (const Use& u : {Use{2, "ADD"}, Use{8, "TICKS"}, Use{14, "LIMIT"}}) {
    SCOPED_TRACE(u.name);
    auto it = std::find_if(r.references.begin(), r.references.end(),
                           [&](const Reference& ref) { return ref.place.line == 31 && ref.place.column == u.column; });
    ASSERT_NE(it, r.references.end());
    EXPECT_EQ(r.definitions[static_cast<size_t>(it->definition)].name, u.name);
  }
  // Without the option nothing is recorded.
  options.recordReferences = false;
  EXPECT_TRUE(CompileRun(options, sink).references.empty());
}

TEST(CompileResultData, DiagnosticsNameTheirStatementAndWhereKnownTheirWord) {
  CompileResult r;
  const RecordingSink sink = CompileSource(
      "VECTOR __STARTUP\nSIZE WORD 2\nDEFINE TWOW W W\nFUNCTION WORD F\nBEGIN\n"
      "  LET ( TWOW NOSUCH )\n  bogus ~ more\n ~ text\nENDFUNCTION\n",
      &r);
  ASSERT_GE(r.diagnostics.size(), 2u) << sink.Joined();
  const Diagnostic& unknown = r.diagnostics[0];
  EXPECT_EQ(unknown.kind, DiagnosticKind::Error);
  EXPECT_EQ(unknown.statement.file, 0);
  EXPECT_EQ(unknown.statement.line, 6);
  EXPECT_EQ(unknown.message, TestConsole() ? "Unknown item in expression" : "Unknown item in expression near NOSUCH");
  EXPECT_EQ(unknown.word.line, 6);  // behind the two words TWOW stands for
  EXPECT_EQ(unknown.word.column, 13);
  EXPECT_EQ(unknown.word.endColumn, 19);
  // A statement continued on the next line is reported on its last line.
  EXPECT_EQ(r.diagnostics[1].statement.line, 8);
  // Counted reports after the end of the source have no place.
  CompileSource("REM nothing\n", &r);
  ASSERT_EQ(r.diagnostics.size(), 2u);
  EXPECT_EQ(r.diagnostics[1].statement.file, -1);
  EXPECT_EQ(r.diagnostics[1].message, "STARTUP not created; no MAIN could be found");
}

}  // namespace
}  // namespace kestrel::test
