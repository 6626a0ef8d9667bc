#include "quvix/announce/desc_index.h"

#include <cstring>

#include "quvix/foundation/text.h"

namespace quvix {
namespace {

// Read in pieces of this size, for the pass and for the window entries are read back through.
constexpr size_t kChunk = 64 * 1024;
// What the pass keeps of a line: enough for any file name.
constexpr size_t kLineHead = 1024;
// A file up to this size is kept as the pass reads it and serves every entry; in a larger one
// each entry is read back by itself (with at least a page around it), since the listing's
// order and the file's order of arrival seldom agree.
constexpr size_t kWholeFileWindow = 256 * 1024;
constexpr size_t kEntryRead = 4096;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view FirstWord(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && !IsBlank(line[n])) ++n;
  return line.substr(0, n);
}

size_t SkipBlanks(std::string_view s, size_t p) {
  while (p < s.size() && IsBlank(s[p])) ++p;
  return p;
}

// The counter at p in the layout's form (marks, digits, marks, then a blank or the end); moves
// p past it.
bool ReadCounter(std::string_view s, const DescLayout& layout, size_t* p, uint64_t* dlc) {
  size_t q = *p;
  const std::string& marks = layout.dlc_chars;
  if (!marks.empty()) {
    if (q >= s.size() || s[q] != marks[0]) return false;
    ++q;
  }
  const size_t digits = q;
  uint64_t n = 0;
  for (; q < s.size() && s[q] >= '0' && s[q] <= '9'; ++q) {
    const uint64_t d = static_cast<uint64_t>(s[q] - '0');
    n = n > (UINT64_MAX - d) / 10 ? UINT64_MAX : n * 10 + d;
  }
  if (q == digits) return false;
  if (marks.size() > 1) {
    if (q >= s.size() || s[q] != marks[1]) return false;
    ++q;
  }
  if (q < s.size() && !IsBlank(s[q])) return false;
  *p = q;
  *dlc = n;
  return true;
}

std::string_view WithoutCr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

DescLayout DescLayout::Of(const MainSettings& m) {
  DescLayout layout;
  layout.counter = m.DLC && m.DLCDIGITS >= 1 && m.DLCDIGITS <= 9;
  layout.dlc_chars = m.DLCCHARS;
  layout.indent = m.LONGDESCPOS > 1 ? static_cast<size_t>(m.LONGDESCPOS) - 1 : 0;
  layout.long_string = m.LONGDESCSTRING;
  return layout;
}

bool IsContinuationLine(std::string_view line, const DescLayout& layout) {
  line = WithoutCr(line);
  if (line.empty() || IsBlank(line[0])) return true;
  return layout.indent == 0 && !layout.long_string.empty() &&
         line.substr(0, layout.long_string.size()) == layout.long_string;
}

Description ParseDescEntry(std::string_view text, const DescLayout& layout) {
  Description d;
  const size_t eof = text.find('\x1a');
  if (eof != std::string_view::npos) text = text.substr(0, eof);
  bool first = true;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = WithoutCr(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (first) {
      first = false;
      size_t p = SkipBlanks(line, FirstWord(line).size());
      if (layout.counter && ReadCounter(line, layout, &p, &d.dlc)) p = SkipBlanks(line, p);
      if (p < line.size()) d.lines.emplace_back(line.substr(p));
      continue;
    }
    size_t p = 0;
    while (p < line.size() && p < layout.indent && IsBlank(line[p])) ++p;
    line.remove_prefix(p);
    const std::string& mark = layout.long_string;
    if (!mark.empty() && line.substr(0, mark.size()) == mark) line.remove_prefix(mark.size());
    d.lines.emplace_back(line);
  }
  while (!d.lines.empty() && d.lines.back().find_first_not_of(" \t") == std::string::npos)
    d.lines.pop_back();
  return d;
}

DescIndex::DescIndex(Disk& disk, const std::string& path, DescLayout layout)
    : file_(disk.OpenRead(path)), layout_(std::move(layout)) {
  if (file_) Scan();
}

void DescIndex::AddEntry(const std::string& name, uint64_t offset, uint64_t end) {
  if (name.empty()) return;
  entries_[ToLowerAscii(name)] = Place{offset, end - offset};
}

void DescIndex::Scan() {
  std::string chunk(kChunk, '\0');
  std::string head;  // the start of the line being read
  bool in_line = false;
  uint64_t at = 0;  // offset of the chunk's first byte
  uint64_t line_start = 0;
  std::string name;  // the entry being read, from entry_start up to entry_end
  uint64_t entry_start = 0, entry_end = 0;

  auto end_line = [&](uint64_t end) {
    if (IsContinuationLine(head, layout_)) {
      if (!name.empty()) entry_end = end;
    } else {
      AddEntry(name, entry_start, entry_end);
      name = std::string(FirstWord(WithoutCr(head)));
      entry_start = line_start;
      entry_end = end;
    }
    in_line = false;
  };

  for (;;) {
    const long got = file_->Read(chunk.data(), chunk.size());
    if (got <= 0) break;
    const size_t n = static_cast<size_t>(got);
    size_t i = 0;
    while (i < n) {
      if (!in_line) {
        in_line = true;
        line_start = at + i;
        head.clear();
      }
      const char* nl = static_cast<const char*>(std::memchr(chunk.data() + i, '\n', n - i));
      const size_t stop = nl ? static_cast<size_t>(nl - chunk.data()) : n;
      if (head.size() < kLineHead)
        head.append(chunk, i, std::min(stop - i, kLineHead - head.size()));
      if (!nl) {
        i = n;
        break;
      }
      i = stop + 1;
      end_line(at + i);
    }
    // A small file stays at hand as the pass read it: its entries need no second read.
    if (at + n <= kWholeFileWindow)
      window_.append(chunk, 0, n);
    else
      window_.clear();
    at += n;
  }
  if (in_line) end_line(at);
  AddEntry(name, entry_start, entry_end);
  scanned_ = at;
}

bool DescIndex::Bytes(uint64_t offset, size_t length, std::string_view* out) {
  const bool inside = offset >= window_at_ && offset - window_at_ + length <= window_.size();
  if (!inside) {
    uint64_t from = offset;
    size_t want = std::max(length, kEntryRead);
    if (scanned_ <= kWholeFileWindow) {
      from = 0;
      want = static_cast<size_t>(scanned_);
    }
    window_.resize(want);
    size_t filled = 0;
    while (filled < window_.size()) {
      const long got =
          file_->ReadAt(window_.data() + filled, window_.size() - filled, from + filled);
      if (got <= 0) break;
      filled += static_cast<size_t>(got);
    }
    window_.resize(filled);
    window_at_ = from;
    if (offset < from || offset - from >= filled) return false;
    length = std::min<size_t>(length, static_cast<size_t>(filled - (offset - from)));
  }
  const size_t from = static_cast<size_t>(offset - window_at_);
  *out = std::string_view(window_).substr(from, length);
  return true;
}

bool DescIndex::Find(const std::string& name, Description* out) {
  const auto it = entries_.find(ToLowerAscii(name));
  if (it == entries_.end()) return false;
  const size_t length = static_cast<size_t>(std::min<uint64_t>(it->second.length, kDescEntryBytes));
  std::string_view text;
  if (!Bytes(it->second.offset, length, &text)) return false;
  *out = ParseDescEntry(text, layout_);
  return true;
}

}  // namespace quvix
