// What the source areas know of Kestrel while a program is typed: the
// live check (ERROR and WARNING places marked in the areas, the counts in
// the status bar), completion, go to definition and back, hover and the
// outline.  All of it is the language service's (language/), run on the
// worker thread (LanguageWorker); the user-interface thread only hands in
// texts and places and shows the answers when they arrive, so that no key
// waits for a check.
//
// Every question to the service goes the same way (Ask): asked here, run
// on the worker, answered here by a queued call.  Each kind of question
// holds a ticket, renewed by every new question of its kind; an answer
// whose ticket is no longer current is dropped.  An edit renews the
// check's ticket too.  A question the service failed to answer is
// answered with no result.
//
// The check: about 300 ms after the last edit of any area, the primary
// file is checked with the unsaved texts of the areas standing in for
// their files.  An answer for a text since edited is dropped (its places
// would no longer fit the text), and the marks already shown follow the
// edits until the next answer.
//
// Look-ups answer from the last check (and the words of the current
// text); an answer that arrives after a newer look-up of its kind, or
// (completion) after the caret has left its word, is dropped.  The
// completion list closes as soon as the caret leaves the word it was
// opened for: a separator typed, the word erased, the caret moved away.
// Each feature can be switched off (EditorSettings); off, it asks nothing.
#pragma once

#include <QObject>
#include <QPoint>
#include <QTextCursor>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "language_service.h"
#include "settings_store.h"
#include "shell_commands.h"

class QCompleter;
class QStandardItemModel;

namespace volide {

class LanguageWorker;
class TOutlinePopup;
class TSourceEdit;

class EditorAssist : public QObject {
  Q_OBJECT
 public:
  // The window's side: its areas, the files they hold, opening a file,
  // the status bar's counts.
  class Host {
   public:
    virtual ~Host() = default;
    virtual TSourceEdit* Area(int area) const = 0;
    // The file an area holds ("" when none).
    virtual std::string AreaFile(int area) const = 0;
    // The area with the input focus; -1 none.
    virtual int FocusedArea() const = 0;
    // The area that shows the file `path`, loaded into one when needed;
    // -1 when it cannot be.
    virtual int OpenInArea(const std::string& path) = 0;
    // Shows the area (its page) and gives it the focus.
    virtual void ShowArea(int area) = 0;
    // The live check's counts; `shown` false: none shown.
    virtual void ShowCounts(int errors, int warnings, bool shown) = 0;
    // Where the outline pops up.
    virtual QWidget* PopupParent() const = 0;
  };

  // The kinds of questions, each with a ticket of its own.
  enum class Ask { Check, Completion, Definition, Hover, Outline };
  static constexpr size_t kAskKinds = 5;
  using Ticket = unsigned long long;

  // What a check sends back.
  struct CheckOutcome {
    Ticket ticket = 0;  // the check's ticket when it was asked
    kestrel::language::CheckReport report;
  };

  // The name the primary area's text is checked under while it has no
  // file: in the working directory, where a compile would look too.
  static constexpr const char* kUnnamedPrimary = "untitled.bas";
  // The delay after the last edit before a check.
  static constexpr int kCheckDelayMs = 300;
  // Places that Alt+Left goes back to.
  static constexpr size_t kHistoryDepth = 32;

  explicit EditorAssist(Host& host, QObject* parent = nullptr);
  ~EditorAssist() override;

  // The switches (the settings file's Editor section); all off until
  // the first call.
  void Apply(const EditorSettings& settings);
  const EditorSettings& Settings() const { return settings_; }

  // The commands (Edit menu; the keys are the menu's): on the focused
  // area, else the one last entered.
  void Complete();        // Ctrl+Space
  void GoToDefinition();  // F12 (and Ctrl+click)
  void GoBack();          // Alt+Left
  void ShowOutline();     // Ctrl+Shift+O

  // A check now (else it follows the edits).
  void CheckNow();
  // Applies a check's answer when its ticket is current (no edit and no
  // newer check since it was asked); false when it was dropped as stale.
  bool ApplyCheck(const CheckOutcome& outcome);

