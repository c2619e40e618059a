/*
 * Connects every source area to a language service running on a worker thread. An edit bumps that
 * area's version and restarts a single-shot timer; when the timer fires, the changed texts are
 * sent and the primary file is checked, and the report becomes marks in the areas and error and
 * warning counts. Completion, go to definition, hover and outline each send the texts first and
 * then post their own request. Each kind of request has a ticket counter, and answers come back
 * queued to this thread, where they are shown only while their ticket is still the latest of that
 * kind. The worker is created on first use, and turning every setting off makes the service drop
 * the texts it was sent.
 */
#include "editor_assist.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>
#include <strings.h>

#include "file_io.h"
#include "kestrel/lexicon.h"
#include "language_worker.h"
#include "outline_popup.h"
#include "source_codec.h"
#include "source_edit.h"

namespace volide {

namespace lang = kestrel::language;

namespace {

// A character of a word as the compiler's reader splits words (kestrel/lexicon.h).
bool IsNameCharacter(QChar c) { return c.unicode() >= 0x80 || !kestrel::EndsWord(static_cast<char>(c.unicode())); }

// The part of a name that stands before the caret: where it starts and
// its text.
struct WordBefore {
  int start = 0;
  QString prefix;
};

// Walks back from the caret over name characters within the caret's line. For example, with the
// caret at column 4 of "x ab" and the space a separator, from stops at 2, giving start = block
// position + 2 and prefix "ab".
WordBefore WordBeforeCaret(const TSourceEdit& area) {
  const QTextCursor caret = area.textCursor();
  const QString text = caret.block().text();
  int from = caret.positionInBlock();
  while (from > 0 && IsNameCharacter(text[from - 1])) --from;
  return WordBefore{caret.block().position() + from, text.mid(from, caret.positionInBlock() - from)};
}

// The std::string is read as UTF-8.
QString Text(const std::string& s) { return QString::fromStdString(s); }

// What a definition is, in a word of the lists.
QString KindText(kestrel::DefinitionKind kind) {
  using K = kestrel::DefinitionKind;
  // Any value not listed gives an empty string, from the return after the switch.
  switch (kind) {
    case K::Variable: return QStringLiteral("global");
    case K::Alias: return QStringLiteral("alias");
    case K::Parameter: return QStringLiteral("parameter");
    case K::Local: return QStringLiteral("local");
    case K::Function: return QStringLiteral("function");
    case K::Operation: return QStringLiteral("operation");
    case K::AsmFunction: return QStringLiteral("asm function");
    case K::Label: return QStringLiteral("label");
    case K::Record: return QStringLiteral("record");
    case K::Field: return QStringLiteral("field");
    case K::Allocation: return QStringLiteral("EEPROM");
    case K::Sequence: return QStringLiteral("sequence");
    case K::Define: return QStringLiteral("define");
    case K::Size: return QStringLiteral("size");
    case K::Type: return QStringLiteral("type");
    case K::Keyword: return QStringLiteral("keyword");
    case K::AsmLabel: return QStringLiteral("asm label");
    case K::AsmEquate: return QStringLiteral("asm equate");
    case K::AsmXcall: return QStringLiteral("asm macro");
  }
  return QString();
}

// Keywords and directives get fixed words; definitions fall through to their definition kind, with
// ", library" added when the item comes from a library.
QString KindText(const lang::CompletionItem& item) {
  switch (item.kind) {
    case lang::CompletionKind::Keyword: return QStringLiteral("statement");
    case lang::CompletionKind::Directive: return QStringLiteral("directive");
    case lang::CompletionKind::Definition: break;
  }
  return KindText(item.definitionKind) + (item.library ? QStringLiteral(", library") : QString());
}

// Messages come first, orange when they start with "WARNING" and red otherwise, and all text is
// HTML-escaped. With no messages and no info the result is empty, which the hover answer uses to
// decide what tooltip to show.
QString HoverHtml(const QStringList& messages, const std::optional<lang::HoverInfo>& info) {
  QString html;
  for (const QString& m : messages)
    html += QStringLiteral("<p style='white-space:pre; margin:0; color:%1'>%2</p>")
                .arg(m.startsWith(QLatin1String("WARNING")) ? QStringLiteral("#d78c00") : QStringLiteral("#d71414"),
                     m.toHtmlEscaped());
  if (!info) return html;
  // The rule goes in only when messages precede the info.
  if (!html.isEmpty()) html += QStringLiteral("<hr>");
  html += QStringLiteral("<p style='white-space:pre; margin:0'><b>%1</b></p>").arg(Text(info->signature).toHtmlEscaped());
  QStringList details;
  for (const std::string& d : info->details) details << Text(d).toHtmlEscaped();
  if (!details.isEmpty()) html += QStringLiteral("<p style='margin:0'>%1</p>").arg(details.join(QStringLiteral("<br>")));
  QStringList comments;
  for (const std::string& c : info->comments) comments << Text(c).toHtmlEscaped();
  if (!comments.isEmpty())
    html += QStringLiteral("<p style='white-space:pre; margin:0; color:#606060'><i>%1</i></p>")
                .arg(comments.join(QStringLiteral("<br>")));
  return html;
}

}  // namespace

// Every setting starts off, so nothing is asked of the service until Apply turns something on.
EditorAssist::EditorAssist(Host& host, QObject* parent)
    : QObject(parent), host_(host), settings_{false, false, false, false, false} {
  // Single-shot and restarted by each edit, so a check starts only after kCheckDelayMs pass
  // without typing.
  checkTimer_.setSingleShot(true);
  checkTimer_.setInterval(kCheckDelayMs);
  connect(&checkTimer_, &QTimer::timeout, this, &EditorAssist::StartCheck);

  // The completion list: name, kind and type or signature in columns.
  completer_ = std::make_unique<QCompleter>();
  // The model is parented to the completer and is destroyed with it.
  completionModel_ = new QStandardItemModel(completer_.get());
  completer_->setModel(completionModel_);
  auto* list = new QTreeView;
  list->setObjectName(QStringLiteral("CompletionList"));
  list->setHeaderHidden(true);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setAllColumnsShowFocus(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  completer_->setPopup(list);
  completer_->setCompletionMode(QCompleter::PopupCompletion);
  completer_->setCaseSensitivity(Qt::CaseInsensitive);
  // The list keeps the service's order, and typed prefixes filter it without regard to case.
  completer_->setModelSorting(QCompleter::UnsortedModel);
  completer_->setMaxVisibleItems(12);
  connect(completer_.get(), QOverload<const QString&>::of(&QCompleter::activated), this,
          &EditorAssist::InsertCompletion);

  outline_ = new TOutlinePopup(host_.PopupParent());
  connect(outline_, &TOutlinePopup::Chosen, this, [this](int entry) {
    // An entry index outside the places, or no area recorded, is ignored.
    if (outlineArea_ < 0 || entry < 0 || static_cast<size_t>(entry) >= outlinePlaces_.size()) return;
    TSourceEdit* area = host_.Area(outlineArea_);
    // The caret's current place goes into the history, so GoBack returns here after the jump.
    JumpTo(Place{outlineArea_, area->textCursor()}, outlineArea_, outlinePlaces_[static_cast<size_t>(entry)]);
  });

  // All areas share the one completer; each area's callbacks capture its index, so every handler
  // knows which area spoke.
  for (int a = 0; a < kAreaCount; ++a) {
    TSourceEdit* area = host_.Area(a);
    area->SetCompleter(completer_.get());
    area->SetHoverHandler([this, a](int position, const QPoint& global, const QStringList& messages) {
      return AskHover(a, position, global, messages);
    });
    connect(area->document(), &QTextDocument::contentsChanged, this, [this, a] { Edited(a); });
    // A save makes the file on disk the area's text: checked again.
    connect(area->document(), &QTextDocument::modificationChanged, this, [this, a] { Edited(a); });
    // Remembers the area last entered, so commands still find an area when none has the focus.
    connect(area, &TSourceEdit::Entered, this, [this, a] { lastArea_ = a; });
    connect(area, &TSourceEdit::Typed, this, [this, a](bool inserted) { Typed(a, inserted); });
    connect(area, &QPlainTextEdit::cursorPositionChanged, this, [this, a] { CaretMoved(a); });
    connect(area, &TSourceEdit::DefinitionClicked, this, [this, a] {
      lastArea_ = a;
      AskDefinition(a);
    });
  }
}

// The areas are detached from the completer and the hover handler before this object and its
// completer are gone.
EditorAssist::~EditorAssist() {
  for (int a = 0; a < kAreaCount; ++a) {
    host_.Area(a)->SetCompleter(nullptr);
    host_.Area(a)->SetHoverHandler(nullptr);
  }
  worker_.reset();  // joins its thread: no answer is sent after this
}

// A new worker knows no texts and no checked file, so the record of what was sent is reset and the
// next SendTexts sends everything again.
LanguageWorker& EditorAssist::EnsureWorker() {
  if (!worker_) {
    worker_ = std::make_unique<LanguageWorker>();
    sent_ = {};
    checkedPrimary_.clear();
  }
  return *worker_;
}

template <typename Answer>
void EditorAssist::AskService(Ask kind, std::function<Answer(lang::LanguageService&)> work,
                              std::function<void(const std::optional<Answer>&)> show) {
  const size_t k = static_cast<size_t>(kind);
  // Tickets count up per kind. If hover asks 1 and then 2 and the answer to 1 arrives later, 1
  // differs from tickets_[k] and that answer is dropped.
  const Ticket ticket = ++tickets_[k];
  // Each non-check ask counts here and each of its answers emits LookUpAnswered, dropped or empty
  // ones included, so asks and answers balance.
  if (kind != Ask::Check) ++lookUpsAsked_;
  // Runs on the worker: the answer, or none, queued to this thread.
  auto answer = [this, kind, k, ticket, show = std::move(show)](std::optional<Answer> found) {
    QMetaObject::invokeMethod(
        this,
        [this, kind, k, ticket, show, found = std::move(found)] {
          if (kind != Ask::Check) emit LookUpAnswered();
          if (ticket == tickets_[k]) show(found);
        },
        Qt::QueuedConnection);
  };
  // If the worker never runs the job, the none callback still delivers an empty answer through the
  // same path, keeping that balance.
  LanguageWorker::Job job = [work = std::move(work), answer](lang::LanguageService& s) { answer(work(s)); };
  LanguageWorker::NoResult none = [answer] { answer(std::nullopt); };
  // Checks go through PostCheck; every other request goes through Post.
  if (kind == Ask::Check)
    EnsureWorker().PostCheck(std::move(job), std::move(none));
  else
    EnsureWorker().Post(std::move(job), std::move(none));
}

void EditorAssist::Apply(const EditorSettings& settings) {
  const EditorSettings before = settings_;
  settings_ = settings;
  // Turning a feature off removes what it shows at once.
  if (!settings_.liveCheck) ClearMarks();
  if (!settings_.completion) completer_->popup()->hide();
  if (!settings_.outline) outline_->close();
  if (!settings_.AnyOn()) {
    // Nothing asks: the service lets go of the last check and the texts
    // (on its thread; this one never waits for it).
    checkTimer_.stop();
    if (worker_) {
      // Each text the service was sent is removed, and the record is cleared so that a later
      // SendTexts sends it again.
      for (Sent& sent : sent_) {
        if (sent.text) worker_->RemoveText(sent.path);
        sent = Sent{};
      }
      // The service also forgets the last check of the primary file.
      if (!checkedPrimary_.empty())
        worker_->Post([old = checkedPrimary_](lang::LanguageService& s) { s.Forget(old); });
      checkedPrimary_.clear();
    }
    return;
  }
  // Checks at once when assist goes from all off to on, or when live checking is turned on, so
  // marks appear without waiting for an edit.
  if (!before.AnyOn() || (settings_.liveCheck && !before.liveCheck)) CheckNow();
}

// ---------------------------------------------------------------- texts and checks

std::string EditorAssist::PathOf(int area) const {
  // An area with a file uses that file's normalized path. A nameless primary with text gets a path
  // in the working directory; any other nameless area gets an empty path, which means it is
  // neither sent nor asked about.
  const std::string file = host_.AreaFile(area);
  if (!file.empty()) return lang::LanguageService::NormalPath(file);
  if (area != kPrimaryArea || host_.Area(area)->document()->isEmpty()) return std::string();
  return lang::LanguageService::NormalPath(WorkingDirectory() + "/" + kUnnamedPrimary);
}

int EditorAssist::AreaOfPath(const std::string& path) const {
  for (int a = 0; a < kAreaCount; ++a) {
    const std::string own = PathOf(a);
    // Letter case is ignored, so a path the service reports in a different case still finds its
    // area.
    if (!own.empty() && own.size() == path.size() && ::strcasecmp(own.c_str(), path.c_str()) == 0) return a;
  }
  return -1;
}

int EditorAssist::ActiveArea() const {
  // The focused area, else the last area entered.
  const int focused = host_.FocusedArea();
  return focused >= 0 ? focused : lastArea_;
}

void EditorAssist::SendTexts() {
  LanguageWorker& worker = EnsureWorker();
  for (int a = 0; a < kAreaCount; ++a) {
    Sent& sent = sent_[static_cast<size_t>(a)];
    const std::string path = PathOf(a);
    const QTextDocument* doc = host_.Area(a)->document();
    // The primary's text always; another area's only while it differs
    // from its file.
    const bool wanted = !path.empty() && (a == kPrimaryArea || doc->isModified());
    // A text is withdrawn when it is no longer wanted or when the area's path has changed; in the
    // second case it is sent again under the new path just below.
    if (sent.text && (!wanted || sent.path != path)) {
      worker.RemoveText(sent.path);
      sent.text = false;
    }
    // Sends only a text never sent or one edited since it was last sent, so an unchanged area
    // costs nothing.
    if (wanted && (!sent.text || sent.version != versions_[static_cast<size_t>(a)])) {
      worker.SetText(path, doc->toRawText());
      sent = Sent{path, versions_[static_cast<size_t>(a)], true};
    }
  }
}

void EditorAssist::Edited(int area) {
  // The version bump is what makes SendTexts send this area again.
  ++versions_[static_cast<size_t>(area)];
  ++tickets_[static_cast<size_t>(Ask::Check)];  // the check in flight was for the text before
  // Nothing is scheduled while every feature is off.
  if (settings_.AnyOn()) checkTimer_.start();
}

void EditorAssist::CheckNow() {
  // Stops a pending timer, so the check does not run a second time later.
  checkTimer_.stop();
  StartCheck();
}

void EditorAssist::StartCheck() {
  if (!settings_.AnyOn()) return;
  const std::string primary = PathOf(kPrimaryArea);
  LanguageWorker& worker = EnsureWorker();
  // When the primary's path has changed, the service forgets the check of the old path.
  if (!checkedPrimary_.empty() && checkedPrimary_ != primary)
    worker.Post([old = checkedPrimary_](lang::LanguageService& s) { s.Forget(old); });
  checkedPrimary_ = primary;
  // With no path for the primary there is nothing to check, and the old marks go.
  if (primary.empty()) {
    ClearMarks();
    return;
  }
  SendTexts();
  AskService<lang::CheckReport>(
      Ask::Check, [primary](lang::LanguageService& s) { return s.Check(primary); },
      [this](const std::optional<lang::CheckReport>& report) {
        if (report) ApplyReport(*report);
      });
}

void EditorAssist::ClearMarks() {
  for (int a = 0; a < kAreaCount; ++a) {
    if (marked_[static_cast<size_t>(a)]) host_.Area(a)->SetLiveMarks({});
    marked_[static_cast<size_t>(a)] = false;
  }
  host_.ShowCounts(0, 0, false);
}

bool EditorAssist::ApplyCheck(const CheckOutcome& outcome) {
  // Checks only the ticket, so any edit made since the check was asked makes its outcome stale and
  // it is refused.
  if (outcome.ticket != CurrentTicket(Ask::Check)) return false;
  ApplyReport(outcome.report);
  return true;
}

void EditorAssist::ApplyReport(const lang::CheckReport& report) {
  // Marks and counts are set only with live checking on, but CheckApplied is emitted either way.
  if (settings_.liveCheck) {
    std::array<std::vector<TSourceEdit::LiveMark>, kAreaCount> marks;
    for (const auto& [path, diagnostics] : report.diagnostics) {
      const int a = AreaOfPath(path);
      if (a < 0) continue;
      const QTextDocument* doc = host_.Area(a)->document();
      for (const lang::FileDiagnostic& d : diagnostics) {
        // The service counts lines from 1 and blocks count from 0; diagnostics for lines past the
        // text are skipped.
        const QTextBlock block = doc->findBlockByNumber(d.range.start.line - 1);
        if (!block.isValid()) continue;
        const QString line = block.text();
        TSourceEdit::LiveMark m;
        m.line = block.blockNumber();
        // Converts the service's column into a character index of the line; PositionOf converts
        // the other way with SourceByteColumn.
        m.start = SourceCharColumn(line, d.range.start.column);
        // A range spanning several lines is marked from its start to the end of its first line.
        m.end = d.range.end.line == d.range.start.line ? SourceCharColumn(line, d.range.end.column) : line.size();
        m.error = d.severity == lang::Severity::Error;
        m.message = (m.error ? QStringLiteral("ERROR: ") : QStringLiteral("WARNING: ")) + Text(d.message);
        marks[static_cast<size_t>(a)].push_back(std::move(m));
      }
    }
    for (int a = 0; a < kAreaCount; ++a) {
      auto& list = marks[static_cast<size_t>(a)];
      // An area with no marks before and none now is not touched; one whose marks have all gone
      // gets an empty list, which clears them.
      if (list.empty() && !marked_[static_cast<size_t>(a)]) continue;
      host_.Area(a)->SetLiveMarks(list);
      marked_[static_cast<size_t>(a)] = !list.empty();
    }
    // true shows the counts; ClearMarks passes false.
    host_.ShowCounts(report.errors, report.warnings, true);
  }
  emit CheckApplied();
}

// ---------------------------------------------------------------- places

lang::Position EditorAssist::PositionOf(const TSourceEdit& area, int position) {
  const QTextBlock block = area.document()->findBlock(position);
  return lang::Position{block.blockNumber() + 1, SourceByteColumn(block.text(), position - block.position())};
}

QTextCursor EditorAssist::CursorOf(const TSourceEdit& area, const lang::Range& range) {
  const QTextDocument* doc = area.document();
  auto at = [doc](const lang::Position& p) {
    QTextBlock block = doc->findBlockByNumber(p.line - 1);
    // A line past the end of the text falls back to the last line.
    if (!block.isValid()) block = doc->lastBlock();
    return block.position() + SourceCharColumn(block.text(), p.column);
  };
  QTextCursor cursor(area.document());
  cursor.setPosition(at(range.start));
  // The anchor goes at the start and the caret at the end, so the range comes out selected.
  cursor.setPosition(at(range.end), QTextCursor::KeepAnchor);
  return cursor;
}

// ---------------------------------------------------------------- completion

void EditorAssist::Complete() {
  const int a = ActiveArea();
  if (a >= 0) AskCompletion(a);
}

bool EditorAssist::CompletionShown(const TSourceEdit& area) const {
  // Shown, and attached to this area rather than to another one.
  return completer_->popup()->isVisible() && completer_->widget() == &area;
}

void EditorAssist::Typed(int a, bool inserted) {
  if (!settings_.completion) return;
  TSourceEdit& area = *host_.Area(a);
  // While the list is open, each keystroke narrows it or closes it.
  if (CompletionShown(area)) {
    UpdateCompletion(area);
    return;
  }
  // After two characters of a name, the list comes by itself.
  const WordBefore word = WordBeforeCaret(area);
  // Asks only when the word has exactly two characters and starts with a letter: typing "pr" asks
  // once, "pri" does not, and "3x" never asks.
  if (inserted && word.prefix.size() == 2 && word.prefix[0].isLetter()) AskCompletion(a);
}

void EditorAssist::CaretMoved(int a) {
  TSourceEdit& area = *host_.Area(a);
  // A caret moved into another word closes the list.
  if (CompletionShown(area) && WordBeforeCaret(area).start != completionStart_) completer_->popup()->hide();
}

void EditorAssist::AskCompletion(int a) {
  if (!settings_.completion) return;
  const std::string path = PathOf(a);
  if (path.empty()) return;
  const TSourceEdit& area = *host_.Area(a);
  SendTexts();
  const lang::Position at = PositionOf(area, area.textCursor().position());
  // Kept so that the answer is shown only while the caret is still in this word.
  const int wordStart = WordBeforeCaret(area).start;
  AskService<std::vector<lang::CompletionItem>>(
      Ask::Completion, [path, at](lang::LanguageService& s) { return s.Complete(path, at); },
      [this, a, wordStart](const std::optional<std::vector<lang::CompletionItem>>& items) {
        if (items) ShowCompletion(a, wordStart, *items);
      });
}

void EditorAssist::ShowCompletion(int a, int wordStart, const std::vector<lang::CompletionItem>& items) {
  TSourceEdit& area = *host_.Area(a);
  // Only while the caret is still in the word it was asked for.
  if (!settings_.completion || items.empty() || WordBeforeCaret(area).start != wordStart) return;
  // The model is rebuilt from scratch with three columns: name, kind, and type or signature.
  completionModel_->clear();
  completionModel_->setColumnCount(3);
  for (const lang::CompletionItem& item : items) {
    auto* name = new QStandardItem(Text(item.label));
    const QString detail = Text(item.detail);
    name->setToolTip(detail);
    auto* kind = new QStandardItem(KindText(item));
    auto* type = new QStandardItem(detail);
    type->setToolTip(detail);
    completionModel_->appendRow({name, kind, type});
  }
  completer_->setWidget(&area);
  completionStart_ = wordStart;
  auto* list = static_cast<QTreeView*>(completer_->popup());
  UpdateCompletion(area);
  // If the typed prefix matches nothing, UpdateCompletion has already hidden the list.
  if (completer_->completionCount() == 0) return;
  for (int c = 0; c < 3; ++c) list->resizeColumnToContents(c);
  list->setCurrentIndex(completer_->completionModel()->index(0, 0));
  QTextCursor start(area.document());
  start.setPosition(wordStart);
  // The popup is placed at the start of the word, not at the caret, and is shifted from viewport
  // coordinates into the area's.
  QRect rect = area.cursorRect(start);
  rect.translate(area.viewport()->pos());
  // Columns plus scrollbar plus 8 pixels, capped at 640.
  const int width = std::min(list->header()->length() + list->verticalScrollBar()->sizeHint().width() + 8, 640);
  rect.setWidth(width);
  completer_->complete(rect);
  // The first match is made current again after complete, so Enter takes it.
  list->setCurrentIndex(completer_->completionModel()->index(0, 0));
}

// The list follows the word typed: narrowed to what the word starts, and
// closed once the caret has left the word (a separator typed, the word
// erased) or nothing matches it.
void EditorAssist::UpdateCompletion(TSourceEdit& area) {
  const WordBefore word = WordBeforeCaret(area);
  if (word.start != completionStart_) {
    completer_->popup()->hide();
    return;
  }
  // Filters the rows by the word typed so far, ignoring case.
  completer_->setCompletionPrefix(word.prefix);
  if (completer_->completionCount() == 0) {
    completer_->popup()->hide();
    return;
  }
  completer_->popup()->setCurrentIndex(completer_->completionModel()->index(0, 0));
}

void EditorAssist::InsertCompletion(const QString& label) {
  auto* area = qobject_cast<TSourceEdit*>(completer_->widget());
  if (!area) return;
  // The whole word the caret is in gives way to the label.
  QTextCursor cursor = area->textCursor();
  const QString text = cursor.block().text();
  // The word is taken on both sides of the caret: with the caret inside "pri|nt", choosing
  // "println" replaces all of "print".
  int from = cursor.positionInBlock(), to = from;
  while (from > 0 && IsNameCharacter(text[from - 1])) --from;
  while (to < text.size() && IsNameCharacter(text[to])) ++to;
  cursor.setPosition(cursor.block().position() + from);
  cursor.setPosition(cursor.block().position() + to, QTextCursor::KeepAnchor);
  cursor.insertText(label);
  // The caret ends just after the inserted label.
  area->setTextCursor(cursor);
}

// ---------------------------------------------------------------- go to definition

void EditorAssist::GoToDefinition() {
  const int a = ActiveArea();
  if (a >= 0) AskDefinition(a);
}

void EditorAssist::AskDefinition(int a) {
  if (!settings_.goToDefinition) return;
  const std::string path = PathOf(a);
  if (path.empty()) return;
  const TSourceEdit& area = *host_.Area(a);
  SendTexts();
  const lang::Position at = PositionOf(area, area.textCursor().position());
  // The place stays here: a text cursor belongs to this thread.
  definitionFrom_ = Place{a, area.textCursor()};
  AskService<std::vector<lang::Location>>(
      Ask::Definition, [path, at](lang::LanguageService& s) { return s.Definition(path, at); },
      [this](const std::optional<std::vector<lang::Location>>& found) {
        if (found) ShowDefinition(*found);
      });
}

void EditorAssist::ShowDefinition(const std::vector<lang::Location>& locations) {
  // Only the first location is used.
  if (!settings_.goToDefinition || locations.empty()) return;
  const Place from = definitionFrom_;
  const lang::Location& target = locations.front();
  int a = AreaOfPath(target.path);
  // A file that no area shows is opened in one; -1 means it could not be, and nothing happens.
  if (a < 0) a = host_.OpenInArea(target.path);
  if (a < 0) return;
  JumpTo(from, a, target.range);
}

void EditorAssist::JumpTo(const Place& from, int a, const lang::Range& range) {
  history_.push_back(from);
  // The history holds at most kHistoryDepth places; the oldest goes first.
  if (history_.size() > kHistoryDepth) history_.erase(history_.begin());
  TSourceEdit& area = *host_.Area(a);
  host_.ShowArea(a);
  area.setTextCursor(CursorOf(area, range));
  area.centerCursor();
}

void EditorAssist::GoBack() {
  if (!settings_.goToDefinition) return;
  // Pops places until one is still usable: a null cursor, or a cursor whose area has since changed
  // its document, is skipped.
  while (!history_.empty()) {
    const Place place = history_.back();
    history_.pop_back();
    if (place.area < 0 || place.cursor.isNull()) continue;
    TSourceEdit& area = *host_.Area(place.area);
    if (place.cursor.document() != area.document()) continue;
    host_.ShowArea(place.area);
    QTextCursor caret = place.cursor;
    // Going back only places the caret; any old selection is dropped.
    caret.clearSelection();
    area.setTextCursor(caret);
    area.ensureCursorVisible();
    return;
  }
}

// ---------------------------------------------------------------- hover

bool EditorAssist::AskHover(int a, int position, const QPoint& global, const QStringList& messages) {
  // false means no hover was asked for this area.
  if (!settings_.hover) return false;
  const std::string path = PathOf(a);
  if (path.empty()) return false;
  TSourceEdit& area = *host_.Area(a);
  // The marks' messages at once; what the name is when the answer comes.
  if (!messages.isEmpty()) QToolTip::showText(global, HoverHtml(messages, std::nullopt), area.viewport());
  SendTexts();
  const lang::Position at = PositionOf(area, position);
  // The outer optional is whether any answer came; the inner one is what the service found.
  AskService<std::optional<lang::HoverInfo>>(
      Ask::Hover, [path, at](lang::LanguageService& s) { return s.Hover(path, at); },
      [this, a, global, messages](const std::optional<std::optional<lang::HoverInfo>>& info) {
        // Hover may have been turned off while the answer was on its way.
        if (!settings_.hover) return;
        TSourceEdit* area = host_.Area(a);
        // Nothing named there: the area's own tooltip (its file's path), if it shows one.
        const QString html = HoverHtml(messages, info ? *info : std::nullopt);
        if (!html.isEmpty())
          QToolTip::showText(global, html, area->viewport());
        else if (!area->toolTip().isEmpty())
          QToolTip::showText(global, area->toolTip(), area);
        else
          QToolTip::hideText();
      });
  return true;
}

// ---------------------------------------------------------------- outline

void EditorAssist::ShowOutline() {
  if (!settings_.outline) return;
  const int a = ActiveArea();
  const std::string path = a >= 0 ? PathOf(a) : std::string();
  if (path.empty()) return;
  SendTexts();
  AskService<std::vector<lang::DocumentSymbol>>(
      Ask::Outline, [path](lang::LanguageService& s) { return s.Symbols(path); },
      [this, a](const std::optional<std::vector<lang::DocumentSymbol>>& symbols) {
        if (symbols) ShowSymbols(a, *symbols);
      });
}

void EditorAssist::ShowSymbols(int a, const std::vector<lang::DocumentSymbol>& symbols) {
  if (!settings_.outline) return;
  std::vector<OutlineEntry> entries;
  // Places are kept in the same order as the entries, so the index the popup reports picks its
  // place.
  outlinePlaces_.clear();
  for (const lang::DocumentSymbol& s : symbols) {
    entries.push_back(OutlineEntry{Text(s.name), KindText(s.kind), Text(s.detail)});
    outlinePlaces_.push_back(s.selection);
  }
  // Recorded for the Chosen handler, which jumps within this area.
  outlineArea_ = a;
  outline_->Present(host_.Area(a), entries);
}

}  // namespace volide
