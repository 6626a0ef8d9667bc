// Fresh names for the TICs this system writes ("QX" + six base-37 digits + ".TIC"), and the
// writing of a TIC's text under such a name.
#pragma once

#include <cstdint>
#include <string>

#include "quvix/platform/clock.h"
#include "quvix/platform/disk.h"

namespace quvix {

class Log;
class SerialGenerator;

// The listing mask that matches every name TicNamer hands out.
inline constexpr char kOwnTicMask[] = "QX??????.TIC";

// Fresh TIC names: each draw is a new serial plus a random part of the run's SerialGenerator.
// No directory is asked and nothing is remembered between draws: the caller creates the name
// exclusively and draws again when it proves taken (WriteTicFile), so memory does not grow
// with the number of TICs waiting anywhere.
class TicNamer {
 public:
  TicNamer(Clock& clock, SerialGenerator& serial) : clock_(clock), serial_(serial) {}

  // "QX" + six base-37 digits + ".TIC".
  std::string Draw();

  // The name for the number v: "QX" followed by the low six base-37 digits of v, ".TIC".
  static std::string NameFor(uint32_t v);

 private:
  Clock& clock_;
  SerialGenerator& serial_;
};

// Writes a TIC's text into dir (absolute, ending in "/") under a fresh
// name and returns the name. The file is created exclusively as dir + name + temp_suffix (a
// namesake in any letter case counts as taken and draws another name), so no directory is
// probed beforehand; with a temp_suffix the caller renames it into place without replacing.
// Returns "" and logs '!' when the file cannot be written completely (nothing is left behind).
[[nodiscard]] std::string WriteTicFile(Disk& disk, Log& log, TicNamer& namer,
                                       const std::string& text, const std::string& dir,
                                       const std::string& temp_suffix = "");

}  // namespace quvix
