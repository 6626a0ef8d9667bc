#include "quvix/manager/manager_run.h"

#include "quvix/foundation/text.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

// A configured directory as an absolute path ending in "/"; "" when it is not set. Relative
// directories are taken from the program's directory, whatever directory a command is in.
std::string SettingDir(const std::string& base, const OptionalSetting& dir) {
  if (!dir || dir->empty()) return "";
  return AbsoluteDir(base, *dir);
}

}  // namespace

void AnswerLines::Add(Context& ctx, std::string line) {
  if (lines_.size() >= kAnswerLinesRoom) {
    if (!cut_) {
      ctx.log.Line('!', " answer has more than %zu lines, the rest is left out", kAnswerLinesRoom);
    }
    cut_ = true;
    return;
  }
  lines_.push_back(std::move(line));
}

std::vector<std::string> AnswerLines::Finished() const {
  std::vector<std::string> out = lines_;
  if (cut_) {
    out.push_back(StringPrintf(" answer cut here: more than %zu lines\r\n", kAnswerLinesRoom));
  }
  return out;
}

ManagerRun::ManagerRun(Context& ctx)
    : home(SettingDir(ctx.program_dir, ctx.config.main.HOMEDIR)),
      netmail(SettingDir(ctx.program_dir, ctx.config.main.NETMAILIN)),
      outbox(SettingDir(ctx.program_dir, ctx.config.main.NETMAILOUT)),
      work_dir(ctx.program_dir),
      status_marks(ctx.config.links.size()) {}

}  // namespace quvix
