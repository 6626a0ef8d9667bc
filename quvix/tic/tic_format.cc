#include "quvix/tic/tic_format.h"

#include <cctype>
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
  std::string lfile;  // empty: no LFile line
  std::string pw;
  std::string size;
  std::string crc;
  std::string replaces;  // empty: no Replaces line
  std::string date;      // empty: no Date line
  std::string area_desc;
  const std::vector<std::string>* desc = nullptr;     // the Desc lines
  const std::vector<std::string>* ldesc = nullptr;    // the LDesc lines (nullptr: none)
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
  if (!t.lfile.empty()) line("LFile ", t.lfile);
  line("Pw ", t.pw);
  line("Size ", t.size);
  line("Crc ", t.crc);
  if (!t.replaces.empty()) line("Replaces ", t.replaces);
  if (!t.date.empty()) line("Date ", t.date);
  line("AreaDesc ", t.area_desc);
  if (t.desc != nullptr) {
    for (const std::string& d : *t.desc) line("Desc ", d);
  }
  if (t.ldesc != nullptr) {
    for (const std::string& d : *t.ldesc) line("LDesc ", d);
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

// The SeenBy entries a TIC of ours adds to the received ones (listed): our addresses, the
// sender, every destination of the run and this TIC's own, each once and none already listed
// (AddressKey), so that no system that has the file is sent it by another.
std::vector<std::string> AddedSeenBy(const std::vector<std::string>& listed,
                                     const std::vector<std::string>& ours,
                                     const std::vector<std::string>& run_destinations,
                                     const std::string& destination) {
  std::vector<std::string> added;
  std::unordered_set<std::string> keys;
  for (const std::string& s : listed) keys.insert(AddressKey(s));
  auto add = [&](const std::string& address) {
    if (!IsNull(address) && keys.insert(AddressKey(address)).second) added.push_back(address);
  };
  for (const std::string& a : ours) add(a);
  for (const std::string& d : run_destinations) add(d);
  add(destination);
  return added;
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

std::string NormalizedTicCrc(const std::string& text) {
  std::string_view digits = text;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
  }
  if (digits.empty() || digits.size() > 8) return text;
  for (char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return text;
  }
  return TicCrcText(ParseTicCrc(text));
}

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
  if (dest.lfile) t.lfile = tic.file;
  t.pw = dest.password;
  t.size = tic.size;
  t.crc = tic.crc;
  t.date = tic.date;
  t.area_desc = dest.area_description;
  t.desc = &tic.desc;
  t.ldesc = &tic.ldesc;
  t.path = &tic.path;
  t.own_path = OwnPathValue(dest.aka, now, date, dest.utc);
  t.seen_by = &tic.seen_by;
  t.added_seen_by = AddedSeenBy(tic.seen_by, {dest.aka, tic.from}, run_destinations, dest.address);
  return WriteTicLines(t);
}

std::string FormatHatchTic(const HatchTic& tic, const std::vector<std::string>& run_destinations,
                           int64_t now, const std::string& date) {
  const std::vector<std::string> desc = {tic.desc};
  TicLines t;
  t.from = tic.from;
  t.origin = tic.aka;
  t.to = tic.to;
  t.area = tic.area;
  t.file = tic.file;
  if (tic.lfile) t.lfile = tic.file;
  t.pw = tic.password;
  t.size = std::to_string(tic.size);
  t.crc = TicCrcText(tic.crc);
  t.replaces = tic.replaces;
  t.area_desc = tic.area_description;
  t.desc = &desc;
  t.own_path = OwnPathValue(tic.aka, now, date, tic.utc);
  t.added_seen_by = AddedSeenBy({}, {tic.aka, tic.from}, run_destinations, tic.to);
  return WriteTicLines(t);
}

std::string HatchDescription(const std::string& text) {
  std::string desc = text.substr(0, text.find_first_of("\r\n\x1a"));
  CutToRoom(desc, kTicDescRoom);
  return desc;
}

}  // namespace quvix
