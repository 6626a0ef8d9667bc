// The TICs of BSO destinations, written on a thread of their own while the toss goes on with
// the next file. A TIC is one file in the outbound per link, and making it is most of what the
// file system does for a forwarded file; the reading, checking and filing of the next file
// need none of it. Nothing waits for a TIC until its flow line is to be appended: the caller
// then asks for every TIC written so far (Finish) and appends only lines whose TIC is complete.
//
// The writes are made in the order they were asked for, by the disk's own calls. Whether they
// are made on a thread at all is the program's choice where it is put together (the real disk
// may be used from two threads; a test's disk may not): inline, each is made at once, on the
// caller's thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quvix/platform/disk.h"
#include "quvix/platform/status.h"

namespace quvix {

// How many writes may wait for the thread; the caller waits beyond that.
inline constexpr size_t kTicWritesWaiting = 1024;
// A thread with nothing to do is woken once this many writes wait (or when they are asked
// for), so that handing it work costs few wake-ups.
inline constexpr size_t kTicWritesPerWake = 16;

// Where the TICs are written.
enum class TicWrites {
  kInline,    // at once, on the caller's thread
  kOnThread,  // on a thread of the writer's own
};

class TicWriter {
 public:
  // A write that failed, as Finish reports it.
  struct Failure {
    uint64_t id = 0;
    Status status;         // EEXIST: the name was taken (nothing was written)
    bool created = false;  // the file was made (and removed again): the write itself failed
    std::string text;      // what was to be written
  };

  TicWriter(Disk& disk, TicWrites where);
  // Waits for the writes still waiting.
  ~TicWriter();
  TicWriter(const TicWriter&) = delete;
  TicWriter& operator=(const TicWriter&) = delete;

  // Creates path (absolute) exclusively with text as its whole content; a file that cannot
  // be written completely is removed. Returns the write's number (never 0).
  uint64_t Create(std::string path, std::string text);
  // Writes text into the file at path (Disk::Overwrite, identity: the file that may be
  // written into); where it cannot be, that file is removed and path created as by Create.
  uint64_t Overwrite(std::string path, const FileInfo& identity, std::string text);
  // Waits until every write asked for so far is made; returns the ones that failed.
  std::vector<Failure> Finish();

 private:
  struct Job {
    uint64_t id = 0;
    std::string path;
    std::string text;
    bool overwrite = false;
    FileInfo identity;
  };
  uint64_t Submit(Job job);
  void Run(const Job& job);
  void Work();

  Disk& disk_;
  const bool background_;
  uint64_t next_id_ = 0;
  std::mutex mu_;
  std::condition_variable work_;  // the thread waits here for writes
  std::condition_variable done_;  // the caller waits here for room or for the writes made
  std::deque<Job> jobs_;          // waiting for the thread
  bool busy_ = false;             // the thread is making the writes it took
  bool sleeping_ = false;         // the thread waits for work
  bool caller_waits_ = false;
  bool finishing_ = false;  // the caller waits for every write: the thread takes any
  bool stop_ = false;
  std::vector<Failure> failures_;
  std::thread thread_;  // started with the first write
};

}  // namespace quvix
