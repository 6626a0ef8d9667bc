#include "quvix/platform/line_reader.h"

namespace quvix {
namespace {
constexpr size_t kChunk = 64 * 1024;
constexpr char kCtrlZ = 0x1A;
}  // namespace

LineReader::LineReader(std::unique_ptr<InputFile> file) : file_(std::move(file)) {
  if (!file_) eof_ = true;
}

// Makes at least one more unread byte available; false at the end of the file.
bool LineReader::Fill() {
  if (pos_ < buf_.size()) return true;
  if (eof_) return false;
  buf_.resize(kChunk);
  long got = file_->Read(buf_.data(), kChunk);
  if (got <= 0) {
    if (got < 0) failed_ = true;
    buf_.clear();
    pos_ = 0;
    eof_ = true;
    return false;
  }
  buf_.resize(static_cast<size_t>(got));
  pos_ = 0;
  return true;
}

bool LineReader::Next(std::string* line, size_t room) {
  *line = std::move(carry_);
  carry_.clear();
  bool any = !line->empty();
  while (Fill()) {
    char c = buf_[pos_];
    if (c == kCtrlZ) {
      eof_ = true;
      buf_.clear();
      pos_ = 0;
      break;
    }
    // A full line ends here unless what follows is its own line end (LF, or CR LF).
    if (room != 0 && line->size() >= room && c != '\n' && !(c == '\r' && line->size() == room)) {
      SplitAt(line, room);
      return true;
    }
    ++pos_;
    any = true;
    if (c == '\n') {
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return true;
    }
    line->push_back(c);
  }
  if (room != 0) SplitAt(line, room);
  return any;
}

void LineReader::SplitAt(std::string* line, size_t room) {
  if (line->size() > room) {
    carry_ = line->substr(room);
    line->resize(room);
  }
}

}  // namespace quvix
