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

// Nothing is allocated or asked of the system before a file needs it.
FileReader::FileReader() = default;

FileReader::~FileReader() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_given_.notify_all();
  for (std::thread& t : workers_) t.join();
}

unsigned FileReader::PartsFor(const InputFile& in, uint64_t size) {
  if (size < kSplitFrom || !in.ReadsAt()) return 1;
  if (cores_ == 0) cores_ = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<uint64_t>({kMaxParts, cores_, size / kPartMin}));
}

// Starts workers until there are count of them, or as many as the system gives.
void FileReader::StartWorkers(unsigned count) {
  if (parts_.empty()) parts_.resize(kMaxParts - 1);
  while (workers_.size() < count) {
    const unsigned index = static_cast<unsigned>(workers_.size());
    if (blocks_.size() <= index) blocks_.push_back(NewBlock());
    try {
      workers_.emplace_back([this, index, seen = round_] { Work(index, seen); });
    } catch (const std::system_error&) {
      return;  // fewer threads: the parts are fewer
    }
  }
}

// seen is the round given out before the worker was started: the first one it waits for is
// the next (which may have begun before the thread runs).
void FileReader::Work(unsigned index, uint64_t seen) {
  for (;;) {
    Part* part = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_given_.wait(lock, [&] { return stopping_ || round_ != seen; });
      if (stopping_) return;
      seen = round_;
      if (index >= given_) continue;
      part = &parts_[index];
    }
    part->sum = ReadRange(*part->in, part->from, part->to, part->keep_ends, blocks_[index].get());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (--pending_ == 0) work_done_.notify_one();
    }
  }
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
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (unsigned i = 1; i < count; ++i) parts_[i - 1] = Part{&in, from(i), to(i), keep_ends, {}};
    given_ = pending_ = count - 1;
    ++round_;
  }
  work_given_.notify_all();
  ReadSum whole = ReadRange(in, 0, to(0), keep_ends, block_.get());
  {
    std::unique_lock<std::mutex> lock(mutex_);
    work_done_.wait(lock, [&] { return pending_ == 0; });
  }
  bool complete = !whole.failed && whole.bytes == to(0);
  for (unsigned i = 1; i < count; ++i) {
    const ReadSum& part = parts_[i - 1].sum;
    complete = complete && !part.failed && part.bytes == to(i) - from(i);
    if (complete) Join(whole, part);
    parts_[i - 1] = Part{};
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

}  // namespace quvix
