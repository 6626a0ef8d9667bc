#include "quvix/platform/dir_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "quvix/platform/disk.h"

namespace quvix {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

template <bool kNoCase>
uint64_t Fnv(const std::string& s) {
  uint64_t h = 14695981039346656037ull;
  for (char c : s) h = (h ^ static_cast<unsigned char>(kNoCase ? Lower(c) : c)) * 1099511628211ull;
  return h;
}

// How often a directory's path is checked to still name the watched directory (a directory
// above it renamed or replaced sends no notice to the watch).
constexpr auto kPathCheck = std::chrono::seconds(1);

constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

size_t NoCaseHash::operator()(const std::string& s) const { return Fnv<true>(s); }

bool NoCaseEqual::operator()(const std::string& a, const std::string& b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

uint64_t NameSet::KeyOf(const std::string& name) {
  const uint64_t exact = Fnv<false>(name);
  uint64_t key =
      (Fnv<true>(name) & ~0xFFFFull) | ((exact ^ (exact >> 16) ^ (exact >> 32)) & 0xFFFF);
  return key <= kRemoved ? key + 2 : key;
}

// Every key of one hash ignoring case starts at the same slot, so a probe from there meets
// all namesakes ignoring case before the first empty slot.
size_t NameSet::Start(uint64_t nocase) const {
  return static_cast<size_t>((nocase * 0x9E3779B97F4A7C15ull) >> 20) & (slots_.size() - 1);
}

size_t NameSet::Find(uint64_t key) const {
  if (slots_.empty()) return kNone;
  for (size_t i = Start(NoCasePart(key));; i = (i + 1) & (slots_.size() - 1)) {
    if (slots_[i] == kEmpty) return kNone;
    if (slots_[i] == key) return i;
  }
}

void NameSet::Add(const std::string& name) {
  const uint64_t key = KeyOf(name);
  if (Find(key) == kNone) {
    if ((used_ + 1) * 4 > slots_.size() * 3) Rehash();
    size_t i = Start(NoCasePart(key));
    while (slots_[i] > kRemoved) i = (i + 1) & (slots_.size() - 1);
    if (slots_[i] == kEmpty) ++used_;
    slots_[i] = key;
    ++live_;
  }
  if (keeps_names_) {
    auto [first, last] = names_.equal_range(name);
    if (std::find(first, last, name) == last) names_.insert(name);
  }
}

void NameSet::Remove(const std::string& name) {
  size_t i = Find(KeyOf(name));
  if (i != kNone) {
    slots_[i] = kRemoved;
    --live_;
  }
  if (keeps_names_) {
    auto [first, last] = names_.equal_range(name);
    auto at = std::find(first, last, name);
    if (at != last) names_.erase(at);
  }
}

bool NameSet::HasExact(const std::string& name) const { return Find(KeyOf(name)) != kNone; }

bool NameSet::MayHoldNoCase(const std::string& name) const {
  if (slots_.empty()) return false;
  const uint64_t nocase = NoCasePart(KeyOf(name));
  for (size_t i = Start(nocase);; i = (i + 1) & (slots_.size() - 1)) {
    if (slots_[i] == kEmpty) return false;
    if (slots_[i] > kRemoved && NoCasePart(slots_[i]) == nocase) return true;
  }
}

void NameSet::KeepNames(std::vector<std::string> names) {
  keeps_names_ = true;
  names_.clear();
  names_.reserve(names.size());
  for (std::string& n : names) {
    Add(n);
    auto [first, last] = names_.equal_range(n);
    if (std::find(first, last, n) == last) names_.insert(std::move(n));
  }
}

std::string NameSet::FirstNoCase(const std::string& name) const {
  auto [first, last] = names_.equal_range(name);
  std::string best;
  for (auto it = first; it != last; ++it)
    if (best.empty() || ListingLess(*it, best)) best = *it;
  return best;
}

void NameSet::Rehash() {
  size_t capacity = 16;
  while (capacity < (live_ + 1) * 2) capacity *= 2;
  std::vector<uint64_t> old(capacity, kEmpty);
  old.swap(slots_);
  used_ = live_ = 0;
  for (uint64_t key : old) {
    if (key <= kRemoved) continue;
    size_t i = Start(NoCasePart(key));
    while (slots_[i] != kEmpty) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = key;
    ++used_;
    ++live_;
  }
}

DirIndexes::DirIndexes() = default;

DirIndexes::~DirIndexes() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// The names of an open directory ("." and ".." left out); false when it cannot be read.
bool ReadDir(int dirfd, std::vector<std::string>* names) {
  DIR* d = ::fdopendir(dirfd);
  if (d == nullptr) {
    ::close(dirfd);
    return false;
  }
  while (struct dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names->emplace_back(e->d_name);
  }
  ::closedir(d);
  return true;
}

}  // namespace

DirIndexes::Index* DirIndexes::Build(const std::string& dir) {
  if (!tried_) {
    tried_ = true;
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    read_at_ = std::chrono::steady_clock::now();
  }
  if (fd_ < 0) return nullptr;
  const int wd = ::inotify_add_watch(fd_, dir.c_str(), kWatchMask);
  if (wd < 0) return nullptr;
  auto known = indexes_.find(wd);
  if (known != indexes_.end()) {  // another path of a directory already watched
    aliases_[dir] = Alias{wd, std::chrono::steady_clock::now()};
    return &known->second;
  }
  if (indexes_.size() >= kMaxIndexes) {
    DropAll();
    return Build(dir);
  }
  // Watched before it is read: a change meanwhile is both in the listing and in a notice,
  // and applying it twice changes nothing.
  const int dirfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  std::vector<std::string> names;
  if (dirfd < 0 || ::fstat(dirfd, &st) != 0) {
    if (dirfd >= 0) ::close(dirfd);
    ::inotify_rm_watch(fd_, wd);
    return nullptr;
  }
  if (!ReadDir(dirfd, &names)) {
    ::inotify_rm_watch(fd_, wd);
    return nullptr;
  }
  Index& index = indexes_[wd];
  index.dev = st.st_dev;
  index.ino = st.st_ino;
  for (const std::string& n : names) index.names.Add(n);
  aliases_[dir] = Alias{wd, std::chrono::steady_clock::now()};
  return &index;
}

DirIndexes::Index* DirIndexes::IndexOf(const std::string& dir, bool build) {
  ReadNotices(false);
  auto alias = aliases_.find(dir);
  if (alias != aliases_.end()) {
    auto it = indexes_.find(alias->second.wd);
    if (it == indexes_.end()) {
      aliases_.erase(alias);
    } else {
      const auto now = std::chrono::steady_clock::now();
      if (now - alias->second.checked < kPathCheck) return &it->second;
      struct stat st;
      if (::stat(dir.c_str(), &st) == 0 && st.st_dev == it->second.dev &&
          st.st_ino == it->second.ino) {
        alias->second.checked = now;
        return &it->second;
      }
      aliases_.erase(alias);  // the path names another directory now, or none
    }
  }
  return build ? Build(dir) : nullptr;
}

DirIndexes::Lookup DirIndexes::Find(const std::string& dir, const std::string& name, bool build) {
  Lookup out;
  Index* index = IndexOf(dir, build);
  if (index == nullptr) return out;
  NameSet& names = index->names;
  if (names.HasExact(name)) {
    out.answer = Answer::kExact;
    return out;
  }
  if (!names.MayHoldNoCase(name)) {
    out.answer = Answer::kAbsent;
    return out;
  }
  if (!names.keeps_names()) {
    // The names are kept only for a directory that holds a variant; a mere match of hashes
    // costs one reading, not the memory of every name.
    std::vector<std::string> all;
    const int dirfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0 || !ReadDir(dirfd, &all)) return out;
    bool exact = false;
    const NoCaseEqual same;
    for (const std::string& n : all) {
      if (n == name) exact = true;
      if (!same(n, name)) continue;
      if (n != name && (out.variant.empty() || ListingLess(n, out.variant))) out.variant = n;
    }
    if (exact) {
      names.Add(name);
      out.variant.clear();
      out.answer = Answer::kExact;
      return out;
    }
    if (out.variant.empty()) {
      out.answer = Answer::kAbsent;
      return out;
    }
    names.KeepNames(std::move(all));
  }
  out.variant = names.FirstNoCase(name);
  out.answer = out.variant.empty() ? Answer::kAbsent : Answer::kVariant;
  return out;
}

