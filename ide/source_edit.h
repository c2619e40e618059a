// One source area of the main window (all nine are this class): a plain
// text editor with a line-number gutter, Kestrel highlighting, and line
// marks: the current line, the lines that drew ERROR or WARNING reports,
// the debugger's current line and the break points.
//
// Lines are counted from 0 everywhere in this interface (the numbering of
// the compile report); the gutter shows them from 1.
#pragma once

#include <QPlainTextEdit>
#include <QSet>
#include <string>
#include <vector>

#include "edit_commands.h"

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

  // The extra selections the marks make, rebuilt from the state above.
  void RefreshMarks();

 signals:
  void GutterClicked(int line);
  // The area took the input focus.
  void Entered();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void UpdateGutterWidth();
  void UpdateGutter(const QRect& rect, int dy);
  int LineAt(int y) const;
  QTextEdit::ExtraSelection LineSelection(int line, const QColor& colour) const;

  QWidget* gutter_;
  TKestrelHighlighter* highlighter_;
  QSet<int> errorLines_, warningLines_, breakLines_;
  QList<QTextEdit::ExtraSelection> reportMarks_;  // the report lines' backgrounds
  int debuggerLine_ = -1;
};

}  // namespace volide
