// The Print menu: the print dialog first, then the command's areas printed
// to a PDF file whose text is read back with poppler's pdftotext, titled
// after the job; Print All's areas on pages of their own; nothing printed
// when the dialog is cancelled or no secondary area has the focus.
#include <QFileInfo>
#include <QPrinter>
#include <QRegularExpression>
#include <QTest>
#include <cstdio>

#include "harness.h"
#include "source_edit.h"
#include "volmar_ide.h"

namespace volide::test {

namespace {

// The output of a command line.
QString Run(const std::string& command) {
  // Reads the command's whole standard output through popen, in 4096-byte chunks, until fread
  // returns 0. A failed popen yields an empty string. Standard error appears only when the command
  // redirects it, as both callers do with 2>&1.
  QByteArray out;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return QString();
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, static_cast<qsizetype>(n));
  ::pclose(pipe);
  return QString::fromUtf8(out);
}

// The text of page `page` (0: every page) of a PDF.
QString PdfText(const std::string& pdf, int page = 0) {
  // A page of 0 or less adds no range, so every page is read. Page 3 gives " -f 3 -l 3". The "-"
  // output name sends the text to standard output.
  const std::string pages = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
  return Run("pdftotext" + pages + " '" + pdf + "' - 2>&1");
}

QString PdfInfo(const std::string& pdf, const char* field) {
  // MultilineOption lets ^ and $ match each line of pdfinfo's output. For field "Pages", a line
  // "Pages:   3" captures "3" after trimming.
  const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(QLatin1String(field)),
                                QRegularExpression::MultilineOption);
  return line.match(Run("pdfinfo '" + pdf + "' 2>&1")).captured(1).trimmed();
}

// Drops all whitespace, so a line the printer wrapped can still be found as one unbroken string.
QString WithoutSpace(QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); }

}  // namespace

