/*
 * Builds the text of the TIC that goes with a hatched file, made anew for each destination since
 * To, Pw and the second Seenby depend on it, and reduces paths and descriptions to what its lines
 * take.
 */
#include "quvix/hatch/hatch_tic.h"

#include <string_view>

#include "quvix/base/log.h"
#include "quvix/foundation/text.h"
#include "quvix/outbound/tic.h"

namespace quvix {

std::string FormatHatchTic(const HatchTic& tic, int64_t now, const std::string& date) {
  std::string out;
  auto line = [&out](std::string_view key, std::string_view value) {
    AppendTicLine(&out, key, value);
  };
  line("Created by ", TicCreator());
  line("From ", tic.aka);
  line("Origin ", tic.aka);
  line("To ", tic.to);
  line("Area ", tic.area);
  line("File ", tic.file);
  line("Pw ", tic.password);
  line("Size ", std::to_string(tic.size));
  // Hex without leading zeros: 0x00ab12cd is written as ab12cd.
  line("Crc ", StringPrintf("%x", static_cast<unsigned>(tic.crc)));
  line("AreaDesc ", tic.area_description);
  line("Desc ", tic.desc);
  line("Path ", OwnPathValue(tic.aka, now, date, tic.utc));
  line("Seenby ", tic.aka);
  line("Seenby ", tic.to);
  return out;
}

std::string FreeFile(Log& log, const std::string& name) {
  log.Line('K', " (FreeFile)");
  const size_t slash = name.find_last_of('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string HatchDescription(const std::string& text) {
  // Stops at the first CR, LF or 0x1a, since a line break would start a new TIC line.
  std::string desc = text.substr(0, text.find_first_of("\r\n\x1a"));
  CutToRoom(desc, kTicDescRoom);
  return desc;
}

}  // namespace quvix
