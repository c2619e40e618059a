/*
 * Turns each session event into a call of the debugger window on the window's thread, with the
 * lambda capturing its arguments by value so nothing points back into the caller once it returns.
 * The two prompts that need an answer take a request number from NextRequest, post their request,
 * and block in WaitFor until reply_ carries that number or the stop predicate holds. Answer, run
 * on the user-interface thread, stores a reply only for the newest request and wakes the waiter.
 * mutex_ guards lastRequest_ and reply_, which both threads share.
 */
#include "qt_debug_view.h"

#include <QCoreApplication>
#include <QThread>
#include <cassert>

#include <QMetaObject>
#include <chrono>

#include "debug_dlg.h"

namespace volmar::debugger::ui {

namespace {

// How long the link thread sleeps between looks at its stop condition
// while it waits for an answer.
constexpr std::chrono::milliseconds kAnswerSlice{10};

}  // namespace

// Runs `call` on the window's thread: at once when the event was raised
// there (a command's own effects), else queued (Qt's automatic connection).
// Events queued to one receiver are delivered in the order they were
// posted.
template <class Call>
void Post(TDebugDlg& window, Call call) {
  // On the window's own thread the call runs synchronously, so its effects are in place before
  // Post returns; from any other thread it is posted to the window's event loop and runs later.
  if (QThread::currentThread() == window.thread())
    call();
  else
    QMetaObject::invokeMethod(&window, std::move(call), Qt::QueuedConnection);
}

void QtDebugView::WindowsCleared() {
  Post(window_, [this] { window_.ViewClearWindows(); });
}
void QtDebugView::LogLine(const std::string& text) {
  // The [=] capture copies `text` into the lambda, which keeps the queued call valid after the
  // caller's string is gone.
  Post(window_, [=, this] { window_.ViewLogLine(text); });
}
void QtDebugView::LogLineReplaced(const std::string& text) {
  Post(window_, [=, this] { window_.ViewReplaceLastLogLine(text); });
}
void QtDebugView::FileNameChanged(const std::string& baseName) {
  Post(window_, [=, this] { window_.ViewFileName(baseName); });
}
void QtDebugView::LoadStatusChanged(const std::string& status) {
  Post(window_, [=, this] { window_.ViewLoadStatus(status); });
}
void QtDebugView::RegistersChanged(const Registers& registers) {
  // The register texts are formed here on the calling thread; only the four finished strings
  // travel to the window.
  const RegisterTexts t = TextsOf(registers);
  Post(window_, [=, this] { window_.ViewRegisters(t.pc, t.tr, t.sp, t.mp); });
}
void QtDebugView::WatchWindowChanged(const std::vector<std::string>& lines) {
  Post(window_, [=, this] { window_.ViewWatchWindow(lines); });
}
void QtDebugView::ProgramCommandsEnabled(bool enabled) {
  Post(window_, [=, this] { window_.ViewProgramCommands(enabled); });
}
void QtDebugView::TransferProgressed(const TransferProgress& p) {
  Post(window_, [=, this] { window_.ViewProgress(p); });
}
void QtDebugView::Stopped(int lineIndex, int pc) {
  Post(window_, [=, this] { window_.ViewEngineStopped(lineIndex, pc); });
}
void QtDebugView::ConsoleOutput(const std::string& text) {
  Post(window_, [=, this] { window_.ViewConsoleWrite(text); });
}
void QtDebugView::WatchValuesRead(const WatchSample& sample) {
  Post(window_, [=, this] { window_.ViewWatchValues(sample); });
}
void QtDebugView::ProgramRestarting(RestartCause cause) {
  Post(window_, [=, this] { window_.ViewProgramRestarting(cause); });
}
void QtDebugView::ValueFieldsChanged(const ValueFields& f) {
  Post(window_, [=, this] { window_.ViewValueFields(f); });
}
void QtDebugView::BreakListChanged(const std::vector<int>& entries) {
  Post(window_, [=, this] { window_.ViewBreakList(entries); });
}
void QtDebugView::HistoryMoved(const HistoryInfo& info, const std::string& console) {
  Post(window_, [=, this] { window_.ViewHistoryMoved(info, console); });
}
void QtDebugView::ProgramFault(const std::string& fault, int address) {
  Post(window_, [=, this] { window_.ShowProgramFault(fault, address); });
}
void QtDebugView::BeginCharacterEntry() {
  Post(window_, [=, this] { window_.ViewBeginCharacterEntry(); });
}

// Numbers start at 1 and grow by one per request, so a reply_ whose id is still 0 never matches a
// real request.
int QtDebugView::NextRequest() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ++lastRequest_;
}

bool QtDebugView::ShowNumberEntry(NumberEntry kind, long& consoleValue, double& consoleFloat,
                                  const StopPredicate& stopped) {
  const int id = NextRequest();
  // The window gets a copy of the current value; the caller's reference is written only after the
  // answer has arrived.
  const long value = consoleValue;
  Post(window_, [=, this] { window_.ViewNumberEntry(id, kind, value); });
  Reply reply;
  // On a stop both outputs are left as they were and the caller sees false.
  if (!WaitFor(id, stopped, reply)) return false;
  // Only one output is written: the float for NumberEntry::Float, the integer for every other
  // kind.
  if (kind == NumberEntry::Float)
    consoleFloat = reply.floatValue;
  else
    consoleValue = reply.value;
  return true;
}

int QtDebugView::EndCharacterEntry(const StopPredicate& stopped) {
  const int id = NextRequest();
  Post(window_, [=, this] { window_.ViewEndCharacterEntry(id); });
  Reply reply;
  // -1 stands for no character: the wait ended because the core was stopping.
  return WaitFor(id, stopped, reply) ? reply.character : -1;
}

bool QtDebugView::WaitFor(int id, const StopPredicate& stopped, Reply& reply) {
  // The answer comes from the user-interface thread: waiting on it there
  // would never end.
  assert(QThread::currentThread() != QCoreApplication::instance()->thread());
  std::unique_lock<std::mutex> lock(mutex_);
  // The loop tests the id, not merely a wake-up. wait_for also returns after a slice or
  // spuriously, and reply_ may still hold an earlier answer: with request 1 answered and request 2
  // waiting, reply_.id is 1 and the wait goes on. stopped() is checked about every 10 ms, so a
  // stop ends the wait within one slice.
  while (reply_.id != id) {
    if (stopped()) return false;
    answered_.wait_for(lock, kAnswerSlice);
  }
  reply = reply_;
  return true;
}

void QtDebugView::Answer(int id, long value, double floatValue, int character) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An answer to an older request, for example id 3 arriving after its wait gave up and request
    // 4 was made, is dropped so it cannot satisfy the newer wait.
    if (id != lastRequest_) return;  // nobody waits for it any more
    reply_ = Reply{id, value, floatValue, character};
  }
  // The notify comes after the lock is released, so the woken waiter can take the mutex at once.
  answered_.notify_all();
}

// These two call the window directly on the calling thread; nothing is queued.
bool QtDebugView::ConfirmNotConnected() { return window_.AskNotConnected(); }
bool QtDebugView::ChooseTokenFile(std::string& path) { return window_.AskTokenFile(path); }

}  // namespace volmar::debugger::ui
