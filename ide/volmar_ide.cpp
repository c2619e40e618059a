/*
 * Builds the IDE's main window: nine source areas split between a primary tab and a secondary
 * notebook, the main menu and two popups, and dialogs that are each created once. Menu items
 * forward to the shell commands or to the window's own handlers, and most edit commands act on
 * whichever area has the focus. The window also serves as the view that the shell commands drive,
 * forwarding their calls to the areas. Two small adapters expose the areas to the WAV tool and to
 * the language features. The constructor's build order matters, because later steps connect to
 * objects that earlier steps created.
 */
#include "volmar_ide.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPrinter>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <functional>

#include "area_printing.h"
#include "compile_dlg.h"
#include "edit_dialogs.h"
#include "editor_assist.h"
#include "file_io.h"
#include "help_files.h"
#include "help_windows.h"
#include "image_properties_form.h"
#include "options_dlg.h"
#include "source_codec.h"
#include "source_edit.h"
#include "stub_debugger.h"
#include "wav2inc_dlg.h"

namespace volide {

namespace {

// Starting width in pixels of the secondary notebook; the splitter gives the rest of the window to
// the primary tab.
constexpr int kSecondTabWidth = 346;
// Splitter handle width, also subtracted when the first sizes are set.
constexpr int kSplitterWidth = 9;

// Captions and object names in this file are Latin-1 C strings.
QString Latin(const char* text) { return QString::fromLatin1(text); }

// Adds an item to `menu` that runs `handler`.
QAction* AddItem(QMenu* menu, const char* name, const char* caption, std::function<void()> handler,
                 const QKeySequence& shortcut = QKeySequence()) {
  QAction* action = menu->addAction(Latin(caption));
  action->setObjectName(Latin(name));
  // An empty sequence leaves the action without a shortcut.
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  // A null handler leaves the item unconnected, so choosing it does nothing; the menu is the
  // connection's context, so the connection ends with the menu.
  if (handler) QObject::connect(action, &QAction::triggered, menu, [handler] { handler(); });
  return action;
}

constexpr const char* kSerialTerminalCaption = "Serial Terminal";
constexpr const char* kSerialTerminalMessage = "Serial Terminal Not Implemented in this Release";
// Shown by Print when PrintAreas reports failure.
constexpr const char* kPrinterError = "The printer reported an error; the pages may not have been printed.";

}  // namespace

// The secondary areas as the WAV tool writes into them.
class TVolmarIDE::WavAreas : public voltools::WavOutputAreas {
 public:
  explicit WavAreas(TVolmarIDE& window) : window_(window) {}
  int SecondaryPage() const override { return window_.SecondaryPage(); }
  void ShowSecondaryPage(int page) override { window_.ShowSecondaryPage(page); }
  // Secondary page n is area n + 1, because area 0 is the primary; the tool's bytes are decoded as
  // source bytes before being appended as the last line.
  void AppendAreaLine(int page, const std::string& line) override {
    window_.Area(page + 1)->AppendLine(DecodeSourceBytes(line));
  }
  // Counts file characters, so each line end counts two, matching the byte count the tool writes.
  std::size_t AreaTextLength(int page) const override {
    return static_cast<std::size_t>(window_.Area(page + 1)->FileTextLength());
  }

 private:
  TVolmarIDE& window_;
};

// The areas as the language features see them.
class TVolmarIDE::AssistAreas : public EditorAssist::Host {
 public:
  explicit AssistAreas(TVolmarIDE& window) : window_(window) {}
  TSourceEdit* Area(int area) const override { return window_.Area(area); }
  // The file an area is reported to hold is the hint string the shell commands keep for it.
  std::string AreaFile(int area) const override { return window_.commands_.Area(area).hint; }
  int FocusedArea() const override { return window_.FocusedArea(); }
  int OpenInArea(const std::string& path) override { return window_.commands_.OpenInArea(path); }
  // The main window is activated first, so the focus can land in the area when another window is
  // active.
  void ShowArea(int area) override {
    window_.activateWindow();
    window_.FocusArea(area);
  }
  // The text is set whatever `shown` is. For example, 1 error and 2 warnings give "1 error, 2
  // warnings", and 0 and 0 give "No errors".
  void ShowCounts(int errors, int warnings, bool shown) override {
    QLabel* label = window_.liveCounts_;
    label->setVisible(shown);
    if (errors == 0 && warnings == 0)
      label->setText(QStringLiteral("No errors"));
    else
      label->setText(QStringLiteral("%1 error%2, %3 warning%4")
                         .arg(errors)
                         .arg(errors == 1 ? "" : "s")
                         .arg(warnings)
                         .arg(warnings == 1 ? "" : "s"));
  }
  QWidget* PopupParent() const override { return &window_; }

