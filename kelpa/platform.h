// The operating system as the cleaner sees it: console, text files, directory listings,
// file deletion and the clock. Only the POSIX implementation (platform_posix.cc) calls the
// C library's file and time functions; everything else goes through this interface.
//
// Names: opening, testing or creating a path whose last component does not exist under
// exactly that name uses the existing entry that equals it ignoring ASCII case (the first in
// listing order), so "Kelpa.Cfg" finds kelpa.cfg.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelpa/text.h"

namespace kelpa {

// What a path names, as the file system tells it apart: its device and inode.
struct FileId {
  uint64_t dev = 0;
  uint64_t ino = 0;
  auto operator<=>(const FileId&) const = default;
};

// One entry of a directory listing.
struct DirEntry {
  std::string name;
  int64_t size = 0;      // bytes, as the file system reports them (also for directories)
  int64_t mtime = 0;     // last write, seconds since the epoch
  bool is_dir = false;   // a directory, symbolic links followed
  bool is_link = false;  // the entry itself is a symbolic link
  // The entry carries the attribute "directory" and no other (symbolic links followed): a
  // directory, owner-writable, whose name does not begin with ".".
  bool plain_dir = false;
  FileId id;  // of what the entry names, symbolic links followed
};

// The entries of a directory, or why it could not be read.
struct Listing {
  std::vector<DirEntry> entries;
  // Empty when the whole directory was read; otherwise the system's reason (for example
  // "Permission denied"), and the entries are not to be acted on.
  std::string error;
};

enum class DirState {
  kReadable,    // a directory that can be listed
  kMissing,     // nothing under that name, or not a directory
  kUnreadable,  // there may be a directory, but it cannot be reached or listed
};

// A text file read line by line: a CR before the LF is dropped, a Ctrl-Z byte ends the file,
// and a line longer than the room keeps its first `room` characters (the rest is skipped).
class LineSource {
 public:
  virtual ~LineSource() = default;
  // False at the end of the file.
  virtual bool ReadLine(std::string* line) = 0;
};

// A text written in pieces. Close() reports whether everything reached its destination.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void Write(std::string_view text) = 0;
  virtual bool Close() = 0;
};

class System {
 public:
  virtual ~System() = default;

  // One console line (a line end is added); flushed at once.
  virtual void Print(std::string_view line) = 0;

  // nullptr when the file cannot be opened.
  virtual std::unique_ptr<LineSource> OpenText(const std::string& path, size_t room) = 0;
  // Appends to an existing file. When the file does not end with a line end, one is written
  // first so that the appended text starts on a line of its own. nullptr on failure.
  virtual std::unique_ptr<TextSink> OpenAppend(const std::string& path) = 0;
  // Creates the file, replacing an earlier one. nullptr on failure.
  virtual std::unique_ptr<TextSink> Create(const std::string& path) = 0;
  // Standard output as a text sink; pieces are flushed as they are written.
  virtual std::unique_ptr<TextSink> StandardOutput() = 0;

  // The path with its last component replaced by the existing entry that equals it ignoring
  // ASCII case, or unchanged when that name exists or nothing matches.
  virtual std::string Resolve(const std::string& path) = 0;
  // Whether the path names a directory that can be listed (symbolic links followed). For
  // kUnreadable the system's reason goes to *reason.
  virtual DirState CheckDirectory(const std::string& path, std::string* reason) = 0;
  // What the path names (symbolic links followed); nullopt when it cannot be reached.
  virtual std::optional<FileId> IdOf(const std::string& path) = 0;
  // The entries of dir whose names match the DOS mask, sorted by name ignoring ASCII case
  // (ties in byte order), taken in full before the call returns; "." and ".." are never listed.
  virtual Listing List(const std::string& dir, std::string_view mask) = 0;
  // Deletes a directory entry with the plain file deletion: a symbolic link is removed itself,
  // never its target, and a directory is never removed. False on failure.
  virtual bool RemoveFile(const std::string& path) = 0;

  // The local date and time now, and the local date and time of a file time.
  virtual LocalTime Now() = 0;
  virtual LocalTime LocalDate(int64_t mtime) = 0;
};

// The directory of the running program, without a final separator: the directory part of the
// first command-line element when it has one, otherwise that of /proc/self/exe.
std::string ProgramDir(const char* argv0);

// The real operating system.
std::unique_ptr<System> MakePosixSystem();

}  // namespace kelpa
