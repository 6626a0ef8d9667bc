// Fresh names for the TICs this system writes ("QX" + six base-37 digits + ".TIC"), and the
// writing of a TIC's text under such a name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quvix/platform/clock.h"
#include "quvix/platform/disk.h"

namespace quvix {

class Log;
class SerialGenerator;

// The listing mask that matches every name TicNamer hands out.
inline constexpr char kOwnTicMask[] = "QX??????.TIC";

// Fresh TIC names. A name must be free in the directory the TIC is written to and in every
// directory it is later moved to. Each draw is a new serial plus a random part of the run's
// SerialGenerator, and the drawn name is looked up in every one of those directories (the
// Disk finds it in any letter case); a name found in one is dropped and another drawn. Nothing
// is remembered between calls: a name handed out earlier is found by the lookup once its file
// exists, and the caller creates the name exclusively and draws again when it was taken
// meanwhile.
class TicNamer {
 public:
  TicNamer(Disk& disk, Clock& clock, SerialGenerator& serial)
      : disk_(disk), clock_(clock), serial_(serial) {}

  // "QX" + six base-37 digits + ".TIC", free (in any letter case) in every dir of probe_dirs
  // (absolute, each ending in "/"). The directories themselves are asked, so memory does not
  // grow with the number of TICs waiting there.
  std::string Next(const std::vector<std::string>& probe_dirs);

  // A fresh name without asking any directory, for a caller that creates it exclusively.
  std::string Draw();

  // The name for the number v: "QX" followed by the low six base-37 digits of v, ".TIC".
  static std::string NameFor(uint32_t v);

 private:
  bool Taken(const std::string& dir, const std::string& name);

  Disk& disk_;
  Clock& clock_;
  SerialGenerator& serial_;
};

// Writes a TIC's text into dir (ending in "/"; "" for the working directory) under a fresh
// name and returns the name. The file is created exclusively as dir + name + temp_suffix (a
// namesake in any letter case counts as taken and draws another name), so no directory is
// probed beforehand; with a temp_suffix the caller renames it into place without replacing.
// Returns "" and logs '!' when the file cannot be written completely (nothing is left behind).
[[nodiscard]] std::string WriteTicFile(Disk& disk, Log& log, TicNamer& namer,
                                       const std::string& text, const std::string& dir,
                                       const std::string& temp_suffix = "");

}  // namespace quvix
