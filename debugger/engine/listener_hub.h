// The session's listeners as one: every event goes to each listener in
// the order they were added, on the thread that raised it.  Listeners may
// be added and removed from any thread; an event raised meanwhile goes to
// the listeners of the moment it was raised.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "session_listener.h"

namespace volmar::debugger {

// Keeps the listeners as an immutable list behind a shared pointer: Add and Remove copy it under
// the mutex, edit the copy and swap it in, so a list already handed to Each never changes while it
// is walked.
class ListenerHub final : public SessionListener {
 public:
  // Only the address is kept; the hub owns no listener. Adding the same listener twice makes it
  // hear each event twice.
  void Add(SessionListener& listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto next = std::make_shared<List>(*list_);
    next->push_back(&listener);
    list_ = std::move(next);
  }
  // std::remove drops every copy of the address, and an absent listener leaves the list as it was.
  // An event already under way on another thread may still reach the removed listener after this
  // returns.
  void Remove(SessionListener& listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto next = std::make_shared<List>(*list_);
    next->erase(std::remove(next->begin(), next->end(), &listener), next->end());
    list_ = std::move(next);
  }

  void StateChanged(EngineState s) override { Each([&](SessionListener& l) { l.StateChanged(s); }); }
  void WindowsCleared() override { Each([&](SessionListener& l) { l.WindowsCleared(); }); }
  void LogLine(const std::string& t) override { Each([&](SessionListener& l) { l.LogLine(t); }); }
  void LogLineReplaced(const std::string& t) override { Each([&](SessionListener& l) { l.LogLineReplaced(t); }); }
  void FileNameChanged(const std::string& n) override { Each([&](SessionListener& l) { l.FileNameChanged(n); }); }
  void LoadStatusChanged(const std::string& s) override { Each([&](SessionListener& l) { l.LoadStatusChanged(s); }); }
  void RegistersChanged(const Registers& r) override { Each([&](SessionListener& l) { l.RegistersChanged(r); }); }
  void WatchWindowChanged(const std::vector<std::string>& lines) override {
    Each([&](SessionListener& l) { l.WatchWindowChanged(lines); });
  }
  void ProgramCommandsEnabled(bool e) override { Each([&](SessionListener& l) { l.ProgramCommandsEnabled(e); }); }
  void TransferProgressed(const TransferProgress& p) override {
    Each([&](SessionListener& l) { l.TransferProgressed(p); });
  }
  void Stopped(int lineIndex, int pc) override { Each([&](SessionListener& l) { l.Stopped(lineIndex, pc); }); }
  void ConsoleOutput(const std::string& t) override { Each([&](SessionListener& l) { l.ConsoleOutput(t); }); }
  void WatchValuesRead(const WatchSample& s) override { Each([&](SessionListener& l) { l.WatchValuesRead(s); }); }
  void ProgramRestarting(RestartCause c) override { Each([&](SessionListener& l) { l.ProgramRestarting(c); }); }
  void ValueFieldsChanged(const ValueFields& f) override { Each([&](SessionListener& l) { l.ValueFieldsChanged(f); }); }
  void BreakListChanged(const std::vector<int>& e) override { Each([&](SessionListener& l) { l.BreakListChanged(e); }); }
  void WatchListChanged(const std::vector<int>& e) override { Each([&](SessionListener& l) { l.WatchListChanged(e); }); }
  void ProgramFault(const std::string& f, int a) override { Each([&](SessionListener& l) { l.ProgramFault(f, a); }); }
  void ProgramEnded() override { Each([&](SessionListener& l) { l.ProgramEnded(); }); }
  void HistoryMoved(const HistoryInfo& i, const std::string& c) override {
    Each([&](SessionListener& l) { l.HistoryMoved(i, c); });
  }

 private:
  using List = std::vector<SessionListener*>;
  // The lock covers only the copy of the pointer. The listeners are called without it, so one may
  // call Add or Remove from its own callback without deadlock, and a slow listener does not block
  // Add or Remove on other threads.
  template <class F>
  void Each(F f) {
    std::shared_ptr<const List> list;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      list = list_;
    }
    for (SessionListener* l : *list) f(*l);
  }

  std::mutex mutex_;
  // Starts as an empty list and is never null, which Add, Remove and Each rely on when they
  // dereference it.
  std::shared_ptr<const List> list_ = std::make_shared<List>();
};

}  // namespace volmar::debugger
