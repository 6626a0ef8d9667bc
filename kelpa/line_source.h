// The splitting of bytes into the lines of a LineSource, shared by the file the cleaner opens
// and a text held in memory.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "kelpa/platform.h"

namespace kelpa {

// Lines by the rules of LineSource from the bytes ReadBytes hands over, through a buffer of its
// own: the lines are the same however the bytes come in pieces.
class ByteLineSource : public LineSource {
 public:
  explicit ByteLineSource(size_t room) : room_(room) {}
  bool ReadLine(std::string* line) override;

 protected:
  // Reads up to n bytes into buf. Returns the count, 0 at the end or on an error.
  virtual size_t ReadBytes(char* buf, size_t n) = 0;

 private:
  bool Fill();

  size_t room_;
  std::vector<char> buf_ = std::vector<char>(65536);
  size_t pos_ = 0;
  size_t len_ = 0;
  bool ended_ = false;
};

// The text read as a file of that content, handed over at most piece bytes at a time (0: as
// much as is asked for).
std::unique_ptr<LineSource> MakeTextLineSource(std::string text, size_t room, size_t piece = 0);

}  // namespace kelpa
