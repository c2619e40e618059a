// The Help menu: the manuals opened through the desktop from the folder
// the IDE started in or from the kit's documents (the desktop's "file"
// handler is recorded, not run), About, Using This Program and its help
// text, the PDF reader note, and Serial Terminal's message.
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <cstdlib>

#include "harness.h"
#include "help_files.h"
#include "help_windows.h"
#include "source_edit.h"
#include "volmar_ide.h"

namespace volide::test {

// Stands in for the desktop: records the files it is asked to open.
class UrlRecorder : public QObject {
  Q_OBJECT
 public slots:
  // Installed as the desktop's "file" URL handler, so each manual the IDE asks to open is appended
  // here as a local path instead of being launched.
  void Open(const QUrl& url) { files << url.toLocalFile(); }

 public:
  QStringList files;
};

// Every test gets a fresh fixture. init saves the working directory and installs the recorder, and
// cleanup undoes both.
class HelpTest : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<WindowFixture> f_;
  UrlRecorder desktop_;
  QString savedDir_;
  TVolmarIDE& W() { return f_->Window(); }

  // A missing box yields a marker such as "(no AboutText)", so a comparison fails visibly instead
  // of dereferencing null.
  static QString TextOf(QDialog& d, const char* name) {
    auto* box = d.findChild<QPlainTextEdit*>(QString::fromLatin1(name));
    return box ? box->toPlainText() : QStringLiteral("(no %1)").arg(QLatin1String(name));
  }

 private slots:
  void init() {
    savedDir_ = QDir::currentPath();
    f_ = std::make_unique<WindowFixture>();
    desktop_.files.clear();
    // The handler is called through its slot name "Open". desktop_ is a member, so it outlives
    // every call the IDE makes during the test.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop_, "Open");
  }
  void cleanup() {
    // The handler goes before the window, and the directory is restored last because tests move
    // into the fixture's temporary folder, which the reset deletes.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    f_.reset();
    QDir::setCurrent(savedDir_);
  }

  void ManualsOpenFromTheStartFolderThenFromTheKitsDocuments() {
    const QString start = QString::fromStdString(f_->Path("start"));
    QVERIFY(QDir().mkpath(start) && QDir().mkpath(QString::fromStdString(f_->Path("elsewhere"))));
    f_->Write("start/voldevw.pdf", "%PDF-1.4\n");
    QVERIFY(QDir::setCurrent(start));
    f_->Open();
    // A file dialog moved the working directory since the start.
    QVERIFY(QDir::setCurrent(QString::fromStdString(f_->Path("elsewhere"))));
    Trigger(&W(), "WinManualH");
    Trigger(&W(), "DosManualH");
    Trigger(&W(), "ReleaseNotesH");
    // F1 in the editor opens the same Windows manual as WinManualH, which is why start/voldevw.pdf
    // is expected twice.
    QTest::keyClick(W().Area(0), Qt::Key_F1);
    const QString docs = QString::fromStdString(KitDocsDir());
    QCOMPARE(desktop_.files, QStringList({start + "/voldevw.pdf", docs + "voldevd.pdf", docs + "readme.pdf",
                                          start + "/voldevw.pdf"}));
    // The kit's own manuals are the ones the build made.
    for (const char* name : {"voldevw.pdf", "voldevd.pdf", "readme.pdf"})
      QVERIFY2(QFileInfo(docs + QLatin1String(name)).size() > 10000, name);
  }

