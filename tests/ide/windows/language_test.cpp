// The editor's language features over a program with an include file and
// the kit's library: the live check's marks and counts, stale answers,
// completion by scope, go to definition and back, hover, the outline, and
// each feature switched off.  Answers come from the worker thread: every
// wait is for the answer itself, with a limit for a loaded machine.
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QToolTip>
#include <QTreeWidget>
#include <atomic>
#include <functional>
#include <stdexcept>

#include "editor_assist.h"
#include "harness.h"
#include "language_service.h"
#include "language_worker.h"
#include "outline_popup.h"
#include "settings_store.h"
#include "source_edit.h"
#include "volmar_ide.h"

namespace volide::test {

namespace {

constexpr int kWaitMs = 30000;

const char kProgram[] =
    "; prog.bas\n"                       // 0
    "LIBRARY VOLMAR.LIB\n"               // 1
    "INCLUDE PARTS.INC\n"                // 2
    "\n"                                 // 3
    "; Adds two words.\n"                // 4
    "FUNCTION WORD ADD2\n"               // 5
    "PARAMETER WORD A\n"                 // 6
    "PARAMETER WORD B\n"                 // 7
    "LOCAL WORD SUM\n"                   // 8
    "BEGIN\n"                            // 9
    "  LET ( SUM + ( A B ) )\n"          // 10
    "\n"                                 // 11
    "  LET ( EXIT_VALUE SUM )\n"         // 12
    "ENDFUNCTION\n"                      // 13
    "\n"                                 // 14
    "FUNCTION NONE MAIN\n"               // 15
    "BEGIN\n"                            // 16
    "  LET ( TOTAL ADD2 ( 1 2 ) )\n"     // 17
    "\n"                                 // 18
    "ENDFUNCTION\n";                     // 19

// A global and an include's function that start alike: SCORE, SCALED.
const char kScores[] =
    "LIBRARY VOLMAR.LIB\n"  // 0
    "INCLUDE SCALE.INC\n"   // 1
    "GLOBAL WORD SCORE\n"   // 2
    "FUNCTION NONE MAIN\n"  // 3
    "BEGIN\n"               // 4
    "  LET ( SCORE 7 )\n"   // 5
    "  \n"                  // 6
    "ENDFUNCTION\n";        // 7

const char kScale[] =
    "FUNCTION WORD SCALED\n"
    "PARAMETER WORD N\n"
    "BEGIN\n"
    "  LET ( EXIT_VALUE * ( N 3 ) )\n"
    "ENDFUNCTION\n";

const char kParts[] =
    "; parts.inc\n"       // 0
    "GLOBAL WORD TOTAL\n"  // 1
    "RECORD POINT\n"       // 2
    "FIELD WORD X\n"       // 3
    "FIELD WORD Y\n"       // 4
    "ENDRECORD\n";         // 5

}  // namespace

class LanguageTest : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<WindowFixture> f_;
  TVolmarIDE& W() { return f_->Window(); }
  TSourceEdit* Primary() { return W().Area(kPrimaryArea); }
  EditorAssist& A() { return W().Assist(); }

