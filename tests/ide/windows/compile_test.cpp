// The Execute menu and the compile dialog: the save question, the run and
// its report and counters, the Ok/Debug caption, the hand-over to the
// debugger, report marks, and the double-click on a report line.
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>

#include "compile_dlg.h"
#include "harness.h"
#include "settings_store.h"
#include "source_edit.h"
#include "volmar_ide.h"

namespace volide::test {

namespace {

const char* const kClean =
    "LIBRARY VOLMAR.LIB\r\nFUNCTION NONE MAIN\r\nBEGIN\r\n  PRINTS ( \"hi\" )\r\nENDFUNCTION\r\n";
// Line 4 (from 0) names a variable that does not exist; line 5 draws a
// warning (a GOSUB); line 2 brings in a file with an error on its line 1.
const char* const kFaulty =
    "LIBRARY VOLMAR.LIB\r\nGLOBAL WORD A\r\nINCLUDE part.inc\r\nFUNCTION NONE MAIN\r\nBEGIN\r\n"
    "  LET ( A NOSUCH )\r\n: S\r\n  GOSUB S\r\nENDFUNCTION\r\n";
const char* const kPart = "; a part\r\nGLOBAL NOTYPE B\r\n";

}  // namespace

class CompileTest : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<WindowFixture> f_;
  TVolmarIDE& W() { return f_->Window(); }
  TCompileDlg* Dlg() { return W().CompileDlg(); }
  QString Label(const char* name) { return Dlg()->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
  QPushButton* Ok() { return Dlg()->findChild<QPushButton*>(QStringLiteral("CompileOK")); }
  std::string P(const std::string& name) { return f_->Path(name); }

  void OpenProgram(const char* source) {
    f_->Write("p.bas", source);
    f_->Write("part.inc", kPart);
    QVERIFY(W().Commands().OpenPrimaryPath(P("p.bas"), false));
  }
  int LineIndexOf(const std::string& start) {
    const auto& lines = Dlg()->ReportLines();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(start, 0) == 0) return static_cast<int>(i);
    return -1;
  }
  void DoubleClickReportLine(int index) {
    auto* memo = Dlg()->findChild<QPlainTextEdit*>(QStringLiteral("CompileOutM"));
    QTextCursor c(memo->document()->findBlockByNumber(index));
    memo->setTextCursor(c);
    memo->ensureCursorVisible();
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton, {}, memo->cursorRect(c).center());
  }
  static QString SelectedLine(TSourceEdit* area) { return area->textCursor().selectedText(); }

 private slots:
  void init() {
    f_ = std::make_unique<WindowFixture>();
    f_->Open();
  }
  void cleanup() { f_.reset(); }

  void CompileOnlyAsksNothingAndKeepsOk() {
    OpenProgram(kClean);
    const QString cwd = QDir::currentPath();
    Trigger(&W(), "CompileOnly1");
    QVERIFY(f_->dialogs.questions.empty());
    QVERIFY(Dlg()->isVisible());
    QCOMPARE(Dlg()->windowTitle(), QStringLiteral("Compile Kestrel Program:"));
    QCOMPARE(Dlg()->ReportLines().front(), std::string("KESTREL compiler for WINDOWS"));
    auto* memo = Dlg()->findChild<QPlainTextEdit*>(QStringLiteral("CompileOutM"));
    QCOMPARE(memo->document()->blockCount(), static_cast<int>(Dlg()->ReportLines().size()));
    QCOMPARE(memo->document()->firstBlock().text(), QStringLiteral("KESTREL compiler for WINDOWS"));
    QCOMPARE(Label("ErrorCountL"), QStringLiteral("0"));
    QCOMPARE(Label("WarningCountL"), QStringLiteral("0"));
    QCOMPARE(Label("LineCountL"), QStringLiteral("2"));
    QVERIFY(Ok()->isEnabled());
    QCOMPARE(Ok()->text(), QStringLiteral("Ok"));
    // The outputs lie beside the source; the working directory is back.
    QVERIFY(QFile::exists(QString::fromStdString(P("p.tkn"))));
    QVERIFY(QFile::exists(QString::fromStdString(P("p.sym"))));
    QCOMPARE(QDir::currentPath(), cwd);
    Trigger(Dlg(), "CompileOK");
    QVERIFY(!Dlg()->isVisible());
    QVERIFY(f_->debugger.calls.empty());
  }

  void CompileAndDebugHandsTheProgramToTheDebugger() {
    OpenProgram(kClean);
    Trigger(&W(), "CompileDebug1");
    QCOMPARE(Ok()->text(), QStringLiteral("Debug"));
    Trigger(Dlg(), "CompileOK");
    QVERIFY(!Dlg()->isVisible());
    // Automatic settings on a fresh debugger: 99 becomes 2 and 1, set
    // before the loader runs.
    QCOMPARE(f_->debugger.calls,
             std::vector<std::string>({"format 2", "speed 1", "load " + P("p.tkn"), "download 1", "show"}));
    QCOMPARE(f_->debugger.formatWhenLoaded, volmar::RegisterFormat::VM30);
  }

  void CompileAndDebugWithAnErrorStaysOk() {
    OpenProgram(kFaulty);
    Trigger(&W(), "CompileDebug1");
    QVERIFY(Dlg()->CompileFailed());
    QCOMPARE(Label("ErrorCountL"), QStringLiteral("2"));
    QCOMPARE(Label("WarningCountL"), QStringLiteral("1"));
    QCOMPARE(Ok()->text(), QStringLiteral("Ok"));
    // The lines with reports are marked in the areas that hold them.
    QCOMPARE(W().Area(0)->ErrorLines(), QSet<int>({5}));
    QCOMPARE(W().Area(0)->WarningLines(), QSet<int>({7}));
    Trigger(Dlg(), "CompileOK");
    QVERIFY(f_->debugger.calls.empty());
    // Cancel fails the run as well.
    OpenProgram(kClean);
    Trigger(&W(), "CompileDebug1");
    Trigger(Dlg(), "CompCancelB");
    QVERIFY(Dlg()->CompileFailed());
    QVERIFY(f_->debugger.calls.empty());
  }

  void TheSaveQuestionComesFirst() {
    OpenProgram(kClean);
    QTextCursor c = W().Area(0)->textCursor();
    c.movePosition(QTextCursor::End);
    c.insertText("; edited\n");
    f_->dialogs.confirms = {Answer::Cancel};
    Trigger(&W(), "CompileDebug1");
    QCOMPARE(f_->dialogs.questions.at(0),
             std::string("Compiling Requires All Source Files be Saved. Do You Want to Save Them?"));
    QVERIFY(!Dlg()->isVisible());
    QVERIFY(Dlg()->ReportLines().empty());

    f_->dialogs.confirms = {Answer::Yes};
    Trigger(&W(), "CompileOnly1");
    QVERIFY(f_->Read("p.bas").find("; edited\r\n") != std::string::npos);
    QVERIFY(!W().AnyAreaModified());
    QVERIFY(Dlg()->isVisible());
    QCOMPARE(Ok()->text(), QStringLiteral("Ok"));
  }

  void DoubleClickOnAReportLineSelectsTheSourceLine() {
    OpenProgram(kFaulty);
    W().ShowSecondaryPage(4);
    f_->dialogs.files.push_back({true, P("part.inc")});
    Trigger(&W(), "OpenSecondary1");
    W().ShowSecondaryPage(0);
    Trigger(&W(), "CompileOnly1");

    // "/…/p.bas(5) " in the primary area.
    const int primaryLine = LineIndexOf(P("p.bas") + "(5)");
    QVERIFY(primaryLine > 0);
    DoubleClickReportLine(primaryLine);
    QCOMPARE(SelectedLine(W().Area(0)), QStringLiteral("  LET ( A NOSUCH )"));
    QVERIFY(QTest::qWaitFor([&] { return W().Area(0)->hasFocus(); }));

    // The include file's line, named in upper case, in SSF5: its page comes to the front.
    const int includeLine = LineIndexOf(P("PART.INC") + "(1)");
    QVERIFY(includeLine > 0);
    DoubleClickReportLine(includeLine);
    QCOMPARE(W().SecondaryPage(), 4);
    QCOMPARE(SelectedLine(W().Area(5)), QStringLiteral("GLOBAL NOTYPE B"));
    QCOMPARE(W().Area(5)->ErrorLines(), QSet<int>({1}));

    // The message line under a header names no area: nothing moves.
    W().Area(0)->moveCursor(QTextCursor::Start);
    DoubleClickReportLine(primaryLine + 2);
    QVERIFY(!W().Area(0)->textCursor().hasSelection());

    // The name compares without regard to case; a number past the end
    // selects the last line.
    QString upper = QString::fromStdString(P("p.bas")).toUpper();
    QVERIFY(W().Commands().GoToReportLine(upper.toStdString() + "(0) "));
    QCOMPARE(SelectedLine(W().Area(0)), QStringLiteral("LIBRARY VOLMAR.LIB"));
    QVERIFY(W().Commands().GoToReportLine(P("p.bas") + "(999)"));
    QCOMPARE(W().Area(0)->textCursor().blockNumber(), W().Area(0)->blockCount() - 1);
  }

  void APathWithABracketMatchesNoArea() {
    QVERIFY(QDir().mkpath(QString::fromStdString(P("a(1)"))));
    f_->Write("a(1)/p.bas", "LIBRARY VOLMAR.LIB\r\nGLOBAL NOTYPE X\r\n");
    QVERIFY(W().Commands().OpenPrimaryPath(P("a(1)/p.bas"), false));
    Trigger(&W(), "CompileOnly1");
    const int line = LineIndexOf(P("a(1)/p.bas") + "(1)");
    QVERIFY(line > 0);
    W().Area(0)->moveCursor(QTextCursor::Start);
    DoubleClickReportLine(line);
    QVERIFY(!W().Area(0)->textCursor().hasSelection());
  }

  void DebugOnlyTakesTheSettings() {
    f_->Write("Volmar.INI", "[Settings]\nComSpeed=1\nVolmarRegFormat=5\nConsIn=2\n");
    f_->Open();
    OpenProgram(kClean);
    f_->debugger.loadResult = false;
    Trigger(&W(), "DebugOnly1");
    QCOMPARE(f_->debugger.calls,
             std::vector<std::string>({"format 4", "speed 0", "load " + P("p.tkn"), "download 0", "show"}));
    // Without a primary file the name is built from "?".
    Trigger(&W(), "ClosePrimary");
    f_->debugger.calls.clear();
    Trigger(&W(), "DebugOnly1");
    QCOMPARE(f_->debugger.calls.at(2), std::string("load ?.tkn"));
  }
};

VOLIDE_TEST_CLASS(CompileTest);

}  // namespace volide::test

#include "compile_test.moc"
