// POSIX implementation of the cleaner's platform layer.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "kelpa/line_source.h"
#include "kelpa/platform.h"

namespace kelpa {
namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Listing order: ignoring ASCII case, ties in byte order.
bool ListingLess(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so that bytes above 0x7F sort after ASCII also where char is signed.
    const unsigned char x = AsciiUpper(a[i]);
    const unsigned char y = AsciiUpper(b[i]);
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  // Reached only by names equal but for case: "A" comes before "a". Different names thus never
  // tie, and the result does not depend on the order readdir gives.
  return a < b;
}

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // One write may take only part of the data; the loop sends the rest, and a call interrupted by
    // a signal is repeated.
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The lines of an open file; the descriptor is closed with the source.
class FileLineSource : public ByteLineSource {
 public:
  FileLineSource(int fd, size_t room) : ByteLineSource(room), fd_(fd) {}
  ~FileLineSource() override { ::close(fd_); }

 protected:
  size_t ReadBytes(char* buf, size_t n) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buf, n);
      if (got < 0 && errno == EINTR) continue;
      return got <= 0 ? 0 : static_cast<size_t>(got);
    }
  }

 private:
  int fd_;
};

// Collects the text and writes it in large pieces; Close() flushes and reports any failure.
class FileSink : public TextSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  // The result is lost here, so a caller that needs to know of a failure must call Close() first.
  ~FileSink() override { Close(); }

  void Write(std::string_view text) override {
    pending_.append(text);
    if (pending_.size() >= kFlushSize) Flush();
  }

  bool Close() override {
    // Already closed: a second call, such as the destructor's, only repeats the first result.
    if (fd_ < 0) return ok_;
    Flush();
    // Some file systems report a failed write only at close, so this counts as well.
    if (::close(fd_) != 0) ok_ = false;
    fd_ = -1;
    return ok_;
  }

 private:
  static constexpr size_t kFlushSize = 1 << 16;

  void Flush() {
    // One failure marks the sink for good, even if later pieces are written.
    if (!WriteAll(fd_, pending_)) ok_ = false;
    pending_.clear();
  }

  int fd_;
  std::string pending_;
  bool ok_ = true;
};

class StdoutSink : public TextSink {
 public:
  void Write(std::string_view text) override {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) ok_ = false;
    if (std::fflush(stdout) != 0) ok_ = false;
  }
  // Leaves stdout open, because Print still writes to it after the report is closed.
  bool Close() override { return ok_; }

 private:
  bool ok_ = true;
};

