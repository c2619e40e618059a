// The logic of the Edit and Print menus: Find, Replace with its ask
// dialog, Goto Line's numbers, and which areas a print command prints
// under which job title.  Plain C++: a source area is reached through
// EditArea, the find/replace dialogs and the ask dialog through
// FindReplaceView, the message box through ShellDialogs; tests drive all
// three with fakes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "shell_commands.h"
#include "shell_dialogs.h"

namespace volide {

// ReplaceState: where the replace flow stands.  Only the flow writes it.
enum class ReplaceState {
  Cancelled = 2,   // Cancel in TReplaceAskDlg
  Fresh = 5,       // set by the Replace command
  Replace = 6,     // Replace in TReplaceAskDlg
  Skip = 7,        // Skip in TReplaceAskDlg
  ReplaceAll = 8,  // Replace All in TReplaceAskDlg
};

// The find and replace dialogs' options.
struct SearchOptions {
  bool matchCase = false;
  bool wholeWord = false;
};

// What the find or replace dialog holds when one of its buttons is
// pressed.  Texts are UTF-16, the units that positions count.
struct SearchRequest {
  std::u16string findText;
  std::u16string replaceText;
  SearchOptions options;
  bool replaceAllChosen = false;  // the replace dialog's last button was Replace All
};

inline constexpr const char* kPatternNotFound = "Pattern not found.";
inline constexpr const char* kFindCaption = "Find/Rep";
inline constexpr const char* kReplaceCaption = "Find and Replace";

// The text operations the commands need of a source area.  Positions are
// character offsets from 0.
class EditArea {
 public:
  virtual ~EditArea() = default;
  virtual int SelStart() const = 0;
  virtual int SelLength() const = 0;
  virtual int TextLength() const = 0;
  // Selects `length` characters from `start` (0: puts the caret there).
  virtual void Select(int start, int length) = 0;
  // Replaces the selection; the caret goes just after the inserted text,
  // with no selection.
  virtual void ReplaceSelection(const std::u16string& text) = 0;
  // The first position p with start <= p and p + pattern length <=
  // start + length where the pattern occurs with the options; -1 when
  // there is none (an empty pattern occurs nowhere).
  virtual int FindText(const std::u16string& pattern, int start, int length, SearchOptions options) const = 0;
  virtual void ScrollCaretIntoView() = 0;
};

// The window side of Find and Replace.
class FindReplaceView {
 public:
  virtual ~FindReplaceView() = default;
  virtual EditArea& SearchArea(int area) = 0;
  // Gives the area the input focus (showing its page first).
  virtual void FocusSearchArea(int area) = 0;
  virtual void CloseReplaceDialog() = 0;
  // Shows TReplaceAskDlg, not modally.
  virtual void ShowReplaceAsk() = 0;
};

// Find, Replace and the replace flow over SearchTarget.
class FindReplace {
 public:
  FindReplace(FindReplaceView& view, ShellDialogs& dialogs) : view_(view), dialogs_(dialogs) {}

  // Find1Click / FindReplace1Click: `target` is the primary area when it
  // has the focus, else the current secondary area.
  void StartFind(int target) { searchTarget_ = target; }
  void StartReplace(int target) {
    state_ = ReplaceState::Fresh;
    searchTarget_ = target;
  }

  // The find dialog's Find Next (PrimaryFindDialogFind): searches from
  // one character after the selection start.
  void FindNext(const SearchRequest& request);
  // The replace dialog's Find Next (PrimaryReplaceDialogFind): searches
  // from the selection start.
  void ReplaceDialogFind(const SearchRequest& request);
  // PrimaryReplaceDialogReplace: the replace dialog's Replace or Replace
  // All, and the ask dialog's buttons other than Cancel.
  void ReplaceFlow(const SearchRequest& request);
  // The ask dialog's buttons (ReplaceBClick, SkipBClick,
  // ReplaceAllBClick, CancelBClick); the window has closed the ask dialog.
  // Every button but Cancel runs the flow again with `request`.
  void AskAnswered(ReplaceState answer, const SearchRequest& request);

  int SearchTarget() const { return searchTarget_; }
  ReplaceState State() const { return state_; }
  int LastFoundPos() const { return lastFoundPos_; }

 private:
  // Searches the target area from `start` to the end of its text; selects
  // the occurrence, gives the area the focus and returns its position, or
  // -1.
  int SearchAndSelect(const SearchRequest& request, int start);
  void NotFound(const char* caption, bool tell);

  FindReplaceView& view_;
  ShellDialogs& dialogs_;
  int searchTarget_ = kPrimaryArea;             // SearchTarget
  ReplaceState state_ = ReplaceState::Fresh;    // ReplaceState
  int lastFoundPos_ = 0;                        // LastFoundPos
};

// ---- Goto Line

// The number in `text` as the C library's atol reads it: leading blanks,
// an optional sign, digits (none: 0).  Saturates instead of overflowing.
long AtolValue(const std::string& text);

// The line (from 0) that Goto Line selects for the number the user
// entered.  The entry counts lines from 1, as its pre-filled number does,
// so accepting that number keeps the caret's line; numbers below 1 select
// the first line, numbers past the last line the last one.
int GotoTargetLine(long entered, int lineCount);

// GotoTextL: "Primary File Current Position = Line:%d, Column:%d" (or
// "Secondary ..."), from the caret's line and column counted from 0.
std::string GotoPositionText(bool primary, int line, int column);

// ---- Printing

enum class PrintCommand { Primary, Secondary, All };

struct PrintJob {
  int area;           // the area printed
  std::string title;  // the print job's title
};

// The areas a print command prints, in order, with their job titles.
// `focusedArea` is the area with the input focus (-1: none); `hasText`
// says which areas hold at least one line.
std::vector<PrintJob> PrintJobsFor(PrintCommand command, int focusedArea,
                                   const std::array<std::string, kAreaCount>& fileNames,
                                   const std::array<bool, kAreaCount>& hasText);

}  // namespace volide
