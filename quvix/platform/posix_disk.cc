// The real file system, through POSIX calls (posix_disk.h).
#include "quvix/platform/posix_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "quvix/platform/dir_index.h"
#include "quvix/platform/platform.h"

namespace quvix {
namespace {

constexpr size_t kCopyBlock = 32 * 1024;
// RemoveAll: the most threads that remove at once, and the fewest removals worth a thread.
constexpr size_t kRemoveThreads = 8;
constexpr size_t kRemovesPerThread = 16;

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

bool IsHiddenName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.find_last_of('/');
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

void FillInfo(const struct stat& st, FileInfo* info) {
  info->is_dir = S_ISDIR(st.st_mode);
  info->is_regular = S_ISREG(st.st_mode);
  info->is_link = S_ISLNK(st.st_mode);
  info->size = static_cast<uint64_t>(st.st_size);
  info->mtime = st.st_mtime;
  info->mode = st.st_mode & 07777;
  info->device = static_cast<uint64_t>(st.st_dev);
  info->inode = static_cast<uint64_t>(st.st_ino);
  info->ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

class PosixInputFile : public InputFile {
 public:
  PosixInputFile(int fd, const struct stat& st) : fd_(fd) { FillInfo(st, &info_); }
  ~PosixInputFile() override { ::close(fd_); }
  long Read(char* buf, size_t n) override {
    if (at_end_) return 0;
    for (;;) {
      ssize_t r = ::read(fd_, buf, n);
      if (r < 0 && errno == EINTR) continue;
      if (r > 0) {
        read_ += static_cast<uint64_t>(r);
        // A regular file that gave fewer bytes than asked for, and all it had when it was
        // opened, is at its end: the read that would return 0 is left out.
        if (info_.is_regular && static_cast<size_t>(r) < n && read_ >= info_.size) at_end_ = true;
      }
      return static_cast<long>(r);
    }
  }
  bool Info(FileInfo* info) override {
    *info = info_;
    return true;
  }
  bool ReadsAt() const override { return info_.is_regular; }
  long ReadAt(char* buf, size_t n, uint64_t offset) override {
    for (;;) {
      ssize_t r = ::pread(fd_, buf, n, static_cast<off_t>(offset));
      if (r < 0 && errno == EINTR) continue;
      return static_cast<long>(r);
    }
  }

 private:
  int fd_;
  FileInfo info_;
  uint64_t read_ = 0;
  bool at_end_ = false;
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
  Status Truncate(uint64_t size) override {
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) return PosixError("truncate", path_, errno);
    }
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

// The exit code of a finished child as the programs see it: its status, 128 + the signal that
// ended it.
int ExitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// An unlinked temporary file (in TMPDIR, else /tmp) that takes what a command writes; -1 when
// none can be made. A file rather than a pipe: a job the command leaves running in the
// background may go on writing without ever blocking the run or being killed by SIGPIPE.
int OutputCatcher() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quvix-output-XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(pattern.c_str());
  return fd;
}

// The first kCommandOutputRoom bytes of the catcher.
std::string CaughtOutput(int fd) {
  std::string out(kCommandOutputRoom, '\0');
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t r = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  out.resize(got);
  return out;
}

// /bin/sh -c command, waited for, the way system(3) runs it (the caller ignores SIGINT and
// SIGQUIT meanwhile and blocks SIGCHLD; the child gets their defaults and the caller's mask),
// but in dir: the child changes to it before the shell starts, so the program's own directory
// never changes. 127 when the shell cannot be started or dir cannot be entered. The child reads
// /dev/null and writes into a catcher, whose start goes into *output; without a catcher it
// writes into /dev/null.
int RunShell(const std::string& command, const std::string& dir, std::string* output) {
  struct sigaction ignore {
  }, old_int{}, old_quit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);
  sigset_t child, old_mask;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &child, &old_mask);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attr);
  if (!dir.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const int catcher = OutputCatcher();
  if (catcher >= 0) {
    ::posix_spawn_file_actions_adddup2(&actions, catcher, STDOUT_FILENO);
  } else {
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  sigset_t defaults;
  sigemptyset(&defaults);
  if (old_int.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
  if (old_quit.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
  ::posix_spawnattr_setsigdefault(&attr, &defaults);
  ::posix_spawnattr_setsigmask(&attr, &old_mask);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::string shell = "sh", flag = "-c", line = command;
  char* argv[] = {shell.data(), flag.data(), line.data(), nullptr};
  pid_t pid = -1;
  int code = 127;
  if (::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ) == 0) {
    int status = 0;
    pid_t waited;
    do {
      waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited == pid) code = ExitCode(status);
  }
  ::posix_spawnattr_destroy(&attr);
  ::posix_spawn_file_actions_destroy(&actions);
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  output->clear();
  if (catcher >= 0) {
    *output = CaughtOutput(catcher);
    ::close(catcher);
  }
  return code;
}

class PosixDiskImpl : public Disk {
 public:
  explicit PosixDiskImpl(const RealDiskOptions& options) : quick_(options.quick_lookups) {}

  std::string Resolve(const std::string& path) override { return Find(path).given; }

  std::vector<std::string> List(const std::string& dir, const std::string& mask) override {
    return ListNames(dir, mask).ToVector();
  }

  NameList ListNames(const std::string& dir, const std::string& mask) override {
    NameList names;
    const std::string path = dir.empty() ? Abs(dir) : Find(dir).abs;
    const int dirfd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return names;
    (void)EachEntry(dirfd, [&](const char* name) {
      if (DosMaskMatch(name, mask)) names.Add(name);
    });
    names.Sort();
    return names;
  }

  std::vector<ListedEntry> ListKinds(const std::string& dir, const std::string& mask) override {
    std::vector<ListedEntry> entries;
    const std::string path = dir.empty() ? Abs(dir) : Find(dir).abs;
    const int dirfd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return entries;
    (void)EachTypedEntry(dirfd, [&](const char* name, unsigned char type) {
      if (DosMaskMatch(name, mask)) entries.push_back({name, KindOf(type)});
    });
    std::sort(entries.begin(), entries.end(), [](const ListedEntry& a, const ListedEntry& b) {
      return ListingLess(a.name, b.name);
    });
    return entries;
  }

  static EntryKind KindOf(unsigned char type) {
    switch (type) {
      case DT_REG:
        return EntryKind::kRegular;
      case DT_DIR:
        return EntryKind::kDirectory;
      case DT_LNK:
        return EntryKind::kSymlink;
      case DT_UNKNOWN:
        return EntryKind::kUnknown;
      default:
        return EntryKind::kOther;
    }
  }

  bool Stat(const std::string& path, FileInfo* info) override {
    Found f;
    struct stat st;
    if (!OnExisting(path, &f, [&](const std::string& p) { return ::stat(p.c_str(), &st) == 0; }))
      return false;
    FillInfo(st, info);
    return true;
  }

  // The exact spelling is looked at first (one lstat); only a miss asks the index for a
  // variant in another letter case.
  bool StatNoFollow(const std::string& path, FileInfo* info) override {
    Found f;
    struct stat st;
    if (!OnExisting(path, &f, [&](const std::string& p) { return ::lstat(p.c_str(), &st) == 0; }))
      return false;
    FillInfo(st, info);
    return true;
  }

  bool IsSymlink(const std::string& path) override {
    const Found f = Find(path);
    struct stat st;
    return !f.absent && ::lstat(f.abs.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }

  int FileClass(const std::string& path) override {
    const Found f = Find(path);
    struct stat st;
    if (f.absent || ::stat(f.abs.c_str(), &st) != 0) return 0;
    bool hidden = IsHiddenName(f.given);
    bool writable = (st.st_mode & S_IWUSR) != 0;
    if (S_ISREG(st.st_mode)) {
      if (!hidden) return writable ? 1 : 2;
      return writable ? 4 : 10;
    }
    if (S_ISDIR(st.st_mode)) return (!hidden && writable) ? 7 : 10;
    return 5;
  }

  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    Found f;
    int fd = -1;
    auto open = [&fd](const std::string& p) {
      return (fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC)) >= 0;
    };
    if (!OnExisting(path, &f, open)) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<PosixInputFile>(fd, st);
  }

  // One open that follows no link and does not wait for a fifo's writer, and the fstat of what
  // it opened: no look at the path beforehand that the file could be swapped after.
  std::unique_ptr<InputFile> OpenRegular(const std::string& path, Status* error) override {
    auto refuse = [&](Status why) -> std::unique_ptr<InputFile> {
      if (error) *error = std::move(why);
      return nullptr;
    };
    Found f;
    int fd = -1;
    auto open = [&fd](const std::string& p) {
      return (fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)) >= 0;
    };
    if (!OnExisting(path, &f, open)) {
      if (errno == ELOOP) {
        return refuse(Status::Error("open (" + path + "): not a regular file", kNotRegularFile));
      }
      return refuse(PosixError("open", path, errno));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return refuse(Status::Error("open (" + path + "): not a regular file", kNotRegularFile));
    }
    return std::make_unique<PosixInputFile>(fd, st);
  }

  // The file is opened without following a link and checked by its fstat, so nothing swapped
  // in under its name is written to.
  Status Overwrite(const std::string& path, const FileInfo& identity,
                   std::string_view text) override {
    auto refused = [&path] {
      return Status::Error("overwrite (" + path + "): not the file it was", kNotRegularFile);
    };
    Found f;
    int fd = -1;
    auto open = [&fd](const std::string& p) {
      return (fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)) >= 0;
    };
    if (!OnExisting(path, &f, open))
      return errno == ELOOP ? refused() : PosixError("open", path, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        st.st_uid != ::geteuid() || static_cast<uint64_t>(st.st_dev) != identity.device ||
        static_cast<uint64_t>(st.st_ino) != identity.inode) {
      ::close(fd);
      return refused();
    }
    Status done = Status::Ok();
    if ((st.st_mode & 07777) != private_mode_ && ::fchmod(fd, private_mode_) != 0) {
      done = PosixError("chmod", path, errno);
    }
    for (size_t at = 0; done.ok() && at < text.size();) {
      ssize_t w = ::pwrite(fd, text.data() + at, text.size() - at, static_cast<off_t>(at));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) done = PosixError("write", path, errno);
      if (w > 0) at += static_cast<size_t>(w);
    }
    if (done.ok() && static_cast<uint64_t>(st.st_size) > text.size() &&
        ::ftruncate(fd, static_cast<off_t>(text.size())) != 0) {
      done = PosixError("truncate", path, errno);
    }
    if (::close(fd) != 0 && done.ok()) done = PosixError("close", path, errno);
    return done;
  }

  Status ReadError(const std::string& path) override {
    const Found f = Find(path);
    if (f.absent) return PosixError("open", path, ENOENT);
    // Non-blocking, so that a fifo cannot hang the question.
    int fd = ::open(f.abs.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return PosixError("open", path, errno);
    ::close(fd);
    return Status::Ok();
  }

  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode,
                                        Status* error) override {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    mode_t bits = 0666;
    // The open finds or makes the exact spelling itself; only a variant needs the index.
    Found f = Find(path, /*probe=*/false);
    switch (mode) {
      case WriteMode::kTruncate:
        flags |= O_TRUNC;
        break;
      case WriteMode::kAppend:
        flags |= O_APPEND;
        break;
      case WriteMode::kAppendNoLink:
        flags |= O_APPEND | O_NOFOLLOW;
        break;
      case WriteMode::kExclusivePrivate:
        bits = kPrivateFileBits;
        [[fallthrough]];
      case WriteMode::kExclusive:
        // A namesake in another letter case counts as taken.
        if (f.variant && Present(f.abs)) {
          if (error) *error = PosixError("create", path, EEXIST);
          return nullptr;
        }
        f = Exact(path);
        flags |= O_EXCL | O_NOFOLLOW;
        break;
    }
    int fd = ::open(f.abs.c_str(), flags, bits);
    if (fd < 0) {
      if (error) *error = PosixError(errno == EEXIST ? "create" : "open", path, errno);
      return nullptr;
    }
    Added(f);
    return std::make_unique<PosixOutputFile>(fd, f.given);
  }

  Status Rename(const std::string& from, const std::string& to) override {
    const Found dst = Exact(to);
    Found src;
    auto rename = [&dst](const std::string& p) {
      return ::rename(p.c_str(), dst.abs.c_str()) == 0;
    };
    if (!OnExisting(from, &src, rename)) return PosixError("rename", from, errno);
    Removed(src);
    Added(dst);
    return Status::Ok();
  }

  Status RenameNoReplace(const std::string& from, const std::string& to) override {
    const Found taken = Find(to, /*probe=*/false);
    const Found dst = Exact(to);
    if (taken.variant) {
      if (Present(taken.abs)) return PosixError("rename", to, EEXIST);
    }
    // A file system without RENAME_NOREPLACE: a hard link claims the name atomically.
    auto rename = [&](const std::string& p) {
      if (::renameat2(AT_FDCWD, p.c_str(), AT_FDCWD, dst.abs.c_str(), RENAME_NOREPLACE) == 0)
        return true;
      if (errno != EINVAL && errno != ENOSYS) return false;
      if (::link(p.c_str(), dst.abs.c_str()) != 0) return false;
      ::unlink(p.c_str());
      return true;
    };
    Found src;
    if (!OnExisting(from, &src, rename)) {
      if (errno == EEXIST) return PosixError("rename", to, EEXIST);
      return PosixError("rename", from, errno);
    }
    Removed(src);
    Added(dst);
    return Status::Ok();
  }

  Status HardLink(const std::string& from, const std::string& to) override {
    const Found src = Find(from), dst = Exact(to);
    if (::link(src.abs.c_str(), dst.abs.c_str()) != 0) return PosixError("link", from, errno);
    Added(dst);
    return Status::Ok();
  }

  Status CopyFile(const std::string& from, const std::string& to, bool sync) override {
    const Found src = Find(from), dst = Find(to);
    int in = src.absent ? -1 : ::open(src.abs.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return PosixError("open", from, src.absent ? ENOENT : errno);
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
      int err = errno ? errno : EINVAL;
      ::close(in);
      return PosixError("copy", from, err);
    }
    // A copy is readable by no more users than its source, as the source moved by a rename
    // would be: a TIC that holds a password stays private on another file system too.
    int out = CreateReplacing(dst.abs, st.st_mode & 0666);
    if (out < 0) {
      int err = errno;
      ::close(in);
      return PosixError("create", to, err);
    }
    Added(dst);
    Status s = CopyBytes(in, out, to);
    if (s.ok()) {
      struct timespec times[2] = {st.st_atim, st.st_mtim};
      if (::futimens(out, times) != 0) s = PosixError("time", to, errno);
    }
    if (s.ok() && sync && ::fsync(out) != 0) s = PosixError("fsync", to, errno);
    if (::close(out) != 0 && s.ok()) s = PosixError("close", to, errno);
    ::close(in);
    if (!s.ok() && ::unlink(dst.abs.c_str()) == 0) Removed(dst);
    return s;
  }

  Status Remove(const std::string& path) override {
    Found f;
    auto unlink = [](const std::string& p) { return ::unlink(p.c_str()) == 0; };
    if (!OnExisting(path, &f, unlink)) return PosixError("delete", path, errno);
    Removed(f);
    return Status::Ok();
  }

  std::vector<Status> RemoveAll(const std::vector<std::string>& paths) override {
    std::vector<Status> results(paths.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
      for (size_t i; (i = next++) < paths.size();) results[i] = Remove(paths[i]);
    };
    std::vector<std::thread> helpers;
    const size_t wanted = std::min(kRemoveThreads, paths.size() / kRemovesPerThread);
    for (size_t t = 1; t < wanted; ++t) {
      try {
        helpers.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // the threads there are do the rest
      }
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    return results;
  }

  Status MakeDir(const std::string& path) override {
    const Found f = Find(path);
    if (::mkdir(f.abs.c_str(), 0777) == 0) {
      Added(f);
      return Status::Ok();
    }
    int err = errno;
    struct stat st;
    if (err == EEXIST && ::stat(f.abs.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      return Status::Ok();
    return PosixError("mkdir", path, err);
  }

  Status SyncFileSystem(const std::string& path) override {
    return SyncThrough(path, "syncfs", [](int fd) { return ::syncfs(fd) == 0; });
  }

  Status SyncDir(const std::string& dir) override {
    return SyncThrough(dir, "fsync", [](int fd) { return ::fsync(fd) == 0; });
  }

  Status MakeNewDir(const std::string& path) override {
    const Found f = Exact(path);
    if (::mkdir(f.abs.c_str(), 0700) != 0) return PosixError("mkdir", path, errno);
    Added(f);
    return Status::Ok();
  }

  Status RemoveDir(const std::string& path) override {
    const Found f = Exact(path);
    if (::rmdir(f.abs.c_str()) != 0) return PosixError("rmdir", path, errno);
    Removed(f);
    return Status::Ok();
  }

  Status SetModTime(const std::string& path, int64_t mtime) override {
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(mtime);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, Find(path).abs.c_str(), times, 0) != 0)
      return PosixError("time", path, errno);
    return Status::Ok();
  }

  Status SetMode(const std::string& path, unsigned mode) override {
    if (::chmod(Find(path).abs.c_str(), mode) != 0) return PosixError("chmod", path, errno);
    return Status::Ok();
  }

  // Opens the directory path names (or, for a file, the file) and makes call on it; the
  // system's reason, named after what, when either fails.
  Status SyncThrough(const std::string& path, const char* what,
                     const std::function<bool(int)>& call) {
    const std::string abs = path.empty() ? Abs(path) : Find(path).abs;
    const int fd = ::open(abs.empty() ? "." : abs.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return PosixError("open", path, errno);
    Status s = call(fd) ? Status::Ok() : PosixError(what, path, errno);
    ::close(fd);
    return s;
  }

  // A new file at abs: an entry there (a file of another name's inode, a planted link) is
  // unlinked first, so the copy never writes into what the name pointed at. -1 with errno.
  static int CreateReplacing(const std::string& abs, mode_t bits) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    for (int attempt = 0; attempt < 3; ++attempt) {
      const int fd = ::open(abs.c_str(), kFlags, bits);
      if (fd >= 0 || errno != EEXIST) return fd;
      if (::unlink(abs.c_str()) != 0 && errno != ENOENT) return -1;
    }
    errno = EEXIST;
    return -1;
  }

  int RunCommand(const std::string& command, const std::string& dir, std::string* output) override {
    std::fflush(stdout);
    const int rc = RunShell(command, dir, output);
    {
      // What the command made or removed is seen by the next lookup.
      std::lock_guard<std::mutex> lock(mu_);
      index_.Refresh();
    }
    return rc;
  }

 private:
  // A path as the calls take it.
  struct Found {
    std::string given;     // as the caller wrote it, the last component resolved
    std::string abs;       // the same, absolute
    std::string dir;       // the absolute directory of the entry (a key of the indexes)
    std::string name;      // the entry's name in dir ("" for the root)
    bool absent = false;   // known not to exist in any letter case
    bool variant = false;  // the last component was resolved to another letter case
  };

  // A relative path is taken from the process's directory (start-up's; the commands give
  // absolute paths).
  static std::string Abs(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    return WorkingDirectory() + path;
  }

  // The directory part of an absolute path, with runs of '/' and "/./" folded, so that the
  // usual spellings of one directory share one key.
  static std::string DirKey(const std::string& abs_dir) {
    std::string key;
    key.reserve(abs_dir.size() + 1);
    for (size_t i = 0; i < abs_dir.size(); ++i) {
      const char c = abs_dir[i];
      if (c == '/' && !key.empty() && key.back() == '/') continue;
      if (c == '.' && !key.empty() && key.back() == '/' &&
          (i + 1 == abs_dir.size() || abs_dir[i + 1] == '/')) {
        continue;
      }
      key.push_back(c);
    }
    if (key.empty() || key.back() != '/') key.push_back('/');
    return key;
  }

  // The path taken exactly as written.
  Found Exact(const std::string& path) {
    Found f;
    f.given = path;
    f.abs = Abs(path);
    std::string trimmed = f.abs;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    std::string dir;
    SplitPath(trimmed, &dir, &f.name);
    // Without a known process directory a relative name stays relative and is not indexed.
    if (!f.abs.empty() && f.abs[0] == '/') f.dir = DirKey(dir);
    return f;
  }

  // Makes call (on an absolute path; false with errno set when it fails) on the exact spelling
  // first, so that a name there as written needs no lookup (in a directory too large for its
  // index a lookup costs looks at the disk); only when that finds nothing, on the entry that
  // equals the name ignoring case, if there is one. *used: the path the call was last made on.
  bool OnExisting(const std::string& path, Found* used,
                  const std::function<bool(const std::string&)>& call) {
    *used = Exact(path);
    if (call(used->abs)) return true;
    if (errno != ENOENT) return false;
    // The exact spelling was just found missing: only a variant is asked for.
    Found f = Find(path, /*probe=*/false);
    if (!f.variant) {
      errno = ENOENT;
      return false;
    }
    *used = std::move(f);
    return call(used->abs);
  }

  // The path with its last component resolved ignoring case, from the index of its directory
  // (a directory without one is read, and from then on watched). Entries that other programs
  // add reach the index within DirIndexes::kNoticeDelayMillis; a name the index lacks in
  // every case costs one lstat of the exact spelling, unless lookups are quick. Where no
  // index can be had, one lstat probes the exact spelling and a reading of the directory
  // looks for a variant.
  // Without probe (for a call that finds the exact spelling by itself: an open that creates,
  // a rename onto the name) the exact spelling need not be known, and absent is not set.
  Found Find(const std::string& path, bool probe = true) {
    Found f = Exact(path);
    if (f.dir.empty() || f.name.empty() || f.name == "." || f.name == "..") return f;
    const bool slash = f.abs.size() > 1 && f.abs.back() == '/';
    DirIndexes::Lookup l;
    {
      std::unique_lock<std::mutex> lock(mu_);
      // The looks at the disk that the lookup needs are made without the lock.
      const DirIndexes::Prober present = [&lock](const std::string& p) {
        lock.unlock();
        const bool there = Present(p);
        lock.lock();
        return there;
      };
      l = index_.Find(f.dir, f.name, probe, present);
    }
    switch (l.answer) {
      case DirIndexes::Answer::kExact:
        return f;
      case DirIndexes::Answer::kAbsent:
        if (probe && !quick_ && !l.probed &&
            (Present(f.abs) || (slash && Present(f.dir + f.name)))) {
          return f;  // made by another program since the index last heard of the directory
        }
        f.absent = probe;
        return f;
      case DirIndexes::Answer::kUnknown:
        if (probe && (Present(f.abs) || (slash && Present(f.dir + f.name)))) return f;
        l.variant = DirIndexes::ScanForVariant(f.dir, f.name);
        if (l.variant.empty()) {
          f.absent = probe;
          return f;
        }
        break;
      case DirIndexes::Answer::kVariant:
        break;
    }
    // Only the last component changes: the given and the absolute form end alike.
    std::string given = path, abs = f.abs;
    while (given.size() > 1 && given.back() == '/') {
      given.pop_back();
      abs.pop_back();
    }
    given.resize(given.size() - f.name.size());
    abs.resize(abs.size() - f.name.size());
    f.given = given + l.variant + (slash ? "/" : "");
    f.abs = abs + l.variant + (slash ? "/" : "");
    f.name = l.variant;
    f.variant = true;
    return f;
  }

  void Added(const Found& f) {
    if (f.dir.empty() || f.name.empty()) return;
    std::lock_guard<std::mutex> lock(mu_);
    index_.Added(f.dir, f.name);
  }
  void Removed(const Found& f) {
    if (f.dir.empty() || f.name.empty()) return;
    std::lock_guard<std::mutex> lock(mu_);
    index_.Removed(f.dir, f.name);
  }

  // The permission bits of a file this process creates with the given bits (less the umask).
  static unsigned CreateMode(unsigned bits) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return bits & ~static_cast<unsigned>(mask);
  }

  const bool quick_;  // a name missing from an index is taken as missing
  const unsigned private_mode_ = CreateMode(kPrivateFileBits);
  std::mutex mu_;  // guards index_ only (posix_disk.h)
  DirIndexes index_;
};

}  // namespace

std::unique_ptr<Disk> MakeRealDisk(const RealDiskOptions& options) {
  return std::make_unique<PosixDiskImpl>(options);
}

Disk& PosixDisk() {
  static PosixDiskImpl disk{RealDiskOptions{}};
  return disk;
}

}  // namespace quvix
