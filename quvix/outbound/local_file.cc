/*
 * Turns a local file of an area into a ForwardedFile whose TIC text is formatted anew for each
 * destination, and sends it to a single link. The area and file fields are filled in once; the
 * link's fields and the time are set when the text is asked for.
 */
#include "quvix/outbound/local_file.h"

#include "quvix/tic/tic_format.h"

namespace quvix {

ForwardedFile ForwardedLocalFile(Context& ctx, const AreaRecord& area, const LocalFile& file,
                                 std::string scratch_dir) {
  HatchTic tic;
  tic.aka = area.Aka;
  tic.area = file.area_tag;
  tic.file = file.name;
  tic.size = file.size;
  tic.crc = file.crc;
  tic.area_description = area.Description;
  tic.desc = file.description;
  tic.replaces = file.replaces;
  tic.utc = ctx.config.main.UTC;
  // tic is copied into the closure, since the local one is gone by the time a destination asks for
  // its text.
  TicText text = [&ctx, tic](const Destination& dest, const std::vector<std::string>& run) mutable {
    tic.from = dest.link.Aka;
    tic.to = dest.address;
    tic.password = dest.link.Password;
    tic.lfile = dest.link.LFile;
    const int64_t now = ctx.clock.Now();
    return FormatHatchTic(tic, run, now, TicDateOf(ctx.clock, now));
  };
  return ForwardedFile::Filed(file.name, file.path, std::move(text), std::move(scratch_dir));
}

bool SendLocalFile(Context& ctx, TicNamer& namer, const AreaRecord& area, const LocalFile& file,
                   const Destination& dest, const std::string& scratch_dir) {
  ForwardedFile forwarded = ForwardedLocalFile(ctx, area, file, scratch_dir);
  forwarded.destinations = {dest.address};
  return SendToLink(ctx, namer, forwarded, dest);
}

}  // namespace quvix
