#include "quvix/maintenance/oldcheck_journal.h"

#include <memory>

#include "quvix/foundation/files.h"
#include "quvix/foundation/text.h"

namespace quvix {
namespace {

// A record is a few lines per old TIC; a file far larger is none of ours.
constexpr size_t kRecordRoom = 16 << 20;

std::string Escaped(std::string_view value) {
  std::string out;
  for (char c : value) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == '%') {
      out += StringPrintf("%%%02X", u);
    } else {
      out += c;
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Unescaped(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out += value[i];
      continue;
    }
    const int hi = i + 1 < value.size() ? HexDigit(value[i + 1]) : -1;
    const int lo = i + 2 < value.size() ? HexDigit(value[i + 2]) : -1;
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

}  // namespace

std::string FormatRecordedCheck(const RecordedCheck& check) {
  std::string out = "Link " + Escaped(check.link) + "\n";
  out += std::string("Outbound ") + (check.bso ? "BSO" : "Box") + "\n";
  out += std::string("SetPassive ") + (check.set_passive ? "Yes" : "No") + "\n";
  for (const RecordedTic& t : check.tics) {
    out += "Tic " + Escaped(t.tic) + "\n";
    out += "Data " + Escaped(t.data) + "\n";
    out += "File " + Escaped(t.file) + "\n";
  }
  for (const std::string& line : check.warning) out += "Warning " + Escaped(line) + "\n";
  return out + "End\n";
}

std::optional<RecordedCheck> ParseRecordedCheck(std::string_view text) {
  RecordedCheck check;
  bool ended = false, linked = false;
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    if (eol == std::string_view::npos || ended) return std::nullopt;  // cut short, or past End
    const std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol + 1);
    if (line == "End") {
      ended = true;
      continue;
    }
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, blank);
    const std::optional<std::string> value = Unescaped(line.substr(blank + 1));
    if (!value) return std::nullopt;
    if (key == "Link") {
      check.link = *value;
      linked = true;
    } else if (key == "Outbound") {
      check.bso = *value == "BSO";
    } else if (key == "SetPassive") {
      check.set_passive = *value == "Yes";
    } else if (key == "Tic") {
      check.tics.push_back({*value, "", ""});
    } else if (key == "Data" && !check.tics.empty()) {
      check.tics.back().data = *value;
    } else if (key == "File" && !check.tics.empty()) {
      check.tics.back().file = *value;
    } else if (key == "Warning") {
      check.warning.push_back(*value);
    } else {
      return std::nullopt;
    }
  }
  if (!ended || !linked) return std::nullopt;
  return check;
}

Status WriteRecordedCheck(Disk& disk, const std::string& path, const RecordedCheck& check) {
  const std::string temp = PartialCopyName(path);
  (void)disk.Remove(temp);  // what a killed run left; the busy flag keeps others away
  Status s;
  std::unique_ptr<OutputFile> out = disk.OpenWrite(temp, WriteMode::kExclusive, &s);
  if (!out) return s.ok() ? Status::Error("can't create " + temp) : s;
  s = out->Write(FormatRecordedCheck(check));
  if (s.ok()) s = out->Sync();
  Status closed = out->Close();
  if (s.ok()) s = closed;
  if (s.ok()) s = disk.Rename(temp, path);
  if (!s.ok()) (void)disk.Remove(temp);
  return s;
}

std::optional<RecordedCheck> ReadRecordedCheck(Disk& disk, const std::string& path) {
  std::unique_ptr<InputFile> in = disk.OpenRegular(path);
  if (!in) return std::nullopt;
  std::string text;
  std::string buf(8192, '\0');
  long n;
  while ((n = in->Read(buf.data(), buf.size())) > 0) {
    text.append(buf.data(), static_cast<size_t>(n));
    if (text.size() > kRecordRoom) return std::nullopt;
  }
  if (n < 0) return std::nullopt;
  return ParseRecordedCheck(text);
}

}  // namespace quvix
