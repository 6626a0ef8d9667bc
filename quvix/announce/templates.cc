#include "quvix/announce/templates.h"

#include "quvix/announce/template_text.h"
#include "quvix/config/area_record.h"
#include "quvix/config/link_record.h"
#include "quvix/foundation/text.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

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
  if (with_desc) AddOptional(set, "@D", s.tic, s.tic ? s.tic->first_desc : "");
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

AreaBody::AreaBody(const TemplateText& t) : html_(t.html), text_(BodyLines(t)) {}

void AreaBody::Print(Context& ctx, LineList& out, const AreaRecord& area,
                     const std::string& status_mark) {
  ctx.log.Line('K', " (Gener)");
  values_.resize(3);
  values_[0] = area.Tag;
  values_[1] = area.Description;
  values_[2] = status_mark;
  size_t empty = 0;
  for (size_t i = 0; i < values_.size(); ++i) empty |= values_[i].empty() ? size_t{1} << i : 0;
  std::optional<std::vector<CompiledLine>>& lines = lines_[empty];
  if (!lines) {
    // With an area and a link every macro has a value; which of them are empty also counts.
    const AreaRecord some_area;
    const LinkRecord some_link;
    PrintSubject subject;
    subject.area = &some_area;
    subject.link = &some_link;
    MacroSet set = GenerSet(subject, kGenerAreaMode);
    for (size_t i = 0; i < set.size(); ++i) set[i].value = values_[i];
    lines.emplace();
    for (const std::string& line : text_)
      lines->emplace_back(line, set, CompiledLine::Passes::kUntilStable);
  }
  for (const CompiledLine& line : *lines) {
    std::string text;
    line.Fill(values_, html_, &text, kTemplateLineChars);
    AddPrinted(ctx, out, std::move(text));
  }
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
