// The Edit menu's dialogs on the real areas: Goto Line's numbering and
// targets, Find with its options, and the replace flow through the replace
// dialog and TReplaceAskDlg.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>

#include "edit_dialogs.h"
#include "harness.h"
#include "source_edit.h"
#include "volmar_ide.h"

namespace volide::test {

// Each slot gets a fresh window fixture in init. The modal Goto Line dialog is driven through
// f_->dialogs.modalScript, which runs on the dialog in place of a user. Find, replace and the ask
// dialog are reached as the window's child widgets and pressed by object name.
class EditTest : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<WindowFixture> f_;
  TVolmarIDE& W() { return f_->Window(); }

  // Focus arrives through the event loop, so this waits until the widget reports it. Commands that
  // pick their area by focus would otherwise still see the old focus.
  void FocusOn(QWidget* widget) {
    widget->setFocus(Qt::OtherFocusReason);
    QVERIFY(QTest::qWaitFor([&] { return widget->hasFocus(); }));
  }
  // The window is told which area is current, and the area is also given keyboard focus, because
  // the Edit commands look at both.
  void FocusOnArea(int area) {
    W().FocusArea(area);
    FocusOn(W().Area(area));
  }
  // A missing child fails the test with the object name as the message, instead of crashing on a
  // null pointer.
  static void SetText(QWidget* root, const char* name, const QString& text) {
    auto* edit = root->findChild<QLineEdit*>(QString::fromLatin1(name));
    QVERIFY2(edit, name);
    edit->setText(text);
  }
  static void Check(QWidget* root, const char* name, bool on) {
    auto* box = root->findChild<QCheckBox*>(QString::fromLatin1(name));
    QVERIFY2(box, name);
    box->setChecked(on);
  }
  // Puts the caret of `area` at (line, column) counted from 0.
  void Caret(int area, int line, int column) {
    TSourceEdit* a = W().Area(area);
    a->Select(a->document()->findBlockByNumber(line).position() + column, 0);
  }
  QString Selected(int area) { return W().Area(area)->textCursor().selectedText(); }
  QWidget* AskDialog() { return W().findChild<QDialog*>(QStringLiteral("ReplaceAskDlg")); }

 private slots:
  void init() {
    f_ = std::make_unique<WindowFixture>();
    f_->Open();
  }
  void cleanup() { f_.reset(); }

