// The real file system, through POSIX calls. Names ignore ASCII case the way the stations'
// original file systems did: a path whose last component does not exist under exactly that
// name resolves to the entry that equals it ignoring case.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quvix/platform/platform.h"

namespace quvix {
namespace {

constexpr size_t kCopyBlock = 32 * 1024;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool Present(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Splits "a/b/c" into "a/" and "c"; "c" into "" and "c".
void SplitPath(const std::string& path, std::string* dir, std::string* name) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    dir->clear();
    *name = path;
  } else {
    *dir = path.substr(0, slash + 1);
    *name = path.substr(slash + 1);
  }
}

std::vector<std::string> ReadNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return names;
  while (struct dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    names.push_back(std::move(n));
  }
  ::closedir(d);
  return names;
}

// Hash and equality of names ignoring ASCII case.
struct NoCaseHash {
  size_t operator()(const std::string& s) const {
    size_t h = 14695981039346656037ull;
    for (char c : s) h = (h ^ static_cast<unsigned char>(Lower(c))) * 1099511628211ull;
    return h;
  }
};
struct NoCaseEqual {
  bool operator()(const std::string& a, const std::string& b) const {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
  }
};

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A modification time that a further change could leave as it is (a file system that keeps
// whole seconds, within the current second or the next) cannot vouch for an index.
bool TimeVouches(const struct timespec& t) {
  return t.tv_nsec != 0 || t.tv_sec + 2 < std::time(nullptr);
}

// The directory and the name of the entry a path names ("a/b/" names b in "a/").
struct Entry {
  explicit Entry(const std::string& p) : path(p) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    SplitPath(path, &dir, &name);
  }
  std::string path, dir, name;
};

// A multiset of 64-bit hashes in one array with open addressing (16 to 32 bytes an entry).
class HashBag {
 public:
  void Add(uint64_t h) {
    if ((used_ + 1) * 2 > slots_.size()) Rehash();
    size_t i = Key(h) & (slots_.size() - 1);
    while (slots_[i] > kRemoved) i = (i + 1) & (slots_.size() - 1);
    if (slots_[i] == kEmpty) ++used_;
    slots_[i] = Key(h);
    ++live_;
  }
  bool Contains(uint64_t h) const { return Find(h) != kNone; }
  void RemoveOne(uint64_t h) {
    size_t i = Find(h);
    if (i == kNone) return;
    slots_[i] = kRemoved;
    --live_;
  }

 private:
  static constexpr uint64_t kEmpty = 0, kRemoved = 1;
  static constexpr size_t kNone = static_cast<size_t>(-1);
  static uint64_t Key(uint64_t h) { return h <= kRemoved ? h + 2 : h; }

  size_t Find(uint64_t h) const {
    if (slots_.empty()) return kNone;
    for (size_t i = Key(h) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == kEmpty) return kNone;
      if (slots_[i] == Key(h)) return i;
    }
  }
  void Rehash() {
    size_t capacity = 16;
    while (capacity < (live_ + 1) * 4) capacity *= 2;
    std::vector<uint64_t> old(capacity, kEmpty);
    old.swap(slots_);
    used_ = live_ = 0;
    for (uint64_t k : old)
      if (k > kRemoved) Add(k);
  }

  std::vector<uint64_t> slots_;
  size_t used_ = 0;  // slots not empty (live or removed)
  size_t live_ = 0;
};

// Looking up a name that does not exist under exactly that spelling means reading its whole
// directory for a variant in another letter case, and a toss makes several such lookups per
// TIC in directories that hold thousands of files. DirIndexes keeps, for the directories read
// so (by device and inode), the hashes of their names ignoring case; the names themselves are
// kept only for a directory where a variant was found. An index is used only while its
// directory's modification time is the one it was read or last updated at, so entries that
// other programs add or remove are seen; the changes made through this disk are applied to it.
class DirIndexes {
 public:
  using Key = std::pair<dev_t, ino_t>;

  // The entry of dir (a directory path, "" for the working directory) that equals name
  // ignoring case and comes first in listing order; "" when there is none.
  std::string FirstNoCase(const std::string& dir, const std::string& name) {
    std::lock_guard<std::mutex> lock(mu_);
    struct stat st;
    if (::stat(DirArg(dir), &st) != 0) return "";
    const Key key{st.st_dev, st.st_ino};
    auto it = indexes_.find(key);
    if (it == indexes_.end() || !Current(it->second, st)) {
      if (it != indexes_.end()) indexes_.erase(it);
      if (!TimeVouches(st.st_mtim)) return First(Read(dir, st, true), name);
      if (indexes_.size() >= kMaxIndexes) indexes_.clear();
      it = indexes_.emplace(key, Read(dir, st, false)).first;
    }
    Index& index = it->second;
    if (!index.hashes.Contains(NoCaseHash{}(name))) return "";
    if (!index.full) index = Read(dir, st, true);
    return First(index, name);
  }

