/*
 * Puts operation, path and the system's error text into one message, keeping errno as the code.
 */
#include "quvix/platform/status.h"

#include <cstring>

namespace quvix {

Status PosixError(const std::string& what, const std::string& path, int err) {
  return Status::Error(what + " (" + path + "): " + std::strerror(err), err);
}

}  // namespace quvix
