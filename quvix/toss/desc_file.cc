/*
 * Builds one description entry as a single string and appends it with one write. Whether the name
 * is a short one selects the case setting, so that test runs on the name as received. Padding,
 * counter and description lines follow in that order, and a failure to open, write or close comes
 * back as the status.
 */
#include "quvix/toss/desc_file.h"

#include <cctype>
#include <cstring>

#include "quvix/foundation/text.h"

namespace quvix {

namespace {

constexpr size_t kNameField = 12;
constexpr size_t kShortBase = 8;
constexpr size_t kShortExtension = 3;
constexpr char kShortNameMarks[] = "!@#$%^&()~`'-_{}.";

std::string ApplyCase(Log& log, const std::string& name, NameCase mode) {
  switch (mode) {
    case NameCase::kUp:
      log.Line('K', " (strUpper)");
      return ToUpperAscii(name);
    case NameCase::kLow:
      log.Line('K', " (strLower)");
      return ToLowerAscii(name);
    case NameCase::kDontTouch:
      break;
  }
  return name;
}

}  // namespace

// One pass notes the letter cases and the dot, then the lengths are checked. "README.TXT" has 6
// and 3 characters and passes; "Readme.txt" fails for mixed case.
bool IsShortFileName(const std::string& name) {
  bool upper = false, lower = false;
  size_t dot = std::string::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (std::isupper(c)) {
      upper = true;
    } else if (std::islower(c)) {
      // std::strchr also finds the closing zero of the marks, so a zero byte needs its own test to
      // be refused.
      lower = true;
    } else if (!std::isdigit(c) && (c == 0 || !std::strchr(kShortNameMarks, c))) {
      return false;
    }
    if (c == '.') {
      if (dot != std::string::npos) return false;
      dot = i;
    }
  }
  size_t base = dot == std::string::npos ? name.size() : dot;
  size_t ext = dot == std::string::npos ? 0 : name.size() - dot - 1;
  return base <= kShortBase && ext <= kShortExtension && !(upper && lower);
}

Status WriteDescFile(Disk& disk, Log& log, const MainSettings& settings, const std::string& path,
                     const std::string& file, const std::vector<std::string>& lines) {
  std::string entry =
      ApplyCase(log, file, IsShortFileName(file) ? settings.SHORTNAMECASE : settings.LONGNAMECASE);
  // Only pads: "A.ZIP" gets 7 blanks, while a name of 20 characters stays whole and shifts the
  // rest of its line.
  if (entry.size() < kNameField) entry.append(kNameField - entry.size(), ' ');

  if (settings.DLC && settings.DLCDIGITS >= 1 && settings.DLCDIGITS <= 9) {
    // A DLCCHARS shorter than two characters leaves the missing bracket out.
    const std::string& marks = settings.DLCCHARS;
    entry += ' ';
    if (!marks.empty()) entry += marks[0];
    // The counter starts at zero: DLCDIGITS 3 with DLCCHARS "[]" gives " [000]".
    entry.append(static_cast<size_t>(settings.DLCDIGITS), '0');
    if (marks.size() > 1) entry += marks[1];
  }

  if (lines.empty()) {
    entry += "\r\n";
  } else {
    entry += " " + lines[0] + "\r\n";
    // LONGDESCPOS counts columns from 1, so 25 gives 24 blanks; 1 or less gives none, which also
    // keeps the cast from wrapping a negative value.
    size_t indent = settings.LONGDESCPOS > 1 ? static_cast<size_t>(settings.LONGDESCPOS) - 1 : 0;
    for (size_t i = 1; i < lines.size(); ++i) {
      entry += std::string(indent, ' ') + settings.LONGDESCSTRING + lines[i] + "\r\n";
    }
  }

  Status error;
  auto out = disk.OpenWrite(path, WriteMode::kAppend, &error);
  // A missing stream must never be reported as success, so an error is made up when OpenWrite set
  // none.
  if (!out) return error.ok() ? Status::Error("can't open (" + path + ")") : error;
  Status written = out->Write(entry);
  // Closed even after a failed write; the write's error is the one returned, as it came first.
  Status closed = out->Close();
  return written.ok() ? closed : written;
}

}  // namespace quvix
