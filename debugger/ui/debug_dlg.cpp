/*
 * Builds the debugger's main window and drives it: a console, a log with a transfer progress bar,
 * a watch pane, a plot pane that starts hidden and a status row, under a menu whose items forward
 * to a DebugSession. The constructor creates the dialogs helper, clock, QtDebugView and session in
 * that order, because each later member takes references to the earlier ones. Commands go from the
 * menu handlers into the session. Results come back through the View* methods, which update the
 * widgets, the LogModel and the signals the IDE listens to. Activation opens the link through
 * FormActivate, and closing or destruction ends it through FormClose.
 */
#include "debug_dlg.h"

#include <cassert>

#include <QAction>
#include <QCoreApplication>
#include <QThread>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include "console_widgets.h"
#include "debug_help.h"
#include "plot_pane.h"
#include "user_dialogs.h"
#include "qt_debug_view.h"
#include "symbol_lines.h"
#include "watch_dialogs.h"

namespace volmar::debugger::ui {

namespace {

// Starting heights for the vertical splitter's first two panes. The third pane, holding the log
// and the watch window, starts at 400.
constexpr int kConsoleHeight = 200;  // DebugConsM across the top
constexpr int kPlotHeight = 260;     // the plot pane below it, when shown
// Bounds on the watch pane's width, so that extra room in the horizontal splitter goes to the log.
constexpr int kWatchMinWidth = 250;  // DebugWatchM on the right
constexpr int kWatchMaxWidth = 300;
// Used as both length limits in LineText's call to SourceText.
constexpr int kLineTextBytes = 255;  // a source line's text as LineText() gives it

// Converts byte for byte using the string's size rather than a terminator. Embedded NUL bytes are
// kept, and every byte becomes exactly one character.
QString Latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

// Shared setup for the log and watch panes: read-only, no wrapping, both scroll bars always shown
// and no undo history. The typewriter style hint keeps the font fixed-width even when a fallback
// font is chosen.
QPlainTextEdit* TextWindow(QWidget* parent, const char* name, const char* hint) {
  auto* edit = new QPlainTextEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setReadOnly(true);
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit->setToolTip(QString::fromLatin1(hint));
  edit->setUndoRedoEnabled(false);
  QFont font(QStringLiteral("monospace"));
  font.setStyleHint(QFont::TypeWriter);
  edit->setFont(font);
  return edit;
}

// A sunken value box for the status row. Its minimum width fits four '0' digits plus 8 pixels of
// frame, so short values do not keep shifting the row.
QLabel* StatusLabel(QWidget* parent, const char* name, const char* initial) {
  auto* label = new QLabel(QString::fromLatin1(initial), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFrameShape(QFrame::StyledPanel);
  label->setFrameShadow(QFrame::Sunken);
  label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 8);
  return label;
}

}  // namespace

// Member initialisers run in declaration order. ownDialogs_ exists only when no dialogs object is
// passed in, and dialogs_ then points at whichever one is used. The view is bound to this window
// and the session to the view, clock and factory, so the members must stay declared in this order.
TDebugDlg::TDebugDlg(UserDialogs* dialogs, QWidget* parent, VirtualModuleFactory* virtualModule)
    : QMainWindow(parent),
      ownDialogs_(dialogs == nullptr ? std::make_unique<UserDialogs>() : nullptr),
      dialogs_(dialogs == nullptr ? ownDialogs_.get() : dialogs),
      clock_(std::make_unique<SteadyClock>()),
      view_(std::make_unique<QtDebugView>(*this)),
      session_(std::make_unique<DebugSession>(*view_, *clock_, virtualModule)) {
  // The view is both the session's output target and a listener, so session events reach the View*
  // methods.
  session_->AddListener(*view_);
  setObjectName("DebugDlg");
  setWindowTitle(QStringLiteral("Volmar IDE Debug Dialog (Download & Debugging)"));
  setMinimumSize(620, 460);
  resize(1000, 720);
  if (parent != nullptr) setWindowFlag(Qt::Window);  // a window of its own, kept above its parent
  // BuildControls creates history_ and BuildMenu creates backItems_. ShowHistory reads both, so it
  // must run after the two of them.
  BuildControls();
  BuildMenu();
  ShowHistory();

  // The dialogs are built after the session and share it. Each selector is created before the
  // dialog that uses it: varSel_ before watchMan_ and dbgValue_, and breakSel_ before dbgBreak_.
  // All of them are children of the window.
  varSel_ = new TVarSelF(*session_, this);
  watchMan_ = new TWatchManF(*session_, *varSel_, *dialogs_, this);
  breakSel_ = new TBreakSelF(*session_, this);
  dbgBreak_ = new TDbgBreakF(*session_, *breakSel_, *dialogs_, this);
  dbgValue_ = new TDbgValueF(*session_, *varSel_, *dialogs_, this);
  help_ = new TDebugHelpF(DebugHelpPath(), this);
  consNumb_ = new TConsNumbF(this);
  consNumbX_ = new TConsNumbXF(this);
  consFloat_ = new TConsFloatF(this);
  // One open dialog is created here and reused, limited to a single existing .tkn file.
  // AskTokenFile runs it modally.
  openTokenDialog_ =
      new QFileDialog(this, QStringLiteral("Open"), QString(), QStringLiteral("Volmar Token File (*.tkn)"));
  openTokenDialog_->setObjectName("OpenTokenDialog");
  openTokenDialog_->setFileMode(QFileDialog::ExistingFile);
  openTokenDialog_->setAcceptMode(QFileDialog::AcceptOpen);
}

// Ends the link before any member is destroyed, so the session is closed while the view, widgets
// and dialogs still exist. FormClose returns at once if the port is already closed.
TDebugDlg::~TDebugDlg() { FormClose(); }

// ---- setup ------------------------------------------------------------------------------

void TDebugDlg::BuildControls() {
  // Layout: a vertical splitter holds the console, the plot pane and a horizontal splitter. That
  // horizontal splitter holds the log pane (the log above the progress bar) and the watch pane.
  // The status panel sits below everything.
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);