class PrintTest : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<WindowFixture> f_;
  TVolmarIDE& W() { return f_->Window(); }
  std::string pdf_;

  // Focus changes arrive through the event loop, so the check polls with qWaitFor until the area
  // reports focus or the wait times out.
  void FocusOnArea(int area) {
    W().FocusArea(area);
    QVERIFY(QTest::qWaitFor([&] { return W().Area(area)->hasFocus(); }));
  }

 private slots:
  void init() {
    f_ = std::make_unique<WindowFixture>();
    f_->Open();
    pdf_ = f_->Path("out.pdf");
    // Every print in this class lands in pdf_, which each test then reads back.
    f_->dialogs.printPdf = pdf_;
  }
  void cleanup() { f_.reset(); }

  void PrintPrimaryPrintsTheWholeTextWithoutPageNumbers() {
    // A line far wider than the page is wrapped onto the page, not cut.
    QString wide;
    // 12 × 26 = 312 letters, far wider than one printed line.
    for (int i = 0; i < 12; ++i) wide += QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    f_->Write("prog.bas", "");
    QVERIFY(W().Commands().OpenPrimaryPath(f_->Path("prog.bas"), false));
    W().Area(0)->setPlainText(QStringLiteral("FUNCTION NONE MAIN\n\tPRINTS ( \"Hello\" )\n") + wide +
                              QStringLiteral("\nENDFUNCTION\n"));
    Trigger(&W(), "PrintPrimary1");
    QCOMPARE(f_->dialogs.printDialogs, 1);
    QVERIFY(QFileInfo::exists(QString::fromStdString(pdf_)));
    QCOMPARE(PdfInfo(pdf_, "Title"), QString::fromStdString(f_->Path("prog.bas") + " Primary Source File"));
    const QString text = PdfText(pdf_);
    QVERIFY2(text.contains(QStringLiteral("FUNCTION NONE MAIN")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("PRINTS ( \"Hello\" )")));
    QVERIFY(WithoutSpace(text).contains(wide));
    QVERIFY(text.contains(QStringLiteral("ENDFUNCTION")));
    // The text contains no digits, so any digit in the output could only come from a page number.
    QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("\\d"))), qPrintable(text));
  }

  void ALongAreaRunsOverPagesWithEveryLineOnce() {
    QStringList lines;
    for (int i = 0; i < 200; ++i) lines << QStringLiteral("LINE %1").arg(i);
    W().Area(0)->setPlainText(lines.join(QLatin1Char('\n')));
    Trigger(&W(), "PrintPrimary1");
    // 200 lines need at least three pages. Splitting on newlines and dropping the whitespace
    // around them must give back exactly the source lines. That proves no line was lost or
    // repeated at a page break.
    QVERIFY(PdfInfo(pdf_, "Pages").toInt() >= 3);
    const QStringList printed =
        PdfText(pdf_).split(QRegularExpression(QStringLiteral("\\s*\\n\\s*")), Qt::SkipEmptyParts);
    QCOMPARE(printed, lines);
  }

  void PrintAllPutsEachAreaWithTextOnItsOwnPages() {
    W().Area(0)->setPlainText(QStringLiteral("PRIMARY TEXT"));
    W().Area(2)->setPlainText(QStringLiteral("SECOND AREA"));
    W().Area(5)->setPlainText(QStringLiteral("FIFTH AREA"));
    Trigger(&W(), "PrintAll1");
    // Only areas 0, 2 and 5 hold text, and the empty ones get no page. That gives exactly three
    // pages, one per area, in area order. The title uses "?", the name of an area with no file.
    QCOMPARE(PdfInfo(pdf_, "Pages"), QStringLiteral("3"));
    QCOMPARE(PdfInfo(pdf_, "Title"), QStringLiteral("? Primary Source File"));
    QCOMPARE(PdfText(pdf_, 1).trimmed(), QStringLiteral("PRIMARY TEXT"));
    QCOMPARE(PdfText(pdf_, 2).trimmed(), QStringLiteral("SECOND AREA"));
    QCOMPARE(PdfText(pdf_, 3).trimmed(), QStringLiteral("FIFTH AREA"));
  }

  void PrintSecondaryPrintsOnlyTheFocusedSecondaryArea() {
    W().Area(0)->setPlainText(QStringLiteral("PRIMARY TEXT"));
    W().Area(2)->setPlainText(QStringLiteral("SECOND AREA"));
    // With the primary focused, Print Secondary still shows the print dialog but writes no file.
    FocusOnArea(0);
    Trigger(&W(), "PrintSecondary1");
    QCOMPARE(f_->dialogs.printDialogs, 1);
    QVERIFY(!QFileInfo::exists(QString::fromStdString(pdf_)));

    FocusOnArea(2);
    Trigger(&W(), "PrintSecondary3");
    QCOMPARE(f_->dialogs.printDialogs, 2);
    QCOMPARE(PdfText(pdf_).trimmed(), QStringLiteral("SECOND AREA"));
    QCOMPARE(PdfInfo(pdf_, "Title"), QStringLiteral("? Secondary Source File: ?"));
  }

  void ACancelledPrintDialogPrintsNothingAndSetupShowsItsDialog() {
    W().Area(0)->setPlainText(QStringLiteral("PRIMARY TEXT"));
    // A refused print dialog: the dialog is counted once and no PDF appears.
    f_->dialogs.printAccepted = false;
    Trigger(&W(), "PrintPrimary2");
    QCOMPARE(f_->dialogs.printDialogs, 1);
    QVERIFY(!QFileInfo::exists(QString::fromStdString(pdf_)));
    Trigger(&W(), "PrinterSetup1");
    QCOMPARE(f_->dialogs.setupDialogs, 1);
  }

  void AFileThatCannotBeWrittenIsReported() {
    // The folder does not exist, so the file cannot be created. Exactly one error must be
    // reported.
    f_->dialogs.printPdf = f_->Path("no/such/folder/out.pdf");
    Trigger(&W(), "PrintPrimary1");
    QCOMPARE(f_->dialogs.errors.size(), size_t(1));
  }
};

VOLIDE_TEST_CLASS(PrintTest);

}  // namespace volide::test

#include "print_test.moc"
