/*
 * Joins the debugger window to the IDE's editor areas. The constructor connects the window's stop,
 * run, close and break-list signals to the area markings, connects each area's gutter clicks to
 * break-point toggling, and restores the plot pane setting. LoadProgram rebuilds a map from
 * line-table entries to source files and lines (files_ and origins_) out of the compile dialog's
 * last result. ShowStop, ShowBreakMarks and GutterClicked translate through that map in one
 * direction or the other. With an empty map no marks appear and gutter clicks do nothing.
 */
#include "ide_debugger.h"

#include <QScreen>
#include <filesystem>

#include "compile_dlg.h"
#include "kestrel/compile_result.h"
#include "port_choice.h"
#include "shell_commands.h"
#include "source_edit.h"
#include "volmar_ide.h"

namespace volide {

namespace ui = volmar::debugger::ui;
namespace fs = std::filesystem;

IdeDebugger::IdeDebugger(TVolmarIDE& ide, UserDialogs* dialogs)
    : ide_(ide), window_(std::make_unique<ui::TDebugDlg>(dialogs, &ide, &virtualModule_)) {
  connect(window_.get(), &ui::TDebugDlg::SourceLineReached, this, [this](int lineIndex, int) { ShowStop(lineIndex); });
  connect(window_.get(), &ui::TDebugDlg::EngineRunning, this, [this] { ClearStop(); });
  connect(window_.get(), &ui::TDebugDlg::Closed, this, [this] { ClearStop(); });
  connect(window_.get(), &ui::TDebugDlg::BreakListChanged, this, [this] { ShowBreakMarks(); });
  // The area index is captured by value, so each click reports the area it came from.
  for (int a = 0; a < kAreaCount; ++a)
    connect(ide_.Area(a), &TSourceEdit::GutterClicked, this, [this, a](int line) { GutterClicked(a, line); });
  // The plot pane as the user left it.
  window_->SetPlotShown(ReadPlotPaneShown(SettingsStore(ide_.Commands().SettingsPath())));
  connect(window_.get(), &ui::TDebugDlg::PlotShownChanged, this, [this](bool shown) {
    SettingsStore store(ide_.Commands().SettingsPath());
    WritePlotPaneShown(store, shown);
    store.Save();  // a choice that could not be stored is asked for again at the next start
  });
}

IdeDebugger::~IdeDebugger() = default;

bool IdeDebugger::LoadProgram(const std::string& tokenFileName, const DebuggerSettings& settings) {
  const bool loaded = window_->LoadProgram(tokenFileName, settings);
  // Origins are taken after the window has loaded, whether or not loading succeeded, because they
  // are checked against the program the window now holds; then the old stop mark goes and the
  // break marks are redrawn from the new map.
  TakeLineOrigins(tokenFileName);
  ClearStop();
  ShowBreakMarks();
  return loaded;
}

// The port the settings choose, at each showing.
void IdeDebugger::ShowDebugger() {
  window_->SetPortChoice(volmar::host::PortChoiceOf(ide_.Commands().Ports(), ide_.Commands().Settings().comPort));
  virtualModule_.SetPace(ide_.Commands().Ports().virtualPace);
  // Megabytes shifted left by 20 give bytes: 4 MB becomes 4 × 1,048,576 = 4,194,304.
  virtualModule_.SetHistoryCap(static_cast<std::size_t>(ide_.Commands().Ports().virtualHistoryMB) << 20);
  // The first time, beside the editor rather than over it: the right part
  // of the screen, so that the marked line stays in sight.
  if (!placed_) {
    placed_ = true;
    if (const QScreen* screen = ide_.screen()) {
      const QRect free = screen->availableGeometry();
      // Example: a free area of 1920×1080 at the origin gives x 768, y 54, width 1152 and height
      // 972, leaving the left two fifths for the editor.
      window_->setGeometry(free.x() + free.width() * 2 / 5, free.y() + free.height() / 20, free.width() * 3 / 5,
                           free.height() * 9 / 10);
    }
  }
  window_->ShowDebugger();
}

// The line origins of the compile dialog's last run describe this symbol
// file only when that run wrote it: same number of lines, same addresses.
void IdeDebugger::TakeLineOrigins(const std::string& tokenFileName) {
  files_.clear();
  origins_.clear();
  const std::shared_ptr<const volmar::debugger::ProgramImage> program = window_->Session().Program();
  const kestrel::CompileResult& compiled = ide_.CompileDlg()->LastResult();
  // An empty program, a different number of lines or no source files leaves both tables empty, so
  // the editor shows no marks.
  if (program->LineCount() == 0 || program->LineCount() != static_cast<int>(compiled.lines.size()) ||
      compiled.sourceFiles.empty())
    return;
  for (int n = 0; n < program->LineCount(); ++n)
    if ((compiled.lines[static_cast<size_t>(n)].address & 0xFFFF) != program->Line(n).address) return;
  // The compile ran in the primary file's folder: relative names are
  // relative to it, as is the token file.
  std::error_code ignored;
  // The error code keeps absolute from throwing; on failure it yields an empty path, so relative
  // names stay as given.
  const fs::path folder = fs::absolute(fs::path(tokenFileName), ignored).parent_path();
  for (const std::string& file : compiled.sourceFiles) {
    fs::path p(file);
    if (p.is_relative()) p = folder / p;
    files_.push_back(p.lexically_normal().string());
  }
  origins_.resize(static_cast<size_t>(program->LineCount()));
  for (int n = 0; n < program->LineCount(); ++n) {
    const kestrel::LineOrigin& s = compiled.lines[static_cast<size_t>(n)];
    if (s.file >= 0 && s.file < static_cast<int>(files_.size()) && s.line > 0)
      origins_[static_cast<size_t>(n)] = Origin{s.file, s.line - 1};
  }
}

// An index outside the table, or an entry whose file is unknown, answers false and leaves path and
// line untouched.
bool IdeDebugger::LineOrigin(int lineIndex, std::string& path, int& line) const {
  if (lineIndex < 0 || lineIndex >= static_cast<int>(origins_.size())) return false;
  const Origin& o = origins_[static_cast<size_t>(lineIndex)];
  if (o.file < 0) return false;
  path = files_[static_cast<size_t>(o.file)];
  line = o.line;
  return true;
}

int IdeDebugger::LineIndexAt(const std::string& path, int line) const {
  int best = -1;
  for (int n = 0; n < static_cast<int>(origins_.size()); ++n) {
    const Origin& o = origins_[static_cast<size_t>(n)];
    if (o.file < 0 || !SamePathIgnoringCase(files_[static_cast<size_t>(o.file)], path) || o.line < line) continue;
    if (best < 0 || o.line < origins_[static_cast<size_t>(best)].line) best = n;
  }
  return best;
}

void IdeDebugger::ShowStop(int lineIndex) {
  // The old mark is cleared first, so a stop whose origin is unknown leaves no area highlighted.
  ClearStop();
  std::string path;
  int line = 0;
  if (!LineOrigin(lineIndex, path, line)) return;
  const int area = ide_.Commands().AreaOfPath(path);
  if (area < 0) return;
  // Any area other than the primary one is a secondary page numbered one below its area index, and
  // that page is brought forward before the line is marked.
  if (area != kPrimaryArea) ide_.ShowSecondaryPage(area - 1);
  ide_.Area(area)->SetDebuggerLine(line);
}

void IdeDebugger::ClearStop() {
  for (int a = 0; a < kAreaCount; ++a) ide_.Area(a)->SetDebuggerLine(-1);
}

void IdeDebugger::ShowBreakMarks() {
  // Each area gets one set, and every area is handed its set, empty ones included, so break points
  // removed in the dialog disappear from the gutters.
  std::vector<QSet<int>> marks(kAreaCount);
  for (int lineIndex : window_->BreakLines()) {
    std::string path;
    int line = 0;
    if (!LineOrigin(lineIndex, path, line)) continue;
    const int area = ide_.Commands().AreaOfPath(path);
    if (area >= 0) marks[static_cast<size_t>(area)].insert(line);
  }
  for (int a = 0; a < kAreaCount; ++a) ide_.Area(a)->SetBreakLines(marks[static_cast<size_t>(a)]);
}

void IdeDebugger::GutterClicked(int area, int line) {
  // The area's hint is its path. An area without one, or a line with no code at or after it,
  // toggles nothing.
  const std::string& path = ide_.Commands().Area(area).hint;
  if (path.empty()) return;
  const int lineIndex = LineIndexAt(path, line);
  if (lineIndex < 0) return;
  window_->ToggleBreakPoint(lineIndex);  // BreakListChanged redraws the marks
}

}  // namespace volide