void DirIndexes::Added(const std::string& dir, const std::string& name) {
  auto alias = aliases_.find(dir);
  if (alias == aliases_.end()) return;
  auto it = indexes_.find(alias->second.wd);
  if (it != indexes_.end()) it->second.names.Add(name);
}

void DirIndexes::Removed(const std::string& dir, const std::string& name) {
  auto alias = aliases_.find(dir);
  if (alias == aliases_.end()) return;
  auto it = indexes_.find(alias->second.wd);
  if (it != indexes_.end()) it->second.names.Remove(name);
}

void DirIndexes::Refresh() { ReadNotices(true); }

void DirIndexes::ReadNotices(bool now) {
  if (fd_ < 0 || indexes_.empty()) return;
  const auto t = std::chrono::steady_clock::now();
  if (!now && t - read_at_ < std::chrono::milliseconds(kNoticeDelayMillis)) return;
  read_at_ = t;
  buffer_.resize(64 * 1024);
  for (;;) {
    ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // EAGAIN: nothing more pending
    for (size_t at = 0; at + sizeof(struct inotify_event) <= static_cast<size_t>(n);) {
      struct inotify_event ev;
      std::memcpy(&ev, buffer_.data() + at, sizeof ev);
      const char* name_at = buffer_.data() + at + sizeof ev;
      at += sizeof ev + ev.len;
      if (ev.mask & IN_Q_OVERFLOW) {
        DropAll();
        continue;
      }
      auto it = indexes_.find(ev.wd);
      if (it == indexes_.end()) continue;
      if (ev.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        Drop(ev.wd);
        continue;
      }
      const std::string name(name_at, strnlen(name_at, ev.len));
      if (ev.mask & (IN_CREATE | IN_MOVED_TO)) it->second.names.Add(name);
      if (ev.mask & (IN_DELETE | IN_MOVED_FROM)) it->second.names.Remove(name);
    }
  }
}

void DirIndexes::Drop(int wd) {
  if (indexes_.erase(wd) == 0) return;
  ::inotify_rm_watch(fd_, wd);
  for (auto it = aliases_.begin(); it != aliases_.end();) {
    it = it->second.wd == wd ? aliases_.erase(it) : std::next(it);
  }
}

void DirIndexes::DropAll() {
  for (const auto& [wd, index] : indexes_) ::inotify_rm_watch(fd_, wd);
  indexes_.clear();
  aliases_.clear();
}

}  // namespace quvix
