#include "quvix/foundation/file_reader.h"

#include <zlib.h>

#include <algorithm>
#include <system_error>

#include "quvix/foundation/crc.h"

namespace quvix {
namespace {

// Blocks of 512 KiB: a big file costs a few calls per megabyte, and the block just read is
// still in the core's cache when the CRC runs over it (faster than 1 MiB or 128 KiB here).
constexpr size_t kBlock = 512 << 10;
// No part is smaller than this.
constexpr uint64_t kPartMin = 1 << 20;

// Not cleared first: a small file would pay for clearing the whole block.
std::unique_ptr<char[]> NewBlock() { return std::make_unique_for_overwrite<char[]>(kBlock); }

// Adds a block just read to the sum.
void Take(ReadSum& s, const char* data, size_t n, bool keep_ends) {
  s.crc = Crc32Update(s.crc, data, n);
  s.bytes += n;
  if (!keep_ends) return;
  if (s.head.size() < ReadSum::kHeadKept) {
    s.head.append(data, std::min(n, ReadSum::kHeadKept - s.head.size()));
  }
  if (n >= ReadSum::kTailKept) {
    s.tail.assign(data + n - ReadSum::kTailKept, ReadSum::kTailKept);
  } else {
    s.tail.append(data, n);
    if (s.tail.size() > ReadSum::kTailKept) s.tail.erase(0, s.tail.size() - ReadSum::kTailKept);
  }
}

// Appends next, the sum of the bytes that follow first's, to first.
void Join(ReadSum& first, const ReadSum& next) {
  first.crc = static_cast<uint32_t>(
      crc32_combine64(first.crc, next.crc, static_cast<z_off64_t>(next.bytes)));
  first.bytes += next.bytes;
  first.failed = first.failed || next.failed;
  if (first.head.size() < ReadSum::kHeadKept) {
    first.head.append(next.head, 0, ReadSum::kHeadKept - first.head.size());
  }
  first.tail += next.tail;
  if (first.tail.size() > ReadSum::kTailKept) {
    first.tail.erase(0, first.tail.size() - ReadSum::kTailKept);
  }
}

// Reads the file from where it stands to its end through block.
ReadSum ReadOn(InputFile& in, bool keep_ends, char* block) {
  ReadSum s;
  for (;;) {
    long got = in.Read(block, kBlock);
    if (got == 0) break;
    if (got < 0) {
      s.failed = true;
      break;
    }
    Take(s, block, static_cast<size_t>(got), keep_ends);
  }
  return s;
}

// Reads the bytes from offset from up to offset to (or the file's end) with ReadAt.
ReadSum ReadRange(InputFile& in, uint64_t from, uint64_t to, bool keep_ends, char* block) {
  ReadSum s;
  while (from < to) {
    long got = in.ReadAt(block, static_cast<size_t>(std::min<uint64_t>(kBlock, to - from)), from);
    if (got == 0) break;
    if (got < 0) {
      s.failed = true;
      break;
    }
    Take(s, block, static_cast<size_t>(got), keep_ends);
    from += static_cast<uint64_t>(got);
  }
  return s;
}

}  // namespace

// A piece of work for the reader's threads: a part of a file, or a file read ahead. begun and
// done are guarded by the reader's mutex.
struct FileReader::Task {
  virtual ~Task() = default;
  virtual void Run(char* block) = 0;
  bool begun = false;
  bool done = false;
};

struct FileReader::PartTask : Task {
  PartTask(InputFile* file, uint64_t start, uint64_t end, bool ends)
      : in(file), from(start), to(end), keep_ends(ends) {}
  void Run(char* block) override { sum = ReadRange(*in, from, to, keep_ends, block); }
  InputFile* in;
  uint64_t from;
  uint64_t to;
  bool keep_ends;
  ReadSum sum;
};

struct FileReader::AheadTask : Task {
  AheadTask(Opener opener, bool ends) : open(std::move(opener)), keep_ends(ends) {}
  void Run(char* block) override {
    std::unique_ptr<InputFile> in = open();
    open = nullptr;  // what it holds goes with the reading
    if (!in || !in->Info(&read.info) || !read.info.is_regular) return;
    read.sum = ReadOn(*in, keep_ends, block);
    found = true;
  }
  Opener open;
  bool keep_ends;
  bool found = false;  // a file was opened and read (read is its)
  AheadRead read;
};

// Nothing is allocated or asked of the system before a file needs it.
FileReader::FileReader() = default;

// A reading that runs is finished first; those not begun never are.
FileReader::~FileReader() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_given_.notify_all();
  for (std::thread& t : workers_) t.join();
}

unsigned FileReader::Cores() {
  if (cores_ == 0) cores_ = std::max(1u, std::thread::hardware_concurrency());
  return cores_;
}

unsigned FileReader::PartsFor(const InputFile& in, uint64_t size) {
  if (size < kSplitFrom || !in.ReadsAt()) return 1;
  return static_cast<unsigned>(std::min<uint64_t>({kMaxParts, Cores(), size / kPartMin}));
}