  QCompleter* Completer() const { return completer_.get(); }
  TOutlinePopup* Outline() const { return outline_; }
  // The current ticket of a kind of question.
  Ticket CurrentTicket(Ask kind) const { return tickets_[static_cast<size_t>(kind)]; }
  // Look-ups asked of the worker so far (a switched-off feature asks none).
  int LookUpsAsked() const { return lookUpsAsked_; }
  // The worker, once a feature has asked (benchmarks wait on it).
  LanguageWorker* Worker() const { return worker_.get(); }

 signals:
  // A check's answer was applied (the marks and counts are those of the
  // text as it is).
  void CheckApplied();
  // A look-up's answer arrived (whether shown or dropped).
  void LookUpAnswered();

 private:
  struct Sent {
    std::string path;          // the worker's text for the area: under this path
    unsigned long long version = 0;
    bool text = false;         // a text was sent (else the disk's file stands)
  };
  struct Place {
    int area = -1;
    QTextCursor cursor;
  };

  LanguageWorker& EnsureWorker();
  // Asks the service: `work` runs on the worker and its answer comes back
  // to `show` here, nullopt when the service failed; not at all once a
  // newer question of the kind (or an edit, for a check) made it stale.
  // A look-up's answer is told by LookUpAnswered, shown or not.
  template <typename Answer>
  void AskService(Ask kind, std::function<Answer(kestrel::language::LanguageService&)> work,
                  std::function<void(const std::optional<Answer>&)> show);
  // The path the service knows an area's file by ("" when it has none; the
  // primary area always has one while it holds text).
  std::string PathOf(int area) const;
  int AreaOfPath(const std::string& path) const;
  int ActiveArea() const;
  // Hands the worker the texts that changed since they were last sent.
  void SendTexts();
  void Edited(int area);
  void StartCheck();
  // Shows a current check's marks and counts.
  void ApplyReport(const kestrel::language::CheckReport& report);
  void ClearMarks();

  // The service's place of a text position of an area, and back.
  static kestrel::language::Position PositionOf(const TSourceEdit& area, int position);
  static QTextCursor CursorOf(const TSourceEdit& area, const kestrel::language::Range& range);

  void Typed(int area, bool inserted);
  // The caret moved: the list closes once it has left the list's word.
  void CaretMoved(int area);
  bool CompletionShown(const TSourceEdit& area) const;
  void AskCompletion(int area);
  void ShowCompletion(int area, int wordStart, const std::vector<kestrel::language::CompletionItem>& items);
  void UpdateCompletion(TSourceEdit& area);
  void InsertCompletion(const QString& label);

  void AskDefinition(int area);
  void ShowDefinition(const std::vector<kestrel::language::Location>& locations);
  void JumpTo(const Place& from, int area, const kestrel::language::Range& range);

  bool AskHover(int area, int position, const QPoint& global, const QStringList& messages);

  void ShowSymbols(int area, const std::vector<kestrel::language::DocumentSymbol>& symbols);

  Host& host_;
  EditorSettings settings_;
  std::unique_ptr<LanguageWorker> worker_;  // made when a feature first asks
  QTimer checkTimer_;
  std::array<Ticket, kAskKinds> tickets_{};                // the current ticket of each kind of question
  std::array<unsigned long long, kAreaCount> versions_{};  // edits per area
  std::array<Sent, kAreaCount> sent_;
  std::string checkedPrimary_;  // the primary of the last check asked for
  std::array<bool, kAreaCount> marked_{};  // areas showing live marks
  int lastArea_ = kPrimaryArea;
  int lookUpsAsked_ = 0;

  std::unique_ptr<QCompleter> completer_;
  QStandardItemModel* completionModel_ = nullptr;  // the completer's
  int completionStart_ = -1;                       // the text position of the word the list shows for
  Place definitionFrom_;        // where the last go to definition was asked
  std::vector<Place> history_;  // where go to definition came from, latest last
  TOutlinePopup* outline_ = nullptr;
  int outlineArea_ = -1;
  std::vector<kestrel::language::Range> outlinePlaces_;  // per entry of the popup
};

}  // namespace volide
