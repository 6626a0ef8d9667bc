#include "quvix/announce/templates.h"

#include "quvix/announce/template_text.h"
#include "quvix/config/area_record.h"
#include "quvix/config/link_record.h"
#include "quvix/foundation/text.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

// An absent value still enters the set, as a blank, so its field prints as spaces instead of the
// macro's own text. The value argument is evaluated either way, which is why callers test their
// pointer before reading through it.
void AddOptional(MacroSet& set, const char* name, bool present, const std::string& value) {
  if (present)
    AddMacro(set, name, value);
  else
    AddBlankMacro(set, name);
}

// The set of PrintBegin, or of PrintEnd (which has no @D).
MacroSet HeadTailSet(Context& ctx, const PrintSubject& s, bool with_desc) {
  MacroSet set;
  AddIdentityMacros(set, ctx.config.main.STATION);
  AddOptional(set, "@LINK", s.link, s.link ? s.link->Link : "");
  AddOptional(set, "@GROUP", s.area, s.area ? s.area->Group : "");
  AddOptional(set, "@PASSWORD", s.link, s.link ? s.link->Password : "");
  // Without this entry, a @D in a tail is printed as it stands in the template.
  if (with_desc) AddOptional(set, "@D", s.tic, s.tic ? s.tic->first_desc : "");
  // Any status other than kPassive reads "Active"; without a link the field is blank.
  AddOptional(set, "@STATUS", s.link,
              s.link && s.link->Status == LinkStatus::kPassive ? "Passive" : "Active");
  return set;
}

MacroSet GenerSet(const PrintSubject& s, int mode) {
  MacroSet set;
  set.reserve(4);
  if (mode == kGenerAreaMode) {
    AddOptional(set, "@A", s.area, s.area ? s.area->Tag : "");
    AddOptional(set, "@D", s.area, s.area ? s.area->Description : "");
    AddOptional(set, "@S", s.link, s.status_mark);
    return set;
  }
  AddOptional(set, "@A", s.tic, s.tic ? s.tic->area : "");
  AddOptional(set, "@D", s.tic, s.tic ? s.tic->area_desc : "");
  AddOptional(set, "@F", s.tic, s.tic ? s.tic->from : "");
  if (mode == kGenerOldFileMode) AddOptional(set, "@F", s.tic, s.tic ? s.tic->file : "");
  return set;
}

void PrintLines(Context& ctx, const std::vector<std::string>& lines, const MacroSet& set, bool html,
                LineList& out) {
  for (const std::string& line : lines) AddPrinted(ctx, out, SubstituteLine(line, set, html));
}

}  // namespace

bool LineList::Add(std::string line) {
  if (lines_.size() >= room_) {
    overflowed_ = true;
    return false;
  }
  lines_.push_back(std::move(line));
  return true;
}

OptionalSetting TemplatePath(const Context& ctx, const OptionalSetting& template_path) {
  if (!template_path || template_path->empty()) return template_path;
  return AbsolutePath(ctx.program_dir, *template_path);
}

void AddPrinted(Context& ctx, LineList& out, std::string line) {
  line += '\r';
  bool was_full = out.overflowed();
  if (!out.Add(std::move(line)) && !was_full)
    ctx.log.Line('!', " report has more than %zu lines, the rest is left out", out.room());
}

void PrintBegin(Context& ctx, const TemplateText& t, LineList& out, const PrintSubject& subject) {
  ctx.log.Line('K', " (PrintBegin)");
  PrintLines(ctx, HeadLines(t), HeadTailSet(ctx, subject, /*with_desc=*/true), t.html, out);
}

void Gener(Context& ctx, const TemplateText& t, LineList& out, const PrintSubject& subject,
           int mode) {
  ctx.log.Line('K', " (Gener)");
  PrintLines(ctx, BodyLines(t), GenerSet(subject, mode), t.html, out);
}

void PrintEnd(Context& ctx, const TemplateText& t, LineList& out, const PrintSubject& subject) {
  ctx.log.Line('K', " (PrintEnd)");
  PrintLines(ctx, TailLines(t), HeadTailSet(ctx, subject, /*with_desc=*/false), t.html, out);
}

void PrintBegin(Context& ctx, const OptionalSetting& template_path, LineList& out,
                const PrintSubject& subject) {
  PrintBegin(ctx, LoadTemplate(ctx.disk, TemplatePath(ctx, template_path)), out, subject);
}

void Gener(Context& ctx, const OptionalSetting& template_path, LineList& out,
           const PrintSubject& subject, int mode) {
  Gener(ctx, LoadTemplate(ctx.disk, TemplatePath(ctx, template_path)), out, subject, mode);
}

void PrintEnd(Context& ctx, const OptionalSetting& template_path, LineList& out,
              const PrintSubject& subject) {
  PrintEnd(ctx, LoadTemplate(ctx.disk, TemplatePath(ctx, template_path)), out, subject);
}

}  // namespace quvix