  void GotoLineOffersTheCaretsLineAndSelectsTheOneEntered() {
    W().Area(0)->setPlainText(QStringLiteral("zero\none\ntwo\nthree\nfour"));
    FocusOnArea(0);
    const struct {
      const char* entry;  // null: the pre-filled number as it stands
      const char* selected;
    } cases[] = {{nullptr, "two"}, {"1", "zero"}, {"5", "four"},  {"99", "four"},
                 {"0", "zero"},    {"-3", "zero"}, {" 4th", "three"}, {"x", "zero"}};
    for (const auto& c : cases) {
      Caret(0, 2, 3);
      int shown = 0;
      // The script runs once per modal dialog, and `shown` proves the command opened exactly one.
      // Its checks run inside the dialog before Go is pressed.
      f_->dialogs.modalScript = [&](QDialog& d) {
        ++shown;
        QCOMPARE(d.objectName(), QStringLiteral("GotoLineF"));
        QCOMPARE(d.windowTitle(), QStringLiteral("Goto Line by Number"));
        QVERIFY(d.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(d.findChild<QLabel*>(QStringLiteral("GotoTextL"))->text(),
                 QStringLiteral("Primary File Current Position = Line:3, Column:4"));
        auto* entry = d.findChild<QLineEdit*>(QStringLiteral("GotoLineE"));
        QCOMPARE(entry->text(), QStringLiteral("3"));
        QCOMPARE(entry->selectedText(), QStringLiteral("3"));
        if (c.entry) entry->setText(QString::fromLatin1(c.entry));
        Trigger(&d, "GotoGotoB");
      };
      Trigger(&W(), "GotoLine1");
      QCOMPARE(shown, 1);
      QCOMPARE(Selected(0), QString::fromLatin1(c.selected));
    }

    // Cancel leaves the caret where it was.
    Caret(0, 1, 2);
    f_->dialogs.modalScript = [&](QDialog& d) {
      d.findChild<QLineEdit*>(QStringLiteral("GotoLineE"))->setText(QStringLiteral("5"));
      Trigger(&d, "GotoCancelB");
    };
    Trigger(&W(), "GotoLine1");
    QCOMPARE(W().Area(0)->textCursor().position(), 7);
    QVERIFY(Selected(0).isEmpty());
  }

  // Area 4 is a secondary area, so the label says Secondary. Its caret is at the start, which
  // counts from 1 as Line:1, Column:1.
  void GotoLineNamesTheSecondaryAreaAndNeedsAFocusedArea() {
    W().Area(4)->setPlainText(QStringLiteral("a\nb\n"));
    FocusOnArea(4);
    QString label;
    f_->dialogs.modalScript = [&](QDialog& d) {
      label = d.findChild<QLabel*>(QStringLiteral("GotoTextL"))->text();
      d.findChild<QLineEdit*>(QStringLiteral("GotoLineE"))->setText(QStringLiteral("2"));
      Trigger(&d, "GotoGotoB");
    };
    Trigger(&W(), "GotoLine3");  // the secondary popup's item
    QCOMPARE(label, QStringLiteral("Secondary File Current Position = Line:1, Column:1"));
    QCOMPARE(Selected(4), QStringLiteral("b"));

    // With focus on the secondary tab widget and no area focused, Goto Line opens no dialog.
    int shown = 0;
    f_->dialogs.modalScript = [&](QDialog&) { ++shown; };
    FocusOn(W().SecondTab());
    Trigger(&W(), "GotoLine1");
    QCOMPARE(shown, 0);
  }

  // In "Count count COUNTER count", whole lowercase words start at 6 and 20. A third Next finds
  // nothing, reports "Pattern not found." and puts the caret at 0. Without the options, the next
  // round finds 6, then the COUNT inside COUNTER at 12, then 20.
  void FindHonoursCaseAndWholeWordsAndStartsOverAfterNotFound() {
    W().Area(0)->setPlainText(QStringLiteral("Count count COUNTER count"));
    FocusOnArea(0);
    QTest::keyClick(W().Area(0), Qt::Key_F5);
    QWidget* find = W().FindDialog();
    QVERIFY(find->isVisible());
    QCOMPARE(find->objectName(), QStringLiteral("PrimaryFindDialog"));
    QCOMPARE(W().FindReplaceFlow().SearchTarget(), 0);
    SetText(find, "FindDlgWhatE", QStringLiteral("count"));
    Check(find, "FindDlgMatchCaseC", true);
    Check(find, "FindDlgWholeWordC", true);
    for (int at : {6, 20}) {
      Trigger(find, "FindDlgNextB");
      QCOMPARE(W().Area(0)->SelStart(), at);
      QCOMPARE(Selected(0), QStringLiteral("count"));
    }
    // A successful find gives the area the focus back. The wait makes sure it has arrived before
    // the search that fails.
    QVERIFY(QTest::qWaitFor([&] { return W().Area(0)->hasFocus(); }));
    Trigger(find, "FindDlgNextB");
    QCOMPARE(f_->dialogs.infos,
             (std::vector<std::pair<std::string, std::string>>{{"Find/Rep", "Pattern not found."}}));
    QCOMPARE(W().Area(0)->textCursor().position(), 0);
    // Without the options the word inside COUNTER counts too.
    Check(find, "FindDlgMatchCaseC", false);
    Check(find, "FindDlgWholeWordC", false);
    for (int at : {6, 12, 20}) {
      Trigger(find, "FindDlgNextB");
      QCOMPARE(W().Area(0)->SelStart(), at);
    }
    Trigger(find, "FindDlgCancelB");
    QVERIFY(!find->isVisible());
  }

  // Tab page 2 holds area 3, so Find with focus on the tab widget targets the area of the page
  // shown.
  void FindAndReplaceAddressTheSecondaryAreaShownWhenThePrimaryHasNoFocus() {
    W().Area(3)->setPlainText(QStringLiteral("x needle"));
    W().SecondTab()->setCurrentIndex(2);
    FocusOn(W().SecondTab());
    Trigger(&W(), "Find1");
    QCOMPARE(W().FindReplaceFlow().SearchTarget(), 3);
    // Ctrl+F, the popups' key, in an area.
    W().FindDialog()->hide();
    FocusOnArea(0);
    QTest::keyClick(W().Area(0), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(W().FindDialog()->isVisible());
    QCOMPARE(W().FindReplaceFlow().SearchTarget(), 0);
    FocusOn(W().SecondTab());
    Trigger(&W(), "Find1");
    SetText(W().FindDialog(), "FindDlgWhatE", QStringLiteral("needle"));
    Trigger(W().FindDialog(), "FindDlgNextB");
    QCOMPARE(Selected(3), QStringLiteral("needle"));
    // A find in a secondary area moves the focus into that area.
    QVERIFY(QTest::qWaitFor([&] { return W().Area(3)->hasFocus(); }));
    FocusOnArea(0);
    // Opening Replace with area 0 focused retargets the flow to area 0 and resets its state to
    // Fresh.
    Trigger(&W(), "FindReplace1");
    QCOMPARE(W().FindReplaceFlow().SearchTarget(), 0);
    QCOMPARE(W().FindReplaceFlow().State(), ReplaceState::Fresh);
  }

  // In "cat dog cat dog cat", the matches start at 0, 8 and 16. Skip leaves the first one and
  // moves to 8. Replace changes 8 and moves to 16. Replace All changes the rest, closes the ask
  // dialog without a message and leaves the caret at 0.
  void ReplaceFlowThroughTheAskDialog() {
    TSourceEdit* area = W().Area(0);
    area->setPlainText(QStringLiteral("cat dog cat dog cat"));
    FocusOnArea(0);
    Trigger(&W(), "FindReplace1");
    QWidget* replace = W().ReplaceDialog();
    QCOMPARE(replace->objectName(), QStringLiteral("PrimaryReplaceDialog"));
    SetText(replace, "ReplaceDlgWhatE", QStringLiteral("cat"));
    SetText(replace, "ReplaceDlgWithE", QStringLiteral("cow"));

    // Replace All in the replace dialog closes it and asks at the first.
    Trigger(replace, "ReplaceDlgAllB");
    QVERIFY(!replace->isVisible());
    QWidget* ask = AskDialog();
    QVERIFY(ask->isVisible());
    QCOMPARE(ask->windowTitle(), QStringLiteral("Replace Action Required"));
    QCOMPARE(area->SelStart(), 0);
    Trigger(&W(), "SkipB");
    QCOMPARE(area->toPlainText(), QStringLiteral("cat dog cat dog cat"));
    QCOMPARE(area->SelStart(), 8);
    QVERIFY(ask->isVisible());
    Trigger(&W(), "ReplaceB");
    QCOMPARE(area->toPlainText(), QStringLiteral("cat dog cow dog cat"));
    QCOMPARE(area->SelStart(), 16);
    Trigger(&W(), "ReplaceAllB");
    QCOMPARE(area->toPlainText(), QStringLiteral("cat dog cow dog cow"));
    QVERIFY(!ask->isVisible());
    QVERIFY(f_->dialogs.infos.empty());
    QCOMPARE(area->textCursor().position(), 0);

    // Replace (not all) replaces the next one each time, then says so.
    Trigger(&W(), "FindReplace1");
    Trigger(replace, "ReplaceDlgReplaceB");
    QCOMPARE(area->toPlainText(), QStringLiteral("cow dog cow dog cow"));
    Trigger(replace, "ReplaceDlgReplaceB");
    QCOMPARE(f_->dialogs.infos,
             (std::vector<std::pair<std::string, std::string>>{{"Find and Replace", "Pattern not found."}}));
    // Undo takes a replacement back.
    FocusOnArea(0);
    Trigger(&W(), "Undo1");
    QCOMPARE(area->toPlainText(), QStringLiteral("cat dog cow dog cow"));

    // Cancel in the ask dialog ends the flow.
    SetText(replace, "ReplaceDlgWhatE", QStringLiteral("dog"));
    Trigger(replace, "ReplaceDlgAllB");
    QVERIFY(ask->isVisible());
    Trigger(&W(), "CancelB");
    QVERIFY(!ask->isVisible());
    QCOMPARE(W().FindReplaceFlow().State(), ReplaceState::Cancelled);
    QCOMPARE(area->toPlainText(), QStringLiteral("cat dog cow dog cow"));
  }
};

// Registers the class with the test runner.
VOLIDE_TEST_CLASS(EditTest);

}  // namespace volide::test

#include "edit_test.moc"