  console_ = new ConsoleEdit(central);
  logEdit_ = TextWindow(central, "DebugCommM", "Debug Dialog Window");
  watchEdit_ = TextWindow(central, "DebugWatchM", "Watch Point Window");
  watchEdit_->setMinimumWidth(kWatchMinWidth);
  watchEdit_->setMaximumWidth(kWatchMaxWidth);
  progress_ = new QProgressBar(central);
  progress_->setObjectName("TransferProgressBar");
  progress_->setToolTip(QStringLiteral("Download and compare progress"));
  // The range 0..1 at value 0 shows an empty bar labelled 'No transfer'. A 0..0 range would show
  // Qt's busy indicator instead.
  ClearProgress();

  auto* logPane = new QWidget(central);
  auto* logLayout = new QVBoxLayout(logPane);
  logLayout->setContentsMargins(0, 0, 0, 0);
  logLayout->setSpacing(2);
  logLayout->addWidget(logEdit_, 1);
  logLayout->addWidget(progress_);

  auto* middle = new QSplitter(Qt::Horizontal, central);
  middle->addWidget(logPane);
  middle->addWidget(watchEdit_);
  // When the window widens, only the log side grows. The watch pane stays within its 250–300 width
  // bounds.
  middle->setStretchFactor(0, 1);
  middle->setStretchFactor(1, 0);
  middle->setSizes({700, kWatchMinWidth});

  // Stays hidden until SetPlotShown(true). The console's stretch of 0 sends extra height to the
  // plot and middle panes.
  plot_ = new PlotPane(*dialogs_, central);
  plot_->hide();

  auto* split = new QSplitter(Qt::Vertical, central);
  split->setObjectName("DebugSplitter");
  split->addWidget(console_);
  split->addWidget(plot_);
  split->addWidget(middle);
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  split->setStretchFactor(2, 1);
  split->setSizes({kConsoleHeight, kPlotHeight, 400});

  layout->addWidget(split, 1);
  layout->addWidget(BuildStatusPanel());
  setCentralWidget(central);

  // Keys typed in the console go to the session as character codes. The console's displayed text
  // comes from ViewConsoleWrite and ViewHistoryMoved.
  connect(console_, &ConsoleEdit::KeyTyped, this, [this](int ch) { session_->ConsoleKey(ch); });
  // These filters let eventFilter keep the menu's shortcut keys from being taken by the text
  // widgets.
  for (QWidget* w :
       {static_cast<QWidget*>(console_), static_cast<QWidget*>(logEdit_), static_cast<QWidget*>(watchEdit_)})
    w->installEventFilter(this);
}

