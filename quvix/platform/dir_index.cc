/*
 * Answers whether a directory holds a name, or the same name in another case, mostly from memory
 * instead of by reading the directory. Find gets an index from IndexOf, which applies pending
 * inotify notices and builds the index on first use, then asks FindHashed or FindProbing,
 * depending on how much the index still keeps. As memory bounds are met, an index shrinks from
 * hashes of all names to a Bloom filter plus the mixed-case names, and in the end to nothing. The
 * totals in DirIndexes must follow each change to a NameSet, so changes go through AddTo,
 * RemoveFrom, Unhash, DropFilter and Forget.
 */
#include "quvix/platform/dir_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

#include "quvix/platform/disk.h"

namespace quvix {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// FNV-1a over the bytes. With kNoCase the letters A to Z are folded first, so "File" and "FILE"
// hash alike; bytes outside ASCII are taken as they are.
template <bool kNoCase>
uint64_t Fnv(const std::string& s) {
  uint64_t h = 14695981039346656037ull;
  for (char c : s) h = (h ^ static_cast<unsigned char>(kNoCase ? Lower(c) : c)) * 1099511628211ull;
  return h;
}

// How often a directory's path is checked to still name the watched directory (a directory
// above it renamed or replaced sends no notice to the watch).
constexpr auto kPathCheck = std::chrono::seconds(1);

// Only changes of names matter here, so writes to files are not asked for. IN_ONLYDIR makes the
// watch fail on a path that is no directory.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Room for the notices of one reading; a reading that leaves more than one notice's room free
// found the queue empty.
constexpr size_t kNoticeBuffer = 64 * 1024;
constexpr size_t kLargestNotice = sizeof(struct inotify_event) + NAME_MAX + 1 + 16;

}  // namespace

// lstat does not follow a final link, so a symbolic link whose target is gone still counts as
// present. Any error counts as absent.
bool Present(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool EachEntry(int dirfd, const std::function<void(const char*)>& each) {
  return EachTypedEntry(dirfd, [&each](const char* name, unsigned char) { each(name); });
}

// Takes over dirfd and closes it at the end. False means the reading failed, perhaps after some
// names were already passed on. The name points into the buffer and holds only during the call;
// some file systems give DT_UNKNOWN as the type.
bool EachTypedEntry(int dirfd, const std::function<void(const char*, unsigned char)>& each) {
  std::vector<char> buf(32 * 1024);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::getdents64(dirfd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buf.data() + at);
      at += e->d_reclen;
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      each(e->d_name, e->d_type);
    }
  }
  ::close(dirfd);
  return ok;
}

std::string LowerCase(const std::string& name) {
  std::string s = name;
  for (char& c : s) c = Lower(c);
  return s;
}

std::string UpperCase(const std::string& name) {
  std::string s = name;
  for (char& c : s) c = Upper(c);
  return s;
}

// True for "File.zip", false for "FILE.ZIP" and "123". A mixed spelling cannot be worked out from
// another one, as the upper and lower forms can, so NameSet keeps these names in full.
bool IsMixedCase(const std::string& name) {
  bool lower = false, upper = false;
  for (char c : name) {
    if (c >= 'a' && c <= 'z') lower = true;
    if (c >= 'A' && c <= 'Z') upper = true;
  }
  return lower && upper;
}

size_t NoCaseHash::operator()(const std::string& s) const { return Fnv<true>(s); }

