#include "source_edit.h"

#include <QFontDatabase>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

#include "kestrel_highlighter.h"
#include "source_codec.h"

namespace volide {

namespace {

// The gutter: a thin widget that the editor paints and that forwards its
// clicks to the editor.
class Gutter : public QWidget {
 public:
  explicit Gutter(TSourceEdit* editor) : QWidget(editor), editor_(editor) {}
  QSize sizeHint() const override { return QSize(editor_->GutterWidth(), 0); }

 protected:
  void paintEvent(QPaintEvent* event) override { editor_->PaintGutter(event); }
  void mousePressEvent(QMouseEvent* event) override { editor_->GutterPressed(event); }

 private:
  TSourceEdit* editor_;
};

constexpr int kMarkColumn = 14;  // room for a break or report mark left of the numbers

QColor Blend(const QColor& base, const QColor& tint, double amount) {
  return QColor::fromRgbF(static_cast<float>(base.redF() * (1 - amount) + tint.redF() * amount),
                          static_cast<float>(base.greenF() * (1 - amount) + tint.greenF() * amount),
                          static_cast<float>(base.blueF() * (1 - amount) + tint.blueF() * amount));
}

const QColor kErrorTint(220, 40, 40);
const QColor kWarningTint(230, 160, 0);
const QColor kDebuggerTint(40, 170, 60);
const QColor kBreakColour(200, 0, 0);

}  // namespace

TSourceEdit::TSourceEdit(QWidget* parent) : QPlainTextEdit(parent), gutter_(new Gutter(this)) {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPointSize(9);
  setFont(font);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setTabChangesFocus(false);
  setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 8);
  highlighter_ = new TKestrelHighlighter(document());

  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateGutterWidth(); });
  connect(this, &QPlainTextEdit::updateRequest, this, &TSourceEdit::UpdateGutter);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TSourceEdit::RefreshMarks);
  UpdateGutterWidth();
  RefreshMarks();
}

// ---------------------------------------------------------------- text

void TSourceEdit::SetFileBytes(const std::string& bytes) {
  errorLines_.clear();
  warningLines_.clear();
  reportMarks_.clear();
  debuggerLine_ = -1;
  setPlainText(DecodeSourceBytes(bytes));  // also clears the undo history
  RefreshMarks();
}

std::string TSourceEdit::FileBytes() const {
  std::string out;
  const QTextDocument* doc = document();
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    const QString text = b.text();
    // The empty line after a final line end is no line of the file.
    if (!b.next().isValid() && text.isEmpty()) break;
    out += EncodeSourceLine(text);
    out += "\r\n";
  }
  return out;
}

// ---------------------------------------------------------------- text operations

int TSourceEdit::SelStart() const { return textCursor().selectionStart(); }

int TSourceEdit::SelLength() const { return textCursor().selectionEnd() - textCursor().selectionStart(); }

int TSourceEdit::TextLength() const { return document()->characterCount() - 1; }

