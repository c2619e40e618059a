// Program start and the main window: first start, the window's controls,
// menus and captions, hints, the Edit commands by focus, the command line,
// and closing with Close All twice.
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>

#include "command_line.h"
#include "compile_dlg.h"
#include "harness.h"
#include "options_dlg.h"
#include "source_edit.h"
#include "volmar_ide.h"

namespace volide::test {

class StartTest : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<WindowFixture> f_;
  // Finds an action anywhere under the main window by object name. It returns null when absent, so
  // callers check it before use where needed.
  QAction* Item(const char* name) { return f_->Window().findChild<QAction*>(QString::fromLatin1(name)); }

 private slots:
  void init() { f_ = std::make_unique<WindowFixture>(); }
  void cleanup() { f_.reset(); }

  void FirstStartWithAnEmptySettingsFile() {
    // An empty settings file, not a missing one. Starting must neither fail on it nor write to it.
    f_->Write("Volmar.INI", "");
    TVolmarIDE& w = f_->Open();
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Merriwell  Volmar IDE"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Volmar Integrated Development Environment"));
    const ShellSettings& s = w.Commands().Settings();
    QCOMPARE(s.comPort, 1);
    QCOMPARE(s.comSpeed + s.consIn + s.volmarRegFormat + s.revPrompt + s.verSave, 0);
    // All eight recent-file items exist, disabled and blank.
    for (int n = 1; n <= 8; ++n) {
      QAction* item = Item(("recent" + std::to_string(n)).c_str());
      QVERIFY(item);
      QVERIFY(!item->isEnabled());
      QVERIFY(item->text().isEmpty());
    }
    // Every area starts with the name "?", empty, unmodified and editable.
    for (int a = 0; a < kAreaCount; ++a) {
      QCOMPARE(w.Commands().Area(a).fileName, std::string("?"));
      QVERIFY(w.Area(a)->toPlainText().isEmpty());
      QVERIFY(!w.AreaModified(a));
      QVERIFY(!w.Area(a)->isReadOnly());
    }
    // Nothing written by merely starting.
    QCOMPARE(f_->Read("Volmar.INI"), std::string());
  }

  void EveryControlCarriesItsName() {
    TVolmarIDE& w = f_->Open();
    QCOMPARE(w.objectName(), QStringLiteral("VolmarIDE"));
    auto* prim = w.findChild<QTabWidget*>(QStringLiteral("Primtab"));
    auto* second = w.findChild<QTabWidget*>(QStringLiteral("SecondTab"));
    QVERIFY(prim && second && w.findChild<QSplitter*>(QStringLiteral("Splitter1")));
    QCOMPARE(prim->count(), 1);
    QCOMPARE(prim->tabText(0), QStringLiteral("PSF: Primary Source File"));
    QCOMPARE(prim->widget(0)->objectName(), QStringLiteral("PrimarySource"));
    // There are eight secondary tabs. Tab p is labelled SSF(p+1), but its widget is named
    // SecondSource(p+2): tab 0 shows "SSF1" and holds "SecondSource2".
    QCOMPARE(second->count(), 8);
    for (int p = 0; p < 8; ++p) {
      QCOMPARE(second->tabText(p), QStringLiteral("SSF%1").arg(p + 1));
      QCOMPARE(second->widget(p)->objectName(), QStringLiteral("SecondSource%1").arg(p + 2));
    }
    QVERIFY(w.findChild<QMenu*>(QStringLiteral("PrimaryPopup")));
    QVERIFY(w.findChild<QMenu*>(QStringLiteral("SecondaryPopup")));
    QVERIFY(w.findChild<TCompileDlg*>());
    QVERIFY(w.findChild<TOptionsDlg*>());
  }

  void MainMenuHasTheItemsShortcutsAndDefaults() {
    TVolmarIDE& w = f_->Open();
    QStringList top;
    for (QAction* a : w.menuBar()->actions()) top << a->text();
    QCOMPARE(top, QStringList({"File", "Print", "Edit", "Execute", "Tools", "Options", "Help"}));

    struct Expect {
      const char* name;
      const char* caption;
      QKeySequence shortcut;
    };
    // The expected object name, caption and shortcut of each item, where {} means no shortcut.
    // Find is F5 here, while the primary popup checked below shows Find with Ctrl+F.
    const Expect items[] = {
        {"OpenPrimary1", "Open Primary", {}},        {"SavePrimary", "Save Primary", {}},
        {"SavePrimaryAs1", "Save Primary As", {}},   {"ClosePrimary", "Close Primary", {}},
        {"NewSecondary", "New Secondary", {}},       {"OpenSecondary1", "Open Secondary", {}},
        {"SaveSecondary1", "Save Secondary", {}},    {"SaveSecondaryAs1", "Save Secondary As", {}},
        {"CloseSecondary1", "Close Secondary", {}},  {"SaveAll1", "Save All", {}},
        {"CloseAll", "Close All", {}},               {"Exit1", "Exit", {}},
        {"PrintPrimary1", "Print Primary", {}},      {"PrinterSetup1", "Printer Setup", {}},
        {"Undo1", "Undo", QKeySequence("Ctrl+U")},   {"Cut1", "Cut", QKeySequence("Ctrl+X")},
        {"Copy1", "Copy", QKeySequence("Ctrl+C")},   {"Paste1", "Paste", QKeySequence("Ctrl+V")},
        {"GotoLine1", "Goto Line", QKeySequence("Ctrl+G")}, {"Find1", "Find", QKeySequence("F5")},
        {"FindReplace1", "Replace", QKeySequence("F6")},    {"CompileDebug1", "Compile and Debug", {}},
        {"ConsoleOnly1", "Console Only", {}},        {"DebugOnly1", "Debug Only", {}},
        {"CompileOnly1", "Compile Only", {}},        {"FirmwareUpdate1", "Firmware Update", {}},
        {"WAVtoINIconversion1", "WAV to INC or File conversion", {}},
        {"FlashTokenInterpreter1", "Flash Token Interpreter", {}},
        {"SerialTerminal1", "Serial Terminal", {}},  {"Options1", "Options", {}},
        {"About1", "About", {}},                     {"WinManualH", "Volmar Manual", QKeySequence("F1")},
        {"DosManualH", "DOS Tools Manual", {}},      {"ReleaseNotesH", "Release Notes", {}},
        {"InstallAcrobat401", "Install Acrobat 4.0", {}}, {"UsingThisProgramH", "Using This Program", {}},
    };
    for (const Expect& e : items) {
      QAction* a = Item(e.name);
      QVERIFY2(a, e.name);
      QCOMPARE(a->text(), QString::fromLatin1(e.caption));
      QCOMPARE(a->shortcut(), e.shortcut);
    }
    // The File, Execute, Print and Help menus each have a default action.
    auto* file = qobject_cast<QMenu*>(Item("File1")->menu());
    QCOMPARE(file->defaultAction(), Item("OpenPrimary1"));
    QCOMPARE(qobject_cast<QMenu*>(Item("Execute1")->menu())->defaultAction(), Item("CompileDebug1"));
    QCOMPARE(qobject_cast<QMenu*>(Item("Print1")->menu())->defaultAction(), Item("PrintPrimary1"));
    QCOMPARE(qobject_cast<QMenu*>(Item("Help1")->menu())->defaultAction(), Item("WinManualH"));

    QStringList models;
    // NewPrimary1's submenu lists the models, with a separator recorded as "-".
    for (QAction* a : Item("NewPrimary1")->menu()->actions()) models << (a->isSeparator() ? "-" : a->text());
    QCOMPARE(models, QStringList({"NX25", "NX20", "NX10", "NX40", "NX30", "-", "VM60", "VM50", "VM40", "VM35",
                                  "VM30", "VM20", "VM10"}));

    QStringList popup;
    auto* primaryPopup = w.findChild<QMenu*>(QStringLiteral("PrimaryPopup"));
    for (QAction* a : primaryPopup->actions())
      popup << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->shortcut().isEmpty() ? "" : " " + a->shortcut().toString()));
    QCOMPARE(popup, QStringList({"New Primary", "Open Primary", "Save Primary", "Save Primary As", "Close Primary",
                                 "-", "Print Primary", "-", "Undo Ctrl+U", "Cut Ctrl+X", "Copy Ctrl+C",
                                 "Paste Ctrl+V", "-", "Goto Line", "Find Ctrl+F", "Replace"}));
    QCOMPARE(primaryPopup->defaultAction()->text(), QStringLiteral("Open Primary"));
    auto* secondaryPopup = w.findChild<QMenu*>(QStringLiteral("SecondaryPopup"));
    QCOMPARE(secondaryPopup->actions().first()->text(), QStringLiteral("New Secondary"));
    QCOMPARE(secondaryPopup->defaultAction()->text(), QStringLiteral("Open Secondary"));
  }

  void EditCommandsActOnTheFocusedArea() {
    TVolmarIDE& w = f_->Open();
    w.Area(0)->setPlainText("primary");
    w.Area(3)->setPlainText("third");
    // Secondary tab p holds area p + 1, as the hint test also relies on, so index 2 shows area 3
    // before it is focused.
    w.SecondTab()->setCurrentIndex(2);
    w.Area(3)->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return w.Area(3)->hasFocus(); }));
    QCOMPARE(w.FocusedArea(), 3);
    w.Area(3)->selectAll();
    // Cut empties area 3 only; area 0 keeps its text. Undo then restores area 3.
    Trigger(&w, "Cut1");
    QVERIFY(w.Area(3)->toPlainText().isEmpty());
    QCOMPARE(w.Area(0)->toPlainText(), QStringLiteral("primary"));
    Trigger(&w, "Undo1");
    QCOMPARE(w.Area(3)->toPlainText(), QStringLiteral("third"));

    // With the focus outside the areas, they do nothing.
    w.findChild<QTabWidget*>(QStringLiteral("SecondTab"))->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return !w.Area(3)->hasFocus(); }));
    // With focus on the tab widget, FocusedArea is -1. Cut then leaves area 0 untouched despite
    // its selection.
    QCOMPARE(w.FocusedArea(), -1);
    w.Area(0)->selectAll();
    Trigger(&w, "Cut1");
    QCOMPARE(w.Area(0)->toPlainText(), QStringLiteral("primary"));
  }

  void HintsFollowTheNotebooksAndTheFocus() {
    TVolmarIDE& w = f_->Open();
    f_->Write("a.bas", "A\n");
    f_->Write("b.lib", "B\n");
    QVERIFY(w.Commands().OpenPrimaryPath(f_->Path("a.bas"), false));
    f_->dialogs.files.push_back({true, f_->Path("b.lib")});
    Trigger(&w, "OpenSecondary1");
    const QString a = QString::fromStdString(f_->Path("a.bas")), b = QString::fromStdString(f_->Path("b.lib"));

    auto* prim = w.findChild<QTabWidget*>(QStringLiteral("Primtab"));
    // Clicking the primary tab shows the primary path as area 0's hint and clears area 1's.
    // Clicking the first secondary tab swaps them. Entering any area clears every hint, including
    // those of both notebooks.
    emit prim->tabBarClicked(0);
    QCOMPARE(w.Area(0)->toolTip(), a);
    QVERIFY(w.Area(1)->toolTip().isEmpty());
    emit w.SecondTab()->tabBarClicked(0);
    QVERIFY(w.Area(0)->toolTip().isEmpty());
    QCOMPARE(w.Area(1)->toolTip(), b);
    emit w.Area(4)->Entered();
    for (int i = 0; i < kAreaCount; ++i) QVERIFY(w.Area(i)->toolTip().isEmpty());
    QVERIFY(prim->toolTip().isEmpty() && w.SecondTab()->toolTip().isEmpty());
  }

  void ExitAsksTwiceAndTheProgramEnds() {
    TVolmarIDE& w = f_->Open();
    QSignalSpy closed(&w, &TVolmarIDE::Closed);
    w.Area(0)->insertPlainText("changed");
    QVERIFY(w.AreaModified(0));
    // Both answers are Cancel, yet the question comes twice and the window still closes. Exit runs
    // Close All twice, and Cancel does not stop it.
    f_->dialogs.confirms = {Answer::Cancel, Answer::Cancel};
    Trigger(&w, "Exit1");
    // The modified primary has no file, so its name shows as "?".
    const std::string q = "Primary Source File: ? has been modified. Do you want to save it?";
    QCOMPARE(f_->dialogs.questions, std::vector<std::string>({q, q}));
    QCOMPARE(closed.count(), 1);
    QVERIFY(!w.isVisible());
  }

  void ClosingTheWindowRunsCloseAll() {
    TVolmarIDE& w = f_->Open();
    QSignalSpy closed(&w, &TVolmarIDE::Closed);
    w.Area(2)->insertPlainText("changed");
    f_->dialogs.confirms = {Answer::No};
    // Closing the window asks once about the modified secondary area. The answer No lets it close,
    // and Closed is emitted once.
    w.close();
    QCOMPARE(f_->dialogs.questions,
             std::vector<std::string>({"Seconday Source File: ? has been modified. Do you want to save it?"}));
    QCOMPARE(closed.count(), 1);
  }

  void CommandLineOpensTheFileAsPrimary() {
    struct Case {
      std::vector<std::string> args;
      CommandLine::Mode mode;
      std::string file;
    };
    // With no arguments the window opens with no file. "--" ends the options, so "-odd.bas" is
    // taken as a file. --compile without a file, two files, or an unknown option all give Usage,
    // whose file is not compared.
    const Case cases[] = {
        {{}, CommandLine::Mode::Window, ""},
        {{"demo.bas"}, CommandLine::Mode::Window, "demo.bas"},
        {{"--", "-odd.bas"}, CommandLine::Mode::Window, "-odd.bas"},
        {{"--help"}, CommandLine::Mode::Help, ""},
        {{"--compile", "x.bas"}, CommandLine::Mode::Compile, "x.bas"},
        {{"--compile"}, CommandLine::Mode::Usage, ""},
        {{"a.bas", "b.bas"}, CommandLine::Mode::Usage, ""},
        {{"--frobnicate"}, CommandLine::Mode::Usage, ""},
    };
    for (const Case& c : cases) {
      const CommandLine line = ParseCommandLine(c.args);
      QCOMPARE(line.mode, c.mode);
      if (c.mode != CommandLine::Mode::Usage) QCOMPARE(line.file, c.file);
    }

    f_->Write("prog.bas", "FUNCTION NONE MAIN\r\n");
    TVolmarIDE& w = f_->Open();
    // The current directory is switched so the relative "prog.bas" resolves inside the fixture
    // folder. It is restored right after, so later code sees the old directory.
    const std::string saved = QDir::currentPath().toStdString();
    QVERIFY(QDir::setCurrent(QString::fromStdString(f_->Path(""))));
    w.OpenFromCommandLine("prog.bas");
    QVERIFY(QDir::setCurrent(QString::fromStdString(saved)));
    const std::string path = f_->Path("prog.bas");
    QCOMPARE(w.Commands().Area(0).fileName, path);
    QCOMPARE(w.windowTitle(), QString::fromStdString("Volmar IDE: " + path));
    QCOMPARE(w.findChild<QTabWidget*>(QStringLiteral("Primtab"))->tabText(0), QString::fromStdString(path));
    // The file's CRLF line end reaches the area as a plain "\n".
    QCOMPARE(w.Area(0)->toPlainText(), QStringLiteral("FUNCTION NONE MAIN\n"));
    // The opened file becomes the first recent entry and is enabled.
    QCOMPARE(Item("recent1")->text(), QString::fromStdString(path));
    QVERIFY(Item("recent1")->isEnabled());
  }

  void APathLongerThan150CharactersIsRefused() {
    TVolmarIDE& w = f_->Open();
    // The 160 x's alone exceed 150 characters. The path must be refused with one error, leaving
    // the area named "?" and the recent list empty.
    const std::string longName = f_->Path(std::string(160, 'x') + ".bas");
    w.OpenFromCommandLine(longName);
    QCOMPARE(f_->dialogs.errors.size(), size_t(1));
    QVERIFY(f_->dialogs.errors[0].find("longer than 150 characters") != std::string::npos);
    QCOMPARE(w.Commands().Area(0).fileName, std::string("?"));
    QVERIFY(!Item("recent1")->isEnabled());
  }
};

VOLIDE_TEST_CLASS(StartTest);

}  // namespace volide::test

#include "start_test.moc"
