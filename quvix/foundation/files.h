// File and directory helpers built on the Disk interface: creating a file if missing,
// moving a file (also across file systems), creating a directory chain, and the local offset
// from UTC.
#pragma once

#include <string>

#include "quvix/base/log.h"
#include "quvix/platform/clock.h"
#include "quvix/platform/disk.h"

namespace quvix {

// Leaves an existing readable file untouched (content and times); otherwise creates it empty.
// False only when it neither exists nor can be created.
bool TouchFile(Disk& disk, const std::string& path);

// Moves a file, replacing the destination. Logs 'K' " (MyMoveFile)". The file takes exactly the
// name to gives; a namesake in another letter case is left alone. Tries a rename first; across
// file systems it copies (keeping the modification time, flushed to disk) under
// PartialCopyName(to, staging_dir), renames the copy over the destination and then deletes the
// source: a failed delete logs '!' "Can't delete file (%s)" and still counts as moved. A failed
// copy leaves the source in place and returns false, with the reason in *error when given. A
// run killed during the copy leaves the partial copy, which the next move of the same file
// replaces.
bool MyMoveFile(Disk& disk, Log& log, const std::string& from, const std::string& to,
                const std::string& staging_dir = "", Status* error = nullptr);

// The name that attempt n of a search for a free name tries: name itself for 0, then "_n" put
// before the extension ("2.msg", "2_1.msg", "2_2.msg"; "readme", "readme_1"; ".x", ".x_1").
std::string NumberedName(const std::string& name, int n);

// Moves a file into dir (ending in "/") under name or, when that is taken, under the first
// free NumberedName, so that it never replaces a file there. Across file systems the copy is
// completed and flushed in dir before it takes its free name, and the source is removed after.
// Logs 'K' " (MoveToFreeName)". Returns the name the file got, or "" (the reason in *error when
// given) when it could not be moved: the source then stays.
std::string MoveToFreeName(Disk& disk, Log& log, const std::string& from, const std::string& dir,
                           const std::string& name, Status* error = nullptr);

// The name of the copy that stands in for path while it is being made: a hidden name
// ".name.part" in staging_dir, or beside path ("dir/.name.part") when staging_dir is empty.
std::string PartialCopyName(const std::string& path, const std::string& staging_dir = "");

// Whether a copy is flushed to disk before it takes its place.
enum class CopySync { kNone, kToDisk };

// What a copy does when its destination exists: replaces it, or fails with EEXIST.
enum class OnExisting { kReplace, kFail };

// Copies from to a complete copy under PartialCopyName(to, staging_dir) (which must be on the
// file system of to), flushed to disk with CopySync::kToDisk, and renames it over to (under
// exactly that name), or with OnExisting::kFail only into a free name (EEXIST otherwise): a
// reader of to sees the old file or the whole new one, never a part. A failure leaves no copy
// behind.
[[nodiscard]] Status CopyIntoPlace(Disk& disk, const std::string& from, const std::string& to,
                                   const std::string& staging_dir, CopySync sync,
                                   OnExisting existing);

// Creates the directory and every missing level above it. Logs 'K' " (MyMkDir)". A level
// that is missing and cannot be created is fatal: "MKDIR", no line, "couldn't create
// directory".
void MyMkDir(Disk& disk, Log& log, const std::string& path);

// Whole hours of local time ahead of UTC, truncated toward zero (+5:30 gives 5).
int LocalUtcOffset(Clock& clock);

}  // namespace quvix
