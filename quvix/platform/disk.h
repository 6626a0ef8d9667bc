// The file system as the programs see it. Everything that touches files, directories or
// outside commands goes through this interface, so that tests can replace it and fault tests
// can make any single operation fail.
//
// Paths: the commands give absolute ones. The disk keeps no working directory of its own; a
// relative path is the process's, which start-up makes the station and nothing changes later.
//
// Names: every operation that takes a path resolves its last component ignoring ASCII case
// when no entry of exactly that name exists (the first match in sorted order is taken).
// Creating a new file, a hard link or a rename's destination uses the name as given.
#pragma once

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quvix/platform/name_list.h"
#include "quvix/platform/status.h"

namespace quvix {

struct FileInfo {
  bool is_dir = false;
  bool is_regular = false;
  bool is_link = false;  // a symbolic link itself (only from StatNoFollow)
  uint64_t size = 0;
  int64_t mtime = 0;    // seconds since the epoch; what the programs call a file's creation time
  unsigned mode = 0;    // permission bits
  uint64_t device = 0;  // with inode: which file this is, whatever name it goes by
  uint64_t inode = 0;
  // The inode's change time in nanoseconds since the epoch (0 where the disk cannot tell): a
  // write, a cut, a rename or a new link of the file moves it on.
  int64_t ctime_ns = 0;
};

// Whether two looks at a file saw the same file, unchanged in between as far as the disk can
// tell: the same device and inode, size, and modification and change times. Never so for a disk
// that does not tell the change time.
inline bool SameFileUnchanged(const FileInfo& a, const FileInfo& b) {
  return a.ctime_ns != 0 && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.mtime == b.mtime && a.ctime_ns == b.ctime_ns;
}

// A file opened for sequential reading.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to n bytes. Returns the count read, 0 at the end, -1 on error.
  virtual long Read(char* buf, size_t n) = 0;
  // What the open file is, as it was opened; false when the disk cannot tell.
  virtual bool Info(FileInfo* info) {
    (void)info;
    return false;
  }
  // Whether ReadAt works: several threads may then read parts of the file at once.
  virtual bool ReadsAt() const { return false; }
  // Reads up to n bytes from offset without moving the sequential position (for a reader that
  // goes back to what an earlier pass found, or several threads that read parts of a file at
  // once: it is safe to call from several threads). Returns the count read, 0 at the end, -1 on
  // error or when the file cannot be read at an offset.
  virtual long ReadAt(char* buf, size_t n, uint64_t offset) {
    (void)buf;
    (void)n;
    (void)offset;
    return -1;
  }
};

// A file opened for writing. Close() reports whether everything reached the file.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual Status Write(std::string_view data) = 0;
  virtual Status Sync() = 0;
  virtual Status Close() = 0;
  // Cuts the file back to size bytes (what it held before a write that failed half-way).
  virtual Status Truncate(uint64_t size) {
    (void)size;
    return Status::Error("truncate: not supported", ENOTSUP);
  }
};

// kTruncate and kAppend follow a symbolic link at the name: they are for the sysop's own files
// (the log, the tables, description files, templates' output). In a directory that others may
// write (the outbound, the inbound) a file is made with kExclusive, or appended to with
// kAppendNoLink, so that a link planted there never steers a write elsewhere.
enum class WriteMode {
  kTruncate,      // create or replace
  kAppend,        // create or append
  kAppendNoLink,  // create or append; a symbolic link at the name is refused (ELOOP)
  kExclusive,     // create; fail when the name exists in any letter case (also as a link)
  // As kExclusive, for a file that holds passwords: it is created readable by its owner and
  // group only (kPrivateFileBits less the umask), whatever the umask allows.
  kExclusivePrivate,
};

// How much of what a command writes RunCommand hands back.
inline constexpr size_t kCommandOutputRoom = 16 * 1024;

// The most a file that holds passwords may allow: read and write for its owner, read for its
// group, nothing for others.
inline constexpr unsigned kPrivateFileBits = 0640;

// What an entry is, as a listing tells without a look at the entry itself.
enum class EntryKind { kUnknown, kRegular, kDirectory, kSymlink, kOther };

struct ListedEntry {
  std::string name;
  EntryKind kind = EntryKind::kUnknown;
};

class Disk {
 public:
  // The code of a refused open of something that is no regular file (a link, a fifo, ...).
  static constexpr int kNotRegularFile = -2;

  virtual ~Disk() = default;

  // The path with its last component replaced by the existing entry that matches it
  // ignoring case, or the path unchanged when none (or the exact one) exists.
  virtual std::string Resolve(const std::string& path) = 0;

  // Names (not paths) of the entries of dir matching a DOS mask ignoring case ("*.*" matches
  // every name), sorted ignoring case with ties in byte order; "." and ".." excluded. The
  // listing is complete before it returns. An unreadable directory gives an empty list.
  virtual std::vector<std::string> List(const std::string& dir, const std::string& mask) = 0;
  // The same listing, held compactly (for a directory that may hold a million entries).
  virtual NameList ListNames(const std::string& dir, const std::string& mask) = 0;

  // The listing of List with each entry's kind as the directory gives it, so that a caller
  // need not look at every entry: kUnknown where the file system does not tell, and for every
  // entry of a disk that cannot.
  virtual std::vector<ListedEntry> ListKinds(const std::string& dir, const std::string& mask) {
    std::vector<ListedEntry> entries;
    for (std::string& name : List(dir, mask)) entries.push_back({std::move(name)});
    return entries;
  }

