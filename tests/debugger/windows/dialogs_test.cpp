// The watch, break point, value and help dialogs on a loaded program,
// without a module: the value dialog's locations, Cancel in the watch
// manager, the break point dialog with its source line list and keys,
// break points toggled from outside, and the help text.
#include <QComboBox>
#include <QFileDialog>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBrowser>

#include "debug_help.h"
#include "watch_break.h"
#include "watch_dialogs.h"
#include "window_harness.h"

namespace volmar::debugger::ui::test {

namespace {

// Clicks the row once to select it, then double-clicks at the same point, the row's centre in
// viewport coordinates; a row outside the list fails the test and returns before any click.
void DoubleClickRow(QListWidget* list, int row) {
  QVERIFY(row >= 0 && row < list->count());
  const QPoint at = list->visualItemRect(list->item(row)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Collects the item texts top to bottom, so a whole list can be compared in one QCOMPARE.
QStringList Rows(QListWidget* list) {
  QStringList rows;
  for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
  return rows;
}

// Leaving a field, as the user's Tab does.
void Leave(QWidget* field) {
  // The event goes straight to the field with sendEvent, so the field need not hold focus first,
  // and its handler runs before the call returns.
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(field, &out);
  // Runs whatever the focus-out handler queued before the caller checks the field.
  QCoreApplication::processEvents();
}

}  // namespace

class DialogsTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void valueLocations_data();
  void valueLocations();
  void watchManagerCancelChangesNothing();
  void breakDialogAndSourceLineList();
  void breakPointsFromOutside();
  void helpText();
  void downloadFromFileAsksForTheFile();
};

// Each row gives the text typed, the answer to the variable list, and the field text, location and
// size expected after leaving the field. For example, "0x1F" reads as 31 and shows "31/0x1F: "
// with size Byte.
void DialogsTest::valueLocations_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("chosen");  // the variable chosen in the list; "-": the list is closed; "": no list
  QTest::addColumn<QString>("field");
  QTest::addColumn<int>("location");
  QTest::addColumn<QString>("size");
  QTest::newRow("hexadecimal") << "0x1F"
                               << ""
                               << "31/0x1F: " << 31 << "Byte";
  QTest::newRow("decimal") << "12"
                           << ""
                           << "12/0x0C: " << 12 << "Byte";
  // A lower-case "n" finds the variable N, shown as its list row "03 L N", and takes N's size,
  // Long.
  QTest::newRow("a name, any case") << "n"
                                    << ""
                                    << "03 L N" << 3 << "Long";
  // Typed "248" is not taken as a location. It opens the variable list, and choosing W1 gives
  // location 0 and size Word.
  QTest::newRow("248 is a name: the list") << "248"
                                           << "W1"
                                           << "00 W W1" << 0 << "Word";
  // With no match and the list closed, the location is 255. It is above 247, so Examine leaves the
  // engine IDLE.
  QTest::newRow("no such name, list closed") << "NOSUCH"
                                             << "-"
                                             << "Not Matched" << 255 << "Byte";
}

void DialogsTest::valueLocations() {
  QFETCH(QString, typed);
  QFETCH(QString, chosen);
  QFETCH(QString, field);
  QFETCH(int, location);
  QFETCH(QString, size);
  Session s;
  TDebugDlg& w = *s.window;
  Trigger(w, "Values1");
  auto* values = Named<TDbgValueF>(&w, "DbgValueF");
  auto* edit = Named<QLineEdit>(values, "ValLocationE");
  // Rows with an empty `chosen` register no expectation, so they expect no list to open.
  if (!chosen.isEmpty())
    s.dialogs.Expect("VarSelF", [&](QDialog& d) {
      // Returning without a click closes the list with no choice.
      if (chosen == QLatin1String("-")) return;
      auto* list = Named<QListWidget>(&d, "VarSelL");
      // The variable's index from VariableOf is used as its row in the list.
      const int row = s.VariableOf(chosen.toLatin1().constData());
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    });
  QTest::keyClicks(edit, typed);
  Leave(edit);
  QVERIFY(s.dialogs.Done());
  QCOMPARE(edit->text(), field);
  QCOMPARE(values->ValueLocation(), location);
  QCOMPARE(Named<QComboBox>(values, "ValSizeB")->currentText(), size);
  // Leaving it again reads nothing: the field shows a row, not a number.
  Leave(edit);
  QCOMPARE(values->ValueLocation(), location);
  // Examine acts only on locations below 248 (the engine is IDLE: no
  // question).
  Named<QPushButton>(values, "ExamineB")->click();
  QCOMPARE(s.dialogs.confirmations, 0);
  // 31, 12, 3 and 0 are all at most 247 and move the engine to GET. 255 leaves it IDLE.
  QCOMPARE(w.Session().State(), location <= 247 ? EngineState::GET : EngineState::IDLE);
}

void DialogsTest::watchManagerCancelChangesNothing() {
  Session s;
  TDebugDlg& w = *s.window;
  // Waits until the watch window shows W1 in its first slot before the rest of its text is saved
  // for the final comparison.
  QTRY_COMPARE(TextOf(&w, "DebugWatchM").section(QLatin1Char('\n'), 0, 1), QStringLiteral("W1\n^@00="));
  const QString watchWindow = TextOf(&w, "DebugWatchM");
  const int w1 = s.VariableOf("W1");
  QCOMPARE(w.Session().WatchEntries()[0], w1);
  // Each edit happens inside the manager. Delete clears slot 1, Button3 fills slot 3 with C and
  // Button4's list closes empty. Cancel must then discard all of them.
  s.dialogs.Expect("WatchManF", [&](QDialog& d) {
    QCOMPARE(TextOf(&d, "Edit1"), QStringLiteral("W1"));
    Named<QPushButton>(&d, "DelB1")->click();
    QCOMPARE(TextOf(&d, "Edit1"), QString());
    Named<QPushButton>(&d, "Button3")->click();
    QCOMPARE(TextOf(&d, "Edit3"), QStringLiteral("C"));
    Named<QPushButton>(&d, "Button4")->click();  // the list closed without a choice
    QCOMPARE(TextOf(&d, "Edit4"), QString());
    Named<QPushButton>(&d, "WatchManCanB")->click();
  });
  // Expectations are consumed in the order the dialogs open. This one answers Button3 by clicking
  // row 3, "07 B C".
  s.dialogs.Expect("VarSelF", [&](QDialog& d) {
    auto* list = Named<QListWidget>(&d, "VarSelL");
    QCOMPARE(Rows(list), QStringList({"00 W W1", "02 B B1", "03 L N", "07 B C"}));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(3)).center());
  });
  // Answers Button4's list by closing it with no choice.
  s.dialogs.Expect("VarSelF", [](QDialog&) {});
  Trigger(w, "Watch1");
  QVERIFY(s.dialogs.Done());
  // After Cancel, slot 0 still holds W1 and slot 2 stays empty (-1), although C was chosen in the
  // dialog.
  QCOMPARE(w.Session().WatchEntries()[0], w1);
  QCOMPARE(w.Session().WatchEntries()[2], -1);
  // Gives any late repaint time to change the watch window before its text is compared.
  QTest::qWait(20);
  QCOMPARE(TextOf(&w, "DebugWatchM"), watchWindow);
}