// Captions and value labels run left to right, and the stretch pushes the character-entry label
// and field to the far end. The value labels show placeholders until ViewFileName, ViewLoadStatus
// and ViewRegisters fill them.
QFrame* TDebugDlg::BuildStatusPanel() {
  auto* panel = new QFrame(this);
  panel->setObjectName("DebugStatP");
  panel->setFrameShape(QFrame::StyledPanel);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(6, 2, 6, 2);
  auto caption = [&](const char* text) { row->addWidget(new QLabel(QString::fromLatin1(text), panel)); };
  caption("Program Name:");
  fileName_ = StatusLabel(panel, "FileNameL", "????????");
  row->addWidget(fileName_);
  row->addSpacing(8);
  caption("Loaded:");
  loadStatus_ = StatusLabel(panel, "LoadStatL", "None");
  row->addWidget(loadStatus_);
  row->addSpacing(8);
  caption("MP:");
  memPntr_ = StatusLabel(panel, "MemPntrL", "??");
  row->addWidget(memPntr_);
  caption("SP:");
  stackPntr_ = StatusLabel(panel, "StackPntrL", "??");
  row->addWidget(stackPntr_);
  caption("PC:");
  progCnt_ = StatusLabel(panel, "ProgCntL", "????");
  row->addWidget(progCnt_);
  caption("TR:");
  taskReg_ = StatusLabel(panel, "TaskRegL", "??");
  row->addWidget(taskReg_);
  row->addSpacing(8);
  history_ = new QLabel(QStringLiteral("History: none"), panel);
  history_->setObjectName("HistoryL");
  history_->setToolTip(QStringLiteral("How far back the run can be taken (token counts)"));
  row->addWidget(history_);
  row->addStretch(1);
  // Hidden until ViewBeginCharacterEntry shows it. CloseEntries and ViewEndCharacterEntry hide it
  // again.
  entryLabel_ = new QLabel(QStringLiteral("Enter Byte Value:"), panel);
  entryLabel_->setObjectName("ConsEntryLabel");
  QFont bold = entryLabel_->font();
  bold.setBold(true);
  entryLabel_->setFont(bold);
  entryLabel_->hide();
  entryVal_ = new QLineEdit(panel);
  entryVal_->setObjectName("ConsEntryVal");
  entryVal_->setMaximumWidth(80);
  entryVal_->hide();
  // Filtered so that eventFilter can report each key press that produces text to the session.
  entryVal_->installEventFilter(this);
  row->addWidget(entryLabel_);
  row->addWidget(entryVal_);
  return panel;
}

// A menu item (or a top-level item of the menu bar) with its name,
// shortcut and handler.
QAction* TDebugDlg::Item(QWidget* menu, const char* caption, const char* name, const QKeySequence& shortcut,
                         void (TDebugDlg::*handler)()) {
  // Every non-empty shortcut is recorded in menuKeys_ for eventFilter. WindowShortcut makes it
  // fire anywhere in this window, but not in other windows.
  QAction* action = new QAction(QString::fromLatin1(caption), menu);
  action->setObjectName(QString::fromLatin1(name));
  if (!shortcut.isEmpty()) {
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    menuKeys_.push_back(shortcut);
  }
  // The handler is a member pointer captured by value, so one lambda shape serves every item.
  connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  menu->addAction(action);
  return action;
}

// Builds the bar in its visible order: the Program menu, Step/Pass/Trace as bar items, the Run and
// Back menus, then Reset, Watch, Breaks, Values, Plot, Help and Quit.
void TDebugDlg::BuildMenu() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("DebugMenu");
  QMenu* program = bar->addMenu(QStringLiteral("Program"));
  program->setObjectName("Program1");
  BuildProgramMenu(program);
  // Bar-level items are also attached to the window itself. A QAction's shortcut is active only
  // while the action belongs to a visible widget.
  auto top = [&](const char* caption, const char* name, const QKeySequence& keys, void (TDebugDlg::*handler)()) {
    addAction(Item(bar, caption, name, keys, handler));  // its shortcut works wherever the focus is in the window
  };
  top("Step", "Step1", QKeySequence(Qt::CTRL | Qt::Key_S), &TDebugDlg::StepClick);
  top("Pass", "Pass1", QKeySequence(Qt::CTRL | Qt::Key_P), &TDebugDlg::PassClick);
  top("Trace", "Trace1", QKeySequence(Qt::CTRL | Qt::Key_T), &TDebugDlg::TraceClick);
  QMenu* run = bar->addMenu(QStringLiteral("Run"));
  run->setObjectName("Run1");
  BuildRunMenu(run);
  QMenu* back = bar->addMenu(QStringLiteral("Back"));
  back->setObjectName("Back1");
  BuildBackMenu(back);
  top("Reset", "Reset1", QKeySequence(), &TDebugDlg::ResetClick);
  top("Watch", "Watch1", QKeySequence(Qt::CTRL | Qt::Key_W), &TDebugDlg::WatchClick);
  top("Breaks", "Breaks1", QKeySequence(Qt::CTRL | Qt::Key_B), &TDebugDlg::BreaksClick);
  top("Values", "Values1", QKeySequence(Qt::CTRL | Qt::Key_V), &TDebugDlg::ValuesClick);
  // Plot is added only to the bar and has no shortcut. Because it is checkable, Qt flips its check
  // before PlotClick reads it.
  plotItem_ = Item(bar, "Plot", "Plot1", QKeySequence(), &TDebugDlg::PlotClick);
  plotItem_->setCheckable(true);
  plotItem_->setToolTip(QStringLiteral("Show or hide the plot of the console's numbers and the watched variables"));
  top("Help", "Help1", QKeySequence(Qt::Key_F1), &TDebugDlg::HelpClick);
  top("Quit", "Quit1", QKeySequence(Qt::CTRL | Qt::Key_Q), &TDebugDlg::QuitClick);
}

