#include "quvix/hatch/hatch_look_ahead.h"

#include <algorithm>
#include <utility>

namespace quvix {

HatchLookAhead::HatchLookAhead(Disk& disk, FileReader& reader, std::string dir,
                               const std::vector<std::string>& names,
                               std::function<bool(const std::string&)> wanted, bool enabled)
    : disk_(disk),
      reader_(reader),
      dir_(std::move(dir)),
      names_(names),
      wanted_(std::move(wanted)),
      enabled_(enabled) {}

FileReader::Ahead HatchLookAhead::Take(size_t i) {
  turn_ = i;
  // Readings asked for names passed over are dropped.
  while (!asked_.empty() && asked_.front().index < i) asked_.pop_front();
  FileReader::Ahead ahead;
  if (!asked_.empty() && asked_.front().index == i) {
    ahead = std::move(asked_.front().ahead);
    asked_.pop_front();
  }
  TopUp();
  return ahead;
}

void HatchLookAhead::Saw(uint64_t size) {
  on_ = enabled_ && size >= FileReader::kReadAheadFrom;
  TopUp();
}

// As many files are asked for ahead of the current one as there are threads to read them.
void HatchLookAhead::TopUp() {
  if (!on_) return;
  next_ = std::max(next_, turn_ + 1);
  const size_t depth = reader_.AheadThreads();
  for (; asked_.size() < depth && next_ < names_.size(); ++next_) {
    const std::string& name = names_[next_];
    if (!wanted_(name)) continue;
    FileReader::Opener open = [&disk = disk_, path = dir_ + name] {
      return disk.OpenRegular(path);
    };
    asked_.push_back(Asked{next_, reader_.ReadAhead(std::move(open), /*keep_ends=*/false)});
  }
}

}  // namespace quvix
