/*
 * A plain-text source editor with a painted gutter, which reads and writes its text as file bytes
 * through the source codec. It keeps three kinds of line decoration: compile report marks, the
 * debugger's line, and live marks, which are underlined spans held as document positions and
 * shifted on every edit. RefreshMarks rebuilds the extra selections from the current line, the
 * report marks, the debugger's line and the live marks in view; it runs when the caret moves and
 * when the view scrolls. The gutter paints the same state together with break points and line
 * numbers. Tooltips over the text or the gutter show the live marks' messages.
 */
#include "source_edit.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolTip>
#include <algorithm>

#include "kestrel_highlighter.h"
#include "source_codec.h"

namespace volide {

namespace {

// The gutter: a thin widget that the editor paints and that forwards its
// clicks to the editor.
class Gutter : public QWidget {
 public:
  // The gutter is a child of the editor and covers the left viewport margin that UpdateGutterWidth
  // reserves; resizeEvent positions it.
  explicit Gutter(TSourceEdit* editor) : QWidget(editor), editor_(editor) {}
  QSize sizeHint() const override { return QSize(editor_->GutterWidth(), 0); }

 protected:
  void paintEvent(QPaintEvent* event) override { editor_->PaintGutter(event); }
  void mousePressEvent(QMouseEvent* event) override { editor_->GutterPressed(event); }
  // Tooltip events go to the editor, which either shows or hides the text; returning true keeps
  // the default tooltip from appearing.
  bool event(QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    editor_->GutterToolTip(help->pos(), help->globalPos());
    return true;
  }

 private:
  TSourceEdit* editor_;
};

// The mark column left of the numbers: the report bar, the break point
// and the debugger's arrow, then the live mark.
constexpr int kMarkColumn = 22;
// Left 15 plus size 7 ends at 22, where the number column begins.
constexpr int kLiveMarkLeft = 15;
constexpr int kLiveMarkSize = 7;

// This mixes each channel linearly: 0 gives base, 1 gives tint; e.g. a white base with the error
// tint at 0.2 gives red 0.8 + 0.2·220/255 ≈ 0.97.
QColor Blend(const QColor& base, const QColor& tint, double amount) {
  return QColor::fromRgbF(static_cast<float>(base.redF() * (1 - amount) + tint.redF() * amount),
                          static_cast<float>(base.greenF() * (1 - amount) + tint.greenF() * amount),
                          static_cast<float>(base.blueF() * (1 - amount) + tint.blueF() * amount));
}

const QColor kErrorTint(220, 40, 40);
const QColor kWarningTint(230, 160, 0);
const QColor kDebuggerTint(40, 170, 60);
const QColor kBreakColour(200, 0, 0);
const QColor kLiveErrorColour(215, 20, 20);
const QColor kLiveWarningColour(215, 140, 0);

// Messages as a tooltip: one paragraph each, in the colour of their kind.
QString MessagesHtml(const QStringList& messages) {
  // A message that starts with "WARNING" takes the warning colour and any other takes the error
  // colour; escaping and white-space:pre keep the text as written.
  QString html;
  for (const QString& m : messages)
    html += QStringLiteral("<p style='white-space:pre; margin:0; color:%1'>%2</p>")
                .arg(m.startsWith(QLatin1String("WARNING")) ? kLiveWarningColour.name() : kLiveErrorColour.name(),
                     m.toHtmlEscaped());
  return html;
}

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
  // Tab stops fall every eight space widths.
  setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 8);
  highlighter_ = new TKestrelHighlighter(document());

  // More lines can need more digits, and so a wider gutter.
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateGutterWidth(); });
  // The gutter follows the viewport's scrolls and repaints.
  connect(this, &QPlainTextEdit::updateRequest, this, &TSourceEdit::UpdateGutter);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TSourceEdit::RefreshMarks);
  // Each edit shifts the live marks' stored positions.
  connect(document(), &QTextDocument::contentsChange, this, &TSourceEdit::MoveLiveMarks);
  // Only the live marks in view are extra selections: scrolling brings in others.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (!liveMarks_.empty()) RefreshMarks();
  });
  UpdateGutterWidth();
  RefreshMarks();
}

