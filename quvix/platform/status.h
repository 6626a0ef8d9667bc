// The one error type of the system: success, or a message and the errno that caused it. A
// Status returned must be read; a caller that may go on whatever happened (a removal that a
// later run repeats, say) says so with a (void) cast.
#pragma once

#include <string>
#include <utility>

namespace quvix {

class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  static Status Error(std::string message, int code = 0) {
    Status s;
    s.failed_ = true;
    s.message_ = std::move(message);
    s.code_ = code;
    return s;
  }
  bool ok() const { return !failed_; }
  const std::string& message() const { return message_; }
  // The errno value behind the failure (0 when none applies).
  int code() const { return code_; }

 private:
  bool failed_ = false;
  std::string message_;
  int code_ = 0;
};

// Builds an error Status from errno, naming the operation and the path.
Status PosixError(const std::string& what, const std::string& path, int err);

}  // namespace quvix