  // Writes the program and its include file, opens the program, and
  // waits for its first check.
  void OpenProgram(const std::string& settings = "") {
    if (!settings.empty()) f_->Write("Volmar.INI", settings);
    f_->Write("prog.bas", kProgram);
    f_->Write("parts.inc", kParts);
    f_->Open();
    QSignalSpy checked(&A(), &EditorAssist::CheckApplied);
    W().OpenFromCommandLine(f_->Path("prog.bas"));
    QTRY_VERIFY_WITH_TIMEOUT(checked.count() > 0, kWaitMs);
  }
  // The caret on `line` of `area`, at the start of the `nth` `word` there
  // (its end when `after`).
  static int Place(TSourceEdit* area, int line, const QString& word, bool after = false, int nth = 1) {
    const QTextBlock block = area->document()->findBlockByNumber(line);
    int column = -1;
    for (int k = 0; k < nth; ++k) column = block.text().indexOf(word, column + 1);
    if (column < 0) qFatal("no %s on line %d", qPrintable(word), line);
    QTextCursor c(area->document());
    c.setPosition(block.position() + column + (after ? word.size() : 0));
    area->setTextCursor(c);
    return c.position();
  }
  // The viewport point over the character at `position`.
  static QPoint PointAt(TSourceEdit* area, int position) {
    QTextCursor c(area->document());
    c.setPosition(position + 1);
    return area->cursorRect(c).center() - QPoint(2, 0);
  }
  static void AskToolTip(TSourceEdit* area, int position) {
    const QPoint at = PointAt(area, position);
    QHelpEvent help(QEvent::ToolTip, at, area->viewport()->mapToGlobal(at));
    QApplication::sendEvent(area->viewport(), &help);
  }
  // The wavy underlines of an area: the text each covers.
  static QStringList Waves(TSourceEdit* area) {
    QStringList out;
    for (const QTextEdit::ExtraSelection& s : area->extraSelections())
      if (s.format.underlineStyle() == QTextCharFormat::WaveUnderline) out << s.cursor.selectedText();
    return out;
  }
  // The labels of the completion list (the whole model), with kind and detail.
  QStringList Offered() {
    QStringList out;
    const QAbstractItemModel* m = A().Completer()->model();
    for (int r = 0; r < m->rowCount(); ++r)
      out << m->index(r, 0).data().toString() + "|" + m->index(r, 1).data().toString() + "|" +
                 m->index(r, 2).data().toString();
    return out;
  }
  bool ListShows() { return A().Completer()->popup()->isVisible(); }
  // Opens kScores with the caret at the end of its empty line in MAIN
  // (after its indent), the area focused, and waits for its check.
  void OpenScores() {
    f_->Write("scores.bas", kScores);
    f_->Write("scale.inc", kScale);
    f_->Open();
    QSignalSpy checked(&A(), &EditorAssist::CheckApplied);
    W().OpenFromCommandLine(f_->Path("scores.bas"));
    QTRY_VERIFY_WITH_TIMEOUT(checked.count() > 0, kWaitMs);
    Place(Primary(), 6, QStringLiteral("  "), true);
    Primary()->setFocus();
    QTRY_VERIFY(Primary()->hasFocus());
  }
  // Where a person's keys go: to the completion list while it shows (it
  // hands them to the area), else to the area.
  QWidget* Keyboard() { return ListShows() ? A().Completer()->popup() : static_cast<QWidget*>(Primary()); }
  // Types `text` as a person does, a key every `ms` milliseconds: the
  // answers of the worker come in between.
  void TypeLikeAPerson(const QString& text, int ms = 150) {
    for (const QChar c : text) QTest::keyClicks(Keyboard(), QString(c), Qt::NoModifier, ms);
  }
  QString LineText(int line) { return Primary()->document()->findBlockByNumber(line).text(); }
  QLabel* Counts() { return W().findChild<QLabel*>(QStringLiteral("LiveCounts")); }

 private slots:
  void init() { f_ = std::make_unique<WindowFixture>(); }
  void cleanup() {
    QToolTip::hideText();
    f_.reset();
  }

