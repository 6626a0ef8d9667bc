/*
 * Turns chunks of a file, or text in memory, into lines. Next and NextCut call Fill before taking
 * each byte from data_ at pos_, so a line may span chunks. Once eof_ is set, Fill reads no more
 * from the file.
 */
#include "quvix/platform/line_reader.h"

namespace quvix {
namespace {
constexpr size_t kChunk = 64 * 1024;
constexpr char kCtrlZ = 0x1A;
}  // namespace

LineReader::LineReader(std::unique_ptr<InputFile> file, Format format)
    : file_(std::move(file)), text_(format == Format::kText) {
  if (!file_) eof_ = true;
}

// With eof_ set from the start, Fill never reaches for the null file_.
LineReader::LineReader(std::string_view text) : data_(text), eof_(true) {}

// Makes at least one more unread byte available; false at the end of the file.
bool LineReader::Fill() {
  if (pos_ < data_.size()) return true;
  data_ = {};
  pos_ = 0;
  if (eof_) return false;
  if (buf_.size() != kChunk) buf_.resize(kChunk);
  long got = file_->Read(buf_.data(), kChunk);
  if (got <= 0) {
    if (got < 0) failed_ = true;
    eof_ = true;
    return false;
  }
  data_ = std::string_view(buf_).substr(0, static_cast<size_t>(got));
  return true;
}

bool LineReader::Next(std::string* line, size_t room) {
  *line = std::move(carry_);
  carry_.clear();
  // A carried piece is returned as a line even when the file has ended.
  bool any = !line->empty();
  while (Fill()) {
    char c = data_[pos_];
    if (c == kCtrlZ && text_) {
      eof_ = true;
      // Fill looks at data_ before eof_, so the bytes after the Ctrl-Z must go too.
      data_ = {};
      pos_ = 0;
      break;
    }
    // A full line ends here unless what follows is its own line end (LF, or CR LF).
    if (room != 0 && line->size() >= room && c != '\n' && !(c == '\r' && line->size() == room)) {
      // With room 3, "abc\rd" gets here at the d holding "abc\r": "abc" is returned and the CR
      // starts the next line.
      SplitAt(line, room);
      return true;
    }
    ++pos_;
    any = true;
    if (c == '\n') {
      if (text_ && !line->empty() && line->back() == '\r') line->pop_back();
      return true;
    }
    line->push_back(c);
  }
  if (room != 0) SplitAt(line, room);
  return any;
}

bool LineReader::NextCut(std::string* line, size_t room) {
  line->clear();
  bool any = false;
  while (Fill()) {
    char c = data_[pos_];
    if (c == kCtrlZ) {
      eof_ = true;
      data_ = {};
      pos_ = 0;
      break;
    }
    ++pos_;
    if (lf_ends_nothing_) {
      // Only the byte right after the CR is tested, even across chunks.
      lf_ends_nothing_ = false;
      if (c == '\n') continue;
    }
    any = true;
    if (c == '\n') return true;
    if (c == '\r') {
      lf_ends_nothing_ = true;
      return true;
    }
    if (line->size() < room) line->push_back(c);
  }
  return any;
}

void LineReader::SplitAt(std::string* line, size_t room) {
  if (line->size() > room) {
    carry_ = line->substr(room);
    line->resize(room);
  }
}

}  // namespace quvix
