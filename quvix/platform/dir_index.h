// Which names the directories hold, ignoring ASCII case, without asking the file system each
// time. A toss looks up several names per TIC that do not exist under exactly that spelling (a
// fresh TIC name, a busy flag, the target of a move) in directories of thousands of entries;
// each such lookup would otherwise mean reading the whole directory for a variant in another
// letter case, or at least a few stats. Every directory indexed here is watched through the
// kernel's change notices (inotify): the changes of every program reach the index, those made
// through the disk at once (the disk reports them), those of other programs when the pending
// notices are next read, which happens at most kNoticeDelayMillis after the previous reading,
// and at once after a command of this program ran (Refresh).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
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

// The entries of one directory, held compactly: one 64-bit value per entry (48 bits of a hash
// of the name ignoring case beside 16 bits of a hash of its exact spelling) in one
// open-addressed array, and the names themselves only once a variant in another case was
// found. Adding a
// name twice or removing a missing one changes nothing, so a change reported by the disk and
// the kernel's notice of the same change may both be applied.
class NameSet {
 public:
  void Add(const std::string& name);
  void Remove(const std::string& name);
  // Whether name is there under exactly that spelling (a hash match: a false yes needs two
  // namesakes ignoring case whose 16-bit hashes collide, or a collision of 64 bits).
  bool HasExact(const std::string& name) const;
  // Whether an entry may equal name ignoring case (false means surely not).
  bool MayHoldNoCase(const std::string& name) const;

  // Keeps the names themselves from now on (they are given in full once).
  void KeepNames(std::vector<std::string> names);
  bool keeps_names() const { return keeps_names_; }
  // The entry that equals name ignoring case and comes first in listing order; "" when none.
  // Only when keeps_names().
  std::string FirstNoCase(const std::string& name) const;

  size_t size() const { return live_; }

 private:
  static constexpr uint64_t kEmpty = 0, kRemoved = 1;
  static constexpr size_t kNone = static_cast<size_t>(-1);
  static uint64_t KeyOf(const std::string& name);
  static uint64_t NoCasePart(uint64_t key) { return key >> 16; }
  size_t Start(uint64_t nocase) const;
  size_t Find(uint64_t key) const;
  void Rehash();

  std::vector<uint64_t> slots_;
  size_t used_ = 0;  // slots not empty (live or removed)
  size_t live_ = 0;
  bool keeps_names_ = false;
  std::unordered_multiset<std::string, NoCaseHash, NoCaseEqual> names_;
};

class DirIndexes {
 public:
  // How long a change by another program may go unseen by a lookup.
  static constexpr int kNoticeDelayMillis = 5;

  DirIndexes();
  ~DirIndexes();
  DirIndexes(const DirIndexes&) = delete;
  DirIndexes& operator=(const DirIndexes&) = delete;

  enum class Answer {
    kUnknown,  // the directory has no index (yet, or it cannot be watched)
    kAbsent,   // no entry equals the name ignoring case
    kExact,    // the name is there under exactly that spelling
    kVariant,  // only variants in another case are there: variant is the first of them
  };
  struct Lookup {
    Answer answer = Answer::kUnknown;
    std::string variant;
  };

  // Looks name up in dir (an absolute directory path ending in '/'). With build, a directory
  // without an index is read and watched first; without, it answers kUnknown.
  Lookup Find(const std::string& dir, const std::string& name, bool build);

  // The disk made these changes of an entry of dir (absolute, ending in '/').
  void Added(const std::string& dir, const std::string& name);
  void Removed(const std::string& dir, const std::string& name);

  // Applies every change notice pending now (after a command of this program ran).
  void Refresh();

 private:
  struct Index {
    NameSet names;
    dev_t dev = 0;
    ino_t ino = 0;
  };
  struct Alias {
    int wd = -1;
    std::chrono::steady_clock::time_point checked;  // when the path was last seen to name wd
  };

  Index* IndexOf(const std::string& dir, bool build);
  Index* Build(const std::string& dir);
  void ReadNotices(bool now);
  void Drop(int wd);
  void DropAll();

  // Bounds the memory and the watches: a run touches a handful of directories per area and
  // link.
  static constexpr size_t kMaxIndexes = 256;

  int fd_ = -1;  // the notice queue; -1 when the system has none
  bool tried_ = false;
  std::chrono::steady_clock::time_point read_at_;
  std::map<int, Index> indexes_;                    // by watch
  std::unordered_map<std::string, Alias> aliases_;  // directory path -> watch
  std::vector<char> buffer_;
};

}  // namespace quvix