void DialogsTest::breakDialogAndSourceLineList() {
  Session s;
  TDebugDlg& w = *s.window;
  const int lines = w.Session().Program()->LineCount();
  const int breakLine = s.LineOf("BREAK LET");
  QSignalSpy changed(&w, &TDebugDlg::BreakListChanged);
  // The dialog opens with slot 1 holding the program's BREAK LET line. The steps fill slot 2 from
  // the list, leave slot 3 empty and then delete slot 1.
  s.dialogs.Expect("DbgBreakF", [&](QDialog& d) {
    QCOMPARE(d.windowTitle(), QStringLiteral("Break Point Maintenance"));
    QVERIFY(TextOf(&d, "Edit1").endsWith(QStringLiteral(" BREAK LET ( W1 + ( W1 W1 ) ) ")));
    Named<QPushButton>(&d, "SelB2")->click();  // End, Home, then a double click on the INPUT line
    QVERIFY(TextOf(&d, "Edit2").endsWith(QStringLiteral(" INPUT ( N ) ")));
    Named<QPushButton>(&d, "SelB3")->click();  // closed without a choice: the row stays empty
    QCOMPARE(TextOf(&d, "Edit3"), QString());
    Named<QPushButton>(&d, "DelB1")->click();
    QCOMPARE(TextOf(&d, "Edit1"), QString());
  });
  // This list answers SelB2. It opens at the first source line because nothing has run yet.
  s.dialogs.Expect("BreakSelF", [&](QDialog& d) {
    QCOMPARE(d.windowTitle(), QStringLiteral("Break Point Select List"));
    auto* list = Named<QListWidget>(&d, "ListBox1");
    QCOMPARE(list->count(), std::min(lines, 20));  // from the line nearest PC (none yet: the first)
    QVERIFY(list->item(0)->text().startsWith(QStringLiteral("0004 LET ( B1 3B )")));
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->count(), 1);  // a single row, the last entry
    QVERIFY(list->item(0)->text().endsWith(QStringLiteral("ENDFUNCTION ")));
    QTest::keyClick(list, Qt::Key_Up);  // Up on the first row moves the window back by one
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->currentRow(), 0);
    QTest::keyClick(list, Qt::Key_Home);
    QCOMPARE(list->count(), std::min(lines, 20));
    // After Home the window starts at the first line again, so the line's index is also its row.
    DoubleClickRow(list, s.LineOf("INPUT ( N )"));
  });
  // Answers SelB3 by closing the list without a choice.
  s.dialogs.Expect("BreakSelF", [](QDialog&) {});
  Trigger(w, "Breaks1");
  QVERIFY(s.dialogs.Done());
  // Slot 0 lost BREAK LET to DelB1, and slot 1 holds the INPUT line chosen in the list.
  QCOMPARE(w.Session().BreakEntries()[0], -1);
  QCOMPARE(w.Session().BreakEntries()[1], s.LineOf("INPUT ( N )"));
  QCOMPARE(w.Session().BreakEntries()[2], -1);
  QCOMPARE(w.BreakLines(), std::vector<int>{s.LineOf("INPUT ( N )")});
  QCOMPARE(changed.count(), 2);  // the choice, the deletion
  QVERIFY(breakLine >= 0);
}

