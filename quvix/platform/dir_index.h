// Which names the directories hold, ignoring ASCII case, without asking the file system each
// time. A toss looks up several names per TIC that do not exist under exactly that spelling (a
// fresh TIC name, a busy flag, the target of a move) in directories of thousands of entries;
// each such lookup would otherwise mean reading the whole directory for a variant in another
// letter case, or at least a few stats. Every directory indexed here is watched through the
// kernel's change notices (inotify): the changes of every program reach the index, those made
// through the disk at once (the disk reports them), those of other programs when the pending
// notices are next read, which happens at most kNoticeDelayMillis after the previous reading,
// and at once after a command of this program ran (Refresh). The kernel queues a notice when
// the change is made, so an index whose notices were just read has seen every change up to
// then, and its "missing in any case" is at most kNoticeDelayMillis late.
//
// Memory stays bounded whatever the directories hold: an indexed directory costs 8 bytes a
// slot (one hash per entry); one that grows past a bound of its own, or the largest one when
// the hashes of all directories pass theirs (Bounds), keeps only its names that differ from
// both their lower- and upper-case forms and a filter of the others, and its lookups probe
// those two forms with a stat each where the filter cannot rule them out.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quvix {

// Hash and equality of names ignoring ASCII case.
struct NoCaseHash {
  size_t operator()(const std::string& s) const;
};
struct NoCaseEqual {
  bool operator()(const std::string& a, const std::string& b) const;
};

// Whether an entry of that path is there (lstat: a dangling link counts).
bool Present(const std::string& path);

// Calls each with the name of every entry of an open directory ("." and ".." left out) and
// closes it; false when it cannot be read.
bool EachEntry(int dirfd, const std::function<void(const char*)>& each);
// The same, with each entry's d_type (DT_UNKNOWN where the file system does not tell).
bool EachTypedEntry(int dirfd, const std::function<void(const char*, unsigned char)>& each);

// The name in lower or upper case (ASCII letters only).
std::string LowerCase(const std::string& name);
std::string UpperCase(const std::string& name);
// Whether a name differs from both its lower- and its upper-case form ("File.zip", not
// "file.zip", "FILE.ZIP" or "1234").
bool IsMixedCase(const std::string& name);

// Names ignoring case as a set that can only tell for sure that none of its names equals a
// given one: a Bloom filter of their hashes ignoring case (about 10 bits a name), in parts that
// double in size as names are added, so no count is needed beforehand. Nothing is ever taken
// out: a name removed since is still "perhaps there", which only costs the caller a look at
// the disk.
class NoCaseFilter {
 public:
  // Makes room for this many names at once (before the first Add), so that one part holds them.
  void Reserve(size_t names);
  void Add(uint64_t nocase);
  bool MayHave(uint64_t nocase) const;
  size_t names() const { return names_; }
  size_t bytes() const { return bytes_; }
  // The bytes the next name may add (a new part once the last is full).
  size_t GrowthBytes() const;
  // The bytes of a filter reserved for this many names.
  static size_t ReserveBytes(size_t names);

 private:
  struct Part {
    std::vector<uint64_t> bits;
    size_t names = 0;
    size_t room = 0;
  };
  // Calls each(word, mask) for every bit of nocase in part, while it returns true.
  template <typename Each>
  static void EachBit(const Part& part, uint64_t nocase, Each each);
  static bool Has(const Part& part, uint64_t nocase);
  void AddPart(size_t room);
  static size_t PartBytes(size_t room);
  std::vector<Part> parts_;
  size_t names_ = 0;
  size_t bytes_ = 0;
};

// The entries of one directory, held compactly: one 64-bit value per entry (48 bits of a hash
// of the name ignoring case beside 16 bits of a hash of its exact spelling) in one
// open-addressed array, and in full only the names of mixed case. Those and the two
// single-case forms of a name are every spelling that can equal it ignoring case, so the
// hashes of the two forms and the kept names answer every variant question. Adding a name
// twice or removing a missing one changes nothing, so a change reported by the disk and the
// kernel's notice of the same change may both be applied.
class NameSet {
 public:
  void Add(const std::string& name);
  void Remove(const std::string& name);
  // Whether name is there under exactly that spelling (a hash match: a false yes needs two
  // namesakes ignoring case whose 16-bit hashes collide, or a collision of 64 bits). Only
  // while hashed().
  bool HasExact(const std::string& name) const;
  // The kept mixed-case entries that equal name ignoring case, in listing order.
  std::vector<std::string> MixedNoCase(const std::string& name) const;

  // Forgets the hashes and keeps only the mixed-case names from now on; with filter also a
  // NoCaseFilter of every name, which answers most lookups of names that are not there.
  void DropHashes(bool filter = false);
  bool hashed() const { return hashed_; }
  // Without hashes: false when no entry equals name ignoring case for sure (true while hashed
  // or without a filter).
  bool MayHaveNoCase(const std::string& name) const;
  void DropFilter();
  bool filtered() const { return filtered_; }
  size_t filter_bytes() const { return filter_.bytes(); }
  size_t filter_growth() const { return filtered_ ? filter_.GrowthBytes() : 0; }
  // Names removed since the filter was made (it still says they may be there).
  size_t filter_stale() const { return stale_; }
  size_t filter_names() const { return filter_.names(); }

  size_t size() const { return live_; }  // hashed entries
  size_t hash_bytes() const { return slots_.size() * sizeof(uint64_t); }
  size_t mixed() const { return mixed_.size(); }

 private:
  static constexpr uint64_t kEmpty = 0, kRemoved = 1;
  static constexpr size_t kNone = static_cast<size_t>(-1);
  static uint64_t KeyOf(const std::string& name);
  static uint64_t NoCasePart(uint64_t key) { return key >> 16; }
  size_t Start(uint64_t nocase) const;
  size_t Find(uint64_t key) const;
  void Rehash();