 private:
  TVolmarIDE& window_;
};

TVolmarIDE::TVolmarIDE(UserDialogs& dialogs, std::string settingsPath, QWidget* parent)
    : QMainWindow(parent),
      commands_(*this, dialogs, std::move(settingsPath)),
      dialogs_(dialogs),
      findReplace_(*this, dialogs) {
  setObjectName(QStringLiteral("VolmarIDE"));
  QFont uiFont = font();
  uiFont.setPointSize(8);
  setFont(uiFont);
  resize(808, 483);
  setWindowTitle(Latin(kIdeCaption));

  // Until SetDebugger supplies another, the hand-off goes to the StubDebugger, whose log lines
  // replace the status bar message.
  stubDebugger_ = std::make_unique<StubDebugger>(
      [this](const std::string& line) { statusBar()->showMessage(QString::fromStdString(line)); });
  debugger_ = stubDebugger_.get();

  // The areas come first, and the popups and menus act on them. BuildEditDialogs must come before
  // CreateForms, because the replace-ask answer handler reads replaceDialog_.
  BuildAreas();
  BuildPopups();
  BuildMainMenu();
  BuildEditDialogs();
  commands_.FormCreate();
  CreateForms();

  // Starts hidden; ShowCounts decides visibility. As a permanent widget it is not covered by
  // status messages.
  liveCounts_ = new QLabel;
  liveCounts_->setObjectName(QStringLiteral("LiveCounts"));
  liveCounts_->hide();
  statusBar()->addPermanentWidget(liveCounts_);
  // assist_ is given a reference to the adapter, so the adapter is made first.
  assistAreas_ = std::make_unique<AssistAreas>(*this);
  assist_ = std::make_unique<EditorAssist>(*assistAreas_);
  // Applies the current editor settings once; the connection below applies them again each time
  // the options dialog reads settings. options_ exists only after CreateForms, so this must follow
  // it.
  assist_->Apply(commands_.Editor());
  connect(options_, &TOptionsDlg::SettingsRead, this, [this] { assist_->Apply(commands_.Editor()); });
}

// Defined here, where the types held through unique_ptr members are complete.
TVolmarIDE::~TVolmarIDE() = default;

// The other forms, each created once, in their order (the debugger's
// windows join it from the debugger).
void TVolmarIDE::CreateForms() {
  options_ = new TOptionsDlg(commands_, this);
  about_ = new THelpAbout(this);
  compile_ = new TCompileDlg(this);
  // After a compile, the dialog's marks are handed to the shell commands for the report lines in
  // the areas.
  connect(compile_, &TCompileDlg::CompileFinished, this, [this] { commands_.ApplyReportMarks(compile_->Marks()); });
  connect(compile_, &TCompileDlg::DebugRequested, this, &TVolmarIDE::ShowDebugger);
  // The activated report line is passed on as text; GoToReportLine interprets it.
  connect(compile_, &TCompileDlg::ReportLineActivated, this,
          [this](const std::string& line) { commands_.GoToReportLine(line); });
  using_ = new THelpUsing(dialogs_, this);
  // The conversion dialog keeps its overflow dialog: that one first.
  wavAreas_ = std::make_unique<WavAreas>(*this);
  wavOverflow_ = new voltools::TWav2IncX(this);
  // The WAV tool writes into the secondary areas only through wavAreas_.
  wav_ = new voltools::TWav2Inc(*wavAreas_, dialogs_, *wavOverflow_, this);
  replaceAsk_ = new TReplaceAskDlg(this);
  // The replace dialog's request is read when the answer arrives, so the search continues with the
  // dialog's current fields.
  connect(replaceAsk_, &TReplaceAskDlg::Answered, this,
          [this](ReplaceState answer) { findReplace_.AskAnswered(answer, replaceDialog_->Request()); });
  gotoLine_ = new TGotoLineF(this);
  acroRead_ = new THelpAcroReadF(this);
  image_ = new voltools::TImagePropertiesForm(dialogs_, this);
}

// The platform's find and replace dialogs belong to the main window.
void TVolmarIDE::BuildEditDialogs() {
  findDialog_ = new TSearchDialog(TSearchDialog::Kind::Find, this);
  // Each press reads the dialog's request at that moment.
  connect(findDialog_, &TSearchDialog::FindNextPressed, this,
          [this] { findReplace_.FindNext(findDialog_->Request()); });
  replaceDialog_ = new TSearchDialog(TSearchDialog::Kind::Replace, this);
  // Find Next in the replace dialog takes its own path, separate from the find dialog's FindNext.
  connect(replaceDialog_, &TSearchDialog::FindNextPressed, this,
          [this] { findReplace_.ReplaceDialogFind(replaceDialog_->Request()); });
  connect(replaceDialog_, &TSearchDialog::ReplacePressed, this,
          [this] { findReplace_.ReplaceFlow(replaceDialog_->Request()); });
}

void TVolmarIDE::SetDebugger(DebuggerHandOff* debugger) {
  // A null argument returns to the StubDebugger, so debugger_ is never null.
  debugger_ = debugger ? debugger : stubDebugger_.get();
}

// ---------------------------------------------------------------- layout

void TVolmarIDE::BuildAreas() {
  primTab_ = new QTabWidget;
  primTab_->setObjectName(QStringLiteral("Primtab"));
  secondTab_ = new QTabWidget;
  secondTab_->setObjectName(QStringLiteral("SecondTab"));
  // A custom policy lets the tab bar area open the secondary popup.
  secondTab_->setContextMenuPolicy(Qt::CustomContextMenu);
  // All eight short tabs in one row of the narrow notebook.
  secondTab_->tabBar()->setStyleSheet(QStringLiteral(
      "QTabBar::tab { padding: 3px 5px; margin-right: 1px; border: 1px solid palette(mid); border-bottom: none;"
      " border-top-left-radius: 3px; border-top-right-radius: 3px; background: palette(button); }"
      "QTabBar::tab:selected { background: palette(base); }"));
  // secondaryPopup_ is read only when the menu is requested, because BuildPopups creates the
  // popups after BuildAreas returns.
  connect(secondTab_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { secondaryPopup_->popup(secondTab_->mapToGlobal(p)); });

  for (int a = 0; a < kAreaCount; ++a) {
    auto* area = new TSourceEdit;
    areas_[static_cast<size_t>(a)] = area;
    // For example, area 3 is named SecondSource4 and gets the tab caption SSF3.
    area->setObjectName(a == kPrimaryArea ? QStringLiteral("PrimarySource") : QStringLiteral("SecondSource%1").arg(a + 1));
    area->setContextMenuPolicy(Qt::CustomContextMenu);
    // `a` is captured by value, so each area opens the popup that matches its own index.
    connect(area, &QWidget::customContextMenuRequested, this, [this, a, area](const QPoint& p) {
      (a == kPrimaryArea ? primaryPopup_ : secondaryPopup_)->popup(area->mapToGlobal(p));
    });
    // Entering any area turns every hint off.
    connect(area, &TSourceEdit::Entered, this, [this] { ShowHintOf(-1); });
    // The popups' Find key works in the areas (the main menu has F5).
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), area, this, &TVolmarIDE::Find1Click, Qt::WidgetShortcut);
    // Each secondary area a becomes page a − 1, since the primary is added elsewhere. FocusArea,
    // SelectAreaLine, the tab click handler and WavAreas all rely on this offset.
    if (a == kPrimaryArea)
      primTab_->addTab(area, Latin(kPrimaryTabStart));
    else
      secondTab_->addTab(area, QStringLiteral("SSF%1").arg(a));
  }
  // Clicking the primary tab shows the primary hint; clicking the
  // secondary notebook shows the hint of the page now shown.
  connect(primTab_, &QTabWidget::tabBarClicked, this, [this](int) { ShowHintOf(kPrimaryArea); });
  connect(secondTab_, &QTabWidget::tabBarClicked, this, [this](int index) {
    // index is −1 when the click misses every tab; the current page's hint is shown then. A click
    // on page 2 shows area 3's hint.
    ShowHintOf(index >= 0 ? index + 1 : secondTab_->currentIndex() + 1);
  });

  splitter_ = new QSplitter(Qt::Horizontal);
  splitter_->setObjectName(QStringLiteral("Splitter1"));
  splitter_->setHandleWidth(kSplitterWidth);
  splitter_->setChildrenCollapsible(false);
  splitter_->addWidget(primTab_);
  splitter_->addWidget(secondTab_);
  // The secondary notebook keeps its width when the window is resized;
  // only the splitter changes it.
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 0);
  // With the window's starting width of 808, the primary tab gets 808 − 346 − 9 = 453 pixels.
  splitter_->setSizes({width() - kSecondTabWidth - kSplitterWidth, kSecondTabWidth});
  setCentralWidget(splitter_);
}

