/*
 * Cuts a stream of bytes into lines held to a room, refilling one buffer through ReadBytes, which
 * the in-memory source serves from its text in pieces of a chosen size.
 */
#include "kelpa/line_source.h"

#include <algorithm>
#include <utility>

namespace kelpa {

bool ByteLineSource::ReadLine(std::string* line) {
  line->clear();
  size_t seen = 0;  // characters of this line, also those beyond the room
  for (;;) {
    // A last line without a line end still counts; "a\n" gives one line, not a second empty one.
    if (pos_ == len_ && !Fill()) return seen > 0;
    const char c = buf_[pos_++];
    if (c == '\x1a') {
      ended_ = true;
      pos_ = len_;
      return seen > 0;
    }
    if (c == '\n') {
      // Past the room, the last kept character is from inside the line, so a CR there is text:
      // with room 4, "abc\rX" keeps its CR.
      if (seen <= room_ && !line->empty() && line->back() == '\r') line->pop_back();
      return true;
    }
    ++seen;
    if (line->size() < room_) line->push_back(c);
  }
}

bool ByteLineSource::Fill() {
  if (ended_) return false;
  const size_t n = ReadBytes(buf_.data(), buf_.size());
  if (n == 0) {
    ended_ = true;
    return false;
  }
  pos_ = 0;
  len_ = n;
  return true;
}

namespace {

class TextLineSource : public ByteLineSource {
 public:
  TextLineSource(std::string text, size_t room, size_t piece)
      : ByteLineSource(room), text_(std::move(text)), piece_(piece) {}

 protected:
  size_t ReadBytes(char* buf, size_t n) override {
    const size_t count = std::min({n, piece_ == 0 ? n : piece_, text_.size() - at_});
    text_.copy(buf, count, at_);
    at_ += count;
    return count;
  }

 private:
  std::string text_;
  size_t piece_;
  size_t at_ = 0;
};

}  // namespace

std::unique_ptr<LineSource> MakeTextLineSource(std::string text, size_t room, size_t piece) {
  return std::make_unique<TextLineSource>(std::move(text), room, piece);
}

}  // namespace kelpa
