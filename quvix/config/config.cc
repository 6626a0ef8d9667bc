#include "quvix/config/config.h"

#include "quvix/foundation/text.h"

namespace quvix {
namespace {

// The first record whose key equals wanted ignoring case, trying the hint's record first.
template <typename Record>
std::optional<size_t> FindFirst(const std::vector<Record>& table, std::string Record::*key,
                                std::string_view wanted, size_t hint) {
  if (hint < table.size() && EqualsNoCase(table[hint].*key, wanted)) return hint;
  for (size_t i = 0; i < table.size(); ++i) {
    if (EqualsNoCase(table[i].*key, wanted)) return i;
  }
  return std::nullopt;
}

}  // namespace

std::optional<size_t> Config::FindArea(std::string_view tag, size_t hint) const {
  return FindFirst(areas, &AreaRecord::Tag, tag, hint);
}

std::optional<size_t> Config::FindLink(std::string_view address, size_t hint) const {
  return FindFirst(links, &LinkRecord::Link, address, hint);
}

}  // namespace quvix
