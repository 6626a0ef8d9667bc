// Reads a file once to its end for the CRC-32 of its bytes, their count and the bytes at its
// two ends. A large file is read in parts by several threads at once, each reading its part
// and taking its CRC, and the parts' CRCs are combined: one thread alternates between the copy
// out of the file (or the wait for the disk) and the CRC, several keep both going. The threads
// and their blocks are kept from one file to the next, so one reader serves a whole run.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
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

class FileReader {
 public:
  // The most parts a file is read in at once (the caller's thread reading one of them).
  static constexpr unsigned kMaxParts = 4;
  // Files smaller than this are read by the caller's thread alone: a part's hand-over to
  // another thread costs more than it saves on a small file.
  static constexpr uint64_t kSplitFrom = 2 << 20;

  FileReader();
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Reads the open file from its start to its end. A file that changes while its parts are
  // read (a part comes out short) is read once more from its start by the caller's thread.
  ReadSum Read(InputFile& in, bool keep_ends);

 private:
  struct Part {
    InputFile* in = nullptr;
    uint64_t from = 0;
    uint64_t to = 0;
    bool keep_ends = false;
    ReadSum sum;
  };

  unsigned PartsFor(const InputFile& in, uint64_t size);
  void StartWorkers(unsigned count);
  void Work(unsigned index, uint64_t seen);
  bool ReadInParts(InputFile& in, uint64_t size, unsigned count, bool keep_ends, ReadSum* out);

  unsigned cores_ = 0;             // taken when the first large file comes
  std::unique_ptr<char[]> block_;  // the caller's thread's
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable work_given_;
  std::condition_variable work_done_;
  std::vector<Part> parts_;  // one a worker
  uint64_t round_ = 0;       // counts the rounds of parts given out
  unsigned given_ = 0;       // the workers that have a part this round
  unsigned pending_ = 0;     // parts of this round not yet read
  bool stopping_ = false;
};

}  // namespace quvix