void TSourceEdit::Select(int start, int length) {
  const int last = TextLength();
  QTextCursor cursor(document());
  cursor.setPosition(std::clamp(start, 0, last));
  cursor.setPosition(std::clamp(start + length, 0, last), QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

void TSourceEdit::ReplaceSelection(const std::u16string& text) {
  QTextCursor cursor = textCursor();
  cursor.insertText(QString::fromStdU16String(text));
  setTextCursor(cursor);
}

namespace {
bool IsWordCharacter(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }
}  // namespace

int TSourceEdit::FindText(const std::u16string& pattern, int start, int length, SearchOptions options) const {
  if (pattern.empty() || length <= 0 || start < 0) return -1;
  const QString needle = QString::fromStdU16String(pattern);
  const QTextDocument::FindFlags flags =
      options.matchCase ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
  const int end = start + length;
  for (int from = start;;) {
    const QTextCursor hit = document()->find(needle, from, flags);
    if (hit.isNull() || hit.selectionEnd() > end) return -1;
    const int at = hit.selectionStart();
    const int after = hit.selectionEnd();
    const bool bounded = (at == 0 || !IsWordCharacter(document()->characterAt(at - 1))) &&
                         (after >= TextLength() || !IsWordCharacter(document()->characterAt(after)));
    if (!options.wholeWord || bounded) return at;
    from = at + 1;
  }
}

void TSourceEdit::AppendLine(const QString& line) {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  if (!cursor.block().text().isEmpty()) cursor.insertBlock();
  cursor.insertText(line);
}

int TSourceEdit::FileTextLength() const { return TextLength() + blockCount() - 1; }

// ---------------------------------------------------------------- marks

void TSourceEdit::SetReportMarks(const std::vector<int>& errorLines, const std::vector<int>& warningLines) {
  errorLines_ = QSet<int>(errorLines.begin(), errorLines.end());
  warningLines_ = QSet<int>(warningLines.begin(), warningLines.end());
  // Built once per compile; their cursors follow later edits.
  reportMarks_.clear();
  const QColor base = palette().color(QPalette::Base);
  for (int line : warningLines_)
    if (!errorLines_.contains(line)) reportMarks_.append(LineSelection(line, Blend(base, kWarningTint, 0.22)));
  for (int line : errorLines_) reportMarks_.append(LineSelection(line, Blend(base, kErrorTint, 0.2)));
  RefreshMarks();
  gutter_->update();
}

QTextEdit::ExtraSelection TSourceEdit::LineSelection(int line, const QColor& colour) const {
  QTextEdit::ExtraSelection s;
  s.format.setBackground(colour);
  s.format.setProperty(QTextFormat::FullWidthSelection, true);
  const QTextBlock block = document()->findBlockByNumber(line);
  s.cursor = QTextCursor(block.isValid() ? block : document()->lastBlock());
  return s;
}

void TSourceEdit::SetDebuggerLine(int line) {
  debuggerLine_ = line < 0 || line >= blockCount() ? -1 : line;
  RefreshMarks();
  gutter_->update();
  if (debuggerLine_ < 0) return;
  // Scroll only when the line is out of view; then put it a third down.
  const int first = firstVisibleBlock().blockNumber();
  const int visible = std::max(1, viewport()->height() / std::max(1, fontMetrics().height()));
  if (debuggerLine_ < first || debuggerLine_ >= first + visible - 1)
    verticalScrollBar()->setValue(std::max(0, debuggerLine_ - visible / 3));
}

void TSourceEdit::SetBreakLines(const QSet<int>& lines) {
  breakLines_ = lines;
  gutter_->update();
}

void TSourceEdit::SelectLine(int line) {
  QTextBlock block = document()->findBlockByNumber(std::clamp(line, 0, blockCount() - 1));
  QTextCursor cursor(block);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  setTextCursor(cursor);
  centerCursor();
}

void TSourceEdit::RefreshMarks() {
  const QColor base = palette().color(QPalette::Base);
  // Later selections paint over earlier ones: the debugger's line wins.
  QList<QTextEdit::ExtraSelection> selections;
  selections.reserve(reportMarks_.size() + 2);
  selections.append(LineSelection(textCursor().blockNumber(), Blend(base, palette().color(QPalette::Highlight), 0.12)));
  selections.append(reportMarks_);
  if (debuggerLine_ >= 0) selections.append(LineSelection(debuggerLine_, Blend(base, kDebuggerTint, 0.35)));
  setExtraSelections(selections);
}

// ---------------------------------------------------------------- gutter

int TSourceEdit::GutterWidth() const {
  int digits = 1;
  for (int n = std::max(1, blockCount()); n >= 10; n /= 10) ++digits;
  digits = std::max(digits, 3);
  return kMarkColumn + 6 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void TSourceEdit::UpdateGutterWidth() { setViewportMargins(GutterWidth(), 0, 0, 0); }

void TSourceEdit::UpdateGutter(const QRect& rect, int dy) {
  if (dy)
    gutter_->scroll(0, dy);
  else
    gutter_->update(0, rect.y(), gutter_->width(), rect.height());
  if (rect.contains(viewport()->rect())) UpdateGutterWidth();
}

void TSourceEdit::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect r = contentsRect();
  gutter_->setGeometry(QRect(r.left(), r.top(), GutterWidth(), r.height()));
}

void TSourceEdit::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  emit Entered();
}

void TSourceEdit::PaintGutter(QPaintEvent* event) {
  QPainter painter(gutter_);
  const QPalette& pal = palette();
  painter.fillRect(event->rect(), pal.color(QPalette::Window));
  painter.setFont(font());
  const int width = gutter_->width();
  const int lineHeight = fontMetrics().height();
  const int current = textCursor().blockNumber();

  QTextBlock block = firstVisibleBlock();
  int number = block.blockNumber();
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  int bottom = top + qRound(blockBoundingRect(block).height());
  while (block.isValid() && top <= event->rect().bottom()) {
    if (block.isVisible() && bottom >= event->rect().top()) {
      const int mid = top + lineHeight / 2;
      // Mark column: the report mark as a bar, the break point as a dot,
      // the debugger's line as an arrow over both.
      if (errorLines_.contains(number) || warningLines_.contains(number))
        painter.fillRect(2, top + 1, 4, lineHeight - 2, errorLines_.contains(number) ? kErrorTint : kWarningTint);
      painter.setRenderHint(QPainter::Antialiasing, true);
      if (breakLines_.contains(number)) {
        painter.setBrush(kBreakColour);
        painter.setPen(Qt::NoPen);
        const int d = std::min(lineHeight - 4, kMarkColumn - 6);
        painter.drawEllipse(QRect(7, mid - d / 2, d, d));
      }
      if (number == debuggerLine_) {
        painter.setBrush(kDebuggerTint);
        painter.setPen(Qt::NoPen);
        const QPoint arrow[3] = {QPoint(6, mid - 4), QPoint(13, mid), QPoint(6, mid + 4)};
        painter.drawPolygon(arrow, 3);
      }
      painter.setRenderHint(QPainter::Antialiasing, false);
      painter.setPen(pal.color(number == current ? QPalette::WindowText : QPalette::PlaceholderText));
      painter.drawText(kMarkColumn, top, width - kMarkColumn - 4, lineHeight, Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(number + 1));
    }
    block = block.next();
    top = bottom;
    bottom = top + qRound(blockBoundingRect(block).height());
    ++number;
  }
}

int TSourceEdit::LineAt(int y) const {
  const QTextBlock block = cursorForPosition(QPoint(0, y)).block();
  return block.isValid() ? block.blockNumber() : -1;
}

void TSourceEdit::GutterPressed(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int line = LineAt(static_cast<int>(event->position().y()));
  if (line >= 0) emit GutterClicked(line);
}

}  // namespace volide
