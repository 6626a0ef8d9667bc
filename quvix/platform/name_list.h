// The names of one directory listing, held compactly for a listing of a million entries. The
// names are taken in chunks; each full chunk is sorted and each name kept as what it shares
// at its start and at its end with the name before and the bytes between, and reading merges
// the sorted chunks. A name costs what differs from its neighbour plus 3 bytes (5 bytes for
// names like "b0000024.tic", 8 for random ones like "QX3BZETJ.TIC"); the chunk being filled
// is held in full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quvix {

class NameList {
 public:
  // name holds no NUL.
  void Add(std::string_view name);
  // Into listing order (ListingLess), after the last Add.
  void Sort();

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // The names in listing order, one at a time (after Sort).
  class Reader {
   public:
    explicit Reader(const NameList& list);
    bool Next(std::string* name);

   private:
    struct Cursor {
      const std::vector<char>* run = nullptr;
      size_t at = 0;  // where the next name starts
      std::string name;
      std::string ending;  // room for the shared ending while a name is decoded
      bool live = false;
    };
    static void Advance(Cursor& c);
    std::vector<Cursor> cursors_;
  };

  std::vector<std::string> ToVector() const;

 private:
  // A chunk is sorted and coded when it holds this many names or bytes.
  static constexpr size_t kChunkNames = 65536;
  static constexpr size_t kChunkBytes = 512 * 1024;
  void Seal();

  std::vector<char> chunk_;       // names of the chunk being filled, each ended by a NUL
  std::vector<uint32_t> places_;  // where each of them starts
  std::vector<std::vector<char>> runs_;
  size_t count_ = 0;
};

}  // namespace quvix
