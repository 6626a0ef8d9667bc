// The names of one directory listing, held compactly for a listing of a million entries: the
// names one after another in blocks of 64 KiB that never move (each name ended by a NUL), and
// one 32-bit place per name that sorting reorders. A name costs its length plus 5 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quvix {

class NameList {
 public:
  NameList() = default;
  NameList(NameList&&) = default;
  NameList& operator=(NameList&&) = default;

  // name holds no NUL and is shorter than 64 KiB (a file name is at most 255 bytes).
  void Add(std::string_view name);
  // Into listing order (ListingLess).
  void Sort();

  size_t size() const { return places_.size(); }
  bool empty() const { return places_.empty(); }
  std::string_view operator[](size_t i) const;
  std::vector<std::string> ToVector() const;

 private:
  static constexpr size_t kBlockBits = 16;
  static constexpr size_t kBlock = size_t{1} << kBlockBits;

  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t used_ = kBlock;  // bytes taken in the last block
  // block << 16 | offset; a deque grows without copying what it holds.
  std::deque<uint32_t> places_;
};

}  // namespace quvix
