// The File menu: templates, open, save, close, Save All, Close All, the
// recent list, the questions, and files with any bytes.
#include <QAction>
#include <QTabWidget>
#include <QTest>
#include <fstream>

#include "harness.h"
#include "settings_store.h"
#include "source_edit.h"
#include "volmar_ide.h"

namespace volide::test {

// The fixture's scripted dialogs supply file-dialog answers, confirm answers and message records.
// Menu commands are triggered by action name, and results are read back from the areas, the window
// and the files in the fixture's folder.
class FileCommandsTest : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<WindowFixture> f_;
  TVolmarIDE& W() { return f_->Window(); }
  // Gives the full path of a file in the fixture's folder.
  std::string P(const std::string& name) { return f_->Path(name); }

  // Opens `name` (written first with `bytes`) through Open Primary.
  void OpenPrimary(const std::string& name, const std::string& bytes = "X\r\n") {
    f_->Write(name, bytes);
    f_->dialogs.files.push_back({true, P(name)});
    Trigger(&W(), "OpenPrimary1");
  }
  // Inserting through the cursor goes through the document, so the area counts as modified. The
  // text joins the last line, giving "X\nedit" after the default file.
  void Type(int area, const QString& text) {
    QTextCursor c = W().Area(area)->textCursor();
    c.movePosition(QTextCursor::End);
    c.insertText(text);
  }

 private slots:
  void init() {
    f_ = std::make_unique<WindowFixture>();
    f_->Open();
  }
  void cleanup() { f_.reset(); }

  void RecentListMovesTheOpenedFileToTheFront() {
    // The list A..H, then D, a new X, H and A opened in turn.
    const char* names[] = {"A", "B", "C", "D", "E", "F", "G", "H", "X"};
    for (const char* n : names) f_->Write(std::string(n) + ".bas", n);
    // The recent list is written to the settings before the window is reopened, because the window
    // reads it only when it opens.
    RecentPrimaries start;
    for (int i = 0; i < 8; ++i) start[static_cast<size_t>(i)] = P(std::string(names[i]) + ".bas");
    {
      SettingsStore store(f_->SettingsPath());
      WriteRecentPrimaries(store, start);
      QVERIFY(store.Save());
    }
    f_->Open();  // reads the list as the program does at start
    struct Step {
      const char* open;
      const char* expect;
    };
    // Opening D moves it to the front. The new X pushes H off the end. G moves up from near the
    // end, and opening G again changes nothing.
    const Step steps[] = {{"D", "DABCEFGH"}, {"X", "XDABCEFG"}, {"G", "GXDABCEF"}, {"G", "GXDABCEF"}};
    for (const Step& s : steps) {
      f_->dialogs.files.push_back({true, P(std::string(s.open) + ".bas")});
      Trigger(&W(), "OpenPrimary1");
      // The settings are read back after each open, which shows the list is saved on every open,
      // not just on exit.
      const SettingsStore stored(f_->SettingsPath());
      const RecentPrimaries recent = ReadRecentPrimaries(stored);
      for (int i = 0; i < 8; ++i) {
        const std::string want = P(std::string(1, s.expect[i]) + ".bas");
        QCOMPARE(recent[static_cast<size_t>(i)], want);
        QAction* item = W().findChild<QAction*>(QStringLiteral("recent%1").arg(i + 1));
        QCOMPARE(item->text(), QString::fromStdString(want));
        QVERIFY(item->isEnabled());
      }
    }
    // The text's own examples on the bare rule, H from the end included.
    RecentPrimaries list = {"A", "B", "C", "D", "E", "F", "G", "H"};
    QVERIFY(MoveToFront(list, "H"));
    QCOMPARE(list, (RecentPrimaries{"H", "A", "B", "C", "D", "E", "F", "G"}));
    QVERIFY(!MoveToFront(list, "H"));

    // A recent item opens its file, read-only cleared.
    Trigger(&W(), "recent3");
    QCOMPARE(W().Commands().Area(0).fileName, P("D.bas"));
    QVERIFY(!W().Area(0)->isReadOnly());
  }