// ---------------------------------------------------------------- text

void TSourceEdit::SetFileBytes(const std::string& bytes) {
  // Everything tied to lines or positions belongs to the old text and is dropped.
  errorLines_.clear();
  warningLines_.clear();
  reportMarks_.clear();
  liveMarks_.clear();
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

// characterCount includes the document's final paragraph separator.
int TSourceEdit::TextLength() const { return document()->characterCount() - 1; }

void TSourceEdit::Select(int start, int length) {
  const int last = TextLength();
  QTextCursor cursor(document());
  // Out-of-range values select up to the ends instead of failing.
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
  // -1 for an empty pattern, an empty range or a negative start.
  if (pattern.empty() || length <= 0 || start < 0) return -1;
  const QString needle = QString::fromStdU16String(pattern);
  const QTextDocument::FindFlags flags =
      options.matchCase ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
  const int end = start + length;
  for (int from = start;;) {
    const QTextCursor hit = document()->find(needle, from, flags);
    // Hits come in position order, so the first hit that runs past start + length means there is
    // no match in the range.
    if (hit.isNull() || hit.selectionEnd() > end) return -1;
    const int at = hit.selectionStart();
    const int after = hit.selectionEnd();
    // For a whole word, the characters before and after must not be letters, digits or '_'; the
    // ends of the text count as boundaries.
    const bool bounded = (at == 0 || !IsWordCharacter(document()->characterAt(at - 1))) &&
                         (after >= TextLength() || !IsWordCharacter(document()->characterAt(after)));
    if (!options.wholeWord || bounded) return at;
    // Searching again one position later still finds a whole-word match that overlaps the refused
    // hit.
    from = at + 1;
  }
}

void TSourceEdit::AppendLine(const QString& line) {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  // Text is added to an empty last block rather than a new one, so an empty editor does not get a
  // blank first line.
  if (!cursor.block().text().isEmpty()) cursor.insertBlock();
  cursor.insertText(line);
}

// Each of the blockCount() - 1 line breaks counts twice, like the CR LF that FileBytes writes
// after each line.
int TSourceEdit::FileTextLength() const { return TextLength() + blockCount() - 1; }

// ---------------------------------------------------------------- marks

void TSourceEdit::SetReportMarks(const std::vector<int>& errorLines, const std::vector<int>& warningLines) {
  errorLines_ = QSet<int>(errorLines.begin(), errorLines.end());
  warningLines_ = QSet<int>(warningLines.begin(), warningLines.end());
  // Built once per compile; their cursors follow later edits.
  reportMarks_.clear();
  const QColor base = palette().color(QPalette::Base);
  // A line that has both kinds gets only the error colour, because error lines are skipped here.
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
  // A cursor without a selection, together with FullWidthSelection, colours the whole line; a line
  // past the end marks the last block.
  s.cursor = QTextCursor(block.isValid() ? block : document()->lastBlock());
  return s;
}

void TSourceEdit::SetDebuggerLine(int line) {
  // An out-of-range line gives -1, which removes the highlight and the arrow.
  debuggerLine_ = line < 0 || line >= blockCount() ? -1 : line;
  RefreshMarks();
  gutter_->update();
  if (debuggerLine_ < 0) return;
  // Scroll only when the line is out of view; then put it a third down.
  const int first = firstVisibleBlock().blockNumber();
  // The number of visible lines is estimated from the viewport and font heights, and is at least
  // 1.
  const int visible = std::max(1, viewport()->height() / std::max(1, fontMetrics().height()));
  if (debuggerLine_ < first || debuggerLine_ >= first + visible - 1)
    verticalScrollBar()->setValue(std::max(0, debuggerLine_ - visible / 3));
}

void TSourceEdit::SetBreakLines(const QSet<int>& lines) {
  breakLines_ = lines;
  gutter_->update();
}

void TSourceEdit::SelectLine(int line) {
  // The line is clamped into the document; the selection runs from the start to the end of the
  // block.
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
  // The current line's tint goes first, so the later tints paint over it.
  selections.append(LineSelection(textCursor().blockNumber(), Blend(base, palette().color(QPalette::Highlight), 0.12)));
  selections.append(reportMarks_);
  if (debuggerLine_ >= 0) selections.append(LineSelection(debuggerLine_, Blend(base, kDebuggerTint, 0.35)));
  if (!liveMarks_.empty()) {
    // Only marks that start in the visible span become selections, which keeps the list short for
    // many marks.
    const auto [first, end] = VisibleSpan();
    const auto [from, to] = LiveMarksIn(first, end);
    for (size_t i = from; i < to; ++i) {
      const PlacedMark& m = liveMarks_[i];
      QTextEdit::ExtraSelection s;
      if (m.wholeLine) {
        s.cursor = QTextCursor(document()->findBlock(m.start));
        s.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
      } else {
        s.cursor = QTextCursor(document());
        s.cursor.setPosition(m.start);
        s.cursor.setPosition(m.end, QTextCursor::KeepAnchor);
      }
      s.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
      s.format.setUnderlineColor(m.error ? kLiveErrorColour : kLiveWarningColour);
      selections.append(s);
    }
  }
  setExtraSelections(selections);
}

// ---------------------------------------------------------------- live marks

void TSourceEdit::SetLiveMarks(const std::vector<LiveMark>& marks) {
  // Pointers are sorted stably by (line, start), so marks with equal keys keep their input order.
  std::vector<const LiveMark*> order;
  order.reserve(marks.size());
  for (const LiveMark& m : marks) order.push_back(&m);
  std::stable_sort(order.begin(), order.end(), [](const LiveMark* a, const LiveMark* b) {
    return std::tie(a->line, a->start) < std::tie(b->line, b->start);
  });
  liveMarks_.clear();
  liveMarks_.reserve(marks.size());
  // Marks come in line order: the next block is found by walking when it
  // is near, so that many marks cost no more than their lines.
  QTextBlock block = document()->firstBlock();
  int number = 0;  // block's
  const int last = blockCount() - 1;
  for (const LiveMark* m : order) {
    const int line = std::clamp(m->line, 0, last);
    // The block is looked up directly when the target is behind or more than 64 lines ahead;
    // otherwise the loop below walks forward.
    if (line < number || line - number > 64) {
      block = document()->findBlockByNumber(line);
      number = line;
    }
    for (; number < line; ++number) block = block.next();
    // The block's length less its separator gives the line's text length.
    const int length = block.length() - 1;
    // An empty or inverted range, or one starting at or past the text's end, becomes a whole-line
    // mark at the block's start; e.g. length 10 with start 12.
    const bool wholeLine = m->start >= m->end || m->start >= length;
    const int at = block.position();
    liveMarks_.push_back(PlacedMark{wholeLine ? at : at + std::clamp(m->start, 0, length),
                                    wholeLine ? at : at + std::clamp(m->end, 0, length), wholeLine, m->error,
                                    m->message});
  }
  RefreshMarks();
  gutter_->update();
}

void TSourceEdit::MoveLiveMarks(int position, int removed, int added) {
  // The same length back is taken for a change of formats only.
  if (liveMarks_.empty() || removed == added) return;
  // E.g. position 10, removed 3, added 1: 8 stays, 10 and 11 become 11, 20 becomes 18; a position
  // at the edit point moves past the inserted text.
  auto move = [&](int& p) {
    if (p < position) return;
    p = p < position + removed ? position : p - removed;
    p += added;
  };
  for (PlacedMark& m : liveMarks_) {
    move(m.start);
    move(m.end);
  }
}

// Two binary searches on start give the index range [first, last) of marks whose start lies in
// [from, to).
std::pair<size_t, size_t> TSourceEdit::LiveMarksIn(int from, int to) const {
  auto start = [](const PlacedMark& m) { return m.start; };
  const auto first = std::lower_bound(liveMarks_.begin(), liveMarks_.end(), from,
                                      [&](const PlacedMark& m, int p) { return start(m) < p; });
  const auto last = std::lower_bound(first, liveMarks_.end(), to,
                                     [&](const PlacedMark& m, int p) { return start(m) < p; });
  return {static_cast<size_t>(first - liveMarks_.begin()), static_cast<size_t>(last - liveMarks_.begin())};
}

std::pair<int, int> TSourceEdit::VisibleSpan() const {
  const QTextBlock first = firstVisibleBlock();
  // The bottom line is the block under the viewport's lower edge.
  const QTextBlock last = cursorForPosition(QPoint(0, viewport()->height())).block();
  return {first.isValid() ? first.position() : 0, last.isValid() ? last.position() + last.length() : 0};
}

QStringList TSourceEdit::LiveMessagesAt(int position) const {
  QStringList out;
  const QTextBlock block = document()->findBlock(position);
  if (!block.isValid()) return out;
  const auto [from, to] = LiveMarksIn(block.position(), block.position() + block.length());
  for (size_t i = from; i < to; ++i) {
    const PlacedMark& m = liveMarks_[i];
    // A whole-line mark answers anywhere on its line; any other mark answers only from its start
    // to its end, both included.
    if (m.wholeLine || (m.start <= position && position <= m.end))
      out << m.message;
  }
  return out;
}

QStringList TSourceEdit::LiveMessagesOfLine(int line) const {
  QStringList out;
  const QTextBlock block = document()->findBlockByNumber(line);
  if (!block.isValid()) return out;
  const auto [from, to] = LiveMarksIn(block.position(), block.position() + block.length());
  for (size_t i = from; i < to; ++i) out << liveMarks_[i].message;
  return out;
}

int TSourceEdit::TextPositionAt(const QPoint& point) const {
  const QTextCursor at = cursorForPosition(point);
  const QTextBlock block = at.block();
  if (!block.isValid()) return -1;
  const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
  // Points above or below the line's box, or more than 2 pixels past its text, give -1, so empty
  // space shows no tooltip.
  if (point.y() < box.top() || point.y() > box.bottom()) return -1;
  QTextCursor end(block);
  end.movePosition(QTextCursor::EndOfBlock);
  if (point.x() > cursorRect(end).right() + 2) return -1;
  return at.position();
}

void TSourceEdit::GutterToolTip(const QPoint& point, const QPoint& global) {
  const int line = LineAt(point.y());
  const QStringList messages = line >= 0 ? LiveMessagesOfLine(line) : QStringList();
  if (messages.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(global, MessagesHtml(messages), gutter_);
}

// ---------------------------------------------------------------- keys, clicks, tooltips

void TSourceEdit::keyPressEvent(QKeyEvent* event) {
  // While the completion list is open these keys are ignored here, so the list handles them.
  if (completer_ && completer_->popup()->isVisible() && completer_->widget() == this) {
    switch (event->key()) {
      case Qt::Key_Enter:
      case Qt::Key_Return:
      case Qt::Key_Escape:
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        event->ignore();  // the list's keys
        return;
      default:
        break;
    }
  }
  if (NewLineKeepingIndent(event)) return;
  // The character count from before lets Backspace and Delete report only an actual removal.
  const int before = document()->characterCount();
  QPlainTextEdit::keyPressEvent(event);
  const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  // No Typed signal fires when the editor is read-only or a command modifier is held.
  if (isReadOnly() || (event->modifiers() & commands)) return;
  const bool typed = !event->text().isEmpty() && event->text().at(0).isPrint();
  const bool erased = (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) &&
                      document()->characterCount() < before;
  // Typed(true) follows a printable key, Typed(false) an erase.
  if (typed || erased) emit Typed(typed);
}

bool TSourceEdit::NewLineKeepingIndent(QKeyEvent* event) {
  // Only Return or Enter with no modifier (the keypad one aside) is handled here.
  if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) || isReadOnly() ||
      (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
    return false;
  QTextCursor cursor = textCursor();
  // One edit block lets a single undo remove both the break and the indent.
  cursor.beginEditBlock();
  cursor.removeSelectedText();
  // The spaces and tabs that open the line, as far as the caret.
  const QString line = cursor.block().text();
  int indent = 0;
  // The indent is read after the selection is removed and stops at the caret; e.g. in "    x" with
  // the caret at 2, the new line starts with two spaces.
  while (indent < cursor.positionInBlock() && (line[indent] == QLatin1Char(' ') || line[indent] == QLatin1Char('\t')))
    ++indent;
  cursor.insertBlock();
  cursor.insertText(line.left(indent));
  cursor.endEditBlock();
  setTextCursor(cursor);
  ensureCursorVisible();
  event->accept();
  return true;
}

void TSourceEdit::mousePressEvent(QMouseEvent* event) {
  // Ctrl+left-click moves the caret to the click and asks for the definition instead of the
  // default press.
  if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
    setTextCursor(cursorForPosition(event->position().toPoint()));
    event->accept();
    emit DefinitionClicked();
    return;
  }
  QPlainTextEdit::mousePressEvent(event);
}

bool TSourceEdit::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const int position = TextPositionAt(help->pos());
    if (position >= 0) {
      const QStringList messages = LiveMessagesAt(position);
      // The hover handler gets the first chance, receiving the position, the screen point and the
      // messages; it ends handling when it returns true.
      if (hoverHandler_ && hoverHandler_(position, help->globalPos(), messages)) return true;
      if (!messages.isEmpty()) {
        QToolTip::showText(help->globalPos(), MessagesHtml(messages), viewport());
        return true;
      }
    }
  }
  return QPlainTextEdit::viewportEvent(event);
}