// programItems_ holds the four items that SetDownloadEnabled and ViewProgramCommands switch.
// SetDownloadEnabled switches only the first two.
void TDebugDlg::BuildProgramMenu(QMenu* m) {
  programItems_[0] = Item(m, "Download Current (tokens)", "DownloadCurrent1", QKeySequence(Qt::CTRL | Qt::Key_D),
                          &TDebugDlg::DownloadCurrentClick);
  m->setDefaultAction(programItems_[0]);
  programItems_[1] = Item(m, "Compare Current (tokens)", "CompareCurrent1", QKeySequence(Qt::CTRL | Qt::Key_C),
                          &TDebugDlg::CompareCurrentClick);
  m->addSeparator();
  // The file-based items are not in programItems_, so neither SetDownloadEnabled nor
  // ViewProgramCommands disables them.
  Item(m, "Download From File (tokens)", "DownloadFromFile1", QKeySequence(), &TDebugDlg::DownloadFromFileClick);
  Item(m, "Compare With File (tokens)", "CompareWithFile1", QKeySequence(), &TDebugDlg::CompareWithFileClick);
  m->addSeparator();
  // The WAV image items have no action: they are kept (by name) but not shown.
  Item(m, "Download WAV image", "DownloadWAVimage1", QKeySequence(), &TDebugDlg::WavImageClick)->setVisible(false);
  Item(m, "Compare WAV image", "CompareWAVimage1", QKeySequence(), &TDebugDlg::WavImageClick)->setVisible(false);
  m->addSeparator();
  programItems_[2] = Item(m, "Download Current ASM block and tokens", "DownloadCurrentASM1", QKeySequence(),
                          &TDebugDlg::DownloadCurrentAsmClick);
  programItems_[3] = Item(m, "Compare Current ASM blcok and tokens", "CompareCurrentASM1", QKeySequence(),
                          &TDebugDlg::CompareCurrentAsmClick);
  for (QAction* a : m->actions()) addAction(a);  // shortcuts work while the menu is closed
}

// Execute is the default action. Every item here goes through RunCommand.
void TDebugDlg::BuildRunMenu(QMenu* m) {
  QAction* execute = Item(m, "Execute", "Execute1", QKeySequence(Qt::CTRL | Qt::Key_E), &TDebugDlg::ExecuteClick);
  m->setDefaultAction(execute);
  Item(m, "Monitor Verbose", "MonitorVerbose1", QKeySequence(Qt::CTRL | Qt::Key_M), &TDebugDlg::MonitorVerboseClick);
  Item(m, "Monitor Silent", "MonitorSilent1", QKeySequence(), &TDebugDlg::MonitorSilentClick);
  Item(m, "Monitor Stop (Zap)", "MonitorStop1", QKeySequence(Qt::CTRL | Qt::Key_Z), &TDebugDlg::MonitorStopClick);
  Item(m, "Switch Task", "SwitchTask1", QKeySequence(), &TDebugDlg::SwitchTaskClick);
  for (QAction* a : m->actions()) addAction(a);
}

