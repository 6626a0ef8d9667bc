// The names of one directory listing, held compactly for a listing of a million entries. The
// names are taken in chunks; each full chunk is sorted and each name kept as what it shares
// at its start and at its end with the name before and the bytes between, and reading merges
// the sorted chunks. A name costs what differs from its neighbour plus 2 bytes (4 bytes for
// names like "b0000024.tic", 7 for random ones like "QX3BZETJ.TIC"); the chunk being filled
// is held in full. A sorted chunk lives in memory mapped for it alone, so that a reader that
// takes the list over can give it back to the system page by page as it reads: a toss of a
// million TICs holds less and less of its listing, not all of it to the end.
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

  // The count of names added (also after a reader took them over).
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // The coded names of one sorted chunk, in pages of their own.
  class Run {
   public:
    explicit Run(size_t bytes);
    ~Run();
    Run(Run&& other) noexcept;
    Run& operator=(Run&& other) noexcept;
    char* data() const { return base_; }
    size_t size() const { return size_; }
    // Gives back the whole pages before offset at (they are not read again).
    void ReleaseBefore(size_t at);

   private:
    char* base_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0;    // bytes of the mapping
    size_t released_ = 0;  // bytes at its start already given back
  };

  // The names in listing order, one at a time (after Sort).
  class Reader {
   public:
    explicit Reader(const NameList& list);
    // Takes the names over and gives back the memory of what it has read as it goes.
    explicit Reader(NameList&& list);
    bool Next(std::string* name);

   private:
    struct Cursor {
      const Run* run = nullptr;
      size_t taken = 0;  // with a list taken over: the run's index in taken_
      size_t at = 0;     // where the next name starts
      std::string name;
      std::string ending;  // room for the shared ending while a name is decoded
      bool live = false;
    };
    void Start(const Run* run, size_t taken);
    void Advance(Cursor& c);
    std::vector<Run> taken_;
    bool release_ = false;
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
  std::vector<Run> runs_;
  size_t count_ = 0;
};

}  // namespace quvix
