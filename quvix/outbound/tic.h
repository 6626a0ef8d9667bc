// The TIC file: the plain-text control file that travels beside every file of a file echo.
// Reading one into a TicRecord, writing the TIC of a forwarded file, and making fresh TIC names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quvix/platform/clock.h"
#include "quvix/platform/disk.h"

namespace quvix {

class Log;
class SerialGenerator;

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
  bool file_cut = false;  // the File name was longer than kTicFileRoom and was cut there
  std::string crc = "null";
  std::string replaces = "null";
  std::vector<std::string> desc;
  std::vector<std::string> ldesc;
  std::string size = "0";
  bool size_given = false;  // a Size line was read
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

// True when a Size text is the decimal number size: digits only (leading zeros allowed), no
// sign or blank, any length up to 64-bit values.
bool TicSizeIs(const std::string& text, uint64_t size);

// Reads a TIC file (relative names from the working directory). A file that cannot be opened
// reads as empty: all defaults, invalid with "area = null". The first required field found
// missing (Area, File, Crc, Origin, From, Pw, in that order) sets bad_reason; a TIC whose
// required fields are all there but whose File was cut at its room is invalid with
// kBadFileCut, one whose File is not a plain name with kBadFileUnsafe.
TicRecord ReadTic(Disk& disk, const std::string& path);
// The same from a file already opened (nullptr reads as empty).
TicRecord ReadTic(std::unique_ptr<InputFile> file);
// The same reading of a TIC's text held in memory (the same line rules: lines cut at
// kTicLineRoom, CR before LF dropped, Ctrl-Z ends the text). Pure.
TicRecord ParseTic(std::string_view text);

// The current UTC time as asctime writes it, without the newline and with a zero in place of
// the blank before a one-digit day: "Sat Apr 07 09:05:03 2001".
std::string GetTicDate(Clock& clock);
std::string TicDateOf(Clock& clock, int64_t t);

// Fresh TIC names. A name must be free in the working directory and in every directory the
// TIC is later moved to. Each draw is a new serial plus a random part of the run's
// SerialGenerator, and the drawn name is looked up in every one of those directories (the
// Disk finds it in any letter case); a name found in one is dropped and another drawn. Nothing
// is remembered between calls: a name handed out earlier is found by the lookup once its file
// exists, and the caller creates the name exclusively and draws again when it was taken
// meanwhile.
class TicNamer {
 public:
  TicNamer(Disk& disk, Clock& clock, SerialGenerator& serial)
      : disk_(disk), clock_(clock), serial_(serial) {}

  // "QX" + six base-37 digits + ".TIC", free (in any letter case) in the working directory and
  // in every dir of probe_dirs (each ending in "/"). The directories themselves are asked, so
  // memory does not grow with the number of TICs waiting there.
  std::string Next(const std::vector<std::string>& probe_dirs = {});

  // A fresh name without asking any directory, for a caller that creates it exclusively.
  std::string Draw();

  // The name for the number v: "QX" followed by the low six base-37 digits of v, ".TIC".
  static std::string NameFor(uint32_t v);

 private:
  bool Taken(const std::string& dir, const std::string& name);

  Disk& disk_;
  Clock& clock_;
  SerialGenerator& serial_;
};

// What a forwarded TIC says about its destination.
struct TicDestination {
  std::string aka;               // our address toward the link
  std::string address;           // the link as written in the area's link list
  std::string password;          // the link's password
  std::string area_description;  // the area's description
  int utc = 0;                   // the UTC setting, in whole hours
};

// The pieces every TIC quvix writes shares: a "key value" line ending in CR LF, the text of the
// "Created by" line, and the value of our own Path line (address, time, date, UTC offset).
void AppendTicLine(std::string* out, std::string_view key, std::string_view value);
std::string TicCreator();
std::string OwnPathValue(const std::string& aka, int64_t now, const std::string& date, int utc);

// The TIC of a forwarded file for one destination, every line ending with CR LF: the received
// fields, our own Path line (now, written as date) and the SeenBy lines. Size and Crc are the
// record's: the toss sets them to those of the data file it sends. The SeenBy lines are the
// received entries as read, then our address (dest.aka) and every destination of this run
// (run_destinations, in link order; dest.address is added when missing), each unless already
// listed (AddressKey), so that none of them sends the file on to another. Pure.
std::string FormatTic(const TicRecord& tic, const TicDestination& dest,
                      const std::vector<std::string>& run_destinations, int64_t now,
                      const std::string& date);

// Writes a TIC's text into dir (ending in "/"; "" for the working directory) under a fresh
// name and returns the name. The file is created exclusively as dir + name + temp_suffix (a
// namesake in any letter case counts as taken and draws another name), so no directory is
// probed beforehand; with a temp_suffix the caller renames it into place without replacing.
// Returns "" and logs '!' when the file cannot be written completely (nothing is left behind).
[[nodiscard]] std::string WriteTicFile(Disk& disk, Log& log, TicNamer& namer,
                                       const std::string& text, const std::string& dir,
                                       const std::string& temp_suffix = "");

}  // namespace quvix