void TVolmarIDE::BuildPopups() {
  // The lambdas capture this reference to the commands_ member, so they stay valid for the
  // window's lifetime.
  ShellCommands& c = commands_;
  primaryPopup_ = new QMenu(this);
  primaryPopup_->setObjectName(QStringLiteral("PrimaryPopup"));
  secondaryPopup_ = new QMenu(this);
  secondaryPopup_->setObjectName(QStringLiteral("SecondaryPopup"));

  QMenu* p = primaryPopup_;
  AddItem(p, "NewPrimary", "New Primary", [&c] { c.NewPrimaryClick(); });
  // The default action is the one shown emphasised in the popup.
  p->setDefaultAction(AddItem(p, "OpenPrimary2", "Open Primary", [&c] { c.OpenPrimary1Click(); }));
  AddItem(p, "SavePrimary2", "Save Primary", [&c] { c.SavePrimaryClick(); });
  AddItem(p, "SavePrimaryAs2", "Save Primary As", [&c] { c.SavePrimaryAs1Click(); });
  AddItem(p, "ClosePrimary2", "Close Primary", [&c] { c.ClosePrimaryClick(); });
  p->addSeparator();
  AddItem(p, "PrintPrimary2", "Print Primary", [this] { PrintPrimary1Click(); });

  QMenu* s = secondaryPopup_;
  AddItem(s, "NewSecondary3", "New Secondary", [&c] { c.NewSecondaryClick(); });
  s->setDefaultAction(AddItem(s, "OpenSecondary3", "Open Secondary", [&c] { c.OpenSecondary1Click(); }));
  AddItem(s, "SaveSecondary3", "Save Secondary", [&c] { c.SaveSecondary1Click(); });
  AddItem(s, "SaveSecondaryAs3", "Save Secondary As", [&c] { c.SaveSecondaryAs1Click(); });
  AddItem(s, "CloseSecondary3", "Close Secondary", [&c] { c.CloseSecondary1Click(); });
  s->addSeparator();
  AddItem(s, "PrintSecondary3", "Print Secondary", [this] { PrintSecondary1Click(); });

  // The editing part of both popups.
  const std::pair<QMenu*, const char*> popups[] = {{primaryPopup_, "2"}, {secondaryPopup_, "3"}};
  for (const auto& [menu, suffix] : popups) {
    // Builds object names such as "Undo2" for the primary popup and "Undo3" for the secondary one.
    // AddItem copies the name, so the temporary strings may end after the call.
    auto name = [suffix = suffix](const char* base) { return (std::string(base) + suffix); };
    menu->addSeparator();
    const std::string undo = name("Undo"), cut = name("Cut"), copy = name("Copy"), paste = name("Paste");
    AddItem(menu, undo.c_str(), "Undo", [this] { Undo1Click(); }, QKeySequence(Qt::CTRL | Qt::Key_U));
    AddItem(menu, cut.c_str(), "Cut", [this] { Cut1Click(); }, QKeySequence(Qt::CTRL | Qt::Key_X));
    AddItem(menu, copy.c_str(), "Copy", [this] { Copy1Click(); }, QKeySequence(Qt::CTRL | Qt::Key_C));
    AddItem(menu, paste.c_str(), "Paste", [this] { Paste1Click(); }, QKeySequence(Qt::CTRL | Qt::Key_V));
    menu->addSeparator();
    const std::string gotoLine = name("GotoLine"), find = name("Find"), replace = name("FindReplace");
    AddItem(menu, gotoLine.c_str(), "Goto Line", [this] { GotoLine1Click(); });
    AddItem(menu, find.c_str(), "Find", [this] { Find1Click(); }, QKeySequence(Qt::CTRL | Qt::Key_F));
    AddItem(menu, replace.c_str(), "Replace", [this] { FindReplace1Click(); });
    // The popup shows its shortcuts; the main menu's are the ones in force.
    for (QAction* a : menu->actions()) a->setShortcutContext(Qt::WidgetShortcut);
  }
}

