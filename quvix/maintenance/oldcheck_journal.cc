#include "quvix/maintenance/oldcheck_journal.h"

#include <memory>

#include "quvix/foundation/files.h"
#include "quvix/foundation/text.h"

namespace quvix {
namespace {

// The longest line a record of ours can hold: an escaped path (PATH_MAX, each byte at most
// three) or warning line, with its key.
constexpr size_t kRecordLineRoom = 16 << 10;
// What the writer gathers before it writes, and the reader reads at a time.
constexpr size_t kRecordBlock = 64 << 10;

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

// Calls put with the record's lines, each with its LF, in order.
template <typename Put>
void EachRecordLine(const RecordedCheck& check, Put put) {
  put("Link " + Escaped(check.link) + "\n");
  put(std::string("Outbound ") + (check.bso ? "BSO" : "Box") + "\n");
  put(std::string("SetPassive ") + (check.set_passive ? "Yes" : "No") + "\n");
  for (const RecordedTic& t : check.tics) {
    put("Tic " + Escaped(t.tic) + "\n");
    put("Data " + Escaped(t.data) + "\n");
    put("File " + Escaped(t.file) + "\n");
  }
  for (const std::string& line : check.warning) put("Warning " + Escaped(line) + "\n");
  put("End\n");
}

// Reads a record line by line (each without its LF).
class RecordParser {
 public:
  // False once the text is no record.
  bool Take(std::string_view line) {
    if (broken_ || ended_) return Broken();  // past End
    if (line == "End") {
      ended_ = true;
      return true;
    }
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return Broken();
    const std::string_view key = line.substr(0, blank);
    std::optional<std::string> value = Unescaped(line.substr(blank + 1));
    if (!value) return Broken();
    if (key == "Link") {
      check_.link = std::move(*value);
      linked_ = true;
    } else if (key == "Outbound") {
      check_.bso = *value == "BSO";
    } else if (key == "SetPassive") {
      check_.set_passive = *value == "Yes";
    } else if (key == "Tic") {
      check_.tics.push_back({std::move(*value), "", ""});
    } else if (key == "Data" && !check_.tics.empty()) {
      check_.tics.back().data = std::move(*value);
    } else if (key == "File" && !check_.tics.empty()) {
      check_.tics.back().file = std::move(*value);
    } else if (key == "Warning") {
      check_.warning.push_back(std::move(*value));
    } else {
      return Broken();
    }
    return true;
  }
  // The record, once every line was taken; nullopt when it is none or was cut short.
  std::optional<RecordedCheck> Finish() {
    if (broken_ || !ended_ || !linked_) return std::nullopt;
    return std::move(check_);
  }

 private:
  bool Broken() {
    broken_ = true;
    return false;
  }
  RecordedCheck check_;
  bool ended_ = false, linked_ = false, broken_ = false;
};

// Feeds the whole lines of text to parser and leaves in *rest what follows the last LF. False
// once the record is broken.
bool TakeLines(std::string_view text, RecordParser& parser, std::string* rest) {
  for (size_t eol; (eol = text.find('\n')) != std::string_view::npos;) {
    if (!parser.Take(text.substr(0, eol))) return false;
    text.remove_prefix(eol + 1);
  }
  rest->assign(text);
  return true;
}

}  // namespace

std::string FormatRecordedCheck(const RecordedCheck& check) {
  std::string out;
  EachRecordLine(check, [&out](const std::string& line) { out += line; });
  return out;
}

std::optional<RecordedCheck> ParseRecordedCheck(std::string_view text) {
  RecordParser parser;
  std::string rest;
  // A last line without its LF is a record cut short.
  if (!TakeLines(text, parser, &rest) || !rest.empty()) return std::nullopt;
  return parser.Finish();
}

Status WriteRecordedCheck(Disk& disk, const std::string& path, const RecordedCheck& check) {
  const std::string temp = PartialCopyName(path);
  (void)disk.Remove(temp);  // what a killed run left; the busy flag keeps others away
  Status s;
  std::unique_ptr<OutputFile> out = disk.OpenWrite(temp, WriteMode::kExclusive, &s);
  if (!out) return s.ok() ? Status::Error("can't create " + temp) : s;
  // Written as it is formed, a block at a time: the record of a box of 100,000 old TICs is
  // never held whole.
  std::string block;
  EachRecordLine(check, [&](const std::string& line) {
    block += line;
    if (block.size() < kRecordBlock) return;
    if (s.ok()) s = out->Write(block);
    block.clear();
  });
  if (s.ok()) s = out->Write(block);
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
  RecordParser parser;
  std::string buf(kRecordBlock, '\0'), rest;
  long n;
  while ((n = in->Read(buf.data(), buf.size())) > 0) {
    rest.append(buf.data(), static_cast<size_t>(n));
    const std::string text = std::move(rest);
    if (!TakeLines(text, parser, &rest) || rest.size() > kRecordLineRoom) return std::nullopt;
  }
  if (n < 0 || !rest.empty()) return std::nullopt;
  return parser.Finish();
}

}  // namespace quvix
