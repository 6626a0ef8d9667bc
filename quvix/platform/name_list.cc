#include "quvix/platform/name_list.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "quvix/platform/disk.h"

namespace quvix {
namespace {

constexpr size_t kMaxShared = 255;  // the shared prefix is one byte

size_t Shared(std::string_view a, std::string_view b) {
  size_t n = 0;
  const size_t most = std::min({a.size(), b.size(), kMaxShared});
  while (n < most && a[n] == b[n]) ++n;
  return n;
}

}  // namespace

void NameList::Add(std::string_view name) {
  places_.push_back(static_cast<uint32_t>(chunk_.size()));
  chunk_.insert(chunk_.end(), name.begin(), name.end());
  chunk_.push_back('\0');
  ++count_;
  if (places_.size() >= kChunkNames || chunk_.size() >= kChunkBytes) Seal();
}

void NameList::Sort() { Seal(); }

// Each name of a run: the count of bytes it shares with the name before, the rest, a NUL.
void NameList::Seal() {
  if (places_.empty()) return;
  auto name = [this](uint32_t place) { return std::string_view(chunk_.data() + place); };
  std::sort(places_.begin(), places_.end(),
            [&](uint32_t a, uint32_t b) { return ListingLess(name(a), name(b)); });
  size_t bytes = 0;
  std::string_view before;
  for (uint32_t p : places_) {
    const std::string_view n = name(p);
    bytes += 2 + n.size() - Shared(before, n);
    before = n;
  }
  std::vector<char> run;
  run.reserve(bytes);
  before = {};
  for (uint32_t p : places_) {
    const std::string_view n = name(p);
    const size_t shared = Shared(before, n);
    run.push_back(static_cast<char>(shared));
    run.insert(run.end(), n.begin() + shared, n.end());
    run.push_back('\0');
    before = n;
  }
  runs_.push_back(std::move(run));
  std::vector<char>().swap(chunk_);
  std::vector<uint32_t>().swap(places_);
}

NameList::Reader::Reader(const NameList& list) {
  cursors_.reserve(list.runs_.size());
  for (const std::vector<char>& run : list.runs_) {
    Cursor c;
    c.run = &run;
    Advance(c);
    cursors_.push_back(std::move(c));
  }
}

void NameList::Reader::Advance(Cursor& c) {
  const std::vector<char>& run = *c.run;
  c.live = c.at < run.size();
  if (!c.live) return;
  const size_t shared = static_cast<unsigned char>(run[c.at]);
  const char* rest = run.data() + c.at + 1;
  const size_t len = std::strlen(rest);
  c.name.resize(shared);
  c.name.append(rest, len);
  c.at += 2 + len;
}

bool NameList::Reader::Next(std::string* name) {
  Cursor* first = nullptr;
  for (Cursor& c : cursors_) {
    if (c.live && (first == nullptr || ListingLess(c.name, first->name))) first = &c;
  }
  if (first == nullptr) return false;
  *name = first->name;
  Advance(*first);
  return true;
}

std::vector<std::string> NameList::ToVector() const {
  std::vector<std::string> out;
  out.reserve(size());
  Reader next(*this);
  for (std::string n; next.Next(&n);) out.push_back(n);
  return out;
}

}  // namespace quvix