QMenu* TVolmarIDE::BuildExamplesMenu(QMenu* parent) {
  QMenu* menu = parent->addMenu(QStringLiteral("Examples"));
  menu->menuAction()->setObjectName(QStringLiteral("Examples1"));
  // A missing folder yields an empty list, and the Examples submenu is then disabled.
  const QString folder = FromNativePath(KitExamplesDir());
  const QStringList names = QDir(folder).entryList({QStringLiteral("*.bas")}, QDir::Files, QDir::Name);
  for (const QString& name : names) {
    // Each item stores the file's absolute native path when the menu is built, not when the item
    // is chosen.
    const std::string path = ToNativePath(QDir(folder).absoluteFilePath(name));
    QAction* item = menu->addAction(name);
    // The object name uses the complete base name: "demo.bas" gives Example_demo, and "a.b.bas"
    // gives Example_a.b.
    item->setObjectName(QStringLiteral("Example_") + QFileInfo(name).completeBaseName());
    connect(item, &QAction::triggered, this, [this, path] { OpenExample(path); });
  }
  menu->menuAction()->setEnabled(!names.isEmpty());
  return menu;
}

void TVolmarIDE::BuildMainMenu() {
  // Menus appear in the menu bar in the order of these calls.
  BuildFileMenu();
  BuildPrintAndEditMenus();
  BuildExecuteAndToolsMenus();
  BuildOptionsAndHelp();
}

QMenu* TVolmarIDE::AddMenu(const char* name, const char* caption) {
  QMenu* menu = menuBar()->addMenu(Latin(caption));
  menu->menuAction()->setObjectName(Latin(name));
  return menu;
}

