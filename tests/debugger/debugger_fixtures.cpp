/*
 * Out-of-line parts of the debugger test fixtures: the scripted view's entry dialogs and log
 * checks, a compiled program's download size, busy child processes, and a compile into a scratch
 * folder. The view's `entries` deque feeds both number entries and the character field, one string
 * per entry, oldest first. CompiledProgram's constructor changes the process's current directory
 * only for the compile and restores it afterwards.
 */
#include "debugger_fixtures.h"

#include <sys/wait.h>

#include <csignal>
#include <sstream>

#include "watch_break.h"

namespace volmar::debugger::test {

// Waits the user's delay on the simulated clock first, so a stop requested meanwhile turns the
// entry into false; with no scripted text the dialog counts as closed and gives true, leaving both
// values unchanged.
bool RecordingView::ShowNumberEntry(NumberEntry kind, long& consoleValue, double& consoleFloat,
                                    const StopPredicate& stopped) {
  std::unique_lock<std::recursive_mutex> lock(m);
  entryKinds.push_back(kind);
  if (clock != nullptr) clock->SleepMs(userDelayMs);
  if (stopped()) return false;
  if (entries.empty()) return true;  // closed without Ok
  const std::string text = entries.front();
  entries.pop_front();
  ApplyNumberEntry(kind, text, consoleValue, consoleFloat);
  return true;
}

void RecordingView::BeginCharacterEntry() {
  std::lock_guard<std::recursive_mutex> lock(m);
  // When `onCharEntry` is set it alone acts; otherwise the next scripted string becomes the field
  // and the key press is reported to the session at once.
  if (onCharEntry) {
    onCharEntry();
    return;
  }
  if (entries.empty()) return;  // nobody types: the debugger waits
  charField = entries.front();
  entries.pop_front();
  if (session != nullptr) session->EntryKeyPressed();
}

int RecordingView::EndCharacterEntry(const StopPredicate& stopped) {
  if (stopped()) return -1;
  // Gives -1 when stopped, 0 for an empty field, else the field's first byte as 0 to 255, since
  // the unsigned char cast keeps bytes above 127 positive.
  return charField.empty() ? 0 : static_cast<unsigned char>(charField[0]);
}

bool RecordingView::Logged(const std::string& text) const {
  for (const std::string& l : allLog)
    if (l == text) return true;
  return false;
}

std::vector<std::string> RecordingView::Complaints() const {
  std::vector<std::string> bad;
  // Each log line is listed at most once, at its first matching word; matching is case-sensitive
  // and anywhere in the line.
  for (const std::string& l : allLog)
    for (const char* word : {"Illegal", "Timeout", "Unexpected", "Did not", "Re-Sync", "NOT", "ERROR", "Error"})
      if (l.find(word) != std::string::npos) {
        bad.push_back(l);
        break;
      }
  return bad;
}

int CompiledProgram::TokenBytes() const {
  struct Quiet : TokenFileListener {
    void Message(const std::string&) override {}
  } quiet;
  auto image = std::make_unique<TokenFileImage>();
  // 0 when the token file does not load; for example, 100 token bytes and 10 assembly words give
  // 120.
  if (ReadTokenFile(TokenFile(), name, quiet, *image) != TokenFileResult::Loaded) return 0;
  return image->byteCount + 2 * image->asmWordCount;
}

CoreLoad::CoreLoad(int processes) {
  for (int i = 0; i < processes; ++i) {
    const pid_t pid = ::fork();
    // Each child spins on a volatile counter until the destructor's SIGKILL; a failed fork returns
    // a negative pid and is not recorded.
    if (pid == 0)
      for (volatile unsigned long n = 0;; n = n + 1) {
      }
    if (pid > 0) pids_.push_back(pid);
  }
}

CoreLoad::~CoreLoad() {
  for (pid_t pid : pids_) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

namespace {

struct QuietSink : kestrel::ReportSink {
  std::string report;
  void AddReportLine(const std::string& text, kestrel::LineKind) override { report += text + "\n"; }
};

}  // namespace

CompiledProgram::CompiledProgram(const std::string& source, const std::string& programName) : name(programName) {
  std::ofstream(dir / (name + ".bas")) << source;
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  ::setenv("VOLMAR_LIBDIR", KIT_LIBRARY_DIR, 1);
  QuietSink sink;
  kestrel::CompileOptions options;
  options.primaryPath = name + ".bas";
  options.writeLineDepths = true;  // for the module's stack check
  // `compiled` is true unless the run reports failure; the report is kept either way.
  compiled = !kestrel::CompileRun(options, sink).failed;
  report = sink.report;
  fs::current_path(old);
}

std::string ExampleSource(const std::string& file) {
  std::ifstream in(fs::path(KIT_EXAMPLES_DIR) / file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace volmar::debugger::test
