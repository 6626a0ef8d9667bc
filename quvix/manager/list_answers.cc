#include "quvix/manager/list_answers.h"

#include <set>

#include "quvix/foundation/text.h"
#include "quvix/manager/answer.h"
#include "quvix/manager/commands.h"
#include "quvix/manager/forward.h"
#include "quvix/manager/subscription.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

const AreaRecord* FirstArea(const Context& ctx) {
  return ctx.config.areas.empty() ? nullptr : &ctx.config.areas.front();
}

// The template of a list command as loaded, or nullopt (after the answer saying its text is
// not available) when it is set but cannot be read.
std::optional<TemplateText> ListTemplate(Context& ctx, ManagerRun& run, ListKind kind) {
  const MainSettings& m = ctx.config.main;
  if (kind == ListKind::kAvail && !m.AVAILTEMPLATE) {
    return ParseTemplate(kBuiltInAvailTemplate);
  }
  const char* key = kind == ListKind::kQuery   ? "QUERYTEMPLATE"
                    : kind == ListKind::kAvail ? "AVAILTEMPLATE"
                                               : "LISTTEMPLATE";
  const OptionalSetting& setting = kind == ListKind::kQuery   ? m.QUERYTEMPLATE
                                   : kind == ListKind::kAvail ? m.AVAILTEMPLATE
                                                              : m.LISTTEMPLATE;
  const OptionalSetting path = run.InWorkDir(setting);
  if (!TemplateReadable(ctx, run, key, path)) return std::nullopt;
  return LoadTemplate(ctx.disk, TemplatePath(ctx, path));
}

void PrintArea(Context& ctx, ManagerRun& run, AreaBody& body, const AreaRecord& area) {
  body.Print(ctx, run.reply_lines, area, run.status_marks[run.request_link]);
}

// LIST names an area once for every group entry of the link that equals its group; QUERY
// once for every subscriber entry that is the link; UNLINKED once for an area of one of the
// link's groups that the link does not receive.
void PrintOwnAreas(Context& ctx, ManagerRun& run, AreaBody& body, ListKind kind,
                   const std::string& mask) {
  const LinkRecord& link = ctx.config.links[run.request_link];
  for (size_t i = 0; i < ctx.config.areas.size(); ++i) {
    const AreaRecord& area = ctx.config.areas[i];
    if (!ListMaskMatches(area.Tag, mask)) continue;
    if (kind == ListKind::kUnlinked) {
      if (!HasGroup(link, area.Group) || ListedNoCase(area.Link, link.Link)) continue;
      SetStatus(ctx, run, i, run.request_link);
      PrintArea(ctx, run, body, area);
      continue;
    }
    const std::vector<std::string>& entries = kind == ListKind::kList ? link.Group : area.Link;
    const std::string& wanted = kind == ListKind::kList ? area.Group : link.Link;
    // The mark is set again for every entry but stays the same: it is worked out once.
    if (entries.empty()) continue;
    const std::string mark = StatusMark(ctx, i, run.request_link);
    for (const std::string& entry : entries) {
      SetStatus(ctx, run, run.request_link, mark);
      if (EqualsNoCase(entry, wanted)) PrintArea(ctx, run, body, area);
    }
  }
}

// The areas of the uplinks' lists (links with ForwardRequests, the requester excluded) that no
// area here has, each once, in the order of the links and of their lists. They are not
// received, so they carry the mark of an area the link is not subscribed to.
void PrintOfferedAreas(Context& ctx, ManagerRun& run, AreaBody& body, const std::string& mask) {
  const std::string& chars = ctx.config.main.TemplateChars;
  run.status_marks[run.request_link] = std::string(1, chars.size() > 3 ? chars[3] : ' ') + " ";
  std::set<std::string> listed;
  for (size_t i = 0; i < ctx.config.links.size(); ++i) {
    const LinkRecord& uplink = ctx.config.links[i];
    if (i == run.request_link || !uplink.ForwardRequests || !uplink.ForwardFechoList) continue;
    for (const OfferedArea& offered : ReadFechoList(ctx, run, *uplink.ForwardFechoList).areas) {
      if (!ListMaskMatches(offered.tag, mask) || ctx.config.FindArea(offered.tag)) continue;
      if (!listed.insert(offered.tag).second) continue;
      AreaRecord area;
      area.Tag = offered.tag;
      area.Description = offered.description;
      PrintArea(ctx, run, body, area);
    }
  }
}

}  // namespace

bool ListMaskMatches(const std::string& tag, const std::string& mask) {
  return mask.empty() || (IsTagWord(mask) && MatchMask(tag, mask));
}

void ListAnswer(Context& ctx, ManagerRun& run, ListKind kind, const std::string& mask) {
  const std::optional<TemplateText> t = ListTemplate(ctx, run, kind);
  if (!t) return;
  const LinkRecord& link = ctx.config.links[run.request_link];
  run.reply_lines.Clear();
  PrintBegin(ctx, *t, run.reply_lines, ManagerSubject(FirstArea(ctx), &link));
  AreaBody body(*t);
  if (kind == ListKind::kAvail) {
    PrintOfferedAreas(ctx, run, body, mask);
  } else {
    PrintOwnAreas(ctx, run, body, kind, mask);
  }
  // The tail is printed for no area in particular: its area macros print as blanks.
  PrintEnd(ctx, *t, run.reply_lines, ManagerSubject(nullptr, &link));
  CreateAnswer(ctx, run, run.reply_lines.lines());
}

}  // namespace quvix
