/*
 * Runs the actions an event file attaches to the name of an arrived file. The outer loop looks for
 * EVENT lines and hands the reader to the block runner on a match; both share that one reader, so
 * the search resumes where the block ended. Several blocks for the same name therefore all run, in
 * file order.
 */
#include "quvix/toss/events.h"

#include "quvix/config/reader.h"
#include "quvix/foundation/files.h"
#include "quvix/foundation/text.h"
#include "quvix/toss/command_output.h"

namespace quvix {

namespace {

// The file an action means: its value, or the event's own file for the word EVENT.
std::string Target(const std::string& dir, const std::string& value,
                   const std::string& event_name) {
  return AbsolutePath(dir, EqualsNoCase(value, "EVENT") ? event_name : value);
}

// Each action is carried out as its line is read, so those above a faulty line have already taken
// effect when the reader reports it.
void RunBlock(ConfigReader& reader, Disk& disk, Log& log, const std::string& dir,
              const std::string& event_name) {
  reader.OpenBlock("EVENT");
  std::string line;
  std::string value;
  while (reader.NextBlockLine("EVENT", &line)) {
    if (GetQuotedValue(line, "EXECUTE", &value)) {
      reader.CheckRoom(value, "EXECUTE", kEventActionChars);
      std::string output;
      (void)disk.RunCommand(value, dir, &output);
      LogCommandOutput(log, value, output);
    } else if (GetQuotedValue(line, "LOGWRITE", &value)) {
      reader.CheckRoom(value, "LOGWRITE", kEventActionChars);
      // The text goes through "%s" so that a percent sign in it is logged literally.
      log.Line('U', "%s", value.c_str());
    } else if (GetQuotedValue(line, "CREATEFLAG", &value)) {
      reader.CheckRoom(value, "CREATEFLAG", kEventActionChars);
      (void)TouchFile(disk, Target(dir, value, event_name));
    } else if (GetQuotedValue(line, "RENAMETO", &value)) {
      // The source is the event's own file, and the word EVENT has no special meaning as the new
      // name. Later actions that say EVENT still mean the old name.
      reader.CheckRoom(value, "RENAMETO", kEventActionChars);
      (void)disk.Rename(AbsolutePath(dir, event_name), disk.Resolve(AbsolutePath(dir, value)));
    } else if (GetQuotedValue(line, "DELETE", &value)) {
      reader.CheckRoom(value, "DELETE", kEventActionChars);
      (void)disk.Remove(Target(dir, value, event_name));
    } else {
      reader.UnknownKeyword(line);
    }
  }
}

}  // namespace

void RunEvents(Disk& disk, Log& log, const std::string& dir, const std::string& events_file,
               const std::string& file_name) {
  ConfigReader reader(disk, log, events_file, AbsolutePath(dir, events_file));
  std::string line;
  std::string name;
  while (reader.Next(&line)) {
    if (!GetQuotedValue(line, "EVENT", &name)) continue;
    reader.CheckRoom(name, "EVENT", kEventNameChars);
    // The block gets the name as the EVENT line spells it, so its case there decides which file
    // the actions touch.
    if (EqualsNoCase(name, file_name)) RunBlock(reader, disk, log, dir, name);
  }
}

void RunEvents(Context& ctx, const std::string& dir, const std::string& events_file,
               const std::string& file_name) {
  RunEvents(ctx.disk, ctx.log, dir, events_file, file_name);
}

}  // namespace quvix
