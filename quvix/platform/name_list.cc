#include "quvix/platform/name_list.h"

#include <algorithm>
#include <cstring>

#include "quvix/platform/disk.h"

namespace quvix {

void NameList::Add(std::string_view name) {
  if (used_ + name.size() + 1 > kBlock) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
    used_ = 0;
  }
  char* at = blocks_.back().get() + used_;
  std::memcpy(at, name.data(), name.size());
  at[name.size()] = '\0';
  places_.push_back(static_cast<uint32_t>(((blocks_.size() - 1) << kBlockBits) | used_));
  used_ += name.size() + 1;
}

std::string_view NameList::operator[](size_t i) const {
  const uint32_t place = places_[i];
  return std::string_view(blocks_[place >> kBlockBits].get() + (place & (kBlock - 1)));
}

void NameList::Sort() {
  auto name = [this](uint32_t place) {
    return std::string_view(blocks_[place >> kBlockBits].get() + (place & (kBlock - 1)));
  };
  std::sort(places_.begin(), places_.end(),
            [&](uint32_t a, uint32_t b) { return ListingLess(name(a), name(b)); });
}

std::vector<std::string> NameList::ToVector() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (size_t i = 0; i < size(); ++i) out.emplace_back((*this)[i]);
  return out;
}

}  // namespace quvix
