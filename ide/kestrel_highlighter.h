// Syntax highlighting of Kestrel source: statement keywords and compiler
// directives (the compiler's own keyword list), comments, string and
// character literals, and numbers with their radix and size letters.
//
// A line follows the source reader's rules: ";" outside a literal starts
// a comment; a literal opens with " or ' and either quote closes it, "\"
// escapes the next character; words are split at blanks, TAB, comma and
// the connector characters.  A "~" continues the statement on the next
// line: the rest of its line and the next line up to its first "~" are
// skipped, which the block state carries across lines.
#pragma once

#include <QSet>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace volide {

class TKestrelHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
 public:
  explicit TKestrelHighlighter(QTextDocument* document);

  // The words shown as statements and as directives (upper case).
  static const QSet<QString>& StatementWords();
  static const QSet<QString>& DirectiveWords();

 protected:
  void highlightBlock(const QString& text) override;

 private:
  // Block states: what the next line starts in.
  enum State {
    kNormal = 0,
    kAwaitTilde = 1,            // skipped up to the first "~"
    kAwaitTildeInLiteral = 2,   // the same, inside a literal
  };

  void ChooseFormats();
  int Literal(const QString& text, int from, bool& continued);
  void Word(const QString& text, int start, int end);

  QTextCharFormat statement_, directive_, comment_, literal_, number_, skipped_;
};

}  // namespace volide