// Must fold the same letters as NoCaseHash: names equal here have to hash alike, or a hash
// container would miss them.
bool NoCaseEqual::operator()(const std::string& a, const std::string& b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

namespace {
// With ten bits and seven probes a name, a full part of this Bloom filter wrongly matches a little
// under one percent of absent names.
constexpr size_t kFilterBitsPerName = 10;
constexpr int kFilterProbes = 7;
// The first part of a filter made empty; one made from a directory's names has room for twice
// as many, so that the many middle-sized directories of a large station take little each.
constexpr size_t kFirstFilterRoom = 16384;  // names
constexpr size_t kLeastFilterRoom = 512;
}  // namespace

// Double hashing: the probes of one name are h1 + i * h2 for i < kFilterProbes.
template <typename Each>
void NoCaseFilter::EachBit(const Part& part, uint64_t nocase, Each each) {
  const uint64_t bits = part.bits.size() * 64;
  // The forced low bit makes h2 odd. As bits is a multiple of 64, an odd step never lands on the
  // same bit twice in a row.
  const uint64_t h1 = nocase * 0x9E3779B97F4A7C15ull, h2 = (nocase * 0xC2B2AE3D27D4EB4Full) | 1;
  for (int i = 0; i < kFilterProbes; ++i) {
    const uint64_t bit = (h1 + static_cast<uint64_t>(i) * h2) % bits;
    if (!each(bit / 64, 1ull << (bit % 64))) return;
  }
}

bool NoCaseFilter::Has(const Part& part, uint64_t nocase) {
  bool all = true;
  EachBit(part, nocase, [&](size_t word, uint64_t mask) {
    all = (part.bits[word] & mask) != 0;
    return all;
  });
  return all;
}

// Rounded up to whole 64-bit words: 512 names need 5120 bits, which is 80 words or 640 bytes.
size_t NoCaseFilter::PartBytes(size_t room) {
  return (room * kFilterBitsPerName + 63) / 64 * sizeof(uint64_t);
}

size_t NoCaseFilter::ReserveBytes(size_t names) {
  return PartBytes(std::max(kLeastFilterRoom, names));
}

// The most that the next Add can allocate, zero while the last part has room. AddTo asks for it
// beforehand to stay within the bound.
size_t NoCaseFilter::GrowthBytes() const {
  if (parts_.empty()) return PartBytes(kFirstFilterRoom);
  return parts_.back().names >= parts_.back().room ? PartBytes(parts_.back().room * 2) : 0;
}

void NoCaseFilter::AddPart(size_t room) {
  Part part;
  part.room = room;
  part.bits.assign(PartBytes(room) / sizeof(uint64_t), 0);
  bytes_ += part.bits.size() * sizeof(uint64_t);
  parts_.push_back(std::move(part));
}

void NoCaseFilter::Reserve(size_t names) {
  if (parts_.empty()) AddPart(std::max(kLeastFilterRoom, names));
}

// A name that already matches is skipped, even if by chance, since MayHave answers true for it
// anyway. A full part cannot be enlarged, as the names behind its bits are not kept, so one with
// twice the room is added: 16384 names, then 32768.
void NoCaseFilter::Add(uint64_t nocase) {
  if (MayHave(nocase)) return;
  if (parts_.empty()) AddPart(kFirstFilterRoom);
  if (parts_.back().names >= parts_.back().room) AddPart(parts_.back().room * 2);
  Part& part = parts_.back();
  EachBit(part, nocase, [&part](size_t word, uint64_t mask) {
    part.bits[word] |= mask;
    return true;
  });
  ++part.names;
  ++names_;
}

// Each part may have to be asked, because a name sits in the part that was last when it was added.
// False is certain for names added; true is only a possibility.
bool NoCaseFilter::MayHave(uint64_t nocase) const {
  for (const Part& part : parts_)
    if (Has(part, nocase)) return true;
  return false;
}

// The upper 48 bits ignore case and the low 16 tell spellings apart, so "File" and "FILE" share
// all but the low bits. Keys that would equal the marks for empty and removed slots are moved past
// them.
uint64_t NameSet::KeyOf(const std::string& name) {
  const uint64_t exact = Fnv<false>(name);
  uint64_t key =
      (Fnv<true>(name) & ~0xFFFFull) | ((exact ^ (exact >> 16) ^ (exact >> 32)) & 0xFFFF);
  return key <= kRemoved ? key + 2 : key;
}

// Every key of one hash ignoring case starts at the same slot, so a probe from there meets
// all namesakes ignoring case before the first empty slot.
size_t NameSet::Start(uint64_t nocase) const {
  // The mask acts as a modulo only because Rehash keeps the slot count a power of two. slots_ must
  // not be empty here.
  return static_cast<size_t>((nocase * 0x9E3779B97F4A7C15ull) >> 20) & (slots_.size() - 1);
}

// Linear probing. Removed slots are passed over, and the search ends because Add leaves at least a
// quarter of the slots empty.
size_t NameSet::Find(uint64_t key) const {
  if (slots_.empty()) return kNone;
  for (size_t i = Start(NoCasePart(key));; i = (i + 1) & (slots_.size() - 1)) {
    if (slots_[i] == kEmpty) return kNone;
    if (slots_[i] == key) return i;
  }
}

void NameSet::Add(const std::string& name) {
  if (filtered_) filter_.Add(NoCasePart(KeyOf(name)));
  if (hashed_) {
    const uint64_t key = KeyOf(name);
    if (Find(key) == kNone) {
      // used_ counts removed slots too, since they lengthen probes as well. With 16 slots the
      // thirteenth use brings a rehash, as 13 * 4 > 16 * 3; with no slots at all the first name
      // does.
      if ((used_ + 1) * 4 > slots_.size() * 3) Rehash();
      size_t i = Start(NoCasePart(key));
      while (slots_[i] > kRemoved) i = (i + 1) & (slots_.size() - 1);
      // A reused kRemoved slot is already counted in used_.
      if (slots_[i] == kEmpty) ++used_;
      slots_[i] = key;
      ++live_;
    }
  }
  if (IsMixedCase(name)) {
    auto [first, last] = mixed_.equal_range(name);
    // The range holds all spellings of the name. The exact comparison keeps one that comes twice,
    // from the listing and from a notice, from being stored twice.
    if (std::find(first, last, name) == last) mixed_.insert(name);
  }
}

void NameSet::Remove(const std::string& name) {
  // Names share the bits of a filter, so none can be cleared. The removal is only counted, and
  // RemoveFrom drops the filter when too many have gone.
  if (filtered_) ++stale_;
  if (hashed_) {
    const size_t i = Find(KeyOf(name));
    if (i != kNone) {
      // kEmpty here would end probes early and hide keys stored further along.
      slots_[i] = kRemoved;
      --live_;
    }
  }
  if (IsMixedCase(name)) {
    auto [first, last] = mixed_.equal_range(name);
    auto at = std::find(first, last, name);
    if (at != last) mixed_.erase(at);
  }
}

// Means something only while the set is hashed: without slots it is false for every name.
bool NameSet::HasExact(const std::string& name) const { return Find(KeyOf(name)) != kNone; }

std::vector<std::string> NameSet::MixedNoCase(const std::string& name) const {
  auto [first, last] = mixed_.equal_range(name);
  std::vector<std::string> out(first, last);
  std::sort(out.begin(), out.end(), ListingLess);
  return out;
}

// Gives up the hashes, first carrying their case-blind parts into a filter if asked. Only a set
// that is still hashed can fill one. Room for twice the live names lets the directory grow for a
// while without a second part.
void NameSet::DropHashes(bool filter) {
  if (hashed_ && filter) {
    filtered_ = true;
    filter_.Reserve(live_ * 2);
    for (uint64_t key : slots_)
      if (key > kRemoved) filter_.Add(NoCasePart(key));
  }
  hashed_ = false;
  // Swapping with a fresh vector releases the memory, which clear() would keep.
  std::vector<uint64_t>().swap(slots_);
  used_ = live_ = 0;
}

// Without a filter nothing can be ruled out, so the answer is true.
bool NameSet::MayHaveNoCase(const std::string& name) const {
  return !filtered_ || filter_.MayHave(NoCasePart(KeyOf(name)));
}

void NameSet::DropFilter() {
  filtered_ = false;
  filter_ = NoCaseFilter();
  stale_ = 0;
}

// Sizes the table by its live keys, so removed slots vanish and the table may even shrink. It ends
// at most two thirds full with the next key counted in: 12 live keys get 32 slots, because 16 * 2
// < 13 * 3.
void NameSet::Rehash() {
  size_t capacity = 16;
  while (capacity * 2 < (live_ + 1) * 3) capacity *= 2;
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

DirIndexes::DirIndexes(Bounds bounds) : bounds_(bounds) {}

DirIndexes::~DirIndexes() {
  if (fd_ >= 0) ::close(fd_);
}

// Reads the whole directory without any index. Gives the first other spelling in listing order, or
// an empty string when there is none or the directory cannot be opened.
std::string DirIndexes::ScanForVariant(const std::string& dir, const std::string& name) {
  const int dirfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return "";
  std::string best;
  const NoCaseEqual same;
  std::string entry;
  EachEntry(dirfd, [&](const char* n) {
    entry = n;
    if (entry != name && same(entry, name) && (best.empty() || ListingLess(entry, best)))
      best = entry;
  });
  return best;
}

void DirIndexes::AddTo(Index& index, const std::string& name) {
  if (index.mode == Mode::kNone) return;
  // The totals are moved by the difference before and after, because Add may find the name already
  // there, or may enlarge the table or the filter.
  const size_t hashed = index.names.size(), mixed = index.names.mixed();
  // Filters never grow past their bound, not even for a moment: before this one would, the
  // largest go (this one among them).
  while (index.names.filtered() &&
         filter_bytes_ + index.names.filter_growth() > bounds_.filter_bytes)
    DropFilter(*Largest(FilterBytes));
  // Measured only now, as the loop above may have dropped this very filter.
  const size_t filter = index.names.filter_bytes(), hash = index.names.hash_bytes();
  index.names.Add(name);
  hashed_total_ += index.names.size() - hashed;
  mixed_total_ += index.names.mixed() - mixed;
  filter_bytes_ += index.names.filter_bytes() - filter;
  hash_bytes_ += index.names.hash_bytes() - hash;
  most_filter_bytes_ = std::max(most_filter_bytes_, filter_bytes_);
  // Comes last, since it may unhash or forget this index and needs the totals up to date.
  Bound(index);
}

// Works by differences as AddTo does. The filter goes once removals pass half of its names: with
// 1000 names, at the 501st.
void DirIndexes::RemoveFrom(Index& index, const std::string& name) {
  if (index.mode == Mode::kNone) return;
  const size_t hashed = index.names.size(), mixed = index.names.mixed();
  index.names.Remove(name);
  hashed_total_ -= hashed - index.names.size();
  mixed_total_ -= mixed - index.names.mixed();
  // A filter that mostly holds names no longer there answers little.
  if (index.names.filtered() && index.names.filter_stale() * 2 > index.names.filter_names())
    DropFilter(index);
}

void DirIndexes::DropFilter(Index& index) {
  filter_bytes_ -= index.names.filter_bytes();
  index.names.DropFilter();
}

void DirIndexes::Unhash(Index& index) {
  // The old sizes leave the totals first, because DropHashes sets them to zero.
  hashed_total_ -= index.names.size();
  hash_bytes_ -= index.names.hash_bytes();
  // Room for the new filter is made first (the largest filters go); none is made when even
  // that leaves too little.
  const size_t reserve = NoCaseFilter::ReserveBytes(index.names.size() * 2);
  // Stopping at zero bytes also means that Largest has a filter to find here.
  while (filter_bytes_ + reserve > bounds_.filter_bytes && filter_bytes_ > 0)
    DropFilter(*Largest(FilterBytes));
  index.names.DropHashes(filter_bytes_ + reserve <= bounds_.filter_bytes);
  filter_bytes_ += index.names.filter_bytes();
  most_filter_bytes_ = std::max(most_filter_bytes_, filter_bytes_);
  index.mode = Mode::kMixedOnly;
}

size_t DirIndexes::FilterBytes(const Index& index) { return index.names.filter_bytes(); }

// Null when every index measures zero; a caller that cannot rule this out must check.
DirIndexes::Index* DirIndexes::Largest(size_t (*measure)(const Index&)) {
  Index* largest = nullptr;
  size_t most = 0;
  for (auto& [wd, index] : indexes_) {
    const size_t m = measure(index);
    if (m > most) {
      most = m;
      largest = &index;
    }
  }
  return largest;
}

// Past a total, the largest hashes or filter go first, whichever directory grew: they free the
// most, and the small directories that a toss asks about every file (the box directory, the
// areas) keep answering without the disk, however large the station's other directories get.
void DirIndexes::Bound(Index& index) {
  // The limit for a single directory comes first, so that an oversized one gives up its own hashes
  // before the totals are compared.
  if (index.mode == Mode::kHashed && index.names.size() > bounds_.hashed_entries) Unhash(index);
  while (hashed_total_ > bounds_.hashed_total || hash_bytes_ > bounds_.hashed_bytes) {
    Index* largest =
        Largest([](const Index& i) { return i.mode == Mode::kHashed ? i.names.size() : 0; });
    if (largest == nullptr) break;
    Unhash(*largest);
  }
  while (filter_bytes_ > bounds_.filter_bytes) {
    Index* largest = Largest(FilterBytes);
    if (largest == nullptr) break;
    DropFilter(*largest);
  }
  // A shortened list of mixed-case names would miss spellings, so an index gives them up all
  // together. Here it is the index that just changed that goes, not the largest.
  if (index.names.mixed() > bounds_.mixed_entries || mixed_total_ > bounds_.mixed_total) {
    Forget(index);
  }
}

// The index stays in the map with its watch but holds nothing, and AddTo and RemoveFrom pass it
// by. Keeping the entry spares reading the directory again at the next lookup. It stays this way
// until it is dropped and built anew.
void DirIndexes::Forget(Index& index) {
  DropFilter(index);
  hashed_total_ -= index.names.size();
  hash_bytes_ -= index.names.hash_bytes();
  mixed_total_ -= index.names.mixed();
  index.names = NameSet();
  index.names.DropHashes();
  index.mode = Mode::kNone;
}

DirIndexes::Index* DirIndexes::Build(const std::string& dir) {
  if (!tried_) {
    // inotify is started once. A failure is remembered in fd_, and later calls return null without
    // another try.
    tried_ = true;
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    read_at_ = std::chrono::steady_clock::now();
  }
  if (fd_ < 0) return nullptr;
  const int wd = ::inotify_add_watch(fd_, dir.c_str(), kWatchMask);
  if (wd < 0) return nullptr;
  // inotify gives the same descriptor for the same directory whatever path leads there, so one
  // index serves all its paths.
  auto known = indexes_.find(wd);
  if (known != indexes_.end()) {  // another path of a directory already watched
    aliases_[dir] = Alias{wd, std::chrono::steady_clock::now()};
    known->second.used = ++uses_;
    return &known->second;
  }
  // Done before the new entry is made, so that the new index cannot be the one dropped.
  if (indexes_.size() >= kMaxIndexes) DropLeastUsed();
  // Watched before it is read: a change meanwhile is both in the listing and in a notice,
  // and applying it twice changes nothing.
  const int dirfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (dirfd < 0 || ::fstat(dirfd, &st) != 0) {
    if (dirfd >= 0) ::close(dirfd);
    ::inotify_rm_watch(fd_, wd);
    return nullptr;
  }
  Index& index = indexes_[wd];
  index.used = ++uses_;
  // Device and inode let IndexOf tell later whether the path still names this directory.
  index.dev = st.st_dev;
  index.ino = st.st_ino;
  std::string name;
  if (!EachEntry(dirfd, [&](const char* n) {
        name = n;
        AddTo(index, name);
      })) {
    // After a partial listing, names that are there would be reported absent, so the index is not
    // kept.
    Drop(wd);
    return nullptr;
  }
  aliases_[dir] = Alias{wd, std::chrono::steady_clock::now()};
  return &index;
}

DirIndexes::Index* DirIndexes::IndexOf(const std::string& dir) {
  // May drop indexes and aliases, so it must come before the lookups below.
  ReadNotices(/*now=*/false);
  auto alias = aliases_.find(dir);
  if (alias != aliases_.end()) {
    auto it = indexes_.find(alias->second.wd);
    if (it == indexes_.end()) {
      aliases_.erase(alias);
    } else {
      const auto now = std::chrono::steady_clock::now();
      it->second.used = ++uses_;
      // Within a second of the last check the stat is spared; a path that now names another
      // directory can go unnoticed that long.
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
  return Build(dir);
}

// dir must end with a slash, as names are appended to it directly. Without a usable index the
// result is a default Lookup, not kAbsent, so the caller can tell the two apart only by that
// default.
DirIndexes::Lookup DirIndexes::Find(const std::string& dir, const std::string& name, bool exact,
                                    const Prober& present) {
  Index* index = IndexOf(dir);
  if (index == nullptr || index->mode == Mode::kNone) return Lookup{};
  if (index->mode == Mode::kHashed) return FindHashed(dir, index->names, name, present);
  return FindProbing(dir, index->names, name, exact, present);
}

// The spellings that may equal name ignoring case, in listing order: the upper-case form
// sorts first among namesakes, the lower-case form last. The index is read before the first
// look at the disk.
DirIndexes::Lookup DirIndexes::FindHashed(const std::string& dir, const NameSet& names,
                                          const std::string& name, const Prober& present) {
  Lookup out;
  if (names.HasExact(name)) {
    out.answer = Answer::kExact;
    return out;
  }
  out.answer = Answer::kAbsent;
  const std::string upper = UpperCase(name), lower = LowerCase(name);
  const bool upper_hashed = upper != name && names.HasExact(upper);
  const bool lower_hashed = lower != name && names.HasExact(lower);
  std::string mixed_variant;
  // The list is sorted, so the first spelling other than name is the one to report.
  for (const std::string& m : names.MixedNoCase(name)) {
    if (m != name) {
      mixed_variant = m;
      break;
    }
  }
  // A hash says a single-case form is there; the disk confirms it (hashes may collide).
  if (upper_hashed && present(dir + upper)) {
    out.answer = Answer::kVariant;
    out.variant = upper;
    return out;
  }
  // These names are kept in full and not as hashes, so the disk is not asked. They also come
  // before the lower-case form: asked for "FILE.ZIP" with "File.zip" and "file.zip" there, the
  // answer is "File.zip".
  if (!mixed_variant.empty()) {
    out.answer = Answer::kVariant;
    out.variant = mixed_variant;
    return out;
  }
  if (lower_hashed && present(dir + lower)) {
    out.answer = Answer::kVariant;
    out.variant = lower;
  }
  return out;
}

// For an index that has given up its hashes. With exact set, name itself is looked for first;
// otherwise the variants are, and name is checked only if one turns up, which saves a stat when
// none does.
DirIndexes::Lookup DirIndexes::FindProbing(const std::string& dir, const NameSet& names,
                                           const std::string& name, bool exact,
                                           const Prober& present) {
  Lookup out;
  // No entry equals the name in any case: answered as a hashed index answers it.
  if (!names.MayHaveNoCase(name)) {
    out.answer = Answer::kAbsent;
    return out;
  }
  const std::vector<std::string> mixed = names.MixedNoCase(name);
  // A mixed-case name is kept when it is there; another one takes a stat.
  const bool kept = std::find(mixed.begin(), mixed.end(), name) != mixed.end();
  auto exact_there = [&] { return IsMixedCase(name) ? kept : present(dir + name); };
  if (exact && exact_there()) {
    out.answer = Answer::kExact;
    return out;
  }
  out.answer = Answer::kAbsent;
  // Tells whether kAbsent rests on a look for name itself; without exact that look has not been
  // made.
  out.probed = exact;
  const std::string upper = UpperCase(name), lower = LowerCase(name);
  if (upper != name && present(dir + upper)) {
    out.variant = upper;
  } else {
    for (const std::string& m : mixed) {
      if (m != name) {
        out.variant = m;
        break;
      }
    }
    if (out.variant.empty() && lower != name && present(dir + lower)) out.variant = lower;
  }
  if (out.variant.empty()) return out;
  // The exact entry outranks any variant, so it must be ruled out before the variant is reported.
  if (!exact && exact_there()) {
    out.answer = Answer::kExact;
    out.variant.clear();
    return out;
  }
  out.answer = Answer::kVariant;
  return out;
}

// Lets a known change count at once instead of at the next reading of notices. A directory without
// an index needs nothing, since its listing is read when one is built.
void DirIndexes::Added(const std::string& dir, const std::string& name) {
  auto alias = aliases_.find(dir);
  if (alias == aliases_.end()) return;
  auto it = indexes_.find(alias->second.wd);
  if (it != indexes_.end()) AddTo(it->second, name);
}

void DirIndexes::Removed(const std::string& dir, const std::string& name) {
  auto alias = aliases_.find(dir);
  if (alias == aliases_.end()) return;
  auto it = indexes_.find(alias->second.wd);
  if (it != indexes_.end()) RemoveFrom(it->second, name);
}

void DirIndexes::Refresh() { ReadNotices(/*now=*/true); }

// One reading takes every notice pending, unless the buffer came back (nearly) full.
void DirIndexes::ReadNotices(bool now) {
  if (fd_ < 0 || indexes_.empty()) return;
  const auto t = std::chrono::steady_clock::now();
  // Unless now is set, readings are spaced by kNoticeDelayMillis, so answers may lag behind
  // changes on the disk by about that long.
  if (!now && t - read_at_ < std::chrono::milliseconds(kNoticeDelayMillis)) return;
  read_at_ = t;
  buffer_.resize(kNoticeBuffer);
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // EAGAIN: nothing pending
    for (size_t at = 0; at + sizeof(struct inotify_event) <= static_cast<size_t>(n);) {
      struct inotify_event ev;
      // Copied out rather than cast, so the alignment within the byte buffer does not matter.
      std::memcpy(&ev, buffer_.data() + at, sizeof ev);
      const char* name_at = buffer_.data() + at + sizeof ev;
      at += sizeof ev + ev.len;
      // Notices were lost, so no index can be relied on any more. Each is built again when next
      // asked for.
      if (ev.mask & IN_Q_OVERFLOW) {
        DropAll();
        continue;
      }
      auto it = indexes_.find(ev.wd);
      // Notices can still arrive for a watch already removed, such as its own IN_IGNORED.
      if (it == indexes_.end()) continue;
      if (ev.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        Drop(ev.wd);
        continue;
      }
      // The name is padded with null bytes up to ev.len, so its real length has to be measured.
      const std::string name(name_at, strnlen(name_at, ev.len));
      if (ev.mask & (IN_CREATE | IN_MOVED_TO)) AddTo(it->second, name);
      if (ev.mask & (IN_DELETE | IN_MOVED_FROM)) RemoveFrom(it->second, name);
    }
    if (buffer_.size() - static_cast<size_t>(n) >= kLargestNotice) return;
  }
}

// Forget must run before the erase, as it takes this index's share out of the totals. All paths
// leading to wd go as well, so that no alias outlives its index.
void DirIndexes::Drop(int wd) {
  auto it = indexes_.find(wd);
  if (it == indexes_.end()) return;
  Forget(it->second);
  indexes_.erase(it);
  ::inotify_rm_watch(fd_, wd);
  for (auto a = aliases_.begin(); a != aliases_.end();) {
    a = a->second.wd == wd ? aliases_.erase(a) : std::next(a);
  }
}

// used is a running count renewed at each lookup, so the smallest belongs to the index left
// unasked the longest.
void DirIndexes::DropLeastUsed() {
  auto oldest =
      std::min_element(indexes_.begin(), indexes_.end(),
                       [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
  if (oldest != indexes_.end()) Drop(oldest->first);
}

// Clears the totals in one step, which stands in for a Forget of each index. fd_ stays open, so
// Build can set new watches on it.
void DirIndexes::DropAll() {
  for (const auto& [wd, index] : indexes_) ::inotify_rm_watch(fd_, wd);
  indexes_.clear();
  aliases_.clear();
  hashed_total_ = mixed_total_ = filter_bytes_ = hash_bytes_ = 0;
}

}  // namespace quvix