  void AboutShowsTheVersions() {
    f_->Open();
    QString title, text;
    bool fixed = false;
    // The script runs while the dialog is shown and copies what it checks into captured locals,
    // because the dialog is gone once Trigger returns. Equal minimum and maximum sizes mean the
    // dialog cannot be resized.
    f_->dialogs.modalScript = [&](QDialog& d) {
      QCOMPARE(d.objectName(), QStringLiteral("HelpAbout"));
      title = d.windowTitle();
      text = TextOf(d, "AboutText");
      fixed = d.minimumSize() == d.maximumSize();
      Trigger(&d, "AboutOKB");
    };
    Trigger(&W(), "About1");
    QCOMPARE(title, QStringLiteral("About the Volmar IDE Programs"));
    QVERIFY(fixed);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The text is split on newlines, so 13 entries means 12 line breaks. Only a few fixed lines
    // are compared.
    QCOMPARE(lines.size(), 13);
    QCOMPARE(lines[0], QStringLiteral("Volmar Integrated Development Environment"));
    QCOMPARE(lines[1], QString());
    QCOMPARE(lines[6], QStringLiteral("WAV to Alloc Module Version 1.2"));
    QCOMPARE(lines[12], QStringLiteral("    VM30 (Versions A thru K), VM40 (Versions A thru K)"));
  }

  void UsingThisProgramShowsTheHelpTextLoadedAtStart() {
    f_->Open();
    QVERIFY(f_->dialogs.errors.empty());
    QString name, title, text;
    QSize size;
    // This script closes nothing, so Exec rejects the dialog afterwards.
    f_->dialogs.modalScript = [&](QDialog& d) {
      name = d.objectName();
      title = d.windowTitle();
      size = d.size();
      text = d.findChild<QTextBrowser*>(QStringLiteral("UsingText"))->toPlainText();
    };
    Trigger(&W(), "UsingThisProgramH");
    QCOMPARE(name, QStringLiteral("HelpUsing"));
    QCOMPARE(title, QStringLiteral("Using The Volmar IDE (Overview)"));
    QCOMPARE(size, QSize(633, 342));
    QVERIFY2(text.startsWith(QStringLiteral("Using the Volmar IDE")), qPrintable(text.left(80)));
    QVERIFY(text.contains(QStringLiteral("Goto Line")));
  }

  void AMissingHelpTextIsReportedAtStartAndLeavesTheWindowEmpty() {
    // Both VOLMAR_LIBDIR and the working directory are pointed at the fixture's folder, which
    // holds no help files, so loading at start fails. The variable is restored right after Open
    // because the error is expected during construction.
    const QByteArray libDir = qgetenv("VOLMAR_LIBDIR");
    ::setenv("VOLMAR_LIBDIR", f_->Path("").c_str(), 1);
    QVERIFY(QDir::setCurrent(QString::fromStdString(f_->Path(""))));
    f_->Open();
    ::setenv("VOLMAR_LIBDIR", libDir.constData(), 1);
    // Exactly one error is expected, and it names helpabout.md.
    QCOMPARE(f_->dialogs.errors.size(), size_t(1));
    QVERIFY2(f_->dialogs.errors[0].find("helpabout.md") != std::string::npos, f_->dialogs.errors[0].c_str());
    QVERIFY(W().HelpUsing()->Text()->toPlainText().isEmpty());
  }

  void TheReaderNoteAndSerialTerminal() {
    f_->Open();
    QString text;
    bool onTop = false, readOnly = false;
    f_->dialogs.modalScript = [&](QDialog& d) {
      QCOMPARE(d.objectName(), QStringLiteral("HelpAcroReadF"));
      // The reader note must stay on top and its text must be read-only.
      onTop = d.windowFlags() & Qt::WindowStaysOnTopHint;
      text = TextOf(d, "AcroReadText");
      readOnly = d.findChild<QPlainTextEdit*>(QStringLiteral("AcroReadText"))->isReadOnly();
    };
    Trigger(&W(), "InstallAcrobat401");
    QVERIFY(onTop && readOnly);
    QVERIFY(text.contains(QStringLiteral("PDF reader")));

    // Serial Terminal shows no dialog of its own; its message arrives as a single Inform call with
    // this caption and text.
    Trigger(&W(), "SerialTerminal1");
    QCOMPARE(f_->dialogs.infos, (std::vector<std::pair<std::string, std::string>>{
                                    {"Serial Terminal", "Serial Terminal Not Implemented in this Release"}}));
  }
};

// Registers the class under the name "HelpTest", so main can run it alone.
VOLIDE_TEST_CLASS(HelpTest);

}  // namespace volide::test

#include "help_test.moc"