  // False when the path does not exist (symbolic links are followed).
  virtual bool Stat(const std::string& path, FileInfo* info) = 0;

  // True when the path names a symbolic link itself (not followed).
  virtual bool IsSymlink(const std::string& path) = 0;

  // Like Stat, but a symbolic link is described itself (is_link set, nothing else), not
  // followed: one look answers whether the path is there, a link, or a regular file.
  virtual bool StatNoFollow(const std::string& path, FileInfo* info) = 0;

  // The file class: 0 missing, 1 normal, 2 read-only, 4 hidden, 5 system, 7 directory,
  // 10 any other combination.
  virtual int FileClass(const std::string& path) = 0;

  // nullptr when the file cannot be opened.
  virtual std::unique_ptr<InputFile> OpenRead(const std::string& path) = 0;
  // Opens a regular file for reading, never through a symbolic link in the last component: a
  // link, a directory, a fifo (which does not hold the open up) or a device is not read. nullptr
  // with the reason in *error: code ENOENT when the path is missing, kNotRegularFile when it
  // names something else than a regular file, the system's code when the open failed. The
  // file's Info() is the file opened, whatever the path names meanwhile.
  virtual std::unique_ptr<InputFile> OpenRegular(const std::string& path,
                                                 Status* error = nullptr) = 0;
  virtual std::unique_ptr<OutputFile> OpenWrite(const std::string& path, WriteMode mode,
                                                Status* error = nullptr) = 0;
  // Makes text the whole content of the regular file at path by writing into that very file
  // (no file is made or freed), provided it is still the file identity describes (its device
  // and inode), has no other name, and belongs to this process's user; its permission bits
  // become those of a file created with WriteMode::kExclusivePrivate, since the text written
  // (a TIC) holds a password. Anything else is refused (kNotRegularFile)
  // and left as it is. A write that fails leaves the file with a part of text. Not every disk
  // can (ENOTSUP).
  virtual Status Overwrite(const std::string& path, const FileInfo& identity,
                           std::string_view text) = 0;
  // Why a file or a directory cannot be opened for reading, with its path and the system's
  // reason; Ok when it can. Asked after an open or a listing came back empty-handed.
  virtual Status ReadError(const std::string& path) = 0;

  // rename(2), replacing a file of the destination's name. The destination is the name exactly
  // as given: a namesake in another letter case is left as it is, since a file put in place
  // under a name that a flow file, a TIC or a description file gives must be found under that
  // name. A caller that means to replace whatever file the name finds Resolves it first. Fails
  // with code EXDEV across file systems.
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  // Like Rename, but fails (code EEXIST) when the destination exists.
  virtual Status RenameNoReplace(const std::string& from, const std::string& to) = 0;
  // A hard link to an existing file.
  virtual Status HardLink(const std::string& from, const std::string& to) = 0;
  // Copies a file, replacing the destination and giving it the source's modification time. The
  // copy is a new file: whatever the destination's name held (a link too) is replaced, never
  // written through.
  // With sync the copy is flushed to disk before success is reported. A failed copy leaves
  // no destination behind.
  virtual Status CopyFile(const std::string& from, const std::string& to, bool sync) = 0;
  virtual Status Remove(const std::string& path) = 0;
  // Removes every path as Remove does and gives what became of each, in the order given. The
  // real disk removes a long list on several threads at once: where the file system gives a
  // removed file's blocks back while the call waits (an ext4 mounted with discard), the waits
  // overlap instead of adding up.
  virtual std::vector<Status> RemoveAll(const std::vector<std::string>& paths) {
    std::vector<Status> results;
    results.reserve(paths.size());
    for (const std::string& path : paths) results.push_back(Remove(path));
    return results;
  }
  // Creates one directory level; an existing directory is success.
  virtual Status MakeDir(const std::string& path) = 0;
  // Creates a directory of the name exactly as given that only this process's user may enter;
  // fails (code EEXIST) when anything of that name exists, a symbolic link included.
  virtual Status MakeNewDir(const std::string& path) = 0;
  // Removes an empty directory of the name exactly as given.
  virtual Status RemoveDir(const std::string& path) = 0;
  // Flushes to disk everything written so far on the file system that holds path (syncfs(2)):
  // one wait for the disk that makes many files just written durable together, where flushing
  // each would wait once a file.
  virtual Status SyncFileSystem(const std::string& path) = 0;
  // Flushes the entries of the directory to disk (fsync(2) of it): the names made, renamed or
  // removed there survive a crash once this returns.
  virtual Status SyncDir(const std::string& dir) = 0;
  virtual Status SetModTime(const std::string& path, int64_t mtime) = 0;
  virtual Status SetMode(const std::string& path, unsigned mode) = 0;

  // Runs a command line through /bin/sh -c in the directory dir (the command's process changes
  // to it before the shell starts; "" leaves it in the program's own) and waits for it.
  // Returns its exit status; death by a signal, failure to start or a dir that cannot be
  // entered gives a non-zero value. The command reads nothing (its standard input is
  // /dev/null) and what it writes to its standard output and error never reaches the caller's
  // terminal: *output receives the first kCommandOutputRoom bytes of it, the rest is dropped.
  virtual int RunCommand(const std::string& command, const std::string& dir,
                         std::string* output) = 0;
};

// Matching of a DOS wildcard mask against a name, ignoring ASCII case: '*' any run,
// '?' one character, and "*.*" matches every name.
bool DosMaskMatch(std::string_view name, std::string_view mask);

// Ordering of listings: ignoring ASCII case, ties in byte order.
bool ListingLess(std::string_view a, std::string_view b);

}  // namespace quvix
