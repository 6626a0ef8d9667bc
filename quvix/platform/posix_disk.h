// The real disk: the file system through POSIX calls, names resolved ignoring ASCII case the
// way the stations' original file systems did (a path whose last component does not exist
// under exactly that name resolves to the entry that equals it ignoring case; dir_index.h keeps
// the directories' names for that).
//
// Threads: two threads may use one disk at once (the toss writes its TICs on a thread of its
// own), and an OutputFile may be written on another thread than the one that opened it. The
// disk's one lock guards its directory indexes and nothing else: it is held only while an index
// is looked up or told of a change, never while the file system works (a lookup lets go of it
// for each look at the disk it needs). A change is told to the index once the system call that
// made it has returned: a lookup of the other thread in between answers as if it had been made
// just before the change.
#pragma once

#include <memory>

#include "quvix/platform/disk.h"

namespace quvix {

struct RealDiskOptions {
  // A name missing in every letter case from a directory the disk watches is answered from
  // what it knows of the directory, without asking the file system: an entry another program
  // makes meanwhile is seen up to DirIndexes::kNoticeDelayMillis late, as if the lookup had
  // been made that much earlier. For a run that looks up many missing names (the toss); off,
  // the exact spelling is always asked for.
  bool quick_lookups = false;
};

std::unique_ptr<Disk> MakeRealDisk(const RealDiskOptions& options);

}  // namespace quvix
