/*
 * Creates small files for one caller, either at once or through a queue that a background thread
 * empties in batches. Create and Overwrite pack their arguments into a job for Submit, which runs
 * or queues it; Run does the disk work and records failures, which Finish hands over. One mutex
 * guards the queue, the flags and the failures, but not next_id_, so calls must come from one
 * thread at a time.
 */
#include "quvix/outbound/tic_writer.h"

#include <cerrno>
#include <memory>
#include <utility>

namespace quvix {

TicWriter::TicWriter(Disk& disk, TicWrites where)
    : disk_(disk), background_(where == TicWrites::kOnThread) {}

// stop_ ends Work only once jobs_ is empty, so queued writes are still made before join returns.
// Failures not fetched with Finish are lost.
TicWriter::~TicWriter() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  work_.notify_all();
  if (thread_.joinable()) thread_.join();
}

uint64_t TicWriter::Create(std::string path, std::string text) {
  Job job;
  job.path = std::move(path);
  job.text = std::move(text);
  return Submit(std::move(job));
}

uint64_t TicWriter::Overwrite(std::string path, const FileInfo& identity, std::string text) {
  Job job;
  job.path = std::move(path);
  job.text = std::move(text);
  job.overwrite = true;
  job.identity = identity;
  return Submit(std::move(job));
}

uint64_t TicWriter::Submit(Job job) {
  job.id = ++next_id_;
  const uint64_t id = job.id;
  if (!background_) {
    Run(job);
    return id;
  }
  std::unique_lock<std::mutex> lock(mu_);
  if (!thread_.joinable()) thread_ = std::thread([this] { Work(); });
  if (jobs_.size() >= kTicWritesWaiting) {
    caller_waits_ = true;
    done_.wait(lock, [this] { return jobs_.size() < kTicWritesWaiting; });
    caller_waits_ = false;
  }
  jobs_.push_back(std::move(job));
  // Up to 15 writes may lie here unmade until Finish or the destructor wakes the thread.
  if (sleeping_ && jobs_.size() >= kTicWritesPerWake) work_.notify_one();
  return id;
}

std::vector<TicWriter::Failure> TicWriter::Finish() {
  std::unique_lock<std::mutex> lock(mu_);
  if (!jobs_.empty() || busy_) {
    finishing_ = caller_waits_ = true;
    if (sleeping_) work_.notify_one();
    // Both conditions are needed: Work empties jobs_ before it makes the writes, and busy_ covers
    // that batch.
    done_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    finishing_ = caller_waits_ = false;
  }
  return std::exchange(failures_, {});
}

// The thread takes every waiting write at once, so that the caller and the thread rarely
// meet at the lock.
void TicWriter::Work() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    if (jobs_.empty()) {
      if (caller_waits_) done_.notify_one();
      if (stop_) return;
      sleeping_ = true;
      work_.wait(lock, [this] {
        return stop_ || (!jobs_.empty() && (finishing_ || jobs_.size() >= kTicWritesPerWake));
      });
      sleeping_ = false;
      continue;
    }
    std::deque<Job> taken;
    taken.swap(jobs_);
    busy_ = true;
    if (caller_waits_) done_.notify_one();  // there is room again
    // Run locks mu_ itself to record a failure, so it must be called without the lock.
    lock.unlock();
    for (const Job& job : taken) Run(job);
    lock.lock();
    busy_ = false;
  }
}

void TicWriter::Run(const Job& job) {
  if (job.overwrite) {
    if (disk_.Overwrite(job.path, job.identity, job.text).ok()) return;
    (void)disk_.Remove(job.path);
  }
  Failure failure;
  failure.id = job.id;
  std::unique_ptr<OutputFile> out =
      disk_.OpenWrite(job.path, WriteMode::kExclusivePrivate, &failure.status);
  if (out) {
    failure.created = true;
    failure.status = out->Write(job.text);
    Status closed = out->Close();
    // Close is called even after a failed write, but its error counts only if the write had none.
    if (failure.status.ok()) failure.status = closed;
    if (failure.status.ok()) return;
    (void)disk_.Remove(job.path);
  }
  failure.text = job.text;
  std::lock_guard<std::mutex> lock(mu_);
  failures_.push_back(std::move(failure));
}

}  // namespace quvix