// ToggleBreakPoint changes break points without opening the dialog. It still updates the dialog's
// rows and emits BreakListChanged only when the list really changes.
void DialogsTest::breakPointsFromOutside() {
  Session s;
  TDebugDlg& w = *s.window;
  QSignalSpy changed(&w, &TDebugDlg::BreakListChanged);
  const int breakLine = s.LineOf("BREAK LET");
  const int input = s.LineOf("INPUT ( N )");
  using T = TDebugDlg::BreakToggle;
  QCOMPARE(w.ToggleBreakPoint(input), T::Added);
  // BreakLines lists lines in ascending order, and it includes the break mark that came with the
  // program file.
  QCOMPARE(w.BreakLines(), std::vector<int>({breakLine, input}));
  QCOMPARE(TextOf(Named<QDialog>(&w, "DbgBreakF"), "Edit2"), QString::fromStdString(BreakRow(*w.Session().Program(), input)));
  QCOMPARE(w.ToggleBreakPoint(breakLine), T::Removed);
  QCOMPARE(TextOf(Named<QDialog>(&w, "DbgBreakF"), "Edit1"), QString());
  // LineCount is one past the last line, so it and -1 are rejected without a signal, and the count
  // stays at 2.
  QCOMPARE(w.ToggleBreakPoint(w.Session().Program()->LineCount()), T::NoSuchLine);
  QCOMPARE(w.ToggleBreakPoint(-1), T::NoSuchLine);
  QCOMPARE(changed.count(), 2);
  for (int i = 0; i < 9; ++i) QCOMPARE(w.ToggleBreakPoint(i == input ? 12 : i), T::Added);
  QCOMPARE(w.ToggleBreakPoint(11), T::ListFull);
  QTRY_COMPARE(LogCount(w, "No free break point: all 10 are in use."), 1);
  // 2 earlier changes plus 9 additions. The refused toggle emits nothing.
  QCOMPARE(changed.count(), 11);
  // Loading the program again brings back the file's break marks.
  QVERIFY(w.LoadProgram(s.program.TokenFile(), DebuggerSettings{}));
  QCOMPARE(w.BreakLines(), std::vector<int>{breakLine});
  // The reload replaces the list with the file's marks, which emits one more change and clears the
  // dialog's slot 2.
  QCOMPARE(changed.count(), 12);
  QVERIFY(TextOf(Named<QDialog>(&w, "DbgBreakF"), "Edit2").isEmpty());
}