  // Taken before a change of the entry: whether its directory's index is current and whether
  // the entry exists.
  struct Pending {
    bool current = false;
    bool existed = false;
    Key key{};
  };
  Pending Before(const Entry& e) {
    std::lock_guard<std::mutex> lock(mu_);
    Pending p;
    struct stat st;
    if (::stat(DirArg(e.dir), &st) != 0) return p;
    p.key = Key{st.st_dev, st.st_ino};
    auto it = indexes_.find(p.key);
    p.current = it != indexes_.end() && Current(it->second, st);
    p.existed = Present(e.path);
    return p;
  }

  // After the change (whether it worked or not): the index follows what became of the entry.
  void After(const Pending& p, const Entry& e) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = indexes_.find(p.key);
    if (it == indexes_.end()) return;
    Index& index = it->second;
    struct stat st;
    if (!p.current || ::stat(DirArg(e.dir), &st) != 0) {
      indexes_.erase(it);
      return;
    }
    const bool exists = Present(e.path);
    if (exists == p.existed) {
      // No change of this entry: any other change is someone else's.
      if (!SameTime(index.mtime, st.st_mtim)) indexes_.erase(it);
      return;
    }
    if (!TimeVouches(st.st_mtim)) {
      indexes_.erase(it);
      return;
    }
    const uint64_t h = NoCaseHash{}(e.name);
    if (index.full) {
      auto [first, last] = index.names.equal_range(e.name);
      auto at = std::find(first, last, e.name);
      if (exists && at == last) index.names.insert(e.name);
      if (!exists && at != last) index.names.erase(at);
    }
    if (exists) {
      index.hashes.Add(h);
    } else {
      index.hashes.RemoveOne(h);
    }
    index.mtime = st.st_mtim;
  }

 private:
  using Names = std::unordered_multiset<std::string, NoCaseHash, NoCaseEqual>;
  struct Index {
    struct timespec mtime {};
    std::chrono::steady_clock::time_point read_at;
    HashBag hashes;     // of every entry
    bool full = false;  // names holds every entry as well
    Names names;
  };

  // The index of dir as it is now; st is dir's status taken before.
  static Index Read(const std::string& dir, const struct stat& st, bool full) {
    Index index;
    index.mtime = st.st_mtim;
    index.read_at = std::chrono::steady_clock::now();
    index.full = full;
    std::vector<std::string> names = ReadNames(dir);
    for (const std::string& n : names) index.hashes.Add(NoCaseHash{}(n));
    if (full) {
      index.names.reserve(names.size());
      for (std::string& n : names) index.names.insert(std::move(n));
    }
    return index;
  }

  // A file system stamps times from a clock that ticks every few milliseconds, so a change by
  // another program in the same tick as one made here leaves the time as it was; reading the
  // directory afresh every second bounds how long such a change goes unseen.
  static bool Current(const Index& index, const struct stat& st) {
    return SameTime(index.mtime, st.st_mtim) &&
           std::chrono::steady_clock::now() - index.read_at < std::chrono::seconds(1);
  }
  // Bounds the memory: a run touches a handful of directories per area and link.
  static constexpr size_t kMaxIndexes = 256;

  static const char* DirArg(const std::string& dir) { return dir.empty() ? "." : dir.c_str(); }

  static std::string First(const Index& index, const std::string& name) {
    auto [first, last] = index.names.equal_range(name);
    std::string best;
    for (auto it = first; it != last; ++it)
      if (best.empty() || ListingLess(*it, best)) best = *it;
    return best;
  }

  std::mutex mu_;
  std::map<Key, Index> indexes_;
};

bool IsHiddenName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.find_last_of('/');
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

class PosixInputFile : public InputFile {
 public:
  explicit PosixInputFile(int fd) : fd_(fd) {}
  ~PosixInputFile() override { ::close(fd_); }
  long Read(char* buf, size_t n) override {
    for (;;) {
      ssize_t r = ::read(fd_, buf, n);
      if (r < 0 && errno == EINTR) continue;
      return static_cast<long>(r);
    }
  }

 private:
  int fd_;
};

class PosixOutputFile : public OutputFile {
 public:
  PosixOutputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixOutputFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  Status Write(std::string_view data) override {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
      ssize_t w = ::write(fd_, p, left);
      if (w < 0) {
        if (errno == EINTR) continue;
        return PosixError("write", path_, errno);
      }
      p += w;
      left -= static_cast<size_t>(w);
    }
    return Status::Ok();
  }
  Status Sync() override {
    if (::fsync(fd_) != 0) return PosixError("fsync", path_, errno);
    return Status::Ok();
  }
  Status Close() override {
    int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) return PosixError("close", path_, errno);
    return Status::Ok();
  }

 private:
  int fd_;
  std::string path_;
};