  bool hashed_ = true;
  bool filtered_ = false;
  NoCaseFilter filter_;
  size_t stale_ = 0;
  std::vector<uint64_t> slots_;
  size_t used_ = 0;  // slots not empty (live or removed)
  size_t live_ = 0;
  std::unordered_multiset<std::string, NoCaseHash, NoCaseEqual> mixed_;
};

class DirIndexes {
 public:
  // How long a change by another program may go unseen by a lookup.
  static constexpr int kNoticeDelayMillis = 5;
  // Bounds the watches: a run touches a handful of directories per area and link, and areas
  // are tossed into in turn, so the bound is above the directories of a large station's
  // areas and links; past it the index used longest ago makes room.
  static constexpr size_t kMaxIndexes = 2048;
  struct Bounds {
    // Hashed entries of one directory and of all of them, and the bytes of all their hashes
    // (8 bytes a slot; the slots of a directory are a power of two, 1.5 to 3 an entry).
    size_t hashed_entries = 65536;
    size_t hashed_total = 131072;
    size_t hashed_bytes = 2 << 20;
    // Mixed-case names kept in full; a directory beyond these is not indexed at all.
    size_t mixed_entries = 4096;
    size_t mixed_total = 16384;
    // The filters of the directories past the hashes' bounds, together (past it the largest
    // filter goes); one whose names were mostly removed since is dropped.
    size_t filter_bytes = 2 << 20;
  };

  DirIndexes() : DirIndexes(Bounds{}) {}
  explicit DirIndexes(Bounds bounds);
  ~DirIndexes();
  DirIndexes(const DirIndexes&) = delete;
  DirIndexes& operator=(const DirIndexes&) = delete;

  enum class Answer {
    kUnknown,  // the directory has no index (it cannot be read, watched or held)
    kAbsent,   // no entry equals the name ignoring case (with exact false: none but perhaps
               // the exact spelling itself)
    kExact,    // the name is there under exactly that spelling
    kVariant,  // only variants in another case are there: variant is the first of them
  };
  struct Lookup {
    Answer answer = Answer::kUnknown;
    std::string variant;
    bool probed = false;  // kAbsent: the exact spelling was found missing on the disk itself
  };

  // Looks name up in dir (an absolute directory path ending in '/'); a directory without an
  // index is read and watched first. Without exact the caller does not need to know whether
  // the exact spelling is there unless a variant is (a call that creates the name finds it
  // itself), which spares the stat a large directory needs for it. The looks at the disk
  // that a lookup needs go through present, which may let go of the caller's lock: the
  // indexes are not used while it runs.
  using Prober = std::function<bool(const std::string& path)>;
  Lookup Find(const std::string& dir, const std::string& name, bool exact, const Prober& present);
  Lookup Find(const std::string& dir, const std::string& name, bool exact = true) {
    return Find(dir, name, exact, Prober(Present));
  }

  // The first entry of dir in listing order that equals name ignoring case but is not name,
  // found by reading the directory (for one without an index); "" when none.
  static std::string ScanForVariant(const std::string& dir, const std::string& name);

  // The disk made these changes of an entry of dir (absolute, ending in '/').
  void Added(const std::string& dir, const std::string& name);
  void Removed(const std::string& dir, const std::string& name);

  // Applies every change notice pending now (after a command of this program ran).
  void Refresh();

  // What the indexes hold, for tests: hashed entries and kept mixed-case names of all
  // directories.
  size_t hashed_total() const { return hashed_total_; }
  size_t mixed_total() const { return mixed_total_; }
  size_t filter_bytes() const { return filter_bytes_; }
  size_t hash_bytes() const { return hash_bytes_; }
  // The most the filters ever held at once.
  size_t most_filter_bytes() const { return most_filter_bytes_; }

 private:
  enum class Mode { kHashed, kMixedOnly, kNone };
  struct Index {
    NameSet names;
    Mode mode = Mode::kHashed;
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t used = 0;  // the count of lookups when it was last used
  };
  struct Alias {
    int wd = -1;
    std::chrono::steady_clock::time_point checked;  // when the path was last seen to name wd
  };

  Index* IndexOf(const std::string& dir);
  Index* Build(const std::string& dir);
  void AddTo(Index& index, const std::string& name);
  void RemoveFrom(Index& index, const std::string& name);
  // Keeps the indexes within the bounds after index grew.
  void Bound(Index& index);
  // Trades the index's hashes for a filter of its names.
  void Unhash(Index& index);
  // The index with the most of what measure gives; nullptr when every one gives 0.
  Index* Largest(size_t (*measure)(const Index&));
  static size_t FilterBytes(const Index& index);
  void Forget(Index& index);
  void DropFilter(Index& index);
  static Lookup FindHashed(const std::string& dir, const NameSet& names, const std::string& name,
                           const Prober& present);
  static Lookup FindProbing(const std::string& dir, const NameSet& names, const std::string& name,
                            bool exact, const Prober& present);
  void ReadNotices(bool now);
  void Drop(int wd);
  void DropLeastUsed();
  void DropAll();

  Bounds bounds_;
  int fd_ = -1;  // the notice queue; -1 when the system has none
  bool tried_ = false;
  std::chrono::steady_clock::time_point read_at_;
  std::map<int, Index> indexes_;                    // by watch
  std::unordered_map<std::string, Alias> aliases_;  // directory path -> watch
  std::vector<char> buffer_;
  uint64_t uses_ = 0;
  size_t hashed_total_ = 0;
  size_t mixed_total_ = 0;
  size_t filter_bytes_ = 0;
  size_t hash_bytes_ = 0;
  size_t most_filter_bytes_ = 0;
};

}  // namespace quvix