  void OpenPrimarySetsCaptionsAndReadOnly() {
    f_->Write("p.bas", "LINE\r\n");
    // The third field asks for the file to be opened read-only.
    f_->dialogs.files.push_back({true, P("p.bas"), true});
    Trigger(&W(), "OpenPrimary1");
    QCOMPARE(f_->dialogs.fileRequests.back().dialog, FileDialog::OpenPrimary);
    QCOMPARE(W().windowTitle(), QString::fromStdString("Volmar IDE: " + P("p.bas")));
    QCOMPARE(W().findChild<QTabWidget*>(QStringLiteral("Primtab"))->tabText(0), QString::fromStdString(P("p.bas")));
    QVERIFY(W().Area(0)->isReadOnly());
    QVERIFY(W().Area(0)->hasFocus());
    // The box keeps its state for the next Open Primary.
    f_->dialogs.files.push_back(ScriptedDialogs::Cancelled());
    Trigger(&W(), "OpenPrimary1");
    QVERIFY(f_->dialogs.fileRequests.back().readOnly);

    // Closing restores the default title and tab caption, clears read-only and sets the area's
    // file name back to "?".
    Trigger(&W(), "ClosePrimary");
    QCOMPARE(W().windowTitle(), QStringLiteral("Volmar Integrated Development Environment"));
    QCOMPARE(W().findChild<QTabWidget*>(QStringLiteral("Primtab"))->tabText(0), QStringLiteral("Primary Source File"));
    QVERIFY(!W().Area(0)->isReadOnly());
    QCOMPARE(W().Commands().Area(0).fileName, std::string("?"));
  }

  // Answering No drops the unsaved text before the file dialog. Cancelling that dialog then leaves
  // an empty, unmodified area with no file.
  void OpenPrimaryOnAModifiedAreaAnsweredNoThenCancelled() {
    Type(0, "unsaved");
    f_->dialogs.confirms = {Answer::No};
    f_->dialogs.files.push_back(ScriptedDialogs::Cancelled());
    Trigger(&W(), "OpenPrimary1");
    QCOMPARE(f_->dialogs.questions.at(0),
             std::string("Primary Source File: ? has been modified. Do you want to save it?"));
    QVERIFY(W().Area(0)->toPlainText().isEmpty());
    QCOMPARE(W().Commands().Area(0).fileName, std::string("?"));
    QVERIFY(!W().AreaModified(0));
  }

  // With nothing modified, each single save shows a message. Save All adds none, so the count
  // stays at two.
  void SavePrimaryMessagesAndDialogs() {
    // Not modified: the message, except during Save All.
    Trigger(&W(), "SavePrimary");
    QCOMPARE(f_->dialogs.infos.size(), size_t(1));
    QCOMPARE(f_->dialogs.infos[0].first, std::string("Save Primary"));
    QCOMPARE(f_->dialogs.infos[0].second, std::string("File has not be modified."));
    Trigger(&W(), "SaveSecondary1");
    QCOMPARE(f_->dialogs.infos[1].first, std::string("Save Secondary"));
    Trigger(&W(), "SaveAll1");
    QCOMPARE(f_->dialogs.infos.size(), size_t(2));

    // Modified without a file: the save dialog with "*.bas".
    Type(0, "A\nB");
    f_->dialogs.files.push_back({true, P("new.bas")});
    Trigger(&W(), "SavePrimary");
    QCOMPARE(f_->dialogs.fileRequests.back().dialog, FileDialog::SavePrimary);
    QCOMPARE(f_->dialogs.fileRequests.back().initialPath, std::string("*.bas"));
    QCOMPARE(f_->Read("new.bas"), std::string("A\r\nB\r\n"));
    QCOMPARE(W().windowTitle(), QString::fromStdString("Volmar IDE: " + P("new.bas")));
    QVERIFY(!W().AreaModified(0));
    // Save As leaves the tab caption and the recent list alone.
    QCOMPARE(W().findChild<QTabWidget*>(QStringLiteral("Primtab"))->tabText(0), QStringLiteral("PSF: Primary Source File"));
    QVERIFY(!W().findChild<QAction*>(QStringLiteral("recent1"))->isEnabled());

    // With a file: written in place; Save As starts from the file's name.
    Type(0, "C");
    Trigger(&W(), "SavePrimary");
    QCOMPARE(f_->Read("new.bas"), std::string("A\r\nBC\r\n"));
    f_->dialogs.files.push_back(ScriptedDialogs::Cancelled());
    Trigger(&W(), "SavePrimaryAs1");
    QCOMPARE(f_->dialogs.fileRequests.back().initialPath, P("new.bas"));
    // The secondary save dialog always starts with "*.lib".
    Type(1, "S");
    f_->dialogs.files.push_back(ScriptedDialogs::Cancelled());
    Trigger(&W(), "SaveSecondaryAs1");
    QCOMPARE(f_->dialogs.fileRequests.back().dialog, FileDialog::SaveSecondary);
    QCOMPARE(f_->dialogs.fileRequests.back().initialPath, std::string("*.lib"));
  }