// Copies the bytes of one open file to another: copy_file_range first, a read/write loop
// through a 32 KiB buffer where the kernel cannot do it.
Status CopyBytes(int in, int out, const std::string& to) {
  bool use_range = true;
  for (;;) {
    if (use_range) {
      ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n > 0) continue;
      if (n == 0) return Status::Ok();
      if (errno == EINTR) continue;
      if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
          errno == EBADF || errno == EPERM) {
        use_range = false;
        continue;
      }
      return PosixError("copy", to, errno);
    }
    std::vector<char> buf(kCopyBlock);
    for (;;) {
      ssize_t r = ::read(in, buf.data(), buf.size());
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return PosixError("read", to, errno);
      if (r == 0) return Status::Ok();
      const char* p = buf.data();
      size_t left = static_cast<size_t>(r);
      while (left > 0) {
        ssize_t w = ::write(out, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return PosixError("write", to, errno);
        p += w;
        left -= static_cast<size_t>(w);
      }
    }
  }
}

// A change of entries kept in step with the directory indexes: construct it before the change
// (naming every entry it may add or remove), destroy it after.
class Changing {
 public:
  Changing(DirIndexes& index, std::initializer_list<std::string> paths) : index_(index) {
    for (const std::string& p : paths) entries_.emplace_back(p);
    for (const Entry& e : entries_) pending_.push_back(index_.Before(e));
  }
  ~Changing() {
    for (size_t i = 0; i < entries_.size(); ++i) index_.After(pending_[i], entries_[i]);
  }
  Changing(const Changing&) = delete;
  Changing& operator=(const Changing&) = delete;

 private:
  DirIndexes& index_;
  std::vector<Entry> entries_;
  std::vector<DirIndexes::Pending> pending_;
};

