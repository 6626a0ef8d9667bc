// Standard output of the program. Every write is flushed at once.
#pragma once

#include <string_view>

namespace quvix {

class Console {
 public:
  virtual ~Console() = default;
  virtual void Write(std::string_view text) = 0;
  // Sets the terminal title; does nothing when standard output is not a terminal.
  virtual void SetTitle(std::string_view title) = 0;
};

}  // namespace quvix