  // Secondary page p shows area p + 1. Pages 1 and 4 get files, while page 6's area has none. Save
  // All therefore opens a single save dialog, writes all three files, shows no message and brings
  // back page 3.
  void SaveAllWithThreeModifiedSecondaryAreas() {
    // SSF2 and SSF5 have files, SSF7 has none; SSF5's page is shown.
    for (int page : {1, 4}) {
      const std::string name = "s" + std::to_string(page) + ".lib";
      f_->Write(name, "old\r\n");
      W().ShowSecondaryPage(page);
      f_->dialogs.files.push_back({true, P(name)});
      Trigger(&W(), "OpenSecondary1");
    }
    for (int page : {1, 4, 6}) Type(page + 1, "new");
    W().ShowSecondaryPage(3);
    f_->dialogs.files.push_back({true, P("s6.lib")});
    const size_t dialogsBefore = f_->dialogs.fileRequests.size();
    Trigger(&W(), "SaveAll1");
    QCOMPARE(f_->dialogs.fileRequests.size(), dialogsBefore + 1);
    QCOMPARE(f_->dialogs.fileRequests.back().initialPath, std::string("*.lib"));
    QCOMPARE(f_->Read("s1.lib"), std::string("old\r\nnew\r\n"));
    QCOMPARE(f_->Read("s4.lib"), std::string("old\r\nnew\r\n"));
    QCOMPARE(f_->Read("s6.lib"), std::string("new\r\n"));
    QVERIFY(f_->dialogs.infos.empty());
    QCOMPARE(W().SecondaryPage(), 3);
    QVERIFY(!W().AnyAreaModified());
  }

  // Cancel at the first question stops the whole Close All: only one question is asked and no
  // text, modified flag or page changes. With No, No, both modified areas are asked about and
  // every area is emptied.
  void CloseAllWithCancelChangesNothing() {
    OpenPrimary("p.bas");
    Type(0, "edit");
    Type(2, "second");
    W().ShowSecondaryPage(5);
    f_->dialogs.confirms = {Answer::Cancel};
    Trigger(&W(), "CloseAll");
    QCOMPARE(f_->dialogs.questions.size(), size_t(1));
    QCOMPARE(W().Area(0)->toPlainText(), QStringLiteral("X\nedit"));
    QCOMPARE(W().Area(2)->toPlainText(), QStringLiteral("second"));
    QVERIFY(W().AreaModified(0) && W().AreaModified(2));
    QCOMPARE(W().SecondaryPage(), 5);

    // Answered No then No: every area empty, the unmodified primary too.
    f_->dialogs.confirms = {Answer::No, Answer::No};
    Trigger(&W(), "CloseAll");
    QCOMPARE(f_->dialogs.questions.back(),
             std::string("Seconday Source File: ? has been modified. Do you want to save it?"));
    for (int a = 0; a < kAreaCount; ++a) QVERIFY(W().Area(a)->toPlainText().isEmpty());
    QCOMPARE(W().Commands().Area(0).fileName, std::string("?"));
    QCOMPARE(W().SecondaryPage(), 5);
  }

  // Yes followed by a cancelled save dialog keeps the text and its modified flag. A save that
  // works writes the text with CR LF and then empties the area.
  void YesWithACancelledSaveKeepsTheText() {
    Type(0, "precious");
    f_->dialogs.confirms = {Answer::Yes};
    f_->dialogs.files.push_back(ScriptedDialogs::Cancelled());
    Trigger(&W(), "ClosePrimary");
    QCOMPARE(W().Area(0)->toPlainText(), QStringLiteral("precious"));
    QVERIFY(W().AreaModified(0));
    // Yes with a save that works: saved, then emptied.
    f_->dialogs.confirms = {Answer::Yes};
    f_->dialogs.files.push_back({true, P("kept.bas")});
    Trigger(&W(), "ClosePrimary");
    QCOMPARE(f_->Read("kept.bas"), std::string("precious\r\n"));
    QVERIFY(W().Area(0)->toPlainText().isEmpty());
  }