// Starts workers until there are count of them, or as many as the system gives.
void FileReader::StartWorkers(unsigned count) {
  while (workers_.size() < count) {
    if (blocks_.size() <= workers_.size()) blocks_.push_back(NewBlock());
    char* block = blocks_[workers_.size()].get();
    try {
      workers_.emplace_back([this, block] { Work(block); });
    } catch (const std::system_error&) {
      return;  // fewer threads: fewer parts, fewer files read ahead
    }
  }
}

void FileReader::Work(char* block) {
  for (;;) {
    std::shared_ptr<Task> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_given_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
      task->begun = true;
    }
    task->Run(block);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      task->done = true;
    }
    work_done_.notify_all();
  }
}

bool FileReader::Withdraw(Task& task) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (task.begun) return false;
  task.begun = true;
  queue_.erase(std::find_if(queue_.begin(), queue_.end(),
                            [&](const std::shared_ptr<Task>& t) { return t.get() == &task; }));
  return true;
}

void FileReader::WaitDone(std::unique_lock<std::mutex>& lock, const Task& task) {
  work_done_.wait(lock, [&] { return task.done; });
}

bool FileReader::ReadInParts(InputFile& in, uint64_t size, unsigned count, bool keep_ends,
                             ReadSum* out) {
  StartWorkers(count - 1);
  count = std::min<unsigned>(count, static_cast<unsigned>(workers_.size()) + 1);
  if (count < 2) return false;
  // Parts start on block boundaries, so that every read is of whole pages.
  const uint64_t share = (size + count - 1) / count;
  const uint64_t step = (share + kBlock - 1) / kBlock * kBlock;
  auto from = [&](unsigned i) { return std::min<uint64_t>(size, i * step); };
  auto to = [&](unsigned i) { return std::min<uint64_t>(size, from(i) + step); };
  std::vector<std::shared_ptr<PartTask>> parts;
  for (unsigned i = 1; i < count; ++i) {
    parts.push_back(std::make_shared<PartTask>(&in, from(i), to(i), keep_ends));
  }
  {
    // Ahead of any file waiting to be read ahead: this one's turn has come.
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = parts.size(); i-- > 0;) queue_.push_front(parts[i]);
  }
  work_given_.notify_all();
  ReadSum whole = ReadRange(in, 0, to(0), keep_ends, block_.get());
  // A part no worker has begun (they may all be reading ahead) is read here.
  std::vector<bool> mine(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    mine[i] = Withdraw(*parts[i]);
    if (mine[i]) parts[i]->Run(block_.get());
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    for (size_t i = 0; i < parts.size(); ++i) {
      if (!mine[i]) WaitDone(lock, *parts[i]);
    }
  }
  bool complete = !whole.failed && whole.bytes == to(0);
  for (unsigned i = 1; i < count; ++i) {
    const ReadSum& part = parts[i - 1]->sum;
    complete = complete && !part.failed && part.bytes == to(i) - from(i);
    if (complete) Join(whole, part);
  }
  if (!complete) return false;
  // What was written after the open is read too, as a reading from the start would.
  ReadSum rest = ReadRange(in, size, UINT64_MAX, keep_ends, block_.get());
  if (rest.failed) return false;
  Join(whole, rest);
  *out = std::move(whole);
  return true;
}

ReadSum FileReader::Read(InputFile& in, bool keep_ends) {
  if (!block_) block_ = NewBlock();
  FileInfo info;
  const uint64_t size = in.Info(&info) && info.is_regular ? info.size : 0;
  const unsigned count = PartsFor(in, size);
  ReadSum whole;
  if (count > 1 && ReadInParts(in, size, count, keep_ends, &whole)) return whole;
  return ReadOn(in, keep_ends, block_.get());
}

unsigned FileReader::AheadThreads() { return std::clamp(Cores() - 1, 1u, kMaxAheadThreads); }

FileReader::Ahead& FileReader::Ahead::operator=(Ahead&& other) noexcept {
  if (this != &other) {
    if (reader_) reader_->Drop(*this);
    reader_ = other.reader_;
    task_ = std::move(other.task_);
  }
  return *this;
}

FileReader::Ahead::~Ahead() {
  if (reader_) reader_->Drop(*this);
}

FileReader::Ahead FileReader::ReadAhead(Opener open, bool keep_ends) {
  StartWorkers(AheadThreads());
  Ahead ahead;
  if (workers_.empty()) return ahead;  // no thread to read on: the file is read in its turn
  ahead.reader_ = this;
  ahead.task_ = std::make_shared<AheadTask>(std::move(open), keep_ends);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(ahead.task_);
  }
  work_given_.notify_one();
  return ahead;
}

std::optional<AheadRead> FileReader::Take(Ahead& ahead, const FileInfo& now) {
  const std::shared_ptr<AheadTask> task = std::move(ahead.task_);
  if (!task || Withdraw(*task)) return std::nullopt;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitDone(lock, *task);
  }
  const AheadRead& read = task->read;
  // A count of bytes other than the size at the open: the file changed while it was read.
  if (!task->found || read.sum.failed || read.sum.bytes != read.info.size ||
      !SameFileUnchanged(read.info, now)) {
    return std::nullopt;
  }
  return std::move(task->read);
}

void FileReader::Drop(Ahead& ahead) {
  const std::shared_ptr<AheadTask> task = std::move(ahead.task_);
  if (!task || Withdraw(*task)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  WaitDone(lock, *task);
}

}  // namespace quvix
