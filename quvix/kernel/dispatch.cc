/*
 * Looks up the first argument in a fixed table, ignoring letter case, checks that enough words
 * follow it, logs the entry's title and runs its function. Each way out of DispatchCommand goes
 * through Shutdown, so its caller must neither shut down again nor log afterwards. The bool a
 * command returns decides only whether the shutdown title is logged. The words that need the busy
 * flag are listed apart from the table, so a new command has to be considered in both places.
 */
#include "quvix/kernel/dispatch.h"

#include <functional>

#include "quvix/announce/export.h"
#include "quvix/foundation/text.h"
#include "quvix/hatch/autohatch.h"
#include "quvix/hatch/hatch.h"
#include "quvix/maintenance/oldcheck.h"
#include "quvix/maintenance/purge.h"
#include "quvix/maintenance/sort.h"
#include "quvix/manager/area_fix.h"
#include "quvix/manager/hand_fix.h"
#include "quvix/toss/send.h"
#include "quvix/toss/toss.h"

namespace quvix {
namespace {

using Args = std::vector<std::string>;

// One row of the table. The functions get the whole argument list with the command word at index
// 0, so a row that needs 3 words may read a[1] to a[3] without checking. The number is a minimum,
// and extra words are ignored.
struct Command {
  const char* word;
  size_t arguments;  // words needed after the command word
  const char* title;
  // Runs the command after its title line; empty for commands this build does not carry.
  // False when the command refused its arguments: shutdown then logs no title line.
  std::function<bool(Context&, const Args&)> run;
};

bool RunSort(Context& ctx, const Args& a) {
  if (EqualsNoCase(a[1], "GROUP")) {
    SortAreas(ctx, kSortByGroup);
  } else if (EqualsNoCase(a[1], "NAME")) {
    SortAreas(ctx, kSortByName);
  } else {
    // The title line is already in the log at this point; returning false keeps the shutdown title
    // out of it.
    ctx.console.Write("[(tovo)->(error)] unknown sort type (" + a[1] + ")\n");
    return false;
  }
  return true;
}

// A fifth word other than Yes or No runs nothing, but still ends with the shutdown title.
bool RunSend(Context& ctx, const Args& a) {
  if (EqualsNoCase(a[5], "Yes")) {
    SendCommand(ctx, a[1], a[2], a[3], a[4], true);
  } else if (EqualsNoCase(a[5], "No")) {
    SendCommand(ctx, a[1], a[2], a[3], a[4], false);
  }
  return true;
}

// Built once, on the first call; the reference stays valid for the rest of the run. The search
// stops at the first matching word.
const std::vector<Command>& CommandTable() {
  static const std::vector<Command> kCommands = {
      {"TOSS", 0, "--- ( Toss ) ---",
       [](Context& ctx, const Args&) {
         Toss(ctx);
         return true;
       }},
      {"MGR", 0, "--- ( Mgr ) ---",
       [](Context& ctx, const Args&) {
         AreaFix(ctx);
         return true;
       }},
      {"TOSSMGR", 0, "--- ( TossMgr ) ---",
       [](Context& ctx, const Args&) {
         // AreaFix starts only after Toss has returned; an exception from Toss skips it.
         Toss(ctx);
         AreaFix(ctx);
         return true;
       }},
      {"HAND", 2, "--- ( Hand ) ---",
       [](Context& ctx, const Args& a) {
         HandFix(ctx, a[1], a[2]);
         return true;
       }},
      {"SEND", 5, "--- ( Send ) ---", RunSend},
      {"SORT", 1, "--- ( Sort ) ---", RunSort},
      {"HATCH", 3, "--- ( Hatch ) ---",
       [](Context& ctx, const Args& a) {
         HatchCommand(ctx, a[1], a[2], a[3]);
         return true;
       }},
      {"AUTOHATCH", 0, "--- ( AutoHatch ) ---",
       [](Context& ctx, const Args&) {
         AutoHatch(ctx);
         return true;
       }},
      {"OLDCHECK", 0, "--- ( OldCheck ) ---",
       [](Context& ctx, const Args&) {
         OldCheck(ctx);
         return true;
       }},
      {"PURGE", 0, "--- ( Purge ) ---",
       [](Context& ctx, const Args&) {
         Purge(ctx);
         return true;
       }},
      {"EXPORT", 1, "--- ( Export ) ---",
       [](Context& ctx, const Args& a) {
         Export(ctx, a[1]);
         return true;
       }},
  };
  return kCommands;
}

}  // namespace

bool CommandChangesFiles(const std::string& word) {
  static const char* const kWords[] = {"TOSS", "TOSSMGR", "MGR",       "HAND",     "SEND",
                                       "SORT", "HATCH",   "AUTOHATCH", "OLDCHECK", "PURGE"};
  for (const char* w : kWords) {
    if (EqualsNoCase(word, w)) return true;
  }
  // A word that is not listed, known or not, makes start-up only test the busy flag instead of
  // taking it.
  return false;
}

void Shutdown(Context& ctx, bool with_title) {
  if (with_title) ctx.log.Line('*', "--- ( Shutdown ) ---");
  // The flag is released while the log is still open, and closing the log comes last because the
  // offline line must still be written.
  if (ctx.busy_flag) ctx.busy_flag->Release();
  ctx.log.Line('K', "tovo offline.");
  ctx.log.Close();
}

void DispatchCommand(Context& ctx, const Args& args) {
  const std::string& word = args[0];
  for (const Command& command : CommandTable()) {
    if (!EqualsNoCase(word, command.word)) continue;
    // args must hold at least the command word, or the subtraction would wrap around. "HATCH area
    // mask" has size 3, and 2 is less than the 3 words needed, so it is refused.
    if (args.size() - 1 < command.arguments) {
      ctx.console.Write("[(tovo)->(error)] wrong parameters in " + word + " command\n");
      Shutdown(ctx, false);
      return;
    }
    if (!command.run) {
      // Commands whose subsystem this build does not carry are refused, never faked.
      ctx.console.Write("[(tovo)->(error)] command (" + ToUpperAscii(word) +
                        ") is not available in this version\n");
      Shutdown(ctx, false);
      return;
    }
    ctx.log.Line('*', "%s", command.title);
    // The command runs while the argument is being evaluated, so it has finished before Shutdown
    // begins.
    Shutdown(ctx, command.run(ctx, args));
    return;
  }
  ctx.console.Write("[(tovo)->(error)] option (" + ToUpperAscii(word) +
                    ") is not declared in ..\\..\\Sources\\quvix\n");
  Shutdown(ctx, false);
}

}  // namespace quvix
