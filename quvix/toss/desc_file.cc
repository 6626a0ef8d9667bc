/*
 * Adds entries to an area's description file and takes them out again. Appending builds one whole
 * entry as text and writes it at the end of the file; removing streams the file through a line
 * filter into a temporary copy, which replaces the original when an entry was dropped. The two
 * sides depend on each other: the filter finds further lines by the same LONGDESCPOS and
 * LONGDESCSTRING the writer used, so a change to the written layout needs a matching change there.
 */
#include "quvix/toss/desc_file.h"

#include <cctype>
#include <cstring>

#include "quvix/foundation/files.h"
#include "quvix/foundation/fresh_file.h"
#include "quvix/foundation/text.h"

namespace quvix {

namespace {

constexpr size_t kNameField = 12;
constexpr size_t kShortBase = 8;
constexpr size_t kShortExtension = 3;
// The dot is among the marks so that it passes the character test in IsShortFileName, which then
// counts dots on its own.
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

// True when the line is the first line of the entry of one of files.
bool StartsEntryOf(std::string_view line, const std::vector<std::string>& files) {
  // A matching prefix is not enough: for "A.ZIP" the line "A.ZIP2 text" is passed over because "2"
  // follows the name, while "A.ZIP text" and a bare "A.ZIP" match. A failed name does not end the
  // search, since a longer one in the list may still fit.
  for (const std::string& file : files) {
    if (line.size() < file.size() || !StartsWithNoCase(line, file)) continue;
    if (line.size() == file.size()) return true;
    const char next = line[file.size()];
    if (next == ' ' || next == '\t' || next == '\r' || next == '\n') return true;
  }
  return false;
}

// True when the line continues the entry above it, as WriteDescFile writes further lines.
bool ContinuesEntry(std::string_view line, const MainSettings& settings) {
  if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) return true;
  // At position 1 or less WriteDescFile puts no blanks before further lines, which leaves
  // LONGDESCSTRING as their mark. An empty string is ruled out because it would match any line and
  // swallow the entries that follow.
  return settings.LONGDESCPOS <= 1 && !settings.LONGDESCSTRING.empty() &&
         line.substr(0, settings.LONGDESCSTRING.size()) == settings.LONGDESCSTRING;
}

// Copies the description file from in to out line by line (each with its own end), leaving
// out the entries of files. The count of entries left out.
class EntryFilter {
 public:
  // The settings, the names and the output are held by reference and must outlive the filter.
  EntryFilter(const MainSettings& settings, const std::vector<std::string>& files, OutputFile& out)
      : settings_(settings), files_(files), out_(out) {}

  Status Take(std::string_view data) {
    while (!data.empty()) {
      const size_t end = data.find('\n');
      if (end == std::string_view::npos) {
        // A buffer may end in the middle of a line, so the piece waits in line_ for the next call
        // and the line is judged whole.
        line_.append(data);
        return Status::Ok();
      }
      line_.append(data.substr(0, end + 1));
      data.remove_prefix(end + 1);
      Status s = Line();
      if (!s.ok()) return s;
    }
    return Status::Ok();
  }
  // The last line, when the file does not end with a line end.
  Status Finish() { return line_.empty() ? Status::Ok() : Line(); }
  int removed() const { return removed_; }

 private:
  Status Line() {
    // dropping_ carries the decision from line to line. A name line of a listed file turns it on,
    // continuation lines leave it as it is, and the next line that is neither turns it off and is
    // copied. Continuation lines of a kept entry are therefore kept as well.
    if (StartsEntryOf(line_, files_)) {
      dropping_ = true;
      ++removed_;
    } else if (!dropping_ || !ContinuesEntry(line_, settings_)) {
      dropping_ = false;
    }
    Status s = dropping_ ? Status::Ok() : out_.Write(line_);
    line_.clear();
    return s;
  }

  const MainSettings& settings_;
  const std::vector<std::string>& files_;
  OutputFile& out_;
  std::string line_;
  bool dropping_ = false;
  int removed_ = 0;
};

}  // namespace

bool IsShortFileName(const std::string& name) {
  bool upper = false, lower = false;
  size_t dot = std::string::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (std::isupper(c)) {
      upper = true;
    } else if (std::islower(c)) {
      // The zero byte needs its own test because strchr also finds the string's terminator and
      // would accept it.
      lower = true;
    } else if (!std::isdigit(c) && (c == 0 || !std::strchr(kShortNameMarks, c))) {
      return false;
    }
    if (c == '.') {
      if (dot != std::string::npos) return false;
      dot = i;
    }
  }
  // "README.TXT" gives a base of 6 and an extension of 3 and is short; "ARCHIVE12.ZIP" has a base
  // of 9 and is not. Without a dot the whole name counts as base.
  size_t base = dot == std::string::npos ? name.size() : dot;
  size_t ext = dot == std::string::npos ? 0 : name.size() - dot - 1;
  return base <= kShortBase && ext <= kShortExtension && !(upper && lower);
}