void TVolmarIDE::BuildFileMenu() {
  ShellCommands& c = commands_;
  QMenu* file = AddMenu("File1", "File");
  QMenu* models = file->addMenu(QStringLiteral("New Primary"));
  models->menuAction()->setObjectName(QStringLiteral("NewPrimary1"));
  for (const ModelTemplate& m : kModelTemplates) {
    // A template entry with an empty model name stands for a separator.
    if (!*m.model) {
      models->addSeparator();
      continue;
    }
    const std::string name = std::string("New") + m.model;
    const std::string templateName = m.fileName;
    // The template file name is copied into the lambda, so it outlives this loop.
    AddItem(models, name.c_str(), m.model, [&c, templateName] { c.NewPrimaryFromTemplate(templateName, true); });
  }
  file->setDefaultAction(AddItem(file, "OpenPrimary1", "Open Primary", [&c] { c.OpenPrimary1Click(); }));
  QMenu* recent = file->addMenu(QStringLiteral("Open Recent Primary"));
  recent->menuAction()->setObjectName(QStringLiteral("OpenRecentPrimary1"));
  // The recent items start with empty captions; ShowRecentPrimaries fills and enables them. Item n
  // is stored at index n − 1, and RecentClick receives the 1-based n.
  for (int n = 1; n <= kRecentCount; ++n) {
    const std::string name = "recent" + std::to_string(n);
    recentItems_[static_cast<size_t>(n - 1)] = AddItem(recent, name.c_str(), "", [&c, n] { c.RecentClick(n); });
  }
  BuildExamplesMenu(file);
  AddItem(file, "SavePrimary", "Save Primary", [&c] { c.SavePrimaryClick(); });
  AddItem(file, "SavePrimaryAs1", "Save Primary As", [&c] { c.SavePrimaryAs1Click(); });
  AddItem(file, "ClosePrimary", "Close Primary", [&c] { c.ClosePrimaryClick(); });
  file->addSeparator();
  AddItem(file, "NewSecondary", "New Secondary", [&c] { c.NewSecondaryClick(); });
  AddItem(file, "OpenSecondary1", "Open Secondary", [&c] { c.OpenSecondary1Click(); });
  AddItem(file, "SaveSecondary1", "Save Secondary", [&c] { c.SaveSecondary1Click(); });
  AddItem(file, "SaveSecondaryAs1", "Save Secondary As", [&c] { c.SaveSecondaryAs1Click(); });
  AddItem(file, "CloseSecondary1", "Close Secondary", [&c] { c.CloseSecondary1Click(); });
  file->addSeparator();
  AddItem(file, "SaveAll1", "Save All", [&c] { c.SaveAll1Click(); });
  AddItem(file, "CloseAll", "Close All", [&c] { c.CloseAllClick(); });
  file->addSeparator();
  AddItem(file, "Exit1", "Exit", [this] { Exit1Click(); });
}