  void TypingAnErrorMarksItsWordAndTheCountsAndFixingItClears() {
    OpenProgram();
    QCOMPARE(Counts()->text(), QStringLiteral("No errors"));
    QVERIFY(Counts()->isVisible());
    Place(Primary(), 18, QString());
    QTest::keyClicks(Primary(), "  LET ( TOTAL NOSUCH )");
    QTRY_COMPARE_WITH_TIMEOUT(Waves(Primary()), QStringList{"NOSUCH"}, kWaitMs);
    QCOMPARE(Counts()->text(), QStringLiteral("1 error, 0 warnings"));
    QCOMPARE(Primary()->LiveMarkCount(), 1);
    const QStringList messages = Primary()->LiveMessagesOfLine(18);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith("ERROR: ") && messages[0].contains("NOSUCH"), qPrintable(messages[0]));
    // The message is the word's tooltip (the name's description joins it)
    // and the gutter mark's.
    AskToolTip(Primary(), Place(Primary(), 18, "NOSUCH") + 2);
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible() && QToolTip::text().contains("NOSUCH"), kWaitMs);
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    QWidget* gutter = nullptr;
    for (QWidget* w : Primary()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w->geometry().width() == Primary()->GutterWidth()) gutter = w;
    QVERIFY(gutter);
    const QPoint mark(4, Primary()->cursorRect().center().y());
    QHelpEvent help(QEvent::ToolTip, mark, gutter->mapToGlobal(mark));
    QApplication::sendEvent(gutter, &help);
    QVERIFY(QToolTip::isVisible() && QToolTip::text().contains("NOSUCH"));

    // The mark follows edits above it until the next answer.
    const EditorAssist::Ticket check = A().CurrentTicket(EditorAssist::Ask::Check);
    QTextCursor top(Primary()->document());
    top.insertText("; moved\n");
    QVERIFY(A().CurrentTicket(EditorAssist::Ask::Check) > check);
    QCOMPARE(Waves(Primary()), QStringList{"NOSUCH"});
    QCOMPARE(Primary()->LiveMessagesOfLine(19), messages);

    // Fixed: marks, underline and count go.
    Place(Primary(), 19, "NOSUCH");
    QTextCursor word = Primary()->textCursor();
    word.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
    Primary()->setTextCursor(word);
    QTest::keyClicks(Primary(), "5");
    QTRY_COMPARE_WITH_TIMEOUT(Counts()->text(), QStringLiteral("No errors"), kWaitMs);
    QCOMPARE(Primary()->LiveMarkCount(), 0);
    QVERIFY(Waves(Primary()).isEmpty());
  }

  // An include file's unsaved text stands in for the file: its errors
  // are marked in its area.
  void AnIncludeFileIsCheckedAsItsAreaHoldsIt() {
    OpenProgram();
    const int area = W().Commands().OpenInArea(f_->Path("parts.inc"));
    QVERIFY(area > kPrimaryArea);
    TSourceEdit* include = W().Area(area);
    Place(include, 2, "RECORD");
    QTest::keyClicks(include, "GLOBAL WORD NOSUCH NOSUCH");
    QTest::keyClick(include, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(include->LiveMarkCount(), 1, kWaitMs);
    QCOMPARE(Primary()->LiveMarkCount(), 0);
    QCOMPARE(Counts()->text(), QStringLiteral("0 errors, 1 warning"));  // a word too many
    QVERIFY(include->LiveMessagesOfLine(2).value(0).startsWith("WARNING: "));
    QVERIFY(f_->Read("parts.inc") == kParts);
  }

  void AnAnswerForAnOlderTextIsDropped() {
    OpenProgram();
    Place(Primary(), 18, QString());
    QTest::keyClicks(Primary(), "  NOSUCH ( )");
    QTRY_COMPARE_WITH_TIMEOUT(Primary()->LiveMarkCount(), 1, kWaitMs);
    // A clean answer for the text before the last edit changes nothing;
    // the same answer for the text as it is clears the marks.
    EditorAssist::CheckOutcome clean;
    clean.report.primary = f_->Path("prog.bas");
    clean.ticket = A().CurrentTicket(EditorAssist::Ask::Check) - 1;
    QVERIFY(!A().ApplyCheck(clean));
    QCOMPARE(Primary()->LiveMarkCount(), 1);
    QCOMPARE(Counts()->text(), QStringLiteral("1 error, 0 warnings"));
    clean.ticket = A().CurrentTicket(EditorAssist::Ask::Check);
    QVERIFY(A().ApplyCheck(clean));
    QCOMPARE(Primary()->LiveMarkCount(), 0);
    QCOMPARE(Counts()->text(), QStringLiteral("No errors"));
  }

  void CompletionOffersALocalInsideItsFunctionOnlyAndInsertsIt() {
    OpenProgram();
    // Inside ADD2: two letters bring the list; SUM is its local.
    Place(Primary(), 11, QString());
    QTest::keyClicks(Primary(), "  LET ( SU");
    QTRY_VERIFY_WITH_TIMEOUT(ListShows(), kWaitMs);
    QVERIFY2(Offered().contains("SUM|local|WORD"), qPrintable(Offered().join(" ; ")));
    QCOMPARE(A().Completer()->currentCompletion(), QStringLiteral("SUM"));
    QTest::keyClick(A().Completer()->popup(), Qt::Key_Return);
    QTRY_VERIFY(!ListShows());
    QCOMPARE(Primary()->document()->findBlockByNumber(11).text(), QStringLiteral("  LET ( SUM"));

    // In MAIN: Ctrl+Space offers the globals and procedures with their
    // types and signatures, not ADD2's local.
    Place(Primary(), 18, QString());
    QTest::keyClicks(Primary(), "  LET ( ");
    QTest::keyClick(Primary(), Qt::Key_Space, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(ListShows(), kWaitMs);
    const QStringList offered = Offered();
    QVERIFY2(offered.contains("TOTAL|global|WORD"), qPrintable(offered.join(" ; ")));
    QVERIFY(offered.contains("ADD2|function|FUNCTION WORD ADD2 ( WORD A, WORD B )"));
    QVERIFY(!offered.filter(QRegularExpression("^SUM\\|")).size());
    QTest::keyClick(A().Completer()->popup(), Qt::Key_Escape);
    QTRY_VERIFY(!ListShows());
    QCOMPARE(Primary()->document()->findBlockByNumber(18).text(), QStringLiteral("  LET ( "));
  }

  // The list opens at SC and narrows to SCORE; the space after the word
  // and the bracket close it, and Enter then starts a new line with the
  // line's indent instead of taking an entry.
  void CompletionClosesOnceTheWordIsTypedAndEnterStartsALine() {
    OpenScores();
    TypeLikeAPerson(QStringLiteral("PRNT ( SC"));
    QTRY_VERIFY_WITH_TIMEOUT(ListShows(), kWaitMs);
    QVERIFY2(Offered().filter(QRegularExpression("^(SCORE|SCALED)\\|")).size() == 2, qPrintable(Offered().join(" ; ")));
    TypeLikeAPerson(QStringLiteral("ORE"));
    QVERIFY(ListShows());
    QCOMPARE(A().Completer()->currentCompletion(), QStringLiteral("SCORE"));
    QCOMPARE(A().Completer()->completionCount(), 1);
    TypeLikeAPerson(QStringLiteral(" "));
    QVERIFY(!ListShows());
    TypeLikeAPerson(QStringLiteral(")"));
    QTest::qWait(300);  // time for a late answer to show a list
    QVERIFY(!ListShows());
    QTest::keyClick(Keyboard(), Qt::Key_Return);
    QCOMPARE(LineText(6), QStringLiteral("  PRNT ( SCORE )"));
    QCOMPARE(LineText(7), QStringLiteral("  "));
    QCOMPARE(Primary()->textCursor().blockNumber(), 7);
    QCOMPARE(Primary()->textCursor().positionInBlock(), 2);
    QCOMPARE(LineText(8), QStringLiteral("ENDFUNCTION"));
    // Undo takes the new line and its indent back at once.
    Primary()->undo();
    QCOMPARE(LineText(6), QStringLiteral("  PRNT ( SCORE )"));
    QCOMPARE(LineText(7), QStringLiteral("ENDFUNCTION"));
  }

  // What closes the list opened at "SC": leaving the word by typing a
  // separator, erasing past its start, moving the caret out of it.
  void CompletionClosesWhenTheCaretLeavesTheWord() {
    OpenScores();
    const struct {
      const char* what;
      std::function<void()> keys;
    } cases[] = {
        {"a space", [&] { TypeLikeAPerson(QStringLiteral(" ")); }},
        {"a bracket", [&] { TypeLikeAPerson(QStringLiteral("(")); }},
        {"Backspace past the word's start",
         [&] {
           for (int i = 0; i < 3; ++i) QTest::keyClick(Keyboard(), Qt::Key_Backspace, Qt::NoModifier, 150);
         }},
        {"the caret moved out of the word",
         [&] {
           for (int i = 0; i < 3; ++i) QTest::keyClick(Keyboard(), Qt::Key_Left, Qt::NoModifier, 150);
         }},
    };
    for (const auto& c : cases) {
      Place(Primary(), 6, QStringLiteral("  "), true);
      QTextCursor line = Primary()->textCursor();
      line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
      line.removeSelectedText();
      TypeLikeAPerson(QStringLiteral("LET ( SC"));
      QTRY_VERIFY2_WITH_TIMEOUT(ListShows(), c.what, kWaitMs);
      c.keys();
      QVERIFY2(!ListShows(), c.what);
      QTest::qWait(300);
      QVERIFY2(!ListShows(), c.what);
    }
  }

  // Where a statement starts in a function, the vocabulary and the
  // procedures come first: not IFDEF and LIBRARY, and PR is PRINT.
  void CompletionAtAStatementStartOffersTheVocabularyFirst() {
    OpenScores();
    QTest::keyClick(Primary(), Qt::Key_Space, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(ListShows(), kWaitMs);
    const QString first = Offered().value(0);
    QVERIFY2(!first.contains("|directive|") && !first.contains("|statement|"), qPrintable(first));
    QTest::keyClick(A().Completer()->popup(), Qt::Key_Escape);
    QTRY_VERIFY(!ListShows());
    TypeLikeAPerson(QStringLiteral("PR"));
    QTRY_VERIFY_WITH_TIMEOUT(ListShows(), kWaitMs);
    QCOMPARE(A().Completer()->currentCompletion(), QStringLiteral("PRINT"));
    QTest::keyClick(Keyboard(), Qt::Key_Return);
    QCOMPARE(LineText(6), QStringLiteral("  PRINT"));
  }

  // A job that throws (the service's fault) ends neither the worker nor
  // the IDE: it is logged and answered with no result, and the next job
  // runs.
  void AJobThatThrowsIsLoggedAndAnsweredWithNoResult() {
    LanguageWorker worker;
    std::atomic<int> noResults{0};
    std::atomic<bool> nextRan{false};
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("language service failed.*no entry for that name"));
    worker.Post([](kestrel::language::LanguageService&) { throw std::out_of_range("no entry for that name"); },
                [&] { ++noResults; });
    worker.Post([&](kestrel::language::LanguageService& s) { nextRan = !s.Text("/no/such/file.bas"); });
    worker.WaitIdle();
    QCOMPARE(noResults.load(), 1);
    QCOMPARE(worker.Failures(), 1);
    QVERIFY(nextRan);
  }

  void GoToDefinitionOpensTheIncludeFileAndAltLeftComesBack() {
    OpenProgram();
    const int use = Place(Primary(), 17, "TOTAL") + 2;
    QTextCursor c = Primary()->textCursor();
    c.setPosition(use);
    Primary()->setTextCursor(c);
    Trigger(&W(), "GoToDefinition1");
    const std::string parts = f_->Path("parts.inc");
    QTRY_VERIFY_WITH_TIMEOUT(W().Commands().AreaOfPath(parts) > kPrimaryArea, kWaitMs);
    const int area = W().Commands().AreaOfPath(parts);
    QTRY_COMPARE_WITH_TIMEOUT(W().Area(area)->textCursor().selectedText(), QStringLiteral("TOTAL"), kWaitMs);
    QCOMPARE(W().Area(area)->textCursor().blockNumber(), 1);
    QCOMPARE(W().SecondTab()->currentIndex(), area - 1);

    Trigger(&W(), "GoBack1");
    QCOMPARE(Primary()->textCursor().position(), use);
    QVERIFY(!Primary()->textCursor().hasSelection());

    // Ctrl+click on the use: the area that holds the file already.
    W().Area(area)->moveCursor(QTextCursor::End);
    const int before = A().LookUpsAsked();
    QTest::mouseClick(Primary()->viewport(), Qt::LeftButton, Qt::ControlModifier, PointAt(Primary(), use));
    QCOMPARE(A().LookUpsAsked(), before + 1);
    QTRY_COMPARE_WITH_TIMEOUT(W().Area(area)->textCursor().selectedText(), QStringLiteral("TOTAL"), kWaitMs);
    for (int a = kPrimaryArea + 1; a < kAreaCount; ++a)
      if (a != area) QCOMPARE(W().Commands().Area(a).fileName, std::string(kNoFileName));

    // The file name of an INCLUDE line opens that file; a local leads
    // into its procedure.  (The keys are the menu's.)
    QTest::keyClick(W().Area(area), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(W().FocusedArea(), kPrimaryArea);
    Place(Primary(), 2, "PARTS", true);
    W().Area(area)->moveCursor(QTextCursor::End);
    QTest::keyClick(Primary(), Qt::Key_F12);
    QTRY_COMPARE_WITH_TIMEOUT(W().Area(area)->textCursor().position(), 0, kWaitMs);
    W().FocusArea(kPrimaryArea);
    Place(Primary(), 12, "SUM");
    Trigger(&W(), "GoToDefinition1");
    QTRY_COMPARE_WITH_TIMEOUT(Primary()->textCursor().selectedText(), QStringLiteral("SUM"), kWaitMs);
    QCOMPARE(Primary()->textCursor().blockNumber(), 8);
  }

  void HoverOverAProcedureShowsItsSignatureAndComment() {
    OpenProgram();
    AskToolTip(Primary(), Place(Primary(), 17, "ADD2") + 1);
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible() && QToolTip::text().contains("FUNCTION WORD ADD2 ( WORD A, WORD B )"),
                             kWaitMs);
    QVERIFY2(QToolTip::text().contains("; Adds two words."), qPrintable(QToolTip::text()));
  }

  void TheOutlineFiltersAndJumps() {
    OpenProgram();
    Primary()->moveCursor(QTextCursor::End);
    QTest::keyClick(Primary(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    TOutlinePopup* outline = A().Outline();
    QTRY_VERIFY_WITH_TIMEOUT(outline->isVisible(), kWaitMs);
    QStringList names;
    for (int i = 0; i < outline->List()->topLevelItemCount(); ++i) names << outline->List()->topLevelItem(i)->text(0);
    QCOMPARE(names, QStringList({"ADD2", "MAIN"}));  // this file's; TOTAL is the include file's
    QTest::keyClicks(outline->Filter(), "mai");
    QCOMPARE(outline->Shown(), std::vector<int>{1});
    QTest::keyClick(outline->Filter(), Qt::Key_Return);
    QTRY_VERIFY(!outline->isVisible());
    QCOMPARE(Primary()->textCursor().selectedText(), QStringLiteral("MAIN"));
    QCOMPARE(Primary()->textCursor().blockNumber(), 15);
    Trigger(&W(), "GoBack1");
    QCOMPARE(Primary()->textCursor().blockNumber(), Primary()->blockCount() - 1);
  }

  // Each feature off (in the settings file) asks the service nothing and
  // shows nothing; the others go on.
  void EachFeatureSwitchedOffDoesNothing() {
    const char* keys[] = {"LiveCheck", "Completion", "GoToDefinition", "Hover", "Outline"};
    for (const char* key : keys) {
      f_ = std::make_unique<WindowFixture>();
      OpenProgram(std::string("[Editor]\n") + key + "=0\n");
      const std::string off = key;
      QCOMPARE(A().Settings().liveCheck, off != "LiveCheck");
      QCOMPARE(A().Settings().outline, off != "Outline");
      // An error: marked unless the live check is off (the check runs for
      // the others all the same).
      QSignalSpy checked(&A(), &EditorAssist::CheckApplied);
      Place(Primary(), 18, QString());
      QTest::keyClicks(Primary(), "  NOSUCH ( )");
      QTRY_VERIFY_WITH_TIMEOUT(checked.count() > 0, kWaitMs);
      QCOMPARE(Primary()->LiveMarkCount(), off == "LiveCheck" ? 0 : 1);
      QCOMPARE(Counts()->isVisible(), off != "LiveCheck");
      if (off == "LiveCheck") continue;

      const int asked = A().LookUpsAsked();
      QSignalSpy answered(&A(), &EditorAssist::LookUpAnswered);
      int expected = 0;
      auto ask = [&](const char* feature, const std::function<void()>& action) {
        action();
        if (off != feature) ++expected;
      };
      ask("Completion", [&] {
        Place(Primary(), 17, "TO", true);
        Trigger(&W(), "CompleteWord1");
      });
      ask("GoToDefinition", [&] {
        Place(Primary(), 17, "ADD2");
        Trigger(&W(), "GoToDefinition1");
      });
      ask("Hover", [&] { AskToolTip(Primary(), Place(Primary(), 17, "ADD2") + 1); });
      ask("Outline", [&] { Trigger(&W(), "Outline1"); });
      QCOMPARE(A().LookUpsAsked(), asked + expected);
      QTRY_COMPARE_WITH_TIMEOUT(answered.count(), expected, kWaitMs);
      if (off == "Completion") QVERIFY(!ListShows());
      if (off == "Outline") QVERIFY(!A().Outline()->isVisible());
      if (off == "Hover") QVERIFY(!QToolTip::isVisible() || !QToolTip::text().contains("FUNCTION WORD ADD2"));
      if (off == "GoToDefinition") QCOMPARE(Primary()->textCursor().blockNumber(), 17);
      A().Outline()->close();
      A().Completer()->popup()->hide();
      QToolTip::hideText();
    }
    // All off: no worker, no thread, nothing checked.
    f_ = std::make_unique<WindowFixture>();
    f_->Write("Volmar.INI", "[Editor]\nLiveCheck=0\nCompletion=0\nGoToDefinition=0\nHover=0\nOutline=0\n");
    f_->Write("prog.bas", kProgram);
    f_->Open();
    W().OpenFromCommandLine(f_->Path("prog.bas"));
    QTest::keyClicks(Primary(), "xx");
    QVERIFY(A().Worker() == nullptr);
    QCOMPARE(A().LookUpsAsked(), 0);
  }
};

// Not a test: the screenshot of the editor in the README
// (scripts/screenshot-editor.sh runs it under Xvfb): an unknown name
// marked while it is typed, its message as a tooltip, and the completion
// list inside a function.  Skipped unless VOLMAR_SCREENSHOT names the
// picture to write.
class EditorScreenshot : public QObject {
  Q_OBJECT
 private slots:
  void Take() {
    const QByteArray out = qgetenv("VOLMAR_SCREENSHOT");
    if (out.isEmpty()) QSKIP("VOLMAR_SCREENSHOT names the picture to write");
    WindowFixture f;
    QFile example(QStringLiteral(KIT_SOURCE_DIR "/examples/funcs.bas"));
    QVERIFY(example.open(QIODevice::ReadOnly));
    f.Write("funcs.bas", example.readAll().toStdString());
    TVolmarIDE& w = f.Open();
    w.setGeometry(w.screen()->availableGeometry());
    EditorAssist& assist = w.Assist();
    QSignalSpy checked(&assist, &EditorAssist::CheckApplied);
    w.OpenFromCommandLine(f.Path("funcs.bas"));
    QTRY_VERIFY_WITH_TIMEOUT(checked.count() > 0, kWaitMs);
    TSourceEdit* area = w.Area(kPrimaryArea);
    auto lineOf = [area](const QString& text) {
      for (QTextBlock b = area->document()->begin(); b.isValid(); b = b.next())
        if (b.text().startsWith(text)) return b.blockNumber();
      return -1;
    };
    // A misspelt call in MAIN.
    QTextCursor caret(area->document()->findBlockByNumber(lineOf(QStringLiteral("  SHOW ( \"12! = \""))));
    caret.movePosition(QTextCursor::EndOfBlock);
    area->setTextCursor(caret);
    QTest::keyClick(area, Qt::Key_Return);
    QTest::keyClicks(area, "SHOW ( \"gcd(84, 36) = \" TOLONG ( GDC ( 84 36 ) ) )");  // Enter kept the indent
    QTRY_COMPARE_WITH_TIMEOUT(area->LiveMarkCount(), 1, kWaitMs);
    // FACTORIAL and MAIN in view; the list of what fits in FACTORIAL's
    // assignment (the text stays as it is: the mark stays).
    area->verticalScrollBar()->setValue(lineOf(QStringLiteral("; n! as a LONG")) - 1);
    const QTextBlock assignment = area->document()->findBlockByNumber(lineOf(QStringLiteral("    LET ( EXIT_VALUE 1L )")));
    caret = QTextCursor(assignment);
    caret.setPosition(assignment.position() + assignment.text().indexOf(QStringLiteral("EXIT_VALUE")));
    area->setTextCursor(caret);
    Trigger(&w, "CompleteWord1");
    QTRY_VERIFY_WITH_TIMEOUT(assist.Completer()->popup()->isVisible(), kWaitMs);
    QTest::keyClick(assist.Completer()->popup(), Qt::Key_Down);
    // The mark's message under the mouse.
    const QTextBlock call = area->document()->findBlockByNumber(lineOf(QStringLiteral("  SHOW ( \"gcd(84")));
    QTextCursor word(call);
    word.setPosition(call.position() + call.text().indexOf(QStringLiteral("GDC")) + 1);
    const QPoint at = area->cursorRect(word).center();
    QHelpEvent help(QEvent::ToolTip, at, area->viewport()->mapToGlobal(at));
    QApplication::sendEvent(area->viewport(), &help);
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), kWaitMs);
    QTest::qWait(1000);
    QCOMPARE(QProcess::execute(QStringLiteral("import"),
                               {QStringLiteral("-window"), QStringLiteral("root"), QString::fromLocal8Bit(out)}),
             0);
  }
};

VOLIDE_TEST_CLASS(LanguageTest);
VOLIDE_TEST_CLASS(EditorScreenshot);

}  // namespace volide::test

#include "language_test.moc"