void DialogsTest::helpText() {
  Session s;
  TDebugDlg& w = *s.window;
  s.dialogs.Expect("DebugHelpF", [](QDialog& d) {
    QCOMPARE(d.windowTitle(), QStringLiteral("Debug Dialog Help"));
    auto* text = Named<QTextBrowser>(&d, "RichEdit1");
    QVERIFY(text->isReadOnly());
    QVERIFY(text->toPlainText().contains(QStringLiteral("Break Point Maintenance")));
  });
  Trigger(w, "Help1");
  QVERIFY(s.dialogs.Done());
  // A help file that cannot be read still gives a dialog. Its text is a note naming the path, and
  // Loaded() reports false.
  TDebugHelpF missing(QStringLiteral("/nonexistent/DebugHelp.md"));
  QVERIFY(!missing.Loaded());
  const QString note = missing.Text()->toPlainText();
  QVERIFY2(note.contains(QStringLiteral("help text is missing")) &&
               note.contains(QStringLiteral("/nonexistent/DebugHelp.md")),
           qPrintable(note));
}

// The open dialog's filter; a cancelled dialog does nothing, a chosen file
// is loaded and the download starts (no module here: it stays pending).
void DialogsTest::downloadFromFileAsksForTheFile() {
  Session s;
  TDebugDlg& w = *s.window;
  // This first open dialog is only checked and never accepted, so the download does not start and
  // the engine stays IDLE.
  s.dialogs.Expect("OpenTokenDialog", [](QDialog& d) {
    QCOMPARE(static_cast<QFileDialog&>(d).nameFilters(), QStringList{QStringLiteral("Volmar Token File (*.tkn)")});
  });
  Trigger(w, "DownloadFromFile1");
  QCOMPARE(w.Session().State(), EngineState::IDLE);
  s.dialogs.Expect("OpenTokenDialog", [&](QDialog& d) {
    auto& files = static_cast<QFileDialog&>(d);
    files.selectFile(QString::fromStdString(s.program.TokenFile()));
    d.accept();  // QFileDialog::accept() checks the file
  });
  Trigger(w, "DownloadFromFile1");
  QVERIFY(s.dialogs.Done());
  QCOMPARE(w.Session().State(), EngineState::DOWNLOAD);
  // The expected log line is built from the byte count of the loaded token file.
  const std::string loaded =
      "Token File Loaded (" + std::to_string(w.Session().Program()->Tokens().byteCount) + " bytes in 1 segments).....";
  // The log is written asynchronously, so the test waits for the line to appear before counting.
  QTRY_COMPARE(LogCount(w, loaded), 1);
  QCOMPARE(LogCount(w, "Downloading....."), 1);
}

DEBUGGER_TEST_CLASS(DialogsTest);

}  // namespace volmar::debugger::ui::test

#include "dialogs_test.moc"
