// The description file of a file area read for a list of the area's files. One pass over the
// file finds every entry (a line that begins with a file name, its counter and first line, and
// the continuation lines below it) and keeps only each name with where its entry lies; an
// entry's lines are read back from the same open file when the list reaches its file, so a
// large file is never held whole (a small one, up to 256 KiB, is kept as the pass read it and so
// read only once) and a writer that appends to it meanwhile changes nothing already found. Entries
// are read as the toss writes them (the layout settings of MainSettings).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quvix/config/main_settings.h"
#include "quvix/platform/disk.h"

namespace quvix {

// How entries are written: the download counter and how continuation lines begin.
struct DescLayout {
  bool counter = true;      // DLC on, with DLCDIGITS 1 to 9
  std::string dlc_chars;    // the marks around the counter (none, one or two)
  size_t indent = 19;       // LONGDESCPOS - 1: the blanks before a continuation line
  std::string long_string;  // LONGDESCSTRING, after those blanks

  static DescLayout Of(const MainSettings& m);
};

// One entry: its download counter (0 when it has none) and its description lines.
struct Description {
  uint64_t dlc = 0;
  std::vector<std::string> lines;
};

// The most of one entry that is read back; the rest of a longer entry is left out.
inline constexpr size_t kDescEntryBytes = 64 * 1024;

// True when a line of a description file continues the entry above it: it begins with a blank
// or a tab, or (for continuation lines written at column 1) with LONGDESCSTRING.
bool IsContinuationLine(std::string_view line, const DescLayout& layout);

// The entry's text (its lines, each ending in LF or CR LF; the last may have none): the name,
// then the counter when one stands there in the layout's form, then the first line; each
// continuation line without its indent and LONGDESCSTRING. An entry whose first line is empty
// begins with its first continuation line. Pure.
Description ParseDescEntry(std::string_view text, const DescLayout& layout);

class DescIndex {
 public:
  // Reads the file at path once. A missing or unreadable file has no entries.
  DescIndex(Disk& disk, const std::string& path, DescLayout layout);

  // The entry of the file name (ignoring case; of several entries for one name, the last, which
  // the toss appended for the file now in the area). False when the file has none, or its entry
  // can no longer be read.
  bool Find(const std::string& name, Description* out);

  size_t size() const { return entries_.size(); }

 private:
  struct Place {
    uint64_t offset = 0;
    uint64_t length = 0;
  };
  void Scan();
  void AddEntry(const std::string& name, uint64_t offset, uint64_t end);
  // The bytes [offset, offset + length) (fewer when the file was cut meanwhile), through a
  // window of the file that serves the entries near each other (a small file's every entry)
  // with one read.
  bool Bytes(uint64_t offset, size_t length, std::string_view* out);

  std::unique_ptr<InputFile> file_;
  DescLayout layout_;
  std::unordered_map<std::string, Place> entries_;  // by name in lower case
  uint64_t scanned_ = 0;                            // the bytes the pass read
  std::string window_;
  uint64_t window_at_ = 0;
};

}  // namespace quvix
