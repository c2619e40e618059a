// The language service on a thread of its own: the editor's checks and
// look-ups run there, never on the user-interface thread.  The worker
// keeps one LanguageService (and with it the compilers of its checks) for
// its whole life; nothing of it is shared with another thread.
//
// The areas hand in their texts as the editor holds them (cheap to copy);
// the worker encodes them into the file's bytes itself.  A job runs with
// every text handed in before it.  A check that has not started yet is
// replaced by a newer one: typing never queues up checks.  Jobs send their
// answers back themselves (a queued call into the user-interface thread).
//
// A job that throws (the service's fault, e.g. std::out_of_range from a
// table) ends neither the thread nor the IDE: the worker logs what it
// threw (a Qt warning), runs the job's "no result" instead, and goes on
// with the next job.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kestrel::language {
class LanguageService;
}

namespace volide {

class LanguageWorker {
 public:
  using Job = std::function<void(kestrel::language::LanguageService&)>;
  // Run in place of a job's own answer when the job threw (on the
  // worker's thread, as the job would have answered).
  using NoResult = std::function<void()>;

  LanguageWorker();
  // Waits for the job that runs (if any); the others are dropped.
  ~LanguageWorker();
  LanguageWorker(const LanguageWorker&) = delete;
  LanguageWorker& operator=(const LanguageWorker&) = delete;

  // The editor's text of `path` (lines separated by "\n" or U+2029): it
  // stands in for the file until RemoveText.
  void SetText(const std::string& path, const QString& text);
  void RemoveText(const std::string& path);

  // A check: replaces a check that has not started yet.
  void PostCheck(Job job, NoResult noResult = nullptr);
  // A look-up: runs after the jobs posted before it.
  void Post(Job job, NoResult noResult = nullptr);

  // Jobs that threw so far.
  int Failures() const { return failures_; }

  // Blocks until every job posted so far has run (benchmarks, tests; never
  // the user-interface thread of the IDE).
  void WaitIdle();

 private:
  struct Entry {
    bool check = false;
    Job job;
    NoResult noResult;
  };
  void Run();
  // Runs the entry's job; what it throws is logged and answered with its
  // NoResult.
  void RunGuarded(Entry& entry, kestrel::language::LanguageService& service);

  std::mutex mutex_;
  std::condition_variable wake_;  // a job or a stop for the thread
  std::condition_variable idle_;  // the thread has nothing left
  std::deque<Entry> jobs_;
  std::map<std::string, std::optional<QString>> texts_;  // changes not yet handed to the service; nullopt: removed
  bool running_ = false;                                 // a job is being run
  bool stop_ = false;
  std::atomic<int> failures_{0};  // jobs that threw
  std::thread thread_;  // last: started when the rest is in place
};

}  // namespace volide
