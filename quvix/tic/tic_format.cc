#include "quvix/tic/tic_format.h"

#include <ctime>
#include <string_view>
#include <unordered_set>

#include "quvix/foundation/address.h"
#include "quvix/foundation/text.h"
#include "quvix/foundation/version.h"

namespace quvix {
namespace {

// Every line of a TIC this system writes, in the order they are written. Both kinds of TIC
// fill it; the one writer below turns it into text.
struct TicLines {
  std::string from;
  std::string origin;
  std::string to;
  std::string area;
  std::string file;
  std::string pw;
  std::string size;
  std::string crc;
  std::string area_desc;
  const std::vector<std::string>* desc = nullptr;     // the Desc lines
  const std::vector<std::string>* path = nullptr;     // received Path lines (nullptr: none)
  std::string own_path;                               // our own Path line's value
  const std::vector<std::string>* seen_by = nullptr;  // received, written "SeenBy"
  std::vector<std::string> added_seen_by;             // ours, written "Seenby"
};

void AppendLine(std::string* out, std::string_view key, std::string_view value) {
  out->append(key);
  out->append(value);
  out->append("\r\n");
}

std::string WriteTicLines(const TicLines& t) {
  std::string out;
  auto line = [&out](std::string_view key, std::string_view value) {
    AppendLine(&out, key, value);
  };
  line("Created by ", std::string(kProgramName) + " " + kVersionLong);
  line("From ", t.from);
  line("Origin ", t.origin);
  line("To ", t.to);
  line("Area ", t.area);
  line("File ", t.file);
  line("Pw ", t.pw);
  line("Size ", t.size);
  line("Crc ", t.crc);
  line("AreaDesc ", t.area_desc);
  if (t.desc != nullptr) {
    for (const std::string& d : *t.desc) line("Desc ", d);
  }
  if (t.path != nullptr) {
    for (const std::string& p : *t.path) line("Path ", p);
  }
  line("Path ", t.own_path);
  if (t.seen_by != nullptr) {
    for (const std::string& s : *t.seen_by) line("SeenBy ", s);
  }
  for (const std::string& s : t.added_seen_by) line("Seenby ", s);
  return out;
}

// Our own Path line: address, time, date and UTC offset.
std::string OwnPathValue(const std::string& aka, int64_t now, const std::string& date, int utc) {
  return StringPrintf("%s %lld %s UTC+0%d00", aka.c_str(), static_cast<long long>(now),
                      date.c_str(), utc);
}

}  // namespace

std::string TicDateOf(Clock& clock, int64_t t) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm = clock.Utc(t);
  return StringPrintf("%s %s %02d %02d:%02d:%02d %d", kDays[(tm.tm_wday % 7 + 7) % 7],
                      kMonths[(tm.tm_mon % 12 + 12) % 12], tm.tm_mday, tm.tm_hour, tm.tm_min,
                      tm.tm_sec, tm.tm_year + 1900);
}

std::string TicCrcText(uint32_t crc) { return StringPrintf("%08X", static_cast<unsigned>(crc)); }

std::string GetTicDate(Clock& clock) { return TicDateOf(clock, clock.Now()); }

std::string FormatTic(const TicRecord& tic, const TicDestination& dest,
                      const std::vector<std::string>& run_destinations, int64_t now,
                      const std::string& date) {
  TicLines t;
  t.from = dest.aka;
  t.origin = tic.origin;
  t.to = dest.address;
  t.area = tic.area;
  t.file = tic.file;
  t.pw = dest.password;
  t.size = tic.size;
  t.crc = tic.crc;
  t.area_desc = dest.area_description;
  t.desc = &tic.desc;
  t.path = &tic.path;
  t.own_path = OwnPathValue(dest.aka, now, date, dest.utc);
  t.seen_by = &tic.seen_by;
  std::unordered_set<std::string> listed;
  for (const std::string& s : tic.seen_by) listed.insert(AddressKey(s));
  auto add = [&](const std::string& address) {
    if (listed.insert(AddressKey(address)).second) t.added_seen_by.push_back(address);
  };
  add(dest.aka);
  for (const std::string& d : run_destinations) add(d);
  add(dest.address);
  return WriteTicLines(t);
}

std::string FormatHatchTic(const HatchTic& tic, int64_t now, const std::string& date) {
  const std::vector<std::string> desc = {tic.desc};
  TicLines t;
  t.from = tic.aka;
  t.origin = tic.aka;
  t.to = tic.to;
  t.area = tic.area;
  t.file = tic.file;
  t.pw = tic.password;
  t.size = std::to_string(tic.size);
  t.crc = TicCrcText(tic.crc);
  t.area_desc = tic.area_description;
  t.desc = &desc;
  t.own_path = OwnPathValue(tic.aka, now, date, tic.utc);
  // Both, even when they are one address: a hatch TIC names its two ends.
  t.added_seen_by = {tic.aka, tic.to};
  return WriteTicLines(t);
}

std::string HatchDescription(const std::string& text) {
  std::string desc = text.substr(0, text.find_first_of("\r\n\x1a"));
  CutToRoom(desc, kTicDescRoom);
  return desc;
}

}  // namespace quvix
