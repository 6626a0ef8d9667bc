// Reads a file once to its end for the CRC-32 of its bytes, their count and the bytes at its
// two ends. A large file is read in parts by several threads at once, each reading its part
// and taking its CRC, and the parts' CRCs are combined: one thread alternates between the copy
// out of the file (or the wait for the disk) and the CRC, several keep both going. The threads
// and their blocks are kept from one file to the next, so one reader serves a whole run.
//
// A command that works through a list of files can also have the next few read ahead, each on
// a thread of its own, while it works on the current one (ReadAhead); when a file's turn comes
// the reading is used only if the file is still the one that was read (Take).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quvix/platform/disk.h"

namespace quvix {

// What reading a run of a file's bytes gave: their CRC and count, whether a read failed (the
// run then ends there), and where asked for, the first kHeadKept and the last kTailKept bytes.
struct ReadSum {
  static constexpr size_t kHeadKept = 4096;
  static constexpr size_t kTailKept = 1024;
  uint32_t crc = 0;
  uint64_t bytes = 0;
  bool failed = false;
  std::string head;
  std::string tail;
};

// A reading made ahead of its turn: the file as it was opened (its size the count of bytes
// read) and the sum of all its bytes.
struct AheadRead {
  FileInfo info;
  ReadSum sum;
};

class FileReader {
  struct Task;
  struct PartTask;
  struct AheadTask;

 public:
  // The most parts a file is read in at once (the caller's thread reading one of them).
  static constexpr unsigned kMaxParts = 4;
  // Files smaller than this are read by the caller's thread alone: a part's hand-over to
  // another thread costs more than it saves on a small file.
  static constexpr uint64_t kSplitFrom = 2 << 20;
  // A file read of this size or more makes the toss and the hatch read the next files ahead
  // (a smaller one is read faster than it is handed to another thread).
  static constexpr uint64_t kReadAheadFrom = 1 << 20;
  // The most threads that read files ahead at once.
  static constexpr unsigned kMaxAheadThreads = 4;

  // A reading asked for ahead of a file's turn (ReadAhead); an empty one asks for nothing. One
  // that goes without being taken is dropped (Drop). It must not outlive its reader.
  class Ahead {
   public:
    Ahead() = default;
    Ahead(Ahead&& other) noexcept { *this = std::move(other); }
    Ahead& operator=(Ahead&& other) noexcept;
    ~Ahead();
    explicit operator bool() const { return task_ != nullptr; }

   private:
    friend class FileReader;
    FileReader* reader_ = nullptr;
    std::shared_ptr<AheadTask> task_;
  };
  // Gives the file to read ahead, called on the reading thread; nullptr for none.
  using Opener = std::function<std::unique_ptr<InputFile>()>;

  FileReader();
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Reads the open file from its start to its end. A file that changes while its parts are
  // read (a part comes out short) is read once more from its start by the caller's thread.
  ReadSum Read(InputFile& in, bool keep_ends);

  // How many files are read ahead at once: the caller gains nothing from asking for more.
  unsigned AheadThreads();
  // Has the file that open gives read on one of the reader's threads, from its start to its
  // end, while the caller goes on. open runs on that thread and must be safe to run there.
  Ahead ReadAhead(Opener open, bool keep_ends);
  // The reading asked for, once the file's turn has come (now is the file as the caller has
  // just found it): waits for a reading that runs. Given only when the reading is complete and
  // the file it read is still the file now describes, unchanged (SameFileUnchanged); nullopt
  // when it had not begun (it never will), found no file, failed or read another file, or the
  // file changed. The reading is used up either way.
  std::optional<AheadRead> Take(Ahead& ahead, const FileInfo& now);
  // Drops a reading asked for: one that has not begun never will, one that runs is waited for.
  void Drop(Ahead& ahead);

 private:
  unsigned Cores();
  unsigned PartsFor(const InputFile& in, uint64_t size);
  void StartWorkers(unsigned count);
  void Work(char* block);
  // Takes a task that no worker has begun out of the queue; false when one has.
  bool Withdraw(Task& task);
  void WaitDone(std::unique_lock<std::mutex>& lock, const Task& task);
  bool ReadInParts(InputFile& in, uint64_t size, unsigned count, bool keep_ends, ReadSum* out);

  unsigned cores_ = 0;             // taken when the first thread is wanted
  std::unique_ptr<char[]> block_;  // the caller's thread's
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable work_given_;
  std::condition_variable work_done_;
  std::deque<std::shared_ptr<Task>> queue_;  // tasks no worker has begun, the next first
  bool stopping_ = false;
};

}  // namespace quvix
