/*
 * Turns the text of an archiver configuration file into a table of records and looks archivers up
 * in that table by file content or by name. ReadArchiverFile splits each line into words, collects
 * one definition in a working record and appends it to the table at END. The lookups leave the
 * table as it is and return an index into it, or -1, with the earliest match winning. The digest
 * lookup compares bytes already in memory and hands over to the reading one when they do not cover
 * a signature.
 */
#include "quvix/config/archivers.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "quvix/base/fatal.h"
#include "quvix/config/limits.h"
#include "quvix/foundation/text.h"
#include "quvix/platform/line_reader.h"

namespace quvix {
namespace {

// No word is ever empty, and a line of blanks gives an empty list, which ReadArchiverFile tests
// before it takes words[0].
std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !blank(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// "program arg..." with %a (and %f) words replaced: for EXTRACT %f names file_id.diz, for ADD
// it is the second "%s". Empty when the line names no program.
std::string BuildCommand(const std::vector<std::string>& words, size_t first, bool for_add) {
  std::string command;
  for (size_t i = first; i < words.size(); ++i) {
    const std::string& w = words[i];
    std::string piece = w;
    // The program word is copied as it stands. Later words are replaced whole when they begin with
    // a placeholder: "unzip -o %a %f" becomes "unzip -o %s file_id.diz" for EXTRACT.
    if (i > first) {
      if (w.compare(0, 2, "%a") == 0) {
        piece = "%s";
      } else if (w.compare(0, 2, "%f") == 0) {
        piece = for_add ? "%s" : "file_id.diz";
      }
    }
    if (!command.empty()) command += ' ';
    command += piece;
  }
  return command;
}

// Returns -1 for anything but a hexadecimal digit; ReadIdent rules that out before it combines two
// digits into a byte.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// IDENT offset,signature. A signature with other characters than hexadecimal digits is
// refused; an odd last digit is ignored.
void ReadIdent(const std::string& name, int line_number, const std::vector<std::string>& words,
               size_t first, ArchiverRecord& rec) {
  std::string rest;
  // Joining the words again lets the comma stand anywhere: "0,504B" and "0, 504B" give the same
  // offset and signature.
  for (size_t i = first; i < words.size(); ++i) rest += (i > first ? " " : "") + words[i];
  size_t comma = rest.find(',');
  rec.Offset = ParseDecimal(rest.substr(0, comma));
  rec.Signature.clear();
  // Without a comma the signature stays empty, so the lookups by content pass over this archiver.
  if (comma == std::string::npos) return;
  std::vector<std::string> sig = SplitWords(rest.substr(comma + 1));
  if (sig.empty()) return;
  const std::string& hex = sig[0];
  for (char c : hex) {
    if (HexDigit(c) < 0) {
      Fatal(name, line_number, /*show_line=*/true,
            "wrong (IDENT) signature (%s). must be hexadecimal digits", hex.c_str());
    }
  }
  // The first digit of a pair is the high half: "504B" gives the bytes 0x50 and 0x4B, while "504"
  // gives only 0x50.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    rec.Signature.push_back(static_cast<char>(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1])));
  }
}

}  // namespace

// A definition is stored only at its END, so one still open at the end of the file is dropped.
// Lines outside a block and unknown keywords inside one are skipped without a message.
void ReadArchiverFile(ConfigIo& ctx, const std::string& name) {
  std::unique_ptr<InputFile> file =
      ctx.disk.FileClass(name) == 0 ? nullptr : ctx.disk.OpenRead(name);
  if (!file)
    Fatal("OPEN", 0, /*show_line=*/false, "configuration file (%s) not found",
          ToUpperAscii(name).c_str());
  LineReader reader(std::move(file));
  std::vector<ArchiverRecord>& table = ctx.config.archivers;
  size_t completed = 0;
  bool inside = false;
  ArchiverRecord rec;
  std::string line;
  int line_number = 0;
  while (reader.Next(&line, kArchiverLineChars)) {
    ++line_number;
    CutAtLineEnd(line);
    std::vector<std::string> words = SplitWords(line);
    if (words.empty()) continue;
    size_t k = 0;
    // Inside a block W32 is a prefix, and k shifts the later word indexes past it. A lone W32 is
    // skipped first because words[1] would not exist.
    if (inside && EqualsNoCase(words[0], "W32")) {
      if (words.size() == 1) continue;
      k = 1;
    }
    const std::string& keyword = words[k];
    if (EqualsNoCase(keyword, "ARCHIVER")) {
      // An ARCHIVER inside an open block goes on with the same record, so what is not cleared
      // here, such as the name when the line gives none, carries over.
      if (!inside) rec = ArchiverRecord();
      inside = true;
      rec.Offset = 0;
      rec.Signature.clear();
      rec.Extract.clear();
      if (words.size() > k + 1) rec.Name = words[k + 1];
      continue;
    }
    if (!inside) continue;
    if (EqualsNoCase(keyword, "END")) {
      table.push_back(rec);
      inside = false;
      // Counts the definitions of this file alone, not what the table held before. With a limit of
      // 39 the 40th END fails.
      if (++completed == kMaxArchivers + 1) {
        Fatal(name, line_number, /*show_line=*/true, "too many archivers, at most %zu",
              kMaxArchivers);
      }
    } else if (EqualsNoCase(keyword, "EXTRACT")) {
      std::string command = BuildCommand(words, k + 1, /*for_add=*/false);
      // A line without a command keeps the earlier value.
      if (!command.empty()) rec.Extract = command;
    } else if (EqualsNoCase(keyword, "ADD")) {
      std::string command = BuildCommand(words, k + 1, /*for_add=*/true);
      if (!command.empty()) rec.Add = command;
    } else if (EqualsNoCase(keyword, "IDENT")) {
      ReadIdent(name, line_number, words, k + 1, rec);
    }
  }
  if (completed == 0) Fatal("COMPRESS", 0, /*show_line=*/false, "no packer(s) specified");
}

int FindArchiverForFile(Disk& disk, const std::vector<ArchiverRecord>& archivers,
                        const std::string& path) {
  FileInfo info;
  if (!disk.Stat(path, &info) || !info.is_regular) return -1;
  for (size_t i = 0; i < archivers.size(); ++i) {
    const ArchiverRecord& a = archivers[i];
    if (a.Signature.empty()) continue;
    int64_t size = static_cast<int64_t>(info.size);
    // With a size of 1000 and an offset of -4 the start is 996, so at most 4 signature bytes fit.
    // A window outside the file rules out this archiver only.
    int64_t start = a.Offset >= 0 ? a.Offset : size + a.Offset;
    int64_t length = static_cast<int64_t>(a.Signature.size());
    if (start < 0 || start + length > size) continue;
    // Opened anew for each candidate, as the reads below only move forward.
    std::unique_ptr<InputFile> file = disk.OpenRead(path);
    if (!file) return -1;
    // Skip to the offset in blocks, then read the signature's length.
    std::string block(64 * 1024, '\0');
    int64_t skipped = 0;
    bool short_read = false;
    while (skipped < start) {
      // A start of 100000 asks for 65536 and then 34464 bytes; skipped adds what really came,
      // which may be less.
      size_t want = static_cast<size_t>(std::min<int64_t>(start - skipped, block.size()));
      long got = file->Read(block.data(), want);
      if (got <= 0) {
        short_read = true;
        break;
      }
      skipped += got;
    }
    if (short_read) continue;
    std::string bytes;
    while (bytes.size() < a.Signature.size()) {
      size_t want = a.Signature.size() - bytes.size();
      long got = file->Read(block.data(), std::min(want, block.size()));
      if (got <= 0) break;
      bytes.append(block.data(), static_cast<size_t>(got));
    }
    if (bytes == a.Signature) return static_cast<int>(i);
  }
  return -1;
}

int FindArchiverForFile(Disk& disk, const std::vector<ArchiverRecord>& archivers,
                        const std::string& path, const FileDigest& digest) {
  const int64_t size = static_cast<int64_t>(digest.info.size);
  const int64_t tail_start = size - static_cast<int64_t>(digest.tail.size());
  for (size_t i = 0; i < archivers.size(); ++i) {
    const ArchiverRecord& a = archivers[i];
    if (a.Signature.empty()) continue;
    int64_t start = a.Offset >= 0 ? a.Offset : size + a.Offset;
    int64_t length = static_cast<int64_t>(a.Signature.size());
    if (start < 0 || start + length > size) continue;
    std::string_view bytes;
    // The head must cover the whole window. For the tail the start is enough, as the check above
    // keeps the end within the file: with a size of 1000 and a tail of 100 bytes, start 996 is
    // index 96 of the tail.
    if (start + length <= static_cast<int64_t>(digest.head.size())) {
      bytes = std::string_view(digest.head).substr(static_cast<size_t>(start), a.Signature.size());
    } else if (start >= tail_start) {
      bytes = std::string_view(digest.tail)
                  .substr(static_cast<size_t>(start - tail_start), a.Signature.size());
    } else {
      // Starting over keeps the first-match order, since the archivers before this one have
      // already failed to match.
      return FindArchiverForFile(disk, archivers, path);
    }
    if (bytes == a.Signature) return static_cast<int>(i);
  }
  return -1;
}

int FindArchiverByName(const std::vector<ArchiverRecord>& archivers, const std::string& name) {
  for (size_t i = 0; i < archivers.size(); ++i) {
    if (EqualsNoCase(archivers[i].Name, name)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace quvix
