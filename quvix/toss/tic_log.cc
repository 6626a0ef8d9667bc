/*
 * Writes the main fields of one TIC to the log as a fixed block of lines. Field values are passed
 * as arguments, never as the format, so percent signs in them are harmless.
 */
#include "quvix/toss/tic_log.h"

#include "quvix/foundation/text.h"

namespace quvix {

void LogTicBlock(Log& log, const std::string& tic_name, const TicRecord& tic) {
  log.Line('T', "%s", "");
  log.Line('T', " (%s)", ToUpperAscii(tic_name).c_str());
  log.Line('T', "  --- from: %s", tic.from.c_str());
  log.Line('T', "  --- to: %s", tic.to.c_str());
  log.Line('T', "  --- hatch by: %s", tic.origin.c_str());
  log.Line('T', "  --- file: %s", tic.file.c_str());
  log.Line('T', "  --- size: %s", tic.size.c_str());
  log.Line('T', "  --- area: %s", tic.area.c_str());
  log.Line('T', "  --- by: %s", tic.origin.c_str());
  log.Line('T', "%s", "");
}

}  // namespace quvix
