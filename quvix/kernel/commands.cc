#include "quvix/kernel/commands.h"

#include "quvix/announce/export.h"
#include "quvix/announce/filelist.h"
#include "quvix/foundation/text.h"
#include "quvix/hatch/autohatch.h"
#include "quvix/hatch/hatch.h"
#include "quvix/kernel/check.h"
#include "quvix/maintenance/oldcheck.h"
#include "quvix/maintenance/purge.h"
#include "quvix/maintenance/sort.h"
#include "quvix/manager/area_fix.h"
#include "quvix/manager/hand_fix.h"
#include "quvix/manager/relink.h"
#include "quvix/manager/resubscribe.h"
#include "quvix/toss/send.h"
#include "quvix/toss/toss.h"

namespace quvix {
namespace {

using Args = std::vector<std::string>;

bool RunSort(Context& ctx, const Args& a) {
  if (EqualsNoCase(a[1], "GROUP")) {
    SortAreas(ctx, kSortByGroup);
  } else if (EqualsNoCase(a[1], "NAME")) {
    SortAreas(ctx, kSortByName);
  } else {
    ctx.console.WriteError("[(tovo)->(error)] unknown sort type (" + a[1] + ")\n");
    return false;
  }
  return true;
}

// A fifth word other than Yes or No runs nothing, but still ends with the shutdown title.
bool RunSend(Context& ctx, const Args& a) {
  if (EqualsNoCase(a[5], "Yes")) {
    SendCommand(ctx, a[1], a[2], a[3], a[4], /*long_box=*/true);
  } else if (EqualsNoCase(a[5], "No")) {
    SendCommand(ctx, a[1], a[2], a[3], a[4], /*long_box=*/false);
  }
  return true;
}

const std::vector<Command>& CommandTable() {
  static const std::vector<Command> kCommands = {
      {"TOSS", 0, /*changes_files=*/true, "--- ( Toss ) ---", "", "Toss files.",
       [](Context& ctx, const Args&) {
         Toss(ctx);
         return true;
       }},
      {"MGR", 0, /*changes_files=*/true, "--- ( Mgr ) ---", "", "Subcribe manager.",
       [](Context& ctx, const Args&) {
         AreaFix(ctx);
         return true;
       }},
      {"TOSSMGR", 0, /*changes_files=*/true, "--- ( TossMgr ) ---", "", "TOSS & MGR",
       [](Context& ctx, const Args&) {
         Toss(ctx);
         AreaFix(ctx);
         return true;
       }},
      {"HAND", 2, /*changes_files=*/true, "--- ( Hand ) ---", "<link> <command>",
       "Hand subscribe manager.",
       [](Context& ctx, const Args& a) {
         HandFix(ctx, a[1], a[2]);
         return true;
       }},
      {"RESUBSCRIBE", 3, /*changes_files=*/true, "--- ( Resubscribe ) ---",
       "<area-mask> <old-address> <new-address>",
       "Move the areas of the mask that <old-address> receives to the link <new-address>.",
       [](Context& ctx, const Args& a) { return Resubscribe(ctx, a[1], a[2], a[3]); }},
      {"RELINK", 2, /*changes_files=*/true, "--- ( Relink ) ---", "<area-mask> <uplink>",
       "Ask the uplink's robot again for the areas of the mask it sends here.",
       [](Context& ctx, const Args& a) { return Relink(ctx, a[1], a[2]); }},
      // SEND is not listed in the usage text.
      {"SEND", 5, /*changes_files=*/true, "--- ( Send ) ---", "", nullptr, RunSend},
      {"SORT", 1, /*changes_files=*/true, "--- ( Sort ) ---", "<mode>", "Sort areas.ctl by mode.",
       RunSort},
      {"HATCH", 3, /*changes_files=*/true, "--- ( Hatch ) ---",
       "<area> <file:mask> <desc> [REPLACES <mask>]", "hatch files.",
       [](Context& ctx, const Args& a) {
         HatchCommand(ctx, a[1], a[2], a[3], a.size() > 5 ? a[5] : std::string());
         return true;
       },
       /*checks_configuration=*/false, RefusedHatchWords},
      {"AUTOHATCH", 0, /*changes_files=*/true, "--- ( AutoHatch ) ---", "", "Autohatching",
       [](Context& ctx, const Args&) {
         AutoHatch(ctx);
         return true;
       }},
      {"OLDCHECK", 0, /*changes_files=*/true, "--- ( OldCheck ) ---", "", "Oldcheck",
       [](Context& ctx, const Args&) {
         OldCheck(ctx);
         return true;
       }},
      {"PURGE", 0, /*changes_files=*/true, "--- ( Purge ) ---", "",
       "Delete files from passthrough fileechos.",
       [](Context& ctx, const Args&) {
         Purge(ctx);
         return true;
       }},
      {"EXPORT", 1, /*changes_files=*/false, "--- ( Export ) ---", "<filename>",
       "Export from <filename>.",
       [](Context& ctx, const Args& a) {
         Export(ctx, a[1]);
         return true;
       }},
      {"FILELIST", 1, /*changes_files=*/false, "--- ( FileList ) ---", "<filename>",
       "File list from <filename>.",
       [](Context& ctx, const Args& a) {
         (void)FileList(ctx, a[1]);
         return true;
       }},
      {"CHECK", 0, /*changes_files=*/false, "--- ( Check ) ---", "",
       "Check the configuration, change nothing.",
       [](Context& ctx, const Args&) { return CheckConfiguration(ctx); },
       /*checks_configuration=*/true},
  };
  return kCommands;
}

}  // namespace

const Command* FindCommand(std::string_view word) {
  for (const Command& command : CommandTable()) {
    if (EqualsNoCase(word, command.word)) return &command;
  }
  return nullptr;
}

bool CommandChangesFiles(std::string_view word) {
  const Command* command = FindCommand(word);
  return command != nullptr && command->changes_files;
}

std::string UsageText() {
  std::string out = "--- syntax: Quvix [mode1 [mode2 [mode3 ..]]]\n\n";
  for (const Command& command : CommandTable()) {
    if (command.usage_summary == nullptr) continue;
    out += std::string(" ") + command.word;
    if (*command.usage_words != '\0') out += std::string(" ") + command.usage_words;
    out += std::string("\n  - ") + command.usage_summary + "\n";
  }
  out += "\n -h, --help\n  - Print this text.\n -V, --version\n  - Print the version.\n";
  return out;
}

}  // namespace quvix
