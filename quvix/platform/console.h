// Standard output and standard error of the program. Every write is flushed at once.
#pragma once

#include <string_view>

namespace quvix {

class Console {
 public:
  virtual ~Console() = default;
  virtual void Write(std::string_view text) = 0;
  // Errors and refusals: what a scheduler or a mailer's hook must show its sysop.
  virtual void WriteError(std::string_view text) = 0;
  // Sets the terminal title; does nothing when standard output is not a terminal.
  virtual void SetTitle(std::string_view title) = 0;
};

}  // namespace quvix
