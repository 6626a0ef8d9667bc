// The TIC reader over any text: ParseTic never fails, keeps every field within its room, lets
// no control character through into the forwarded TIC, and reads a file in small pieces
// exactly as it reads the same text in memory. The line reader beneath it gives the same lines
// whatever the size of the reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quvix/platform/line_reader.h"
#include "quvix/tic/tic_format.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/memory_disk.h"

namespace {

using quvix::TicRecord;

void CheckRooms(const TicRecord& t) {
  FUZZ_CHECK(t.area.size() <= quvix::kTicAreaRoom);
  FUZZ_CHECK(t.area_desc.size() <= quvix::kTicAreaDescRoom);
  FUZZ_CHECK(t.file.size() <= quvix::kTicFileRoom);
  FUZZ_CHECK(t.crc.size() <= quvix::kTicCrcRoom);
  FUZZ_CHECK(t.replaces.size() <= quvix::kTicReplacesRoom);
  FUZZ_CHECK(t.size.size() <= quvix::kTicSizeRoom);
  FUZZ_CHECK(t.origin.size() <= quvix::kTicAddressRoom);
  FUZZ_CHECK(t.from.size() <= quvix::kTicAddressRoom);
  FUZZ_CHECK(t.to.size() <= quvix::kTicAddressRoom);
  FUZZ_CHECK(t.via.size() <= quvix::kTicViaRoom);
  FUZZ_CHECK(t.pw.size() <= quvix::kTicPwRoom);
  FUZZ_CHECK(t.desc.size() <= quvix::kTicDescLines && t.ldesc.size() <= quvix::kTicDescLines);
  FUZZ_CHECK(t.path.size() <= quvix::kTicPathLines && t.seen_by.size() <= quvix::kTicPathLines);
  for (const auto* list : {&t.desc, &t.ldesc}) {
    for (const std::string& d : *list) FUZZ_CHECK(d.size() <= quvix::kTicDescRoom);
  }
  for (const auto* list : {&t.path, &t.seen_by}) {
    for (const std::string& p : *list) FUZZ_CHECK(p.size() <= quvix::kTicPathRoom);
  }
  if (t.valid) {
    FUZZ_CHECK(t.bad_reason == "null");
    FUZZ_CHECK(quvix::IsPlainFileName(t.file));
  } else {
    FUZZ_CHECK(t.bad_reason != "null");
  }
}

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; }

// No value read from a TIC carries a control character (tabs aside) on into the texts made
// from it, and the forwarded TIC of a valid one has control characters only in its CR LF line
// ends: a received value can never start a line of its own there.
void CheckNoForgedLines(const TicRecord& t) {
  for (const std::string* v : {&t.area, &t.area_desc, &t.crc, &t.replaces, &t.size, &t.origin,
                               &t.from, &t.to, &t.via, &t.pw}) {
    for (char c : *v) FUZZ_CHECK(!IsControl(c));
  }
  for (const auto* list : {&t.desc, &t.ldesc, &t.path, &t.seen_by}) {
    for (const std::string& v : *list) {
      for (char c : v) FUZZ_CHECK(!IsControl(c));
    }
  }
  if (!t.valid) return;
  quvix::TicDestination dest{"2:5020/1", "2:5020/20", "secret", "Files", 0};
  std::string text = quvix::FormatTic(t, dest, {"2:5020/30"}, 0, "Thu Jan 01 00:00:00 1970");
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsControl(text[i])) continue;
    bool crlf = (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ||
                (text[i] == '\n' && i > 0 && text[i - 1] == '\r');
    FUZZ_CHECK(crlf);
  }
}

std::vector<std::string> LinesOf(quvix::LineReader& reader, size_t room) {
  std::vector<std::string> lines;
  std::string line;
  while (reader.Next(&line, room)) {
    if (room != 0) FUZZ_CHECK(line.size() <= room);
    FUZZ_CHECK(line.find('\n') == std::string::npos);
    FUZZ_CHECK(line.find('\x1a') == std::string::npos);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  TicRecord parsed = quvix::ParseTic(text);
  CheckRooms(parsed);
  CheckNoForgedLines(parsed);

  quvix::fuzzing::MemoryDisk disk;
  disk.AddFile("in.tic", std::string(text));
  disk.read_limit = quvix::fuzzing::ReadPieceFor(size);
  FUZZ_CHECK(quvix::ReadTic(disk, "in.tic") == parsed);

  for (size_t room : {size_t{0}, size_t{1}, size_t{2}, quvix::kTicLineRoom}) {
    quvix::LineReader whole(text);
    quvix::LineReader pieces(disk.OpenRead("in.tic"));
    FUZZ_CHECK(LinesOf(whole, room) == LinesOf(pieces, room));
  }
  return 0;
}
