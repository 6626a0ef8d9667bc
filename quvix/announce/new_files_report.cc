#include "quvix/announce/new_files_report.h"

#include <cstring>
#include <utility>

#include "quvix/announce/template_text.h"
#include "quvix/foundation/macro.h"
#include "quvix/foundation/text.h"
#include "quvix/foundation/version.h"
#include "quvix/mail/message.h"
#include "quvix/mail/packet.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

// Returns a reference into the entry, valid only while that entry stays in place. The default case
// is the size, which is compared as text, so "1000" sorts before "200".
const std::string& SortKey(const NewFileEntry& e, AnnounceSortType type) {
  switch (type) {
    case AnnounceSortType::kArea:
      return e.area;
    case AnnounceSortType::kFile:
      return e.file;
    case AnnounceSortType::kOrigin:
      return e.origin;
    case AnnounceSortType::kFrom:
      return e.from;
    default:
      return e.size;
  }
}

// Length decides only when the shared part is equal: "AB" comes before "ABC". Case counts, so "Z"
// (0x5A) comes before "a" (0x61).
bool KeyLess(const std::string& a, const std::string& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  int c = std::memcmp(a.data(), b.data(), n);
  return c < 0 || (c == 0 && a.size() < b.size());
}

// The number at the start of a size text: leading blanks, then digits up to the first other
// character. Saturates instead of wrapping.
uint64_t SizeValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  uint64_t n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    uint64_t d = static_cast<uint64_t>(text[i] - '0');
    // The test comes before the multiplication, so n * 10 + d cannot wrap, and once n is
    // UINT64_MAX it stays there whatever digits follow. "12K" gives 1, then 12, and stops at the
    // K.
    n = n > (UINT64_MAX - d) / 10 ? UINT64_MAX : n * 10 + d;
  }
  return n;
}

bool Passes(const NewFileEntry& e, const std::string& group, const std::string& area) {
  return (EqualsNoCase(group, "ALL") || EqualsNoCase(group, e.group)) &&
         (EqualsNoCase(area, "ALL") || EqualsNoCase(area, e.area));
}

// @FNUMB and @FSIZE are totals of the whole run, the same in each section. The section's own @NUMB
// and @SIZE are added by the caller for the tail alone; in a head they stay as written.
MacroSet SectionSet(Context& ctx, const AnnounceRun& run, const NewFileEntry& e) {
  MacroSet set;
  AddIdentityMacros(set, ctx.config.main.STATION);
  AddMacro(set, "@AREA", e.area);
  AddMacro(set, "@DESC", e.area_desc);
  AddMacro(set, "@FNUMB", NumberText(run.run_file_count));
  AddMacro(set, "@FSIZE", NumberWithCommas(run.run_file_bytes));
  return set;
}

// The body for one entry. A line whose @D is a field gives one line per description line,
// the other fields blank on the continuation lines.
void PrintBody(Context& ctx, const std::vector<std::string>& body, const NewFileEntry& e, bool html,
               LineList& out) {
  for (const std::string& line : body) {
    if (!MacroIsField(line, "@D")) {
      MacroSet set;
      AddMacro(set, "@F", e.file);
      AddMacro(set, "@S", e.size);
      AddMacro(set, "@O", e.origin);
      AddMacro(set, "@L", e.from);
      AddMacro(set, "@D", e.desc.empty() ? std::string() : e.desc[0]);
      AddPrinted(ctx, out, SubstituteLine(line, set, html));
      continue;
    }
    // An entry without description lines gets no output from this template line, since the loop
    // does not run.
    for (size_t k = 0; k < e.desc.size(); ++k) {
      MacroSet set;
      if (k == 0) {
        AddMacro(set, "@F", e.file);
        AddMacro(set, "@S", e.size);
        AddMacro(set, "@O", e.origin);
        AddMacro(set, "@L", e.from);
      } else {
        // A blank macro turns into spaces of its field's width, which keeps the description in its
        // column. Left out of the set, the macro's own text would be printed.
        AddBlankMacro(set, "@F");
        AddBlankMacro(set, "@S");
        AddBlankMacro(set, "@O");
        AddBlankMacro(set, "@L");
      }
      AddMacro(set, "@D", e.desc[k]);
      AddPrinted(ctx, out, SubstituteLine(line, set, html));
    }
  }
}

}  // namespace

