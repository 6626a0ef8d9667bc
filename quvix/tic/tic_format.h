// Writing TICs: the TIC of a forwarded file (the received fields passed on) and the TIC of a
// hatched file (written fresh), both made by one line writer, and the date form TICs carry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quvix/platform/clock.h"
#include "quvix/tic/tic_record.h"

namespace quvix {

// The current UTC time as asctime writes it, without the newline and with a zero in place of
// the blank before a one-digit day: "Sat Apr 07 09:05:03 2001".
std::string GetTicDate(Clock& clock);
std::string TicDateOf(Clock& clock, int64_t t);

// A CRC-32 as every TIC this system writes carries it: eight upper-case hex digits.
std::string TicCrcText(uint32_t crc);
// A received Crc text in that form when it is a hex number of at most eight digits (with or
// without "0x"); any other text as it is.
std::string NormalizedTicCrc(const std::string& text);

// What a forwarded TIC says about its destination.
struct TicDestination {
  std::string aka;               // our address toward the link
  std::string address;           // the link as written in the area's link list
  std::string password;          // the link's password
  std::string area_description;  // the area's description
  int utc = 0;                   // the UTC setting, in whole hours
  bool lfile = false;            // the link takes an LFile line (its LFile setting)
};

// The TIC of a forwarded file for one destination, every line ending with CR LF: the received
// fields, our own Path line (now, written as date) and the SeenBy lines. File is the record's
// (the name the file travels under), followed by "LFile" with the same name for a link that
// takes it. Size and Crc are the record's: the toss sets them to those of the data file it
// sends. The received Date follows Crc, the received LDesc lines follow the Desc lines. The
// SeenBy lines are the received entries as read, then our address (dest.aka), the sender
// (tic.from) and every destination of this run (run_destinations, in link order; dest.address
// is added when missing), each unless already listed (AddressKey), so that none of them sends
// the file on to another, nor back to the sender. Pure.
std::string FormatTic(const TicRecord& tic, const TicDestination& dest,
                      const std::vector<std::string>& run_destinations, int64_t now,
                      const std::string& date);

// What a hatch TIC says; one value per file, completed per destination.
struct HatchTic {
  std::string aka;               // the area's Aka: Origin, Path and the first Seenby
  std::string from;              // the destination link's Aka: From
  std::string to;                // the destination as written in the area's Link list
  std::string area;              // the area tag as given to the hatch
  std::string file;              // the hatched file's name, without its directory
  std::string password;          // the destination link's Password
  uint64_t size = 0;             // the file's size in bytes
  uint32_t crc = 0;              // its CRC-32
  std::string area_description;  // the area's Description
  std::string desc;              // the description given to the hatch (one line)
  std::string replaces;          // the mask of the files it replaces; empty: no Replaces line
  int utc = 0;                   // the UTC setting, in whole hours
  bool lfile = false;            // the destination takes an LFile line
};

// The hatch TIC's text, every line ending with CR LF: Created by, From, Origin, To, Area,
// File (and LFile when the destination takes it), Pw, Size (decimal), Crc (TicCrcText),
// Replaces (when a mask is given), AreaDesc, Desc, our Path line (now, written as date) and
// "Seenby" for the area's Aka, the link's Aka, every destination of the run and this one, each
// once. Pure.
std::string FormatHatchTic(const HatchTic& tic, const std::vector<std::string>& run_destinations,
                           int64_t now, const std::string& date);

// A description as one TIC line can carry it: ended at its first CR, LF or Ctrl-Z (a reader
// of the TIC would take the rest for further lines, or for the end of the file) and cut at
// the room of the TIC's Desc field.
std::string HatchDescription(const std::string& text);

}  // namespace quvix
