// What the toss does with a received file before it is filed: its CRC-32, the CRC test, the
// dupe check against the copy already in the area, and the dispositions that dispose of a
// refused TIC and its data file by the policy the main configuration names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "quvix/config/main_settings.h"
#include "quvix/foundation/crc.h"
#include "quvix/platform/status.h"

namespace quvix {

struct Context;
struct LinkRecord;
class Disk;

// The CRC of the received data file, computed at most once per TIC and shared by the dupe check
// and the CRC test. A file that cannot be read (or is no regular file any more) has no CRC: Get
// gives 0 and failed() is true, with the path and the reason in error(). The reading keeps the
// file's size and the bytes at its ends (digest()) for the steps after it.
class ReceivedCrc {
 public:
  ReceivedCrc(Disk& disk, FileReader& reader, std::string path)
      : disk_(disk), reader_(reader), path_(std::move(path)) {}
  // The file was read ahead of its turn: the reading is used when it read the file seen (the
  // data file as the TIC's checks found it), unchanged since.
  void ReadAheadAs(FileReader::Ahead ahead, const FileInfo& seen) {
    ahead_ = std::move(ahead);
    seen_ = seen;
  }
  uint32_t Get();
  bool failed() const { return !error_.ok(); }
  const Status& error() const { return error_; }
  // The reading's digest; nullptr before Get() and when it failed.
  const FileDigest* digest() const { return read_ && error_.ok() ? &digest_ : nullptr; }

 private:
  Disk& disk_;
  FileReader& reader_;
  std::string path_;
  FileReader::Ahead ahead_;
  FileInfo seen_;
  bool read_ = false;
  FileDigest digest_;
  Status error_;
};

// The two TIC files and the data file a disposition acts on, both in dir. The directories a
// disposition moves them to (BADDIR, DUPEDIR, a MoveTo) are taken from dir when relative, and
// logged as configured.
struct RefusedTic {
  std::string tic;       // the TIC's path, as listed in dir (used to open and delete it)
  std::string tic_name;  // the TIC's name as logged and as given to a moved copy (lower case)
  std::string file;      // the data file's name in dir (the TIC's File), as logged
  std::string dir;       // the inbound, absolute, ending in "/"
  std::string FilePath() const { return dir + file; }
};

// Which refusal a policy is applied for; BADCRC words two of its lines differently.
enum class PolicyUse { kOther, kBadCrc };

// Disposes of a refused TIC by a policy. The data file is moved before the TIC is deleted, so a
// failed move (logged with '!') leaves both in the inbound. MOVE with BADDIR not set leaves both
// where they are and logs '!' " (BADDIR) not defined, file (%s) left in inbound".
void ApplyPolicy(Context& ctx, const Policy& policy, PolicyUse use, const RefusedTic& refused);

// The disposition of a bad TIC (a required field missing, too low write security): as MOVE
// when BADDIR is set, otherwise as DELETE. With touch_file false only the TIC is acted on (its
// File is no plain name, so no path is formed from it).
void DisposeBadTic(Context& ctx, const RefusedTic& refused, bool touch_file = true);

// The dupe check against area_path (absolute) + File. True when it disposed of the TIC and the file
// as a dupe (DUPEOPTION MOVE or KILL); false when the toss goes on (no dupe, OverWriteFiles, or
// FORCE after logging " dupe catched").
bool DupeCheck(Context& ctx, const LinkRecord& link, const std::string& area_path,
               const RefusedTic& current, ReceivedCrc& crc);

}  // namespace quvix