void SortAnnounce(Context& ctx, const AnnounceRecord& ann, std::vector<NewFileEntry>& list) {
  ctx.log.Line('K', " (SortAnnounce)");
  if (ann.SORTTYPE == AnnounceSortType::kNone) return;
  // The exchange does not keep equal keys in their old order: B1, B2, A becomes A, B2, B1 when
  // both B keys are equal. A stable sort would give a different report.
  for (size_t i = 0; i + 1 < list.size(); ++i) {
    for (size_t j = i + 1; j < list.size(); ++j) {
      if (KeyLess(SortKey(list[j], ann.SORTTYPE), SortKey(list[i], ann.SORTTYPE)))
        std::swap(list[i], list[j]);
    }
  }
}

bool GenerateNewFiles(Context& ctx, const AnnounceRun& run, const OptionalSetting& template_path,
                      const std::string& group_filter, const std::string& area_filter,
                      LineList& out) {
  ctx.log.Line('k', " (generatenewfiles)");
  const std::vector<NewFileEntry>& list = run.new_files;
  bool any = false;
  TemplateText t;  // read on the first entry that passes, then used for every section
  bool loaded = false;
  std::vector<std::string> head, body, tail;
  uint64_t files = 0, bytes = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const NewFileEntry& e = list[i];
    if (!Passes(e, group_filter, area_filter)) continue;
    any = true;
    if (!loaded) {
      t = LoadTemplate(ctx.disk, TemplatePath(ctx, template_path));
      head = HeadLines(t);
      body = BodyLines(t);
      tail = TailLines(t);
      loaded = true;
    }
    if (i == 0 || !EqualsNoCase(e.area, list[i - 1].area)) {
      files = bytes = 0;
      MacroSet set = SectionSet(ctx, run, e);
      for (const std::string& line : head) AddPrinted(ctx, out, SubstituteLine(line, set, t.html));
    }
    ++files;
    uint64_t size = SizeValue(e.size);
    bytes = bytes > UINT64_MAX - size ? UINT64_MAX : bytes + size;
    PrintBody(ctx, body, e, t.html, out);
    if (i + 1 == list.size() || !EqualsNoCase(e.area, list[i + 1].area)) {
      MacroSet set = SectionSet(ctx, run, e);
      AddMacro(set, "@NUMB", NumberText(files));
      AddMacro(set, "@SIZE", NumberWithCommas(bytes));
      for (const std::string& line : tail) AddPrinted(ctx, out, SubstituteLine(line, set, t.html));
    }
  }
  return any;
}

bool AnnounceNewFiles(Context& ctx, const AnnounceRecord& ann,
                      const std::vector<std::string>& lines, Status* error) {
  ctx.log.Line('K', " (AnnounceNewFiles)");
  OutgoingMessage m;
  m.origin = ann.FROMADDRESS;
  m.destination = ann.TOADDRESS;
  m.from = ann.FROMNAME;
  m.to = ann.TONAME;
  m.subject = ann.SUBJ;
  m.attributes = kMsgPrivate | kMsgReceived | kMsgKillSent | kMsgLocal;
  m.tearline = std::string("--- ") + kProgramName + " " + kVersionLong;
  m.origin_text = ann.ORIGIN;
  m.pid = std::string(kProgramName) + " " + kVersionLong;
  std::string dir = AbsolutePath(ctx.program_dir, SettingText(ann.NETMAILPATH));
  AddBackslash(dir);
  return WriteNewMessage(ctx, m, lines, dir, error).has_value();
}

}  // namespace quvix