void TVolmarIDE::BuildPrintAndEditMenus() {
  QMenu* print = AddMenu("Print1", "Print");
  print->setDefaultAction(AddItem(print, "PrintPrimary1", "Print Primary", [this] { PrintPrimary1Click(); }));
  AddItem(print, "PrintSecondary1", "Print Secondary", [this] { PrintSecondary1Click(); });
  AddItem(print, "PrintAll1", "Print All", [this] { PrintAll1Click(); });
  print->addSeparator();
  AddItem(print, "PrinterSetup1", "Printer Setup", [this] { PrinterSetup1Click(); });

  QMenu* edit = AddMenu("Edit1", "Edit");
  AddItem(edit, "Undo1", "Undo", [this] { Undo1Click(); }, QKeySequence(Qt::CTRL | Qt::Key_U));
  edit->addSeparator();
  AddItem(edit, "Cut1", "Cut", [this] { Cut1Click(); }, QKeySequence(Qt::CTRL | Qt::Key_X));
  AddItem(edit, "Copy1", "Copy", [this] { Copy1Click(); }, QKeySequence(Qt::CTRL | Qt::Key_C));
  AddItem(edit, "Paste1", "Paste", [this] { Paste1Click(); }, QKeySequence(Qt::CTRL | Qt::Key_V));
  edit->addSeparator();
  // Ctrl+G is only on the main menu; the popups' Goto Line item has no shortcut.
  AddItem(edit, "GotoLine1", "Goto Line", [this] { GotoLine1Click(); }, QKeySequence(Qt::CTRL | Qt::Key_G));
  AddItem(edit, "Find1", "Find", [this] { Find1Click(); }, QKeySequence(Qt::Key_F5));
  AddItem(edit, "FindReplace1", "Replace", [this] { FindReplace1Click(); }, QKeySequence(Qt::Key_F6));
  edit->addSeparator();
  AddItem(edit, "CompleteWord1", "Complete Word", [this] { CompleteWord1Click(); },
          QKeySequence(Qt::CTRL | Qt::Key_Space));
  AddItem(edit, "GoToDefinition1", "Go to Definition", [this] { GoToDefinition1Click(); }, QKeySequence(Qt::Key_F12));
  AddItem(edit, "GoBack1", "Go Back", [this] { GoBack1Click(); }, QKeySequence(Qt::ALT | Qt::Key_Left));
  AddItem(edit, "Outline1", "Outline", [this] { Outline1Click(); }, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
}

void TVolmarIDE::BuildExecuteAndToolsMenus() {
  QMenu* execute = AddMenu("Execute1", "Execute");
  execute->setDefaultAction(AddItem(execute, "CompileDebug1", "Compile and Debug", [this] { CompileDebug1Click(); }));
  AddItem(execute, "ConsoleOnly1", "Console Only", [this] { ConsoleOnly1Click(); });
  AddItem(execute, "DebugOnly1", "Debug Only", [this] { DebugOnly1Click(); });
  AddItem(execute, "CompileOnly1", "Compile Only", [this] { CompileOnly1Click(); });
  AddItem(execute, "FirmwareUpdate1", "Firmware Update", [this] { FirmwareUpdate1Click(); });

  QMenu* tools = AddMenu("Tools1", "Tools");
  AddItem(tools, "WAVtoINIconversion1", "WAV to INC or File conversion", [this] { WAVtoINIconversion1Click(); });
  AddItem(tools, "FlashTokenInterpreter1", "Flash Token Interpreter", nullptr);  // no action
  AddItem(tools, "SerialTerminal1", "Serial Terminal", [this] { SerialTerminal1Click(); });
}

void TVolmarIDE::BuildOptionsAndHelp() {
  // Options is an action directly on the menu bar, with no menu under it.
  QAction* options = menuBar()->addAction(QStringLiteral("Options"));
  options->setObjectName(QStringLiteral("Options1"));
  connect(options, &QAction::triggered, this, &TVolmarIDE::Options1Click);

  QMenu* help = AddMenu("Help1", "Help");
  AddItem(help, "About1", "About", [this] { About1Click(); });
  help->addSeparator();
  help->setDefaultAction(
      AddItem(help, "WinManualH", "Volmar Manual", [this] { WinManualHClick(); }, QKeySequence(Qt::Key_F1)));
  AddItem(help, "DosManualH", "DOS Tools Manual", [this] { DosManualHClick(); });
  AddItem(help, "ReleaseNotesH", "Release Notes", [this] { ReleaseNotesHClick(); });
  AddItem(help, "InstallAcrobat401", "Install Acrobat 4.0", [this] { InstallAcrobat401Click(); });
  help->addSeparator();
  AddItem(help, "UsingThisProgramH", "Using This Program", [this] { UsingThisProgramHClick(); });
}

// ---------------------------------------------------------------- commands

int TVolmarIDE::FocusedArea() const {
  // Returns −1 when no area has the focus, for example while a dialog holds it. The edit commands
  // below then do nothing.
  for (int a = 0; a < kAreaCount; ++a)
    if (areas_[static_cast<size_t>(a)]->hasFocus()) return a;
  return -1;
}

void TVolmarIDE::Undo1Click() {
  if (const int a = FocusedArea(); a >= 0) Area(a)->undo();
}
void TVolmarIDE::Cut1Click() {
  if (const int a = FocusedArea(); a >= 0) Area(a)->cut();
}
void TVolmarIDE::Copy1Click() {
  if (const int a = FocusedArea(); a >= 0) Area(a)->copy();
}
void TVolmarIDE::Paste1Click() {
  if (const int a = FocusedArea(); a >= 0) Area(a)->paste();
}

// ---------------------------------------------------------------- goto, find, replace

void TVolmarIDE::GotoLine1Click() {
  const int a = FocusedArea();
  if (a < 0) return;
  TSourceEdit* area = Area(a);
  const QTextCursor caret = area->textCursor();
  // The caret's line counts from 0, while the dialog's starting entry is line + 1.
  const int line = caret.blockNumber();
  gotoLine_->Prepare(QString::fromStdString(GotoPositionText(a == kPrimaryArea, line, caret.positionInBlock())),
                     QString::number(line + 1));
  if (dialogs_.Exec(*gotoLine_) != QDialog::Accepted) return;
  // The typed text goes through AtolValue, and GotoTargetLine maps it against the area's line
  // count to the 0-based line that SelectLine takes.
  const long entered = AtolValue(gotoLine_->Entry().toStdString());
  area->SelectLine(GotoTargetLine(entered, area->blockCount()));
}

void TVolmarIDE::Find1Click() {
  // The primary area is chosen only when it has the focus; otherwise the current secondary page is
  // searched, even when no area has the focus.
  findReplace_.StartFind(Area(kPrimaryArea)->hasFocus() ? kPrimaryArea : CurrentSecondaryArea());
  findDialog_->show();
  findDialog_->raise();
  findDialog_->activateWindow();
}

void TVolmarIDE::FindReplace1Click() {
  findReplace_.StartReplace(Area(kPrimaryArea)->hasFocus() ? kPrimaryArea : CurrentSecondaryArea());
  replaceDialog_->show();
  replaceDialog_->raise();
  replaceDialog_->activateWindow();
}

// Find and replace reach the areas through this EditArea interface.
EditArea& TVolmarIDE::SearchArea(int area) { return *Area(area); }

// ---------------------------------------------------------------- language features

void TVolmarIDE::CompleteWord1Click() { assist_->Complete(); }
void TVolmarIDE::GoToDefinition1Click() { assist_->GoToDefinition(); }
void TVolmarIDE::GoBack1Click() { assist_->GoBack(); }
void TVolmarIDE::Outline1Click() { assist_->ShowOutline(); }

void TVolmarIDE::FocusSearchArea(int area) {
  // Called while a search dialog may be the active window; activating the main window first lets
  // the area take the focus.
  activateWindow();
  FocusArea(area);
}

void TVolmarIDE::CloseReplaceDialog() { replaceDialog_->close(); }

// Shown without exec, so the replace flow continues through the Answered signal.
void TVolmarIDE::ShowReplaceAsk() {
  replaceAsk_->show();
  replaceAsk_->raise();
}

// ---------------------------------------------------------------- printing

QPrinter& TVolmarIDE::Printer() {
  // Created on first use and then kept, so settings from Printer Setup carry over to later prints.
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *printer_;
}

void TVolmarIDE::PrinterSetup1Click() { dialogs_.SetupPrinter(Printer()); }

void TVolmarIDE::Print(PrintCommand command) {
  // The areas are chosen by the focus the command found, before the print
  // dialog took it.
  const int focused = FocusedArea();
  if (!dialogs_.ChoosePrinter(Printer())) return;
  std::array<std::string, kAreaCount> names;
  std::array<bool, kAreaCount> hasText{};
  for (int a = 0; a < kAreaCount; ++a) {
    names[static_cast<size_t>(a)] = commands_.Area(a).fileName;
    // An empty document marks the area as having no text, which PrintJobsFor takes into account.
    hasText[static_cast<size_t>(a)] = !Area(a)->document()->isEmpty();
  }
  std::vector<AreaPrint> areas;
  // PrintJobsFor decides which areas to print and their titles from the command, the earlier
  // focus, the file names and the text flags.
  for (const PrintJob& job : PrintJobsFor(command, focused, names, hasText))
    areas.push_back({FromNativePath(job.title), Area(job.area)->toPlainText()});
  // Every job is printed in the primary area's font.
  if (!PrintAreas(Printer(), Area(kPrimaryArea)->font(), areas)) dialogs_.ShowError(kPrinterError);
}

// ---------------------------------------------------------------- help and tools

void TVolmarIDE::OpenManual(const char* fileName) {
  // Whatever the desktop makes of it is all the user sees.
  const std::string path = ManualPath(commands_.StartDir(), fileName, KitDocsDir());
  // The manual path is built from the start directory, the file name and the kit docs directory.
  QDesktopServices::openUrl(QUrl::fromLocalFile(FromNativePath(path)));
}

void TVolmarIDE::WinManualHClick() { OpenManual(kVolmarManual); }
void TVolmarIDE::DosManualHClick() { OpenManual(kToolsManual); }
void TVolmarIDE::ReleaseNotesHClick() { OpenManual(kReleaseNotes); }
void TVolmarIDE::About1Click() { dialogs_.Exec(*about_); }
void TVolmarIDE::UsingThisProgramHClick() { dialogs_.Exec(*using_); }
void TVolmarIDE::InstallAcrobat401Click() { dialogs_.Exec(*acroRead_); }
void TVolmarIDE::SerialTerminal1Click() { dialogs_.Inform(kSerialTerminalCaption, kSerialTerminalMessage); }
void TVolmarIDE::FirmwareUpdate1Click() { dialogs_.Exec(*image_); }

void TVolmarIDE::WAVtoINIconversion1Click() {
  // The dialog is modal; afterwards the focus goes to the secondary page that is now shown.
  dialogs_.Exec(*wav_);
  FocusArea(CurrentSecondaryArea());
}

// ---------------------------------------------------------------- files

void TVolmarIDE::OpenFromCommandLine(const std::string& path) {
  // Relative paths from the command line are made absolute before opening.
  commands_.OpenPrimaryPath(AbsolutePath(path), false);
}

void TVolmarIDE::OpenExample(const std::string& path) {
  // A modified primary blocks the example whenever ClosePrimaryArea returns true; an unmodified
  // primary is replaced directly.
  if (AreaModified(kPrimaryArea) && commands_.ClosePrimaryArea()) return;
  commands_.OpenPrimaryPath(path, false);
}

void TVolmarIDE::StartCompile(bool compileAndDebug) {
  // When the shell commands refuse the compile, no request is made.
  if (!commands_.StartCompile(compileAndDebug)) return;
  // The request takes the primary file name and the two optimisation choices from the options
  // dialog as they stand now.
  CompileRequest request;
  request.primaryPath = commands_.Area(kPrimaryArea).fileName;
  request.optimizeJumps = options_->OptimizeJumps();
  request.optimizeAssignments = options_->OptimizeAssignments();
  request.compileAndDebug = commands_.CompileAndDebug();
  compile_->Start(request);
}

void TVolmarIDE::ShowDebugger() {
  // Prepares the hand-off from the current settings and the primary file each time, whichever
  // debugger is set.
  PrepareDebugger(*debugger_, commands_.Settings(), commands_.Area(kPrimaryArea).fileName);
  debugger_->ShowDebugger();
}

void TVolmarIDE::DebugOnly1Click() { ShowDebugger(); }

void TVolmarIDE::Options1Click() { dialogs_.Exec(*options_); }

void TVolmarIDE::Exit1Click() {
  // close() leads to closeEvent, which runs CloseAllClick a second time.
  commands_.CloseAllClick();
  close();
}

void TVolmarIDE::closeEvent(QCloseEvent* event) {
  // Closing asks about modified areas once more, and then the program
  // ends whatever the answers.
  commands_.CloseAllClick();
  // Accepted whatever the answers were, so the window always closes.
  event->accept();
  // These dialogs are shown modelessly, so they are hidden here rather than left open.
  for (QWidget* form : std::initializer_list<QWidget*>{compile_, options_, findDialog_, replaceDialog_, replaceAsk_})
    form->hide();
  emit Closed();
}

// ---------------------------------------------------------------- hints

void TVolmarIDE::ShowHintOf(int area) {
  // Exactly one area, or none for −1, shows its hint as a tooltip. hintShown_ records the choice
  // so that SetAreaHint can follow it.
  for (int a = 0; a < kAreaCount; ++a) {
    hintShown_[static_cast<size_t>(a)] = a == area;
    Area(a)->setToolTip(a == area ? hints_[static_cast<size_t>(a)] : QString());
  }
}

// ---------------------------------------------------------------- ShellView

std::string TVolmarIDE::AreaBytes(int area) const { return Area(area)->FileBytes(); }

void TVolmarIDE::SetAreaBytes(int area, const std::string& bytes) { Area(area)->SetFileBytes(bytes); }

bool TVolmarIDE::AreaModified(int area) const { return Area(area)->document()->isModified(); }

void TVolmarIDE::SetAreaModified(int area, bool modified) { Area(area)->document()->setModified(modified); }

void TVolmarIDE::SetAreaReadOnly(int area, bool readOnly) { Area(area)->setReadOnly(readOnly); }

void TVolmarIDE::SetAreaHint(int area, const std::string& hint) {
  hints_[static_cast<size_t>(area)] = FromNativePath(hint);
  // A new hint shows at once only when that area's hint is the one currently shown; otherwise it
  // is only stored.
  Area(area)->setToolTip(hintShown_[static_cast<size_t>(area)] ? hints_[static_cast<size_t>(area)] : QString());
}

void TVolmarIDE::FocusArea(int area) {
  // Secondary area a is page a − 1, so that page is shown before the area takes the focus.
  if (area > kPrimaryArea) secondTab_->setCurrentIndex(area - 1);
  Area(area)->setFocus(Qt::OtherFocusReason);
}

void TVolmarIDE::SetWindowCaption(const std::string& caption) { setWindowTitle(FromNativePath(caption)); }

void TVolmarIDE::SetPrimaryTabCaption(const std::string& caption) { primTab_->setTabText(0, FromNativePath(caption)); }

int TVolmarIDE::SecondaryPage() const { return secondTab_->currentIndex(); }

void TVolmarIDE::ShowSecondaryPage(int page) { secondTab_->setCurrentIndex(page); }

void TVolmarIDE::ShowRecentPrimaries(const RecentPrimaries& recent) {
  for (int i = 0; i < kRecentCount; ++i) {
    QAction* item = recentItems_[static_cast<size_t>(i)];
    const std::string& entry = recent[static_cast<size_t>(i)];
    // A path may hold "&": shown as it is, not as an accelerator.
    item->setText(FromNativePath(entry).replace(QLatin1Char('&'), QStringLiteral("&&")));
    // An empty entry leaves the item disabled with an empty caption.
    item->setEnabled(!entry.empty());
  }
}

void TVolmarIDE::SelectAreaLine(int area, int line) {
  // A secondary area takes the focus only on the page shown: show it first.
  if (area > kPrimaryArea) secondTab_->setCurrentIndex(area - 1);
  // The line counts from 0; SelectLine selects the last line when the number lies beyond the text.
  Area(area)->SelectLine(line);
  // From the compile dialog: the main window becomes the active one (the
  // dialog stays in front of it).
  activateWindow();
  Area(area)->setFocus(Qt::OtherFocusReason);
}

void TVolmarIDE::SetAreaReportMarks(int area, const std::vector<int>& errorLines,
                                    const std::vector<int>& warningLines) {
  // Each call replaces that area's report marks.
  Area(area)->SetReportMarks(errorLines, warningLines);
}

}  // namespace volide
