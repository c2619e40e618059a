// The public interface's own pieces: the Compiler that keeps a context,
// the source providers and output writers, the exit status of the front
// ends and the look-ups of a CompileResult.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "compile_context.h"
#include "kestrel/compiler.h"

namespace kestrel {

CompileContext::CompileContext() = default;
CompileContext::~CompileContext() = default;

// The context lives as long as the Compiler; ~Compiler is defaulted here, where CompileContext is
// a complete type, as the unique_ptr's deleter needs.
Compiler::Compiler() : context_(std::make_unique<CompileContext>()) {}
Compiler::~Compiler() = default;

CompileResult Compiler::Run(const CompileOptions& options, ReportSink& sink) {
  return CompileRun(*context_, options, sink);
}

// A fresh Compiler per call, so this form keeps no context between compiles.
CompileResult CompileRun(const CompileOptions& options, ReportSink& sink) {
  Compiler compiler;
  return compiler.Run(options, sink);
}

const char* ProfileName(Profile profile) { return profile == Profile::Console ? "console" : "full"; }

// A failed run or any error line gives 2, warning lines alone 1, otherwise 0: e.g. 0 error lines
// and 3 warning lines give 1.
int CompileExitStatus(const CompileResult& result) {
  if (result.failed || result.errorLines > 0) return 2;
  return result.warningLines > 0 ? 1 : 0;
}

// ---- Sources -----------------------------------------------------------------

namespace {

// The rest of `f` into `text`, in one allocation of the file's size.
void ReadWhole(std::FILE* f, std::string& text) {
  text.clear();
  struct stat st {};
  // The size is a capacity hint only: when fstat fails or reports 0, the string just grows while
  // reading.
  if (::fstat(::fileno(f), &st) == 0 && st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  // Stops at end of file and at a read error alike; ReadBack checks ferror afterwards.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
}

}  // namespace

bool DiskSources::Read(const std::string& path, std::string& text, int& error) const {
  std::FILE* f = OpenFileAnyCase(path);
  if (!f) {
    error = errno;
    return false;
  }
  ReadWhole(f, text);
  std::fclose(f);
  return true;
}

namespace {

// A path as the overlay compares it: "/" separated, absolute, normal.
std::string OverlayKey(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  std::error_code ec;
  std::filesystem::path a = std::filesystem::absolute(std::filesystem::path(p), ec);
  // When absolute fails the path stays relative, and is still normalised below.
  if (ec) a = std::filesystem::path(p);
  // Normalising removes "." and ".." steps, e.g. /src/./lib/../x becomes /src/x.
  return a.lexically_normal().string();
}

}  // namespace

SourceOverlay::SourceOverlay(const SourceProvider* base) : base_(base) {}

void SourceOverlay::Set(const std::string& path, std::string text) { texts_[OverlayKey(path)] = std::move(text); }

void SourceOverlay::Remove(const std::string& path) { texts_.erase(OverlayKey(path)); }

const std::string* SourceOverlay::Find(const std::string& path) const {
  if (texts_.empty() || path.empty()) return nullptr;
  const std::string key = OverlayKey(path);
  if (auto it = texts_.find(key); it != texts_.end()) return &it->second;
  // Otherwise a case-insensitive match of equal length; when several keys differ only in case, the
  // first in the map's key order wins.
  for (const auto& [name, text] : texts_)
    if (name.size() == key.size() && ::strcasecmp(name.c_str(), key.c_str()) == 0) return &text;
  return nullptr;
}

bool SourceOverlay::Read(const std::string& path, std::string& text, int& error) const {
  // Overlay text is returned as a copy and leaves error untouched; other paths go to the base
  // provider, or to the disk when there is none.
  if (const std::string* own = Find(path)) {
    text = *own;
    return true;
  }
  if (base_) return base_->Read(path, text, error);
  return DiskSources().Read(path, text, error);
}

std::vector<std::string> CommentLinesAbove(std::string_view text, int line) {
  // The lines before `line`, split at line ends.
  std::vector<std::string_view> lines;
  for (size_t start = 0; start <= text.size() && static_cast<int>(lines.size()) < line - 1;) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(start, end - start);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    lines.push_back(l);
    start = end + 1;
  }
  std::vector<std::string> out;
  for (size_t i = lines.size(); i-- > 0;) {
    std::string_view l = lines[i];
    const size_t first = l.find_first_not_of(" \t");
    if (first == std::string_view::npos || l[first] != ';') break;
    out.insert(out.begin(), std::string(l.substr(first)));
  }
  return out;
}

// ---- Outputs -----------------------------------------------------------------

namespace {

// Owns the FILE: the destructor closes it when Close was not called.
class DiskFile : public OutputFile {
 public:
  explicit DiskFile(std::FILE* f) : f_(f) {}
  ~DiskFile() override {
    if (f_) std::fclose(f_);
  }
  void Write(std::string_view bytes) override {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f_);
  }
  bool Close() override {
    const bool written = std::ferror(f_) == 0;
    const bool closed = std::fclose(f_) == 0;
    f_ = nullptr;
    return written && closed;
  }

