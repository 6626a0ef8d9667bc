// The command words of quvix: one table names each word with what it needs, whether it changes
// files, its entry in the usage text and what it runs.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quvix/run/context.h"

namespace quvix {

struct Command {
  const char* word;
  size_t arguments;  // words needed after the command word
  // Changes the outbound, the areas or the configuration: the run holds the busy flag
  // throughout. Other commands only test that no other copy holds it.
  bool changes_files;
  const char* title;  // the log line that opens the command's run
  // The usage entry: the words after the command word ("" for none) and what the command does;
  // a command without a summary is not listed.
  const char* usage_words;
  const char* usage_summary;
  // Runs the command after its title line; empty for commands this build does not carry.
  // False when the command refused its arguments: shutdown then logs no title line.
  std::function<bool(Context&, const std::vector<std::string>&)> run;
  // Works on the configuration as read and changes nothing: start-up creates no configured
  // directory for it (ctx.missing_dirs lists the missing ones), takes no busy flag, opens no
  // log and calls run without title or shutdown; false from run is an error the check found
  // (exit code kExitFatal).
  bool checks_configuration = false;
  // Refuses a command line before anything is read: the message of a usage error for the
  // words (words[0] the command word as typed), "" when they are right. Empty: words beyond
  // the needed ones are ignored.
  std::function<std::string(const std::vector<std::string>&)> refused_words = nullptr;
};

// The command of the word (any case); nullptr when the word names none.
const Command* FindCommand(std::string_view word);

// True for the command words that change files (Command::changes_files).
bool CommandChangesFiles(std::string_view word);

// The usage text printed when no command word is given and for --help: the syntax line, each
// listed command in table order, then the options.
std::string UsageText();

}  // namespace quvix