FileId IdOfStat(const struct stat& st) {
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

LocalTime FromTm(const std::tm& tm) {
  LocalTime t;
  // std::tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  return t;
}

// Holds no state of its own. The three calls that open files apply Resolve themselves;
// CheckDirectory, IdOf, List and RemoveFile take the path exactly as given, so their callers
// resolve it first where case may differ.
class PosixSystem : public System {
 public:
  void Print(std::string_view line) override {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

  std::unique_ptr<LineSource> OpenText(const std::string& path, size_t room) override {
    const int fd = ::open(Resolve(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    // Opening a directory for reading succeeds on POSIX and only the reads fail, which would look
    // like an empty configuration.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<FileLineSource>(fd, room);
  }

  std::unique_ptr<TextSink> OpenAppend(const std::string& path) override {
    // Reading is needed for the look at the last byte below. Without O_CREAT a missing file is a
    // failure, not a new file.
    const int fd = ::open(Resolve(path).c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto sink = std::make_unique<FileSink>(fd);
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
      char last = '\n';
      // The line end waits in the sink ahead of the caller's text, so "a" followed by "b" becomes
      // "a\nb". An empty file has no last byte and gets none.
      if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') sink->Write("\n");
    }
    return sink;
  }

  std::unique_ptr<TextSink> Create(const std::string& path) override {
    const int fd = ::open(Resolve(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return std::make_unique<FileSink>(fd);
  }

  std::unique_ptr<TextSink> StandardOutput() override { return std::make_unique<StdoutSink>(); }

  std::string Resolve(const std::string& path) override {
    struct stat st;
    // lstat rather than stat: a dangling link under the exact name exists and must not give way to
    // another spelling.
    if (path.empty() || ::lstat(path.c_str(), &st) == 0) return path;
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path ending in "/" has no last name to match, which is why callers strip the slash first.
    if (last.empty()) return path;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return path;
    std::string best;
    bool found = false;
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      // Several spellings may match; the first in listing order wins, so "KELPA.CFG" is taken
      // before "kelpa.cfg" whatever readdir returns first.
      if (SameAscii(name, last) && (!found || ListingLess(name, best))) {
        best = name;
        found = true;
      }
    }
    ::closedir(d);
    if (!found) return path;
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + best;
  }

  DirState CheckDirectory(const std::string& path, std::string* reason) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return DirState::kMissing;
      *reason = std::strerror(errno);
      return DirState::kUnreadable;
    }
    if (!S_ISDIR(st.st_mode)) return DirState::kMissing;
    // stat succeeds without read permission on the directory itself, so only opening it shows
    // whether it can be listed.
    DIR* d = ::opendir(path.c_str());
    if (d == nullptr) {
      *reason = std::strerror(errno);
      return DirState::kUnreadable;
    }
    ::closedir(d);
    return DirState::kReadable;
  }

  std::optional<FileId> IdOf(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return IdOfStat(st);
  }

  Listing List(const std::string& dir, std::string_view mask) override {
    Listing listing;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) {
      listing.error = std::strerror(errno);
      return listing;
    }
    const int dfd = ::dirfd(d);
    for (;;) {
      // readdir returns null both at the end and on an error, and only errno tells them apart. It
      // is cleared in each round because the calls below may set it.
      errno = 0;
      const dirent* e = ::readdir(d);
      if (e == nullptr) {
        if (errno != 0) listing.error = std::strerror(errno);
        break;
      }
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      if (!MaskMatch(name, mask)) continue;
      struct stat st;
      if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
      DirEntry entry;
      entry.name = std::string(name);
      // Must be taken before st is replaced by the target's data, from which size, time, type and
      // id are then filled.
      entry.is_link = S_ISLNK(st.st_mode);
      if (entry.is_link) {
        struct stat target;
        if (::fstatat(dfd, e->d_name, &target, 0) == 0)
          st = target;  // a dangling link keeps its own
      }
      entry.size = static_cast<int64_t>(st.st_size);
      entry.mtime = static_cast<int64_t>(st.st_mtime);
      entry.is_dir = S_ISDIR(st.st_mode);
      // Looks at the owner's write bit, not at what this process may do: a directory of mode 0555
      // is not plain, so find mode neither adds nor enters it.
      entry.plain_dir = entry.is_dir && (st.st_mode & S_IWUSR) != 0 && name[0] != '.';
      entry.id = IdOfStat(st);
      listing.entries.push_back(std::move(entry));
    }
    ::closedir(d);
    // The limits pass adds up files in this order, so it decides which ones stay: with a size
    // limit of 10 and "a" and "b" of 6 bytes each, "a" is kept.
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return ListingLess(a.name, b.name); });
    return listing;
  }

  bool RemoveFile(const std::string& path) override { return ::unlink(path.c_str()) == 0; }

  LocalTime Now() override { return LocalDate(static_cast<int64_t>(std::time(nullptr))); }

  LocalTime LocalDate(int64_t mtime) override {
    const std::time_t t = static_cast<std::time_t>(mtime);
    std::tm tm{};
    if (::localtime_r(&t, &tm) == nullptr) return LocalTime{};
    return FromTm(tm);
  }
};

}  // namespace

std::string ProgramDir(const char* argv0) {
  std::string self = argv0 == nullptr ? "" : argv0;
  // A name without a slash was found by the shell through PATH and tells nothing of the directory.
  if (self.find('/') == std::string::npos) {
    std::string buf(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    // readlink adds no terminator, so the buffer is cut to the count it returned.
    self = n > 0 ? buf.substr(0, static_cast<size_t>(n)) : "";
  }
  const size_t slash = self.rfind('/');
  // "/usr/bin/kelpa" gives "/usr/bin"; "/kelpa" gives an empty text, which still works because Run
  // adds "/" before the file name.
  return slash == std::string::npos ? "." : self.substr(0, slash);
}

std::unique_ptr<System> MakePosixSystem() { return std::make_unique<PosixSystem>(); }

}  // namespace kelpa
