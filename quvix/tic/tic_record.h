// The TIC file: the plain-text control file that travels beside every file of a file echo.
// Its fields and their rooms, and the reading of one into a TicRecord.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quvix/platform/disk.h"

namespace quvix {

// Rooms of the TIC fields, in characters (one less than the record's byte arrays). Longer
// values are cut at the room; list entries beyond their count are dropped.
inline constexpr size_t kTicLineRoom = 299;
inline constexpr size_t kTicAreaRoom = 39;
inline constexpr size_t kTicAreaDescRoom = 149;
inline constexpr size_t kTicFileRoom = 99;
inline constexpr size_t kTicCrcRoom = 49;
inline constexpr size_t kTicReplacesRoom = 49;
inline constexpr size_t kTicDescRoom = 199;
inline constexpr size_t kTicDescLines = 50;
inline constexpr size_t kTicSizeRoom = 99;
inline constexpr size_t kTicAddressRoom = 29;  // Origin, From, To
inline constexpr size_t kTicViaRoom = 99;
inline constexpr size_t kTicPathRoom = 99;  // one Path or SeenBy entry
inline constexpr size_t kTicPathLines = 400;
inline constexpr size_t kTicPwRoom = 24;

// The reasons a TIC is refused as bad.
inline constexpr char kBadAreaNull[] = "area = null";
inline constexpr char kBadFileNull[] = "file = null";
inline constexpr char kBadCrcNull[] = "crc = null";
inline constexpr char kBadOriginNull[] = "origin = null";
inline constexpr char kBadFromNull[] = "from = null";
inline constexpr char kBadPwNull[] = "pw = null";
// The File line names something other than a plain file name in the same directory.
inline constexpr char kBadFileUnsafe[] = "file = unsafe name";
// The File line names a symbolic link, a directory, a fifo or a device.
inline constexpr char kBadFileNotRegular[] = "file = not a regular file";
// The File name is longer than kTicFileRoom: cut there, it names no file that could arrive.
inline constexpr char kBadFileCut[] = "file = name too long";

// The TIC read last. The list fields hold exactly the entries read; the *Entry0 accessors give
// what the first slot shows when no entry was read ("default file", "null").
struct TicRecord {
  std::string area = "null";
  std::string area_desc = "default area";
  std::string file = "null";
  bool file_cut = false;   // the File name was longer than kTicFileRoom and was cut there
  std::string lfile;       // the file's long name (LFile or Fullname); empty: none given
  bool lfile_cut = false;  // the long name was longer than kTicFileRoom and was cut there
  std::string crc = "null";
  std::string replaces = "null";
  std::vector<std::string> desc;
  std::vector<std::string> ldesc;
  std::string size = "0";
  bool size_given = false;  // a Size line was read
  std::string date;         // the Date line as received; empty: none
  std::string origin = "null";
  std::string from = "null";
  std::string to = "null";
  std::string via = "null";
  std::vector<std::string> path;
  std::vector<std::string> seen_by;
  std::string pw = "null";

  // True when every required field was found and File is a plain name.
  bool valid = true;
  // Why the TIC is not valid; one of the kBad* texts, "null" while valid.
  std::string bad_reason = "null";

  const std::string& DescEntry0() const;
  bool operator==(const TicRecord&) const = default;
};

// A name that may safely be joined to a directory: not empty, not "." or "..", and without
// "/" or control characters (NUL, CR, LF and the others below a blank; a tab may stay).
bool IsPlainFileName(const std::string& name);

// A Replaces mask that names files of one directory only: not empty, and without "/", "\\",
// ".." or control characters (a tab included), so that it can never reach into another
// directory nor break the TIC line it is written into.
bool IsPlainReplacesMask(std::string_view mask);

// True when a Size text is the decimal number size: digits only (leading zeros allowed), no
// sign or blank, any length up to 64-bit values.
bool TicSizeIs(const std::string& text, uint64_t size);

// A TIC's Crc text read as strtoul with base 16 reads it: leading blanks, an optional sign and
// an optional "0x"; stops at the first other character; too large gives 0xFFFFFFFF.
uint32_t ParseTicCrc(const std::string& text);

// Reads a TIC file (an absolute path). LF, CR LF and a lone CR end a line; a line longer than
// kTicLineRoom is cut there and its rest skipped; blanks and tabs both separate a keyword from
// its value. A file that cannot be opened
// reads as empty: all defaults, invalid with "area = null". The first required field found
// missing (Area, File, Crc, Origin, From, Pw, in that order) sets bad_reason; a TIC whose
// required fields are all there but whose File or long name was cut at its room is invalid
// with kBadFileCut, one whose File or long name is not a plain name with kBadFileUnsafe.
TicRecord ReadTic(Disk& disk, const std::string& path);
// The same from a file already opened (nullptr reads as empty).
TicRecord ReadTic(std::unique_ptr<InputFile> file);
// The same reading of a TIC's text held in memory (the same line rules, Ctrl-Z ends the
// text). Pure.
TicRecord ParseTic(std::string_view text);

}  // namespace quvix
