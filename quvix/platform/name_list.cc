#include "quvix/platform/name_list.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "quvix/platform/disk.h"

namespace quvix {
namespace {

constexpr size_t kMaxShared = 255;  // a shared prefix or ending is counted in one byte

// How many bytes the name shares with the one before at its start, and then at its end (the
// two never overlap in either name).
void Shared(std::string_view before, std::string_view name, size_t* head, size_t* tail) {
  size_t h = 0;
  const size_t most = std::min({before.size(), name.size(), kMaxShared});
  while (h < most && before[h] == name[h]) ++h;
  size_t t = 0;
  const size_t most_tail = std::min({before.size() - h, name.size() - h, kMaxShared});
  while (t < most_tail && before[before.size() - 1 - t] == name[name.size() - 1 - t]) ++t;
  *head = h;
  *tail = t;
}

size_t VarintSize(size_t n) {
  size_t bytes = 1;
  for (; n >= 0x80; n >>= 7) ++bytes;
  return bytes;
}

char* PutVarint(char* out, size_t n) {
  for (; n >= 0x80; n >>= 7) *out++ = static_cast<char>((n & 0x7F) | 0x80);
  *out++ = static_cast<char>(n);
  return out;
}

// The shared ending and the length between share one byte when both are small (the common case
// of names of one pattern); a byte of kLongForm says both follow in full.
constexpr unsigned char kLongForm = 0xF0;
bool ShortForm(size_t tail, size_t middle) { return tail < 15 && middle < 16; }

size_t CodedSize(size_t tail, size_t middle) {
  return 1 + (ShortForm(tail, middle) ? 1 : 2 + VarintSize(middle)) + middle;
}

size_t PageSize() {
  static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

NameList::Run::Run(size_t bytes) : size_(bytes) {
  if (bytes == 0) return;
  mapped_ = (bytes + PageSize() - 1) / PageSize() * PageSize();
  void* p = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  base_ = static_cast<char*>(p);
}

NameList::Run::~Run() {
  if (base_ != nullptr && released_ < mapped_) ::munmap(base_ + released_, mapped_ - released_);
}

NameList::Run::Run(Run&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)),
      released_(std::exchange(other.released_, 0)) {}

NameList::Run& NameList::Run::operator=(Run&& other) noexcept {
  if (this != &other) {
    this->~Run();
    base_ = std::exchange(other.base_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
    released_ = std::exchange(other.released_, 0);
  }
  return *this;
}

void NameList::Run::ReleaseBefore(size_t at) {
  const size_t end = std::min(at, size_) / PageSize() * PageSize();
  if (base_ == nullptr || end <= released_) return;
  ::munmap(base_ + released_, end - released_);
  released_ = end;
}

void NameList::Add(std::string_view name) {
  places_.push_back(static_cast<uint32_t>(chunk_.size()));
  chunk_.insert(chunk_.end(), name.begin(), name.end());
  chunk_.push_back('\0');
  ++count_;
  if (places_.size() >= kChunkNames || chunk_.size() >= kChunkBytes) Seal();
}

void NameList::Sort() { Seal(); }

// Each name of a run: the count of bytes it shares at its start with the name before, the
// count it then shares at its end with the length of what lies between (in one byte when both
// are small, otherwise kLongForm, the count and a varint), and those bytes. In a sorted chunk
// of names like "b0123456.tic" that is about 4 bytes a name.
void NameList::Seal() {
  if (places_.empty()) return;
  auto name = [this](uint32_t place) { return std::string_view(chunk_.data() + place); };
  std::sort(places_.begin(), places_.end(),
            [&](uint32_t a, uint32_t b) { return ListingLess(name(a), name(b)); });
  size_t bytes = 0, head = 0, tail = 0;
  std::string_view before;
  for (uint32_t p : places_) {
    const std::string_view n = name(p);
    Shared(before, n, &head, &tail);
    bytes += CodedSize(tail, n.size() - head - tail);
    before = n;
  }
  Run run(bytes);
  char* out = run.data();
  before = {};
  for (uint32_t p : places_) {
    const std::string_view n = name(p);
    Shared(before, n, &head, &tail);
    const size_t middle = n.size() - head - tail;
    *out++ = static_cast<char>(head);
    if (ShortForm(tail, middle)) {
      *out++ = static_cast<char>(tail << 4 | middle);
    } else {
      *out++ = static_cast<char>(kLongForm);
      *out++ = static_cast<char>(tail);
      out = PutVarint(out, middle);
    }
    std::memcpy(out, n.data() + head, middle);
    out += middle;
    before = n;
  }
  runs_.push_back(std::move(run));
  std::vector<char>().swap(chunk_);
  std::vector<uint32_t>().swap(places_);
}

NameList::Reader::Reader(const NameList& list) {
  cursors_.reserve(list.runs_.size());
  for (const Run& run : list.runs_) Start(&run, 0);
}

NameList::Reader::Reader(NameList&& list) : taken_(std::move(list.runs_)), release_(true) {
  list.runs_.clear();
  cursors_.reserve(taken_.size());
  for (size_t i = 0; i < taken_.size(); ++i) Start(&taken_[i], i);
}

void NameList::Reader::Start(const Run* run, size_t taken) {
  Cursor c;
  c.run = run;
  c.taken = taken;
  Advance(c);
  cursors_.push_back(std::move(c));
}

void NameList::Reader::Advance(Cursor& c) {
  const char* run = c.run->data();
  if (release_) taken_[c.taken].ReleaseBefore(c.at);
  c.live = c.at < c.run->size();
  if (!c.live) return;
  const size_t head = static_cast<unsigned char>(run[c.at]);
  const auto both = static_cast<unsigned char>(run[c.at + 1]);
  c.at += 2;
  size_t tail = both >> 4, middle = both & 0x0F;
  if (both == kLongForm) {
    tail = static_cast<unsigned char>(run[c.at++]);
    middle = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<unsigned char>(run[c.at++]);
      middle |= static_cast<size_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) break;
    }
  }
  c.ending.assign(c.name, c.name.size() - tail, tail);
  c.name.resize(head);
  c.name.append(run + c.at, middle);
  c.name += c.ending;
  c.at += middle;
}

bool NameList::Reader::Next(std::string* name) {
  Cursor* first = nullptr;
  for (Cursor& c : cursors_) {
    if (c.live && (first == nullptr || ListingLess(c.name, first->name))) first = &c;
  }
  if (first == nullptr) return false;
  *name = first->name;
  Advance(*first);
  return true;
}

std::vector<std::string> NameList::ToVector() const {
  std::vector<std::string> out;
  out.reserve(size());
  Reader next(*this);
  for (std::string n; next.Next(&n);) out.push_back(n);
  return out;
}

}  // namespace quvix
