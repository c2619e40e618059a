// manual_pdf: makes a PDF manual from its Markdown source, at build time.
//
//   manual_pdf SOURCE.md OUTPUT.pdf
//
// A line that holds only "<!-- include NAME -->" takes in the Markdown
// file NAME, found beside the file that names it (the Volmar Manual takes
// in the language guide this way).  The PDF is titled after the source's
// first heading; its pages are A4 with page numbers.  Exit status 0 when
// the PDF was written, 1 when a source could not be read or the PDF not
// written, 2 for bad arguments.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>

namespace {

constexpr int kExitWritten = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadUse = 2;
constexpr int kIncludeDepthMax = 8;  // includes within includes, against a file that takes in itself
constexpr qreal kHeadingSpace = 10;  // points above a heading
constexpr qreal kCodeSpace = 4;      // points above and below a code block
constexpr qreal kCodeIndent = 6;     // points the code blocks are set in
const QColor kCodeShade(0xF0, 0xF0, 0xF0);    // a program
const QColor kOutputShade(0xE6, 0xEE, 0xF7);  // what a program prints ("output" blocks)

void Fail(const QString& message) { std::fprintf(stderr, "manual_pdf: %s\n", qPrintable(message)); }

// The Markdown of `path` with its include lines replaced by the files they
// name.  False (with the reason in `error`) when a file cannot be read.
bool ReadExpanded(const QString& path, int depth, QString& text, QString& error) {
  if (depth > kIncludeDepthMax) {
    error = QStringLiteral("%1: includes nested deeper than %2").arg(path).arg(kIncludeDepthMax);
    return false;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    return false;
  }
  static const QRegularExpression include(QStringLiteral("^\\s*<!--\\s*include\\s+(\\S+)\\s*-->\\s*$"));
  const QDir folder = QFileInfo(path).absoluteDir();
  const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    const QRegularExpressionMatch match = include.match(line);
    if (!match.hasMatch()) {
      text += line + QLatin1Char('\n');
      continue;
    }
    if (!ReadExpanded(folder.filePath(match.captured(1)), depth + 1, text, error)) return false;
    text += QLatin1Char('\n');
  }
  return true;
}

// The text of the first heading ("# Title").
QString FirstHeading(const QString& markdown) {
  static const QRegularExpression heading(QStringLiteral("^#+\\s+(.+)$"), QRegularExpression::MultilineOption);
  const QRegularExpressionMatch match = heading.match(markdown);
  return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

// Is `block` a line of a fenced code block, and which fence language.
bool IsCode(const QTextBlock& block) { return block.blockFormat().hasProperty(QTextFormat::BlockCodeFence); }
QString CodeLanguage(const QTextBlock& block) {
  return block.blockFormat().stringProperty(QTextFormat::BlockCodeLanguage);
}

// Room above headings, and the code blocks (one text block per line) set
// in and shaded, with room around each; a block that follows another of a
// different language (a program, then what it prints) stands apart.
void Dress(QTextDocument& doc) {
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    QTextBlockFormat format = block.blockFormat();
    if (format.headingLevel() > 1) format.setTopMargin(kHeadingSpace);
    if (IsCode(block)) {
      const QTextBlock previous = block.previous(), next = block.next();
      const bool first = !previous.isValid() || !IsCode(previous) || CodeLanguage(previous) != CodeLanguage(block);
      const bool last = !next.isValid() || !IsCode(next) || CodeLanguage(next) != CodeLanguage(block);
      format.setBackground(CodeLanguage(block) == QLatin1String("output") ? kOutputShade : kCodeShade);
      format.setLeftMargin(kCodeIndent);
      if (first) format.setTopMargin(kCodeSpace);
      if (last) format.setBottomMargin(kCodeSpace);
    }
    QTextCursor(block).setBlockFormat(format);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Fonts and layout need a platform; none needs a display.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 3) {
    std::fputs("Usage: manual_pdf SOURCE.md OUTPUT.pdf\n", stderr);
    return kExitBadUse;
  }
  const QString source = args[1], output = args[2];

  QString markdown, error;
  if (!ReadExpanded(source, 0, markdown, error)) {
    Fail(error);
    return kExitFailed;
  }
  QTextDocument doc;
  QFont font = doc.defaultFont();
  font.setPointSize(10);
  doc.setDefaultFont(font);
  doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(source).absolutePath() + QLatin1Char('/')));
  doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
  Dress(doc);

  QFile::remove(output);  // a PDF left by an earlier build must not pass for this one
  {
    QPdfWriter writer(output);
    writer.setTitle(FirstHeading(markdown));
    writer.setCreator(QStringLiteral("Volmar/Nexora development kit"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    // No margins of the writer's own: printing an unpaginated document
    // gives it its margins and numbers its pages.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    doc.print(&writer);
  }
  if (QFileInfo(output).size() == 0) {
    Fail(QStringLiteral("cannot write %1").arg(output));
    return kExitFailed;
  }
  return kExitWritten;
}
