// One source area of the main window (all nine are this class): a plain
// text editor with a line-number gutter, Kestrel highlighting, and line
// marks: the current line, the lines that drew ERROR or WARNING reports,
// the debugger's current line and the break points; and the live marks of
// the background check (a wavy underline, a gutter mark and a tooltip).
// The language features (EditorAssist) hook in through a completion list,
// a hover handler and the signals below; the area only presents.
//
// Lines are counted from 0 everywhere in this interface (the numbering of
// the compile report); the gutter shows them from 1.
#pragma once

#include <QPlainTextEdit>
#include <QSet>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "edit_commands.h"

class QCompleter;

namespace volide {

class TKestrelHighlighter;

class TSourceEdit : public QPlainTextEdit, public EditArea {
  Q_OBJECT
 public:
  explicit TSourceEdit(QWidget* parent = nullptr);

  // The text operations of Find, Replace and Goto Line.  Whole words are
  // bounded by characters other than letters, digits and "_".
  int SelStart() const override;
  int SelLength() const override;
  int TextLength() const override;
  void Select(int start, int length) override;
  void ReplaceSelection(const std::u16string& text) override;
  int FindText(const std::u16string& pattern, int start, int length, SearchOptions options) const override;
  void ScrollCaretIntoView() override { ensureCursorVisible(); }

  // Appends `line` as the text's last line: into the empty line that
  // follows a final line end, else after a new line end.
  void AppendLine(const QString& line);
  // Characters of the text as its file holds them (a line end counts two).
  int FileTextLength() const;

  // The file's bytes in, the file's bytes out (a CR LF pair after every
  // line).  Loading also forgets the report marks and the debugger line
  // and clears the undo history.
  void SetFileBytes(const std::string& bytes);
  std::string FileBytes() const;

  // Lines with reports from the last compile.
  void SetReportMarks(const std::vector<int>& errorLines, const std::vector<int>& warningLines);
  const QSet<int>& ErrorLines() const { return errorLines_; }
  const QSet<int>& WarningLines() const { return warningLines_; }

  // The debugger's current line: highlighted and scrolled into view; -1
  // for none.  The caret stays where it is.
  void SetDebuggerLine(int line);
  int DebuggerLine() const { return debuggerLine_; }

  // Lines that show a break mark in the gutter.  A click in the gutter
  // only reports the line (GutterClicked); the owner of the break points
  // decides and sets the marks.
  void SetBreakLines(const QSet<int>& lines);
  const QSet<int>& BreakLines() const { return breakLines_; }

  // Selects line `line` from its first character to just before its line
  // end and scrolls it into view (the last line when `line` lies beyond).
  void SelectLine(int line);

  // The gutter, painted and clicked through the editor.
  int GutterWidth() const;
  void PaintGutter(QPaintEvent* event);
  void GutterPressed(QMouseEvent* event);

  // The extra selections the marks make, rebuilt from the state above
  // (the live marks: those in view).
  void RefreshMarks();

  // ---- Live marks
  struct LiveMark {
    int line = 0;   // from 0
    int start = 0;  // characters of the line, [start, end); start == end: the whole line
    int end = 0;
    bool error = true;
    QString message;  // as shown ("ERROR: ...")
  };
  // Replaces the live marks.  Each follows the edits after it as a text
  // cursor would, until the next call.  Only the marks in view become
  // extra selections, so that many marks cost no layout.
  void SetLiveMarks(const std::vector<LiveMark>& marks);
  int LiveMarkCount() const { return static_cast<int>(liveMarks_.size()); }
  // The messages of the marks at text position `position` (those whose
  // word holds it, and those of its whole line), and of line `line`.
  QStringList LiveMessagesAt(int position) const;
  QStringList LiveMessagesOfLine(int line) const;

  // ---- Hooks of the language features
  // The completion list: while it shows, the area leaves Enter, Tab and
  // Escape to it.  Enter otherwise starts a new line indented as the
  // caret's line is.
  void SetCompleter(QCompleter* completer) { completer_ = completer; }
  // Asked for a tooltip over the text: the position under the mouse, its
  // place on the screen and the live marks' messages there.  True when
  // the handler shows the tooltip; else the area shows the messages.
  using HoverHandler = std::function<bool(int position, const QPoint& global, const QStringList& messages)>;
  void SetHoverHandler(HoverHandler handler) { hoverHandler_ = std::move(handler); }
  // The text position under `point` of the viewport; -1 beside the text.
  int TextPositionAt(const QPoint& point) const;
  // The tooltip of the gutter at `point` (gutter coordinates).
  void GutterToolTip(const QPoint& point, const QPoint& global);

 signals:
  void GutterClicked(int line);
  // The area took the input focus.
  void Entered();
  // A key typed text (`inserted`) or erased some: the word at the caret
  // may want completing.
  void Typed(bool inserted);
  // Ctrl+click on the text; the caret is there.
  void DefinitionClicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  struct PlacedMark {
    int start = 0;  // text positions of the word; a whole-line mark: a place in its line
    int end = 0;
    bool wholeLine = false;
    bool error = true;
    QString message;
  };
  // Enter without modifiers: a new line with the indent of the caret's
  // line (one undo step).  False for any other key.
  bool NewLineKeepingIndent(QKeyEvent* event);
  void UpdateGutterWidth();
  void UpdateGutter(const QRect& rect, int dy);
  // Moves the live marks over an edit (`removed` characters at `position`
  // gave way to `added`).
  void MoveLiveMarks(int position, int removed, int added);
  int LineAt(int y) const;
  QTextEdit::ExtraSelection LineSelection(int line, const QColor& colour) const;
  // The live marks that start in [from, to) of the text, as indices.
  std::pair<size_t, size_t> LiveMarksIn(int from, int to) const;
  // The text positions in view: [first, end).
  std::pair<int, int> VisibleSpan() const;

  QWidget* gutter_;
  TKestrelHighlighter* highlighter_;
  QSet<int> errorLines_, warningLines_, breakLines_;
  QList<QTextEdit::ExtraSelection> reportMarks_;  // the report lines' backgrounds
  int debuggerLine_ = -1;
  std::vector<PlacedMark> liveMarks_;  // in text order (edits keep the order)
  QCompleter* completer_ = nullptr;
  HoverHandler hoverHandler_;
};

}  // namespace volide