 private:
  std::FILE* f_;  // open until Close
};

class DiscardedFile : public OutputFile {
 public:
  void Write(std::string_view) override {}
  bool Close() override { return true; }
};

// Keeps the bytes in memory and stores them in the writer's map under name only at Close,
// replacing any earlier text.
class MemoryFile : public OutputFile {
 public:
  MemoryFile(std::map<std::string, std::string>& files, std::string name) : files_(files), name_(std::move(name)) {}
  void Write(std::string_view bytes) override { bytes_.append(bytes); }
  bool Close() override {
    files_[name_] = std::move(bytes_);
    return true;
  }

 private:
  std::map<std::string, std::string>& files_;  // the writer's files
  std::string name_;
  std::string bytes_;  // written so far
};

}  // namespace

std::unique_ptr<OutputFile> DiskOutputs::Create(const std::string& name) {
  std::FILE* f = std::fopen((folder_ + name).c_str(), "w");
  if (!f) return nullptr;
  return std::make_unique<DiskFile>(f);
}

void DiskOutputs::Remove(const std::string& name) { ::unlink((folder_ + name).c_str()); }

bool DiskOutputs::ReadBack(const std::string& name, std::string& bytes) {
  std::FILE* f = std::fopen((folder_ + name).c_str(), "rb");
  if (!f) return false;
  ReadWhole(f, bytes);
  const bool read = std::ferror(f) == 0;
  std::fclose(f);
  return read;
}

std::unique_ptr<OutputFile> NoOutputs::Create(const std::string&) { return std::make_unique<DiscardedFile>(); }

std::unique_ptr<OutputFile> MemoryOutputs::Create(const std::string& name) {
  // Until the file is closed, Find sees an empty text under this name.
  files_[name].clear();
  return std::make_unique<MemoryFile>(files_, name);
}

const std::string* MemoryOutputs::Find(const std::string& name) const {
  auto it = files_.find(name);
  return it == files_.end() ? nullptr : &it->second;
}

// ---- Result look-ups -----------------------------------------------------------

int CompileResult::LineAt(int address) const {
  // Index of the last entry in list order whose address is at most address, or -1 when none is;
  // e.g. addresses 0, 4, 9 and address 6 give 1.
  int found = -1;
  for (int n = 0; n < static_cast<int>(lines.size()); ++n)
    if (lines[static_cast<size_t>(n)].address <= address) found = n;
  return found;
}

int CompileResult::LineFrom(int file, int line) const {
  for (int n = 0; n < static_cast<int>(lines.size()); ++n)
    if (lines[static_cast<size_t>(n)].file == file && lines[static_cast<size_t>(n)].line == line) return n;
  return -1;
}

// An entry whose parent is procedure, Fields excepted, is returned at once. Otherwise the first
// entry that is not a parameter, local, Field or label with a parent is kept. So Fields are never
// returned, and with procedure -1 only such global entries are found.
int CompileResult::Find(const std::string& name, int procedure) const {
  int global = -1;
  for (int i = 0; i < static_cast<int>(definitions.size()); ++i) {
    const Definition& d = definitions[static_cast<size_t>(i)];
    if (d.name != name) continue;
    if (procedure >= 0 && d.parent == procedure && d.kind != DefinitionKind::Field) return i;
    const bool local = d.kind == DefinitionKind::Parameter || d.kind == DefinitionKind::Local ||
                       (d.kind == DefinitionKind::Label && d.parent >= 0) || d.kind == DefinitionKind::Field;
    if (!local && global < 0) global = i;
  }
  return global;
}

}  // namespace kestrel