  // A template fills the area without a file and leaves it unmodified. The title goes back to the
  // default, and the caption reads "PSF: ...".
  void TemplatesMakeNewAreasWithoutFiles() {
    OpenPrimary("p.bas");
    Trigger(&W(), "NewVM60");
    QVERIFY(W().Area(0)->toPlainText().contains(QStringLiteral("VM60")));
    QCOMPARE(W().Commands().Area(0).fileName, std::string("?"));
    QCOMPARE(W().windowTitle(), QStringLiteral("Volmar Integrated Development Environment"));
    QCOMPARE(W().findChild<QTabWidget*>(QStringLiteral("Primtab"))->tabText(0), QStringLiteral("PSF: Primary Source File"));
    QVERIFY(!W().AreaModified(0));

    // Page 2 shows area 3, which receives the secondary template.
    W().ShowSecondaryPage(2);
    Trigger(&W(), "NewSecondary");
    QVERIFY(W().Area(3)->toPlainText().contains(QStringLiteral("INCLUDE")));
    QCOMPARE(W().Commands().Area(3).fileName, std::string("?"));

    // The popup's New Primary leaves the tab caption as it is.
    Trigger(&W(), "ClosePrimary");
    Trigger(&W(), "NewPrimary");
    QVERIFY(W().Area(0)->toPlainText().contains(QStringLiteral("ready")));
    QCOMPARE(W().findChild<QTabWidget*>(QStringLiteral("Primtab"))->tabText(0), QStringLiteral("Primary Source File"));
  }

  // The 256-byte run swaps '\n' for 'n', so the only LFs are in the CR LF line ends, while byte 13
  // stays as a lone CR. Every byte must come back unchanged, both from the area and after Save As.
  void AnyBytesReadBackAsTheyWere() {
    // NUL, invalid UTF-8, a lone CR, a structure character, private-use
    // UTF-8, a long line, TAB and UTF-8 text, with CR LF line ends.
    std::string bytes = std::string("A\0B\r\n", 5) + "\xff\xfe\xc3(\r\n" + "lone\rcr\r\n" + "\xe2\x80\xa8|\xef\x9e\x80\r\n";
    bytes += std::string(70000, 'L') + "\r\n\tgr\xc3\xbc\xc3\x9f\r\n";
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b == '\n' ? 'n' : b);
    bytes += "\r\n";
    OpenPrimary("bin.bas", bytes);
    QCOMPARE(W().AreaBytes(0), bytes);
    f_->dialogs.files.push_back({true, P("copy.bas")});
    Trigger(&W(), "SavePrimaryAs1");
    QCOMPARE(f_->Read("copy.bas"), bytes);
    // Lines ending in LF alone are written with CR LF.
    OpenPrimary("lf.bas", "one\ntwo");
    QCOMPARE(W().AreaBytes(0), std::string("one\r\ntwo\r\n"));
  }

  // A failed open reports the system's reason and leaves the open file and its text as they were.
  // A failed Save As does the same and keeps the area modified.
  void FilesThatCannotBeReadOrWrittenGiveTheReason() {
    OpenPrimary("p.bas", "keep\r\n");
    f_->dialogs.files.push_back({true, P("missing.bas")});
    Trigger(&W(), "OpenPrimary1");
    QCOMPARE(f_->dialogs.errors.size(), size_t(1));
    QCOMPARE(f_->dialogs.errors[0], "Cannot open file \"" + P("missing.bas") + "\". No such file or directory.");
    QCOMPARE(W().Commands().Area(0).fileName, P("p.bas"));
    QCOMPARE(W().Area(0)->toPlainText(), QStringLiteral("keep\n"));

    Type(0, "x");
    f_->dialogs.files.push_back({true, P("no/such/folder.bas")});
    Trigger(&W(), "SavePrimaryAs1");
    QCOMPARE(f_->dialogs.errors.size(), size_t(2));
    QVERIFY(f_->dialogs.errors[1].find("No such file or directory") != std::string::npos);
    QCOMPARE(W().Commands().Area(0).fileName, P("p.bas"));
    QVERIFY(W().AreaModified(0));
  }
};

// Registers the class with the test runner.
VOLIDE_TEST_CLASS(FileCommandsTest);

}  // namespace volide::test

#include "file_commands_test.moc"
