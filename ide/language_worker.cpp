/*
 * Runs language jobs on one background thread against a single LanguageService. mutex_ guards the
 * job queue, the pending text changes and the running_ and stop_ flags. Callers only append under
 * the lock and signal wake_. Run takes one job at a time, hands over the text changes gathered
 * since the last job and runs the job unlocked. idle_ tells WaitIdle that the queue has drained,
 * and the destructor's stop_ ends the loop once the current job is done.
 */
#include "language_worker.h"

#include <QtGlobal>
#include <exception>
#include <utility>
#include <vector>

#include "language_service.h"
#include "source_codec.h"

namespace volide {

LanguageWorker::LanguageWorker() : thread_([this] { Run(); }) {}

LanguageWorker::~LanguageWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    // Queued jobs are dropped without their noResult; only the job already running finishes before
    // the join.
    jobs_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

void LanguageWorker::SetText(const std::string& path, const QString& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  texts_[path] = text;
}

void LanguageWorker::RemoveText(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A removal is stored as nullopt, so it replaces an earlier SetText of the same path that was
  // not yet handed over; the later of the two wins.
  texts_[path] = std::nullopt;
}

void LanguageWorker::PostCheck(Job job, NoResult noResult) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every queued check is erased, so at most one check waits at a time while look-ups keep their
    // places.
    for (auto it = jobs_.begin(); it != jobs_.end();) it = it->check ? jobs_.erase(it) : std::next(it);
    jobs_.push_back(Entry{true, std::move(job), std::move(noResult)});
  }
  wake_.notify_one();
}

void LanguageWorker::Post(Job job, NoResult noResult) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(Entry{false, std::move(job), std::move(noResult)});
  }
  wake_.notify_one();
}

void LanguageWorker::WaitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return stop_ || (jobs_.empty() && !running_); });
}

void LanguageWorker::Run() {
  kestrel::language::LanguageService service;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    if (stop_) break;
    Entry entry = std::move(jobs_.front());
    jobs_.pop_front();
    std::map<std::string, std::optional<QString>> texts;
    // The swap takes every pending text at once and leaves texts_ empty for new changes.
    texts.swap(texts_);
    running_ = true;
    lock.unlock();
    // The encoding and the service's work happen outside the lock: the
    // user-interface thread only ever waits for a list operation.
    for (auto& [path, text] : texts) {
      if (text)
        service.SetText(path, EncodeSourceText(*text));
      else
        service.RemoveText(path);
    }
    RunGuarded(entry, service);
    entry = Entry{};  // whatever the job holds goes here, off the user-interface thread
    lock.lock();
    running_ = false;
    // idle_ is signalled only when no job is left to run.
    if (jobs_.empty()) idle_.notify_all();
  }
  running_ = false;
  idle_.notify_all();
}

void LanguageWorker::RunGuarded(Entry& entry, kestrel::language::LanguageService& service) {
  QString what;
  try {
    entry.job(service);
    return;
  } catch (const std::exception& e) {
    what = QString::fromLocal8Bit(e.what());
  } catch (...) {
    what = QStringLiteral("an exception that is no std::exception");
  }
  ++failures_;
  qWarning("volide: the language service failed (%s); the look-up has no result", qUtf8Printable(what));
  if (entry.noResult) entry.noResult();
}

}  // namespace volide