// ---------------------------------------------------------------- gutter

int TSourceEdit::GutterWidth() const {
  int digits = 1;
  // The number takes as many digits as blockCount, at least 3; e.g. 1234 lines give 4, so the
  // width is 28 plus four digit widths.
  for (int n = std::max(1, blockCount()); n >= 10; n /= 10) ++digits;
  digits = std::max(digits, 3);
  return kMarkColumn + 6 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void TSourceEdit::UpdateGutterWidth() { setViewportMargins(GutterWidth(), 0, 0, 0); }

void TSourceEdit::UpdateGutter(const QRect& rect, int dy) {
  // When the text scrolls, the gutter scrolls by the same amount; otherwise only the repainted
  // strip is updated.
  if (dy)
    gutter_->scroll(0, dy);
  else
    gutter_->update(0, rect.y(), gutter_->width(), rect.height());
  // An update of the whole viewport also checks the gutter width again.
  if (rect.contains(viewport()->rect())) UpdateGutterWidth();
}

void TSourceEdit::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect r = contentsRect();
  // The gutter sits at the left of the contents, over their full height.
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

  // The lines in view with live marks: true for an error.
  QHash<int, bool> liveLines;
  if (!liveMarks_.empty()) {
    const auto [first, end] = VisibleSpan();
    const auto [from, to] = LiveMarksIn(first, end);
    for (size_t i = from; i < to; ++i)
      liveLines[document()->findBlock(liveMarks_[i].start).blockNumber()] |= liveMarks_[i].error;
  }

  QTextBlock block = firstVisibleBlock();
  int number = block.blockNumber();
  // Block geometry is offset by the content offset to give viewport coordinates that match the
  // text's lines.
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
        const int d = std::min(lineHeight - 4, 8);
        painter.drawEllipse(QRect(7, mid - d / 2, d, d));
      }
      if (const auto live = liveLines.constFind(number); live != liveLines.constEnd()) {
        painter.setBrush(*live ? kLiveErrorColour : kLiveWarningColour);
        painter.setPen(Qt::NoPen);
        const int d = std::min(lineHeight - 2, kLiveMarkSize);
        painter.drawEllipse(QRect(kLiveMarkLeft, mid - d / 2, d, d));
      }
      if (number == debuggerLine_) {
        painter.setBrush(kDebuggerTint);
        painter.setPen(Qt::NoPen);
        const QPoint arrow[3] = {QPoint(6, mid - 4), QPoint(13, mid), QPoint(6, mid + 4)};
        painter.drawPolygon(arrow, 3);
      }
      painter.setRenderHint(QPainter::Antialiasing, false);
      // The caret's line number uses the text colour; the others use the placeholder colour.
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
  // The block is found at the left edge, whatever x the point has.
  const QTextBlock block = cursorForPosition(QPoint(0, y)).block();
  return block.isValid() ? block.blockNumber() : -1;
}

void TSourceEdit::GutterPressed(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int line = LineAt(static_cast<int>(event->position().y()));
  // Only a left click on an existing line emits GutterClicked.
  if (line >= 0) emit GutterClicked(line);
}

}  // namespace volide
