#include "quvix/toss/command_output.h"

#include <string_view>

namespace quvix {
namespace {

// The command's first word without its directory: the program a sysop recognises.
std::string ProgramOf(const std::string& command) {
  const size_t start = command.find_first_not_of(" \t");
  if (start == std::string::npos) return command;
  const size_t end = command.find_first_of(" \t", start);
  std::string word = command.substr(start, end == std::string::npos ? end : end - start);
  const size_t slash = word.find_last_of('/');
  return slash == std::string::npos || slash + 1 == word.size() ? word : word.substr(slash + 1);
}

// The line as it is logged: cut to room, a tab as a blank, other control characters as '?'.
std::string Printable(std::string_view line) {
  std::string out(line.substr(0, kCommandOutputLineChars));
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\t') {
      c = ' ';
    } else if (u < 0x20 || u == 0x7f) {
      c = '?';
    }
  }
  return out;
}

}  // namespace

void LogCommandOutput(Log& log, const std::string& command, const std::string& output) {
  const std::string program = ProgramOf(command);
  size_t logged = 0, left_out = 0;
  std::string_view rest(output);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (logged == kCommandOutputLines) {
      ++left_out;
      continue;
    }
    log.Line('!', " (%s) says: %s", program.c_str(), Printable(line).c_str());
    ++logged;
  }
  if (left_out > 0) log.Line('!', " (%s) said %zu lines more", program.c_str(), left_out);
}

}  // namespace quvix