// Going back in the run: the virtual module records it; on a serial line
// the items are off and say why.
void TDebugDlg::BuildBackMenu(QMenu* m) {
  // Kept in backItems_ so that ShowHistory can enable or disable all four together and show the
  // reason in their tooltips.
  backItems_[0] = Item(m, "Step Back", "StepBack1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                       &TDebugDlg::StepBackClick);
  backItems_[1] = Item(m, "Pass Back", "PassBack1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
                       &TDebugDlg::PassBackClick);
  backItems_[2] = Item(m, "Run Back", "RunBack1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
                       &TDebugDlg::RunBackClick);
  backItems_[3] = Item(m, "Go to Token Count...", "GoToTokenCount1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G),
                       &TDebugDlg::GoToTokenCountClick);
  // Tooltips inside a menu appear only when this is set. They carry ShowHistory's 'Not available'
  // reason.
  m->setToolTipsVisible(true);
  for (QAction* a : m->actions()) addAction(a);
}

// The menu's shortcuts win over the keys of the text windows (copy,
// undo): a shortcut key never reaches them.
bool TDebugDlg::eventFilter(QObject* watched, QEvent* event) {
  // For a key that matches a menu shortcut, the ShortcutOverride is ignored and filtered out. Qt
  // then runs the window's shortcut instead of letting the focused editor use the key. For
  // example, Ctrl+C triggers Compare Current rather than copy.
  if (event->type() == QEvent::ShortcutOverride) {
    const QKeySequence keys(static_cast<QKeyEvent*>(event)->keyCombination());
    for (const QKeySequence& k : menuKeys_)
      if (k == keys) {
        event->ignore();
        return true;
      }
  }
  // Only presses that produce text are reported, so a modifier or arrow key pressed alone does not
  // count as the entry.
  if (watched == entryVal_ && event->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->text().isEmpty())
    session_->EntryKeyPressed();  // ConsEntryValKeyPress; the field still takes the key
  return QMainWindow::eventFilter(watched, event);
}

// ---- hooks ------------------------------------------------------------------------------

bool TDebugDlg::LoadProgram(const std::string& tokenFileName, const DebuggerSettings& settings) {
  // Short-circuits: Program() is read only after the session's load has succeeded. A load with
  // zero token bytes returns false.
  return session_->LoadProgram(tokenFileName, settings) && session_->Program()->Tokens().byteCount > 0;
}

void TDebugDlg::SetDownloadEnabled(bool enabled) {
  programItems_[0]->setEnabled(enabled);
  programItems_[1]->setEnabled(enabled);
}

void TDebugDlg::ShowDebugger() {
  // Clearing openRefused_ lets FormActivate, called here and on each activation, try the port
  // again after an earlier failure.
  openRefused_ = false;
  showNormal();
  raise();
  activateWindow();
  FormActivate();
}

TDebugDlg::BreakToggle TDebugDlg::ToggleBreakPoint(int lineIndex) {
  return session_->ToggleBreakPoint(lineIndex);
}

int TDebugDlg::LineAddress(int lineIndex) const {
  const std::shared_ptr<const ProgramImage> program = session_->Program();
  // Any index outside 0..LineCount()-1 gives -1. For example, with 10 lines, both -1 and 10 give
  // -1. The local shared_ptr keeps the image alive for the duration of the lookup.
  return lineIndex >= 0 && lineIndex < program->LineCount() ? program->Line(lineIndex).address : -1;
}

QString TDebugDlg::LineText(int lineIndex) const {
  std::string text;
  // Both limits are 255 bytes. Latin1 then turns each byte into one character.
  session_->Program()->SourceText(lineIndex, kLineTextBytes, kLineTextBytes, text);
  return Latin1(text);
}

// The break dialog's ShowBreakList runs before the signal, so the dialog is already current when
// the IDE reacts.
void TDebugDlg::ViewBreakList(const std::vector<int>&) {
  dbgBreak_->ShowBreakList();
  Q_EMIT BreakListChanged();
}

// ---- the link ---------------------------------------------------------------------------

void TDebugDlg::changeEvent(QEvent* event) {
  // Only gaining activation triggers FormActivate. Losing activation does nothing.
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

// Returns at once while the port is open or after a refused opening. Repeated activations
// therefore neither retry a failing port nor raise more error boxes. On success the link is
// started, and ShowHistory refreshes the Back items on both paths.
void TDebugDlg::FormActivate() {
  if (session_->IsOpen() || openRefused_) return;
  session_->WaitForReset();
  std::string error;
  // Opening empties the windows, sets EXE2 and logs "Reset the Volmar to
  // Reconnect Debug Protocol...".
  if (!session_->Open(error)) {
    view_->LogLine(error);
    // Set before the modal box. When the box closes, the window is activated again, and this flag
    // stops that activation from retrying the port.
    openRefused_ = true;
    ShowHistory();
    dialogs_->ShowErrorOver(this, QStringLiteral("Comm Port Specified in Options Can't be Opened"));
    return;
  }
  session_->StartLink();
  ShowHistory();
}

// Closing: the link thread ends within one read (it is joined, not
// waited for by the clock), then the port is closed.  A reset pulse in
// progress ends first.
void TDebugDlg::FormClose() {
  if (!session_->IsOpen()) return;
  session_->Close();
  // Dismisses any number-entry dialog and hides the character entry, because no answer can reach
  // the link once it is closed.
  CloseEntries();
}

void TDebugDlg::closeEvent(QCloseEvent* event) {
  // FormClose runs before the base handler and the Closed signal, so the link is already down when
  // the IDE removes its line mark.
  FormClose();
  QMainWindow::closeEvent(event);
  Q_EMIT Closed();
}


void TDebugDlg::CloseEntries() {
  for (QDialog* d :
       {static_cast<QDialog*>(consNumb_), static_cast<QDialog*>(consNumbX_), static_cast<QDialog*>(consFloat_)})
    if (d->isVisible()) d->reject();
  entryLabel_->hide();
  entryVal_->hide();
}

// ---- menu handlers ----------------------------------------------------------------------

void TDebugDlg::ProgramCommand(bool (DebugSession::*command)()) {
  // Resets the bar to 'No transfer' before the command, so a new transfer's ViewProgress starts
  // from an empty bar. EngineRunning is emitted only when the command returns true.
  progress_->setRange(0, 1);
  progress_->setValue(0);
  progress_->setFormat(QStringLiteral("No transfer"));
  if ((session_.get()->*command)()) AnnounceRunning();
}

void TDebugDlg::RunCommand(void (DebugSession::*command)()) {
  // Run commands return nothing, so success is judged by a change in the engine state. A command
  // that leaves the state as it was emits nothing.
  const EngineState before = session_->State();
  (session_.get()->*command)();
  if (session_->State() != before) AnnounceRunning();
}

// The reset pulse holds the line for a second: it runs off the
// user-interface thread, one at a time.
void TDebugDlg::BackCommand(bool (DebugSession::*command)()) {
  // Back commands report their own success. Only then is the fault mark cleared and EngineRunning
  // emitted.
  if ((session_.get()->*command)()) AnnounceRunning();
}

// When there is no history, the reason is logged and nothing is asked. Otherwise the prompt shows
// the kept range and is prefilled with the current count, for example 'Token count (120 to 5000):'
// with 4800.
void TDebugDlg::GoToTokenCountClick() {
  const HistoryInfo info = session_->History();
  if (!info.available) {
    ViewLogLine("Cannot go back: " + info.why);
    return;
  }
  bool ok = false;
  const QString text = dialogs_->AskText(
      this, QStringLiteral("Go to Token Count"),
      QStringLiteral("Token count (%1 to %2):").arg(info.oldest).arg(info.present), QString::number(info.now), ok);
  if (!ok) return;
  bool number = false;
  // Surrounding spaces are trimmed. Text such as '12a' is logged and nothing moves. No range check
  // happens here; the number goes to GoToTokenCount as typed.
  const long point = text.trimmed().toLong(&number);
  if (!number) {
    ViewLogLine("Go to Token Count: not a number: " + text.toStdString());
    return;
  }
  if (session_->GoToTokenCount(point)) AnnounceRunning();
}

// All four Back items share one enabled state, and while they are off each tooltip gives the
// session's reason. The label says 'In the past' only while now is behind present. For example,
// now 300, present 900 and oldest 100 gives 'In the past: 300 of 900 tokens (kept from 100)'.
void TDebugDlg::ShowHistory() {
  const HistoryInfo info = session_->History();
  for (QAction* a : backItems_) {
    a->setEnabled(info.available);
    a->setToolTip(info.available ? QString() : QString::fromStdString("Not available: " + info.why));
  }
  if (!info.available) {
    history_->setText(QStringLiteral("History: none"));
    history_->setToolTip(QString::fromStdString(info.why));
    return;
  }
  QString text = info.now < info.present ? QStringLiteral("In the past: %1 of %2 tokens (kept from %3)")
                                                 .arg(info.now)
                                                 .arg(info.present)
                                                 .arg(info.oldest)
                                         : QStringLiteral("History: %1 tokens (kept from %2)")
                                                 .arg(info.present)
                                                 .arg(info.oldest);
  // Appended only when more than one timeline exists, for example ', timeline 3'.
  if (info.timelines > 1) text += QStringLiteral(", timeline %1").arg(info.timelines);
  history_->setText(text);
  // Sizes are shown in whole kilobytes, rounded down, so 5000 bytes shows as 4 KB.
  history_->setToolTip(QStringLiteral("Token count now %1, at the present %2, oldest kept %3; %4 KB of %5 KB")
                           .arg(info.now)
                           .arg(info.present)
                           .arg(info.oldest)
                           .arg(static_cast<qulonglong>(info.bytes / 1024))
                           .arg(static_cast<qulonglong>(info.capBytes / 1024)));
}

// Replaces the console's text with the text as it stood at the new point rather than appending to
// it, then refreshes the history display.
void TDebugDlg::ViewHistoryMoved(const HistoryInfo&, const std::string& console) {
  console_->Clear();
  console_->Write(console);
  ShowHistory();
}

void TDebugDlg::ResetClick() {
  // StartReset's result decides whether running is announced.
  if (session_->StartReset()) AnnounceRunning();
}

void TDebugDlg::WatchClick() {
  dialogs_->Exec(*watchMan_);
  // After the watch window's new text (queued by the core): caret to its
  // start, the focus to the log.
  QMetaObject::invokeMethod(
      this,
      [this] {
        watchEdit_->moveCursor(QTextCursor::Start);
        logEdit_->setFocus();
      },
      Qt::QueuedConnection);
}

void TDebugDlg::BreaksClick() { dialogs_->Exec(*dbgBreak_); }

// Values is modeless: it is shown and brought to the front so it can stay open while stepping.
// Breaks, Watch and Help run modally through dialogs_.
void TDebugDlg::ValuesClick() {
  dbgValue_->show();
  dbgValue_->raise();
  dbgValue_->activateWindow();
}

void TDebugDlg::HelpClick() { dialogs_->Exec(*help_); }

// ---- the plot pane ---------------------------------------------------------------------

bool TDebugDlg::PlotShown() const { return !plot_->isHidden(); }

// Keeps the pane and the menu check in step. The IDE calls this too, and it emits nothing, so only
// user clicks raise PlotShownChanged.
void TDebugDlg::SetPlotShown(bool shown) {
  plot_->setVisible(shown);
  plotItem_->setChecked(shown);
}

void TDebugDlg::PlotClick() {
  // The action has already flipped its check, so its state is the visibility wanted.
  SetPlotShown(plotItem_->isChecked());
  Q_EMIT PlotShownChanged(PlotShown());
}

// Sampled watch values and restart notices go straight to the plot pane.
void TDebugDlg::ViewWatchValues(const WatchSample& sample) { plot_->WatchValuesRead(sample); }
void TDebugDlg::ViewProgramRestarting(RestartCause cause) { plot_->ProgramRestarting(cause); }

void TDebugDlg::QuitClick() {
  // The session is marked first. close() then triggers closeEvent, which ends the link and emits
  // Closed.
  session_->MarkClosed();
  close();
}

// ---- the view's side --------------------------------------------------------------------

void TDebugDlg::ViewClearWindows() {
  // The log model is cleared and rendered at once rather than scheduled, so the old text does not
  // stay visible until the next event loop pass.
  console_->Clear();
  log_.Clear();
  RenderLog();
  watchEdit_->clear();
  ClearProgress();
}

void TDebugDlg::ClearProgress() {
  progress_->setRange(0, 1);
  progress_->setValue(0);
  progress_->setFormat(QStringLiteral("No transfer"));
}

// The virtual module told of a program fault (outside the serial line):
// the log says what and where, and the editor marks the line.
void TDebugDlg::ShowProgramFault(const std::string& fault, int address) {
  // The log line is always written. The line mark is set only when the address is not negative and
  // the symbol file maps it to a code line.
  ViewLogLine("Program fault on the virtual module: " + volmar::DescribeFault(fault, address, session_->Program()->SymbolPath()));
  volmar::CodeLine line;
  if (address < 0 || !volmar::FindCodeLine(session_->Program()->SymbolPath(), address, line)) return;
  // Kept so that ViewEngineStopped can re-emit this line when the engine stops without a line of
  // its own. AnnounceRunning resets both values to -1.
  faultLine_ = line.index;
  faultPc_ = line.address;
  Q_EMIT SourceLineReached(line.index, line.address);
}

void TDebugDlg::ViewLogLine(const std::string& text) {
  log_.LogLine(text);
  ScheduleLogRender();
}

void TDebugDlg::ViewReplaceLastLogLine(const std::string& text) {
  log_.ReplaceLastLogLine(text);
  ScheduleLogRender();
}

// A burst of log lines (a download's progress) is shown once.
void TDebugDlg::ScheduleLogRender() {
  // Only one render is queued per burst. Later lines just update log_ while it is pending. For
  // example, 100 progress lines logged before the event loop runs cause one setPlainText.
  if (logRenderPending_) return;
  logRenderPending_ = true;
  QMetaObject::invokeMethod(this, &TDebugDlg::RenderLog, Qt::QueuedConnection);
}

void TDebugDlg::RenderLog() {
  // Cleared first, so lines logged after this point schedule a new render.
  logRenderPending_ = false;
  // The whole log is replaced on each render, then scrolled to the end so the newest line stays
  // visible.
  logEdit_->setPlainText(Latin1(log_.Text()));
  logEdit_->moveCursor(QTextCursor::End);
  logEdit_->verticalScrollBar()->setValue(logEdit_->verticalScrollBar()->maximum());
}

void TDebugDlg::ViewFileName(const std::string& name) { fileName_->setText(Latin1(name)); }
void TDebugDlg::ViewLoadStatus(const std::string& status) { loadStatus_->setText(Latin1(status)); }

void TDebugDlg::ViewRegisters(const std::string& pc, const std::string& tr, const std::string& sp,
                              const std::string& mp) {
  progCnt_->setText(Latin1(pc));
  taskReg_->setText(Latin1(tr));
  stackPntr_->setText(Latin1(sp));
  memPntr_->setText(Latin1(mp));
}

void TDebugDlg::ViewWatchWindow(const std::vector<std::string>& lines) {
  QStringList text;
  for (const std::string& line : lines) text << Latin1(line);
  // The scroll position is saved and restored, because setPlainText would otherwise jump the pane
  // to the top on every update.
  const int scroll = watchEdit_->verticalScrollBar()->value();
  watchEdit_->setPlainText(text.join(QLatin1Char('\n')));
  watchEdit_->verticalScrollBar()->setValue(scroll);
}

void TDebugDlg::ViewProgramCommands(bool enabled) {
  // Switches all four program items, unlike SetDownloadEnabled, which switches only the first two.
  for (QAction* a : programItems_) a->setEnabled(enabled);
}

void TDebugDlg::ViewProgress(const TransferProgress& p) {
  // With a total of 0 the bar uses range 0..1 at value 1, so it shows full instead of a busy
  // indicator. A done count of 512 of 2048 in a download shows 'Downloading: 512 of 2048 bytes'.
  progress_->setRange(0, p.total > 0 ? p.total : 1);
  progress_->setValue(p.total > 0 ? p.done : 1);
  const QString unit = p.asmWords ? QStringLiteral("ASM words") : QStringLiteral("bytes");
  if (p.done >= p.total)
    progress_->setFormat((p.download ? QStringLiteral("Downloaded: %m ") : QStringLiteral("Verified: %m ")) + unit);
  else
    progress_->setFormat(
        (p.download ? QStringLiteral("Downloading: %v of %m ") : QStringLiteral("Comparing: %v of %m ")) + unit);
}

// After a program fault the module reconnects and its status read stops
// at no source line: the fault's line stays marked until the next command.
void TDebugDlg::ViewEngineStopped(int lineIndex, int pc) {
  ShowHistory();
  // The fault's line is used only when the stop has no line (-1). A real line always wins.
  if (lineIndex < 0 && faultLine_ >= 0)
    Q_EMIT SourceLineReached(faultLine_, faultPc_);
  else
    Q_EMIT SourceLineReached(lineIndex, pc);
}

void TDebugDlg::AnnounceRunning() {
  // Forgets the fault mark, so a later stop with no line reports -1 again.
  faultLine_ = faultPc_ = -1;
  Q_EMIT EngineRunning();
}

// The plot reads the same text as the console window.
void TDebugDlg::ViewConsoleWrite(const std::string& text) {
  console_->Write(text);
  plot_->ConsoleWrite(text);
}

void TDebugDlg::ViewValueFields(const ValueFields& fields) { dbgValue_->ShowFields(fields); }

// The view's questions are answered here, on the user-interface thread
// (QtDebugView queues them from the link thread).
static void AssertUiThread() { assert(QThread::currentThread() == QCoreApplication::instance()->thread()); }

// Picks the decimal, hex or float dialog by kind and prefills it with value before running it
// modally. The request is answered with the dialog's integer and float values and a character of
// 0. Focus then goes to the log after a float entry, and to the console otherwise.
void TDebugDlg::ViewNumberEntry(int request, NumberEntry kind, long value) {
  AssertUiThread();
  ConsoleEntryDialog* dialog = kind == NumberEntry::Decimal ? static_cast<ConsoleEntryDialog*>(consNumb_)
                               : kind == NumberEntry::Hex   ? static_cast<ConsoleEntryDialog*>(consNumbX_)
                                                            : static_cast<ConsoleEntryDialog*>(consFloat_);
  dialog->SetValue(value);
  dialogs_->Exec(*dialog);
  view_->Answer(request, dialog->Value(), dialog->FloatValue(), 0);
  if (kind == NumberEntry::Float)
    logEdit_->setFocus();
  else
    console_->setFocus();
}

// Only shows and focuses the field. The answer is sent later, by ViewEndCharacterEntry.
void TDebugDlg::ViewBeginCharacterEntry() {
  entryLabel_->setText(QStringLiteral("Enter a Character:"));
  entryLabel_->show();
  entryVal_->show();
  entryVal_->raise();
  // VCL's CanFocus: the field and everything around it shown and enabled.
  const bool canFocus = isVisible() && entryVal_->isVisible() && entryVal_->isEnabled();
  entryVal_->setText(canFocus ? QStringLiteral("YES") : QString());
  entryVal_->selectAll();  // the key typed replaces it
  entryVal_->setFocus();
}

// Runs after the key press that set EntryKeyFlag has been handled.
void TDebugDlg::ViewEndCharacterEntry(int request) {
  console_->setFocus();
  const QString text = entryVal_->text();
  // Only the first character is used. Empty text, or a character above 255, answers 0. For
  // example, 'A' answers 65, 'é' answers 233, and '€' answers 0.
  const int ch = text.isEmpty() || text[0].unicode() > 255 ? 0 : text[0].unicode();
  // Hidden before answering, so the field is gone by the time the session continues.
  entryLabel_->hide();
  entryVal_->hide();
  view_->Answer(request, 0, 0.0, ch);
}

// True when the user confirms with OK. The box is modal, and the assert checks in debug builds
// that it runs on the user-interface thread.
bool TDebugDlg::AskNotConnected() {
  AssertUiThread();
  return dialogs_->ConfirmOkCancel(
      this, QStringLiteral("Volmar Protocol not Connected. Confirm Connection and Reset Volmar..."));
}

bool TDebugDlg::AskTokenFile(std::string& path) {
  AssertUiThread();
  if (dialogs_->Exec(*openTokenDialog_) != QDialog::Accepted) return false;
  const QStringList files = openTokenDialog_->selectedFiles();
  // Cancel or an empty selection returns false and leaves path untouched. Otherwise path gets the
  // first selected file, converted to UTF-8.
  if (files.isEmpty()) return false;
  path = files.front().toStdString();
  return true;
}

}  // namespace volmar::debugger::ui