Status WriteDescFile(Disk& disk, Log& log, const MainSettings& settings, const std::string& path,
                     const std::string& file, const std::vector<std::string>& lines) {
  std::string entry =
      ApplyCase(log, file, IsShortFileName(file) ? settings.SHORTNAMECASE : settings.LONGNAMECASE);
  // The field is a minimum width: "README.TXT" gets two blanks, and a name of 12 or more
  // characters is kept whole.
  if (entry.size() < kNameField) entry.append(kNameField - entry.size(), ' ');

  // The counter starts at zero: DLCDIGITS 3 with DLCCHARS "[]" adds " [000]". A digit count
  // outside 1 to 9 leaves the counter out.
  if (settings.DLC && settings.DLCDIGITS >= 1 && settings.DLCDIGITS <= 9) {
    // A DLCCHARS shorter than two characters leaves the missing bracket out.
    const std::string& marks = settings.DLCCHARS;
    entry += ' ';
    if (!marks.empty()) entry += marks[0];
    entry.append(static_cast<size_t>(settings.DLCDIGITS), '0');
    if (marks.size() > 1) entry += marks[1];
  }

  if (lines.empty()) {
    entry += "\r\n";
  } else {
    entry += " " + lines[0] + "\r\n";
    // LONGDESCPOS is a column counted from 1, so 15 gives 14 blanks. Testing it before the cast
    // keeps zero or a negative value from becoming a huge size.
    size_t indent = settings.LONGDESCPOS > 1 ? static_cast<size_t>(settings.LONGDESCPOS) - 1 : 0;
    for (size_t i = 1; i < lines.size(); ++i) {
      entry += std::string(indent, ' ') + settings.LONGDESCSTRING + lines[i] + "\r\n";
    }
  }

  Status error;
  auto out = disk.OpenWrite(path, WriteMode::kAppend, &error);
  if (!out) return error.ok() ? Status::Error("can't open (" + path + ")") : error;
  Status written = out->Write(entry);
  // Closing can fail too, so its status counts, but an earlier write error takes precedence.
  Status closed = out->Close();
  return written.ok() ? closed : written;
}

Status RemoveDescEntries(Disk& disk, const MainSettings& settings, const std::string& path,
                         const std::vector<std::string>& files, int* removed) {
  if (removed != nullptr) *removed = 0;
  Status error;
  std::unique_ptr<InputFile> in = disk.OpenRegular(path, &error);
  if (!in) return error.code() == ENOENT ? Status::Ok() : error;
  FileInfo old;
  // The mode comes from the open file, or from its path if that gives nothing. When neither
  // answers, the copy keeps the mode it was created with.
  const bool known = in->Info(&old) || disk.Stat(path, &old);
  std::string temp;
  std::unique_ptr<OutputFile> out = CreateTemporary(disk, PartialCopyName(path), &temp, &error);
  if (!out) return error.ok() ? Status::Error("can't create a copy of " + path) : error;
  Status s = known ? disk.SetMode(temp, old.mode) : Status::Ok();
  EntryFilter filter(settings, files, *out);
  std::string buf(64 * 1024, '\0');
  while (s.ok()) {
    const long n = in->Read(buf.data(), buf.size());
    if (n < 0) {
      s = Status::Error("can't read (" + path + ")");
    } else if (n == 0) {
      s = filter.Finish();
      break;
    } else {
      s = filter.Take(std::string_view(buf.data(), static_cast<size_t>(n)));
    }
  }
  in.reset();
  const bool changed = filter.removed() > 0;
  // The copy is synced before the rename, so the file's name does not come to stand for data that
  // has yet to reach the disk.
  if (s.ok() && changed) s = out->Sync();
  Status closed = out->Close();
  if (s.ok()) s = closed;
  if (s.ok() && changed) s = disk.Rename(temp, disk.Resolve(path));
  // The temporary copy goes away after any failure and also when no entry matched, as the original
  // then stays in place.
  if (!s.ok() || !changed) (void)disk.Remove(temp);
  if (s.ok() && removed != nullptr) *removed = filter.removed();
  return s;
}

}  // namespace quvix
