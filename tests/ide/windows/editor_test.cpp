// The source area: Kestrel highlighting, the gutter and its marks, the
// debugger's line, and the byte-exact codec.
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <random>

#include "harness.h"
#include "kestrel_highlighter.h"
#include "source_codec.h"
#include "source_edit.h"

namespace volide::test {

// Each slot builds its own TSourceEdit without the main window, so the highlighter, gutter, marks
// and codec are checked on the area alone.
class EditorTest : public QObject {
  Q_OBJECT
 private:
  // The kind of highlighting at each character of line `line` as one
  // letter: s statement, d directive, c comment, l literal, n number,
  // . none.
  static QString Kinds(TSourceEdit& edit, int line) {
    // The letters cover every character except the block's separator, and characters with no
    // format stay '.'. Italic means comment. Bold means directive when red is above 60, else
    // statement. Otherwise red above green means literal, and anything else is a number. A later
    // range overwrites an earlier one.
    const QTextBlock block = edit.document()->findBlockByNumber(line);
    QString kinds(block.length() - 1, QLatin1Char('.'));
    for (const QTextLayout::FormatRange& r : block.layout()->formats()) {
      QChar k = QLatin1Char('?');
      const QColor c = r.format.foreground().color();
      if (r.format.fontItalic()) k = QLatin1Char('c');
      else if (r.format.fontWeight() == QFont::Bold) k = c.red() > 60 ? QLatin1Char('d') : QLatin1Char('s');
      else if (c.red() > c.green()) k = QLatin1Char('l');
      else k = QLatin1Char('n');
      for (int i = r.start; i < r.start + r.length && i < kinds.size(); ++i) kinds[i] = k;
    }
    return kinds;
  }

 private slots:
  void HighlightsKestrel() {
    QVERIFY(TKestrelHighlighter::StatementWords().contains(QStringLiteral("ENDFUNCTION")));
    QVERIFY(TKestrelHighlighter::StatementWords().contains(QStringLiteral("ENDFUN")));
    QVERIFY(TKestrelHighlighter::DirectiveWords().contains(QStringLiteral("LIBRARY")));
    QVERIFY(TKestrelHighlighter::DirectiveWords().contains(QStringLiteral("IFDEF")));

    TSourceEdit edit;
    edit.setPlainText(QStringLiteral(
        "library volmar.lib ; the vocabulary\n"
        "IF < ( X 5B ) 'a' \"s;t\\\"r\"\n"
        "  CALL ( Y -0x1FW ) ~ skipped\n"
        "skipped ~ WHILE\n"));
    struct Expect {
      int line;
      const char* kinds;
    };
    // Lowercase "library" still counts as a directive, and ';' starts a comment except inside a
    // quoted string, even one with an escaped quote. "-0x1FW" is six number characters. A '~'
    // opens a comment that runs past the line end up to the next '~', after which WHILE is
    // highlighted again.
    const Expect lines[] = {
        {0, "ddddddd............cccccccccccccccc"},
        {1, "ss.......nn...lll.llllllll"},
        {2, "..ssss.....nnnnnn...ccccccccc"},
        {3, "ccccccccc.sssss"},
    };
    for (const Expect& e : lines) QCOMPARE(Kinds(edit, e.line), QString::fromLatin1(e.kinds));
  }

  void GutterClicksAndMarks() {
    TSourceEdit edit;
    edit.resize(400, 300);
    edit.show();
    edit.setPlainText(QStringLiteral("a\nb\nc\nd\n"));
    QVERIFY(edit.GutterWidth() > 0);
    // The viewport starts right of the gutter, so gutter clicks never land in the text.
    QVERIFY(edit.viewport()->geometry().left() >= edit.GutterWidth());
    QSignalSpy clicks(&edit, &TSourceEdit::GutterClicked);
    QWidget* gutter = nullptr;
    // The gutter is found as a direct child whose width equals GutterWidth; if several match, the
    // last one found is used.
    for (QWidget* w : edit.findChildren<QWidget*>())
      if (w->parent() == &edit && w->geometry().width() == edit.GutterWidth()) gutter = w;
    QVERIFY(gutter);
    const QTextBlock third = edit.document()->findBlockByNumber(2);
    // The click is made at the height of the third line, and the signal carries that line counted
    // from 0.
    const int y = edit.cursorRect(QTextCursor(third)).center().y();
    QTest::mouseClick(gutter, Qt::LeftButton, {}, QPoint(5, y));
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.at(0).at(0).toInt(), 2);

    edit.SetBreakLines({2});
    QCOMPARE(edit.BreakLines(), QSet<int>({2}));
    // The extra selections are the current line, one each for the two report lines, and the
    // debugger's line added last.
    edit.SetReportMarks({1}, {3});
    // The current line, two report lines, and the debugger's line.
    QCOMPARE(edit.extraSelections().size(), 3);
    edit.SetDebuggerLine(2);
    QCOMPARE(edit.extraSelections().size(), 4);
    QCOMPARE(edit.extraSelections().last().cursor.blockNumber(), 2);
    edit.SetDebuggerLine(-1);
    QCOMPARE(edit.extraSelections().size(), 3);
    // Loading a file forgets the marks.
    edit.SetFileBytes("x\r\n");
    QVERIFY(edit.ErrorLines().isEmpty());
    QCOMPARE(edit.extraSelections().size(), 1);
  }

  // With 500 lines in a 200-pixel area, setting the debugger line scrolls the view so that the
  // first visible line falls between 376 and 400. The caret is not moved.
  void TheDebuggerLineScrollsIntoView() {
    TSourceEdit edit;
    edit.resize(300, 200);
    edit.show();
    QString text;
    for (int i = 0; i < 500; ++i) text += QStringLiteral("line %1\n").arg(i);
    edit.setPlainText(text);
    edit.moveCursor(QTextCursor::Start);
    edit.SetDebuggerLine(400);
    const int first = edit.cursorForPosition(QPoint(0, 0)).blockNumber();
    QVERIFY2(first <= 400 && first + 5 > 380, qPrintable(QString::number(first)));
    QCOMPARE(edit.textCursor().blockNumber(), 0);  // the caret stays
  }

  // The fixed seed makes every run the same. Each of the 200 rounds has 0 to 5 lines of 0 to 39
  // random bytes. '\n' is turned into '\r', so LF appears only in the CR LF line ends while lone
  // CRs remain.
  void CodecKeepsEveryByte() {
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
      std::string bytes;
      const int lines = static_cast<int>(rng() % 6);
      for (int l = 0; l < lines; ++l) {
        const int length = static_cast<int>(rng() % 40);
        for (int i = 0; i < length; ++i) {
          char c = static_cast<char>(rng() % 256);
          if (c == '\n') c = '\r';
          bytes += c;
        }
        bytes += "\r\n";
      }
      TSourceEdit edit;
      edit.SetFileBytes(bytes);
      QCOMPARE(edit.FileBytes(), bytes);
    }
    // A three-byte sequence also survives decoding and encoding on its own.
    QCOMPARE(EncodeSourceLine(DecodeSourceBytes("\xef\x9e\x80")), std::string("\xef\x9e\x80"));
  }
};

// Registers the class with the test runner.
VOLIDE_TEST_CLASS(EditorTest);

}  // namespace volide::test

#include "editor_test.moc"