class PosixDiskImpl : public Disk {
 public:
  std::string Resolve(const std::string& path) override {
    if (path.empty() || Present(path)) return path;
    std::string trimmed = path;
    bool slash = false;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
      trimmed.pop_back();
      slash = true;
    }
    if (slash && Present(trimmed)) return path;
    std::string dir, name;
    SplitPath(trimmed, &dir, &name);
    if (name.empty()) return path;
    std::string best = index_.FirstNoCase(dir, name);
    if (best.empty()) return path;
    return dir + best + (slash ? "/" : "");
  }

  std::vector<std::string> List(const std::string& dir, const std::string& mask) override {
    std::vector<std::string> names = ReadNames(dir.empty() ? dir : Resolve(dir));
    std::vector<std::string> out;
    out.reserve(names.size());
    for (std::string& n : names)
      if (DosMaskMatch(n, mask)) out.push_back(std::move(n));
    std::sort(out.begin(), out.end(), ListingLess);
    return out;
  }

  bool Stat(const std::string& path, FileInfo* info) override {
    struct stat st;
    if (::stat(Resolve(path).c_str(), &st) != 0) return false;
    info->is_dir = S_ISDIR(st.st_mode);
    info->is_regular = S_ISREG(st.st_mode);
    info->size = static_cast<uint64_t>(st.st_size);
    info->mtime = st.st_mtime;
    info->mode = st.st_mode & 07777;
    info->device = static_cast<uint64_t>(st.st_dev);
    info->inode = static_cast<uint64_t>(st.st_ino);
    return true;
  }

  bool IsSymlink(const std::string& path) override {
    struct stat st;
    return ::lstat(Resolve(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }

  int FileClass(const std::string& path) override {
    std::string real = Resolve(path);
    struct stat st;
    if (::stat(real.c_str(), &st) != 0) return 0;
    bool hidden = IsHiddenName(real);
    bool writable = (st.st_mode & S_IWUSR) != 0;
    if (S_ISREG(st.st_mode)) {
      if (!hidden) return writable ? 1 : 2;
      return writable ? 4 : 10;
    }
    if (S_ISDIR(st.st_mode)) return (!hidden && writable) ? 7 : 10;
    return 5;
  }

  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    int fd = ::open(Resolve(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<PosixInputFile>(fd);
  }

  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode,
                                        Status* error) override {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    std::string real = Resolve(path);
    switch (mode) {
      case WriteMode::kTruncate:
        flags |= O_TRUNC;
        break;
      case WriteMode::kAppend:
        flags |= O_APPEND;
        break;
      case WriteMode::kExclusive:
        // A namesake in another letter case counts as taken.
        if (Present(real)) {
          if (error) *error = PosixError("create", path, EEXIST);
          return nullptr;
        }
        real = path;
        flags |= O_EXCL;
        break;
    }
    Changing changing(index_, {real});
    int fd = ::open(real.c_str(), flags, 0666);
    if (fd < 0) {
      if (error) *error = PosixError("open", path, errno);
      return nullptr;
    }
    return std::make_unique<PosixOutputFile>(fd, real);
  }

  Status Rename(const std::string& from, const std::string& to) override {
    std::string src = Resolve(from), dst = Resolve(to);
    Changing changing(index_, {src, dst});
    if (::rename(src.c_str(), dst.c_str()) != 0) return PosixError("rename", from, errno);
    return Status::Ok();
  }

  Status RenameExact(const std::string& from, const std::string& to) override {
    std::string src = Resolve(from);
    Changing changing(index_, {src, to});
    if (::rename(src.c_str(), to.c_str()) != 0) return PosixError("rename", from, errno);
    return Status::Ok();
  }

  Status RenameNoReplace(const std::string& from, const std::string& to) override {
    std::string src = Resolve(from);
    if (Present(Resolve(to))) return PosixError("rename", to, EEXIST);
    Changing changing(index_, {src, to});
    if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
      return Status::Ok();
    if (errno != EINVAL && errno != ENOSYS) return PosixError("rename", from, errno);
    // File systems without RENAME_NOREPLACE: a hard link claims the name atomically.
    if (::link(src.c_str(), to.c_str()) != 0) return PosixError("rename", from, errno);
    ::unlink(src.c_str());
    return Status::Ok();
  }

  Status HardLink(const std::string& from, const std::string& to) override {
    Changing changing(index_, {to});
    if (::link(Resolve(from).c_str(), to.c_str()) != 0) return PosixError("link", from, errno);
    return Status::Ok();
  }

  Status CopyFile(const std::string& from, const std::string& to, bool sync) override {
    std::string src = Resolve(from), dst = Resolve(to);
    int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return PosixError("open", from, errno);
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
      int err = errno ? errno : EINVAL;
      ::close(in);
      return PosixError("copy", from, err);
    }
    Changing changing(index_, {dst});
    int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
      int err = errno;
      ::close(in);
      return PosixError("create", to, err);
    }
    Status s = CopyBytes(in, out, to);
    if (s.ok()) {
      struct timespec times[2] = {st.st_atim, st.st_mtim};
      if (::futimens(out, times) != 0) s = PosixError("time", to, errno);
    }
    if (s.ok() && sync && ::fsync(out) != 0) s = PosixError("fsync", to, errno);
    if (::close(out) != 0 && s.ok()) s = PosixError("close", to, errno);
    ::close(in);
    if (!s.ok()) ::unlink(dst.c_str());
    return s;
  }

  Status Remove(const std::string& path) override {
    std::string real = Resolve(path);
    Changing changing(index_, {real});
    if (::unlink(real.c_str()) != 0) return PosixError("delete", path, errno);
    return Status::Ok();
  }

  Status MakeDir(const std::string& path) override {
    std::string real = Resolve(path);
    Changing changing(index_, {real});
    if (::mkdir(real.c_str(), 0777) == 0) return Status::Ok();
    int err = errno;
    struct stat st;
    if (err == EEXIST && ::stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Status::Ok();
    return PosixError("mkdir", path, err);
  }

  Status SetModTime(const std::string& path, int64_t mtime) override {
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(mtime);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, Resolve(path).c_str(), times, 0) != 0)
      return PosixError("time", path, errno);
    return Status::Ok();
  }

  Status SetMode(const std::string& path, unsigned mode) override {
    if (::chmod(Resolve(path).c_str(), mode) != 0) return PosixError("chmod", path, errno);
    return Status::Ok();
  }

  Status ChangeDir(const std::string& path) override {
    if (::chdir(Resolve(path).c_str()) != 0) return PosixError("chdir", path, errno);
    return Status::Ok();
  }

  std::string CurrentDir() override {
    std::vector<char> buf(4096);
    for (;;) {
      if (::getcwd(buf.data(), buf.size()) != nullptr) break;
      if (errno != ERANGE) return "./";
      buf.resize(buf.size() * 2);
    }
    std::string dir = buf.data();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
  }

  int RunCommand(const std::string& command) override {
    std::fflush(stdout);
    int rc = std::system(command.c_str());
    if (rc == -1) return 127;
    if (WIFEXITED(rc)) return WEXITSTATUS(rc);
    if (WIFSIGNALED(rc)) return 128 + WTERMSIG(rc);
    return 1;
  }

 private:
  DirIndexes index_;
};

}  // namespace

Disk& PosixDisk() {
  static PosixDiskImpl disk;
  return disk;
}

}  // namespace quvix
