/*
 * Colours Kestrel source for a QSyntaxHighlighter, one line at a time. highlightBlock scans each
 * line from left to right, hands quoted text to Literal and each run of word characters to Word.
 * Word looks the run up in keyword sets that are built once from the lexicon's full statement
 * list. A continuation character carries over to the next line through the block state, so the
 * colouring of a line depends on how the line before it ended. The colours are chosen once, at
 * construction, from the application palette.
 */
#include "kestrel_highlighter.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>

#include "kestrel/lexicon.h"

namespace volide {

namespace {

// The lexicon's character classes; no character beyond ASCII is in any.
char Ascii(QChar c) { return c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '\0'; }
bool IsSeparator(QChar c) { return kestrel::IsSeparatorChar(Ascii(c)); }
bool IsConnector(QChar c) { return kestrel::IsConnectorChar(Ascii(c)); }
bool IsQuote(QChar c) { return kestrel::IsQuoteChar(Ascii(c)); }
bool EndsWord(QChar c) { return kestrel::EndsWord(Ascii(c)); }

// A numeric constant starts with a digit, or with a sign or point before
// a digit (a lone "-" or "+" is an operator).
bool IsNumber(const QString& word) {
  // Examples: "7", "-3" and "+.5" count as numbers; "-" alone, "-x" and ".5" do not.
  if (word.isEmpty()) return false;
  if (word[0].isDigit()) return true;
  if ((word[0] == QLatin1Char('-') || word[0] == QLatin1Char('+')) && word.size() > 1)
    return word[1].isDigit() || (word[1] == QLatin1Char('.') && word.size() > 2 && word[2].isDigit());
  return false;
}

struct KeywordSets {
  QSet<QString> statements, directives;
  KeywordSets() {
    // The directive flag puts each keyword into exactly one of the two sets.
    for (const kestrel::StatementKeyword& k : kestrel::StatementKeywords(kestrel::Profile::Full))
      (k.directive ? directives : statements).insert(QString::fromLatin1(k.word));
  }
};

const KeywordSets& Keywords() {
  // As a function-local static, the sets are built on first use and shared by every highlighter.
  static const KeywordSets sets;
  return sets;
}

}  // namespace

TKestrelHighlighter::TKestrelHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
  ChooseFormats();
}

const QSet<QString>& TKestrelHighlighter::StatementWords() { return Keywords().statements; }
const QSet<QString>& TKestrelHighlighter::DirectiveWords() { return Keywords().directives; }

void TKestrelHighlighter::ChooseFormats() {
  // Colours that read on the palette's base: darker on a light base,
  // lighter on a dark one.
  const bool dark = QGuiApplication::palette().color(QPalette::Base).lightness() < 128;
  auto colour = [dark](const char* onLight, const char* onDark) { return QColor(dark ? onDark : onLight); };
  statement_.setForeground(colour("#00308f", "#82aaff"));
  statement_.setFontWeight(QFont::Bold);
  directive_.setForeground(colour("#7a1fa2", "#d7a6ff"));
  directive_.setFontWeight(QFont::Bold);
  comment_.setForeground(colour("#5f7f5f", "#8fbf8f"));
  comment_.setFontItalic(true);
  literal_.setForeground(colour("#a31515", "#f0a070"));
  number_.setForeground(colour("#007070", "#60d0d0"));
  // Skipped continuation text is shown like a comment.
  skipped_ = comment_;
}

int TKestrelHighlighter::Literal(const QString& text, int from, bool& continued) {
  // `from` is just after the opening quote (or the start of a continued
  // line); returns the position after the closing quote or the line end.
  continued = false;
  int i = from;
  while (i < text.size()) {
    const QChar c = text[i];
    // The literal ends before the continuation character, and the caller skips the rest of the
    // line from there; the literal resumes on the next line.
    if (c == QLatin1Char(kestrel::kContinuationChar)) {
      continued = true;
      return i;
    }
    if (c == QLatin1Char(kestrel::kEscapeChar)) {
      // An escape steps over itself and the next character, which can pass the line end; the min
      // below clamps the result.
      i += 2;
      continue;
    }
    ++i;
    // The closing quote belongs to the returned span, and either quote character closes the
    // literal, whichever one opened it.
    if (IsQuote(c)) break;
  }
  return std::min<int>(i, static_cast<int>(text.size()));
}

void TKestrelHighlighter::Word(const QString& text, int start, int end) {
  // The word is upper-cased first, so keywords match in any case.
  const QString word = text.mid(start, end - start).toUpper();
  if (Keywords().directives.contains(word))
    setFormat(start, end - start, directive_);
  else if (Keywords().statements.contains(word))
    setFormat(start, end - start, statement_);
  else if (IsNumber(word))
    setFormat(start, end - start, number_);
}

void TKestrelHighlighter::highlightBlock(const QString& text) {
  const int length = static_cast<int>(text.size());
  int i = 0;
  bool inLiteral = false;
  const int previous = previousBlockState();
  // After a continuation, the line is skipped up to and including its first continuation
  // character; a line without one is skipped whole and ends the statement.
  if (previous == kAwaitTilde || previous == kAwaitTildeInLiteral) {
    const int tilde = static_cast<int>(text.indexOf(QLatin1Char(kestrel::kContinuationChar)));
    if (tilde < 0) {  // the statement ends here, everything on the line skipped
      setFormat(0, length, skipped_);
      setCurrentBlockState(kNormal);
      return;
    }
    setFormat(0, tilde + 1, skipped_);
    i = tilde + 1;
    // The text after that character goes on inside a literal when the break fell within one.
    inLiteral = previous == kAwaitTildeInLiteral;
  }
  // The state is reset before scanning, so only an explicit continuation on this line carries
  // over.
  setCurrentBlockState(kNormal);

  while (i < length) {
    // A literal without a closing quote stops at the line end with state kNormal and does not run
    // on into the next line.
    if (inLiteral) {
      bool continued = false;
      const int end = Literal(text, i, continued);
      setFormat(i, end - i, literal_);
      i = end;
      inLiteral = false;
      if (continued) {
        setFormat(i, length - i, skipped_);
        setCurrentBlockState(kAwaitTildeInLiteral);
        return;
      }
      continue;
    }
    const QChar c = text[i];
    // Literals are handled above, so a comment character inside quotes does not start a comment.
    if (c == QLatin1Char(kestrel::kCommentChar)) {
      setFormat(i, length - i, comment_);
      return;
    }
    if (c == QLatin1Char(kestrel::kContinuationChar)) {
      setFormat(i, length - i, skipped_);
      setCurrentBlockState(kAwaitTilde);
      return;
    }
    if (IsQuote(c)) {
      setFormat(i, 1, literal_);
      ++i;
      inLiteral = true;
      continue;
    }
    if (IsSeparator(c) || IsConnector(c)) {
      ++i;
      continue;
    }
    const int start = i;
    while (i < length && !EndsWord(text[i])) ++i;
    Word(text, start, i);
  }
}

}  // namespace volide
