#include "quvix/announce/export.h"

#include <memory>

#include "quvix/announce/template_header.h"
#include "quvix/announce/template_text.h"
#include "quvix/base/fatal.h"
#include "quvix/config/area_record.h"
#include "quvix/foundation/files.h"
#include "quvix/foundation/text.h"
#include "quvix/platform/line_reader.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

constexpr char kEol[] = "\r\n";

// What the template says: the header's settings and the block printed per area.
struct ExportTemplate {
  std::string output = "Null";
  bool rewrite = false;
  bool has_begin = false;
  std::vector<std::string> block;  // leading blanks removed, "<End>" not included
  bool block_ended = false;        // an "<End>" line closed the block
  bool block_too_long = false;     // no "<End>" within kExportBlockLines lines
};

[[noreturn]] void UnknownKeyword(const std::string& name, int line_number,
                                 const std::string& line) {
  Fatal(name, line_number, /*show_line=*/true, "Unknown keyword (%s).", ToUpperAscii(line).c_str());
}

// Reads the header up to "<Begin>" and the block after it from path. Fatal for a bad header
// line, under the template's name as the command was given it.
ExportTemplate ReadExportTemplate(Disk& disk, const std::string& path, const std::string& name) {
  ExportTemplate t;
  LineReader reader(disk.OpenRead(path));
  std::string line;
  int line_number = 0;
  while (reader.Next(&line, kExportLineChars)) {
    ++line_number;
    TrimLeft(line);
    if (IsHeaderComment(line)) continue;
    if (StartsWithNoCase(line, "<Begin>")) {
      t.has_begin = true;
      break;
    }
    std::string value;
    if (QuotedHeaderValue(line, "ExportFile", &value)) {
      t.output = value;
    } else if (!HeaderMode(line, name, line_number, &t.rewrite)) {
      UnknownKeyword(name, line_number, line);
    }
  }
  if (!t.has_begin) return t;
  for (size_t read = 0; reader.Next(&line, kExportLineChars);) {
    if (++read > kExportBlockLines) {
      t.block_too_long = true;
      break;
    }
    TrimLeft(line);
    if (StartsWithNoCase(line, "<End>")) {
      t.block_ended = true;
      break;
    }
    t.block.push_back(line);
  }
  return t;
}

// Marks the areas that a line of the existing output file already names.
std::vector<bool> AreasPresent(Disk& disk, const std::vector<AreaRecord>& areas,
                               const std::string& output) {
  std::vector<bool> present(areas.size(), false);
  FileInfo info;
  if (!disk.Stat(output, &info) || !info.is_regular) return present;
  LineReader reader(disk.OpenRead(output));
  std::string line;
  while (reader.Next(&line, kExportReadLineChars)) {
    TrimLeft(line);
    size_t i = AreaNamedInLine(areas, line);
    if (i < areas.size()) present[i] = true;
  }
  return present;
}

MacroSet AreaMacros(const Context& ctx, const AreaRecord& area) {
  MacroSet set;
  AddIdentityMacros(set, ctx.config.main.STATION);
  AddMacro(set, "@AREATAG", area.Tag);
  AddMacro(set, "@AREADESC", area.Description);
  AddMacro(set, "@AREAPATH", SettingText(area.Path));
  AddMacro(set, "@AREAGROUP", area.Group);
  AddMacro(set, "@AREAAKA", area.Aka);
  return set;
}

void ReportOutputFailure(Context& ctx, const std::string& path, const Status& why) {
  const std::string reason = why.message().empty() ? "can't be written" : why.message();
  ctx.log.Line('!', " export file (%s) can't be written: %s", path.c_str(), reason.c_str());
  ctx.console.Write("[(tovo)->(error)] export file (" + path + ") can't be written: " + reason +
                    "\n");
}

}  // namespace

bool IsTagChar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  if (c >= 0x80) return true;
  return std::string_view("._-!#$%&+~^").find(static_cast<char>(c)) != std::string_view::npos;
}

bool TagInLine(std::string_view line, std::string_view tag) {
  if (tag.empty()) return false;
  for (size_t p = FindNoCase(line, tag); p != std::string_view::npos;
       p = FindNoCase(line, tag, p + 1)) {
    const size_t end = p + tag.size();
    const bool left = p == 0 || !IsTagChar(static_cast<unsigned char>(line[p - 1]));
    const bool right = end == line.size() || !IsTagChar(static_cast<unsigned char>(line[end]));
    if (left && right) return true;
  }
  return false;
}

size_t AreaNamedInLine(const std::vector<AreaRecord>& areas, std::string_view line) {
  for (size_t i = 0; i < areas.size(); ++i) {
    if (TagInLine(line, areas[i].Tag)) return i;
  }
  return areas.size();
}

void Export(Context& ctx, const std::string& template_name) {
  // The template and the list it names are taken from the program's directory when relative.
  const std::string& base = ctx.program_dir;
  FileInfo info;
  if (!ctx.disk.Stat(AbsolutePath(base, template_name), &info) || !info.is_regular) {
    std::string dir = base;
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    Fatal("qxExport", 0, /*show_line=*/false, "File ( %s ) not found in the ( %s ) directory.",
          ToUpperAscii(template_name).c_str(), dir.c_str());
  }
  const ExportTemplate t =
      ReadExportTemplate(ctx.disk, AbsolutePath(base, template_name), template_name);
  if (!t.has_begin) return;
  if (EqualsNoCase(t.output, "Null")) {
    Fatal(template_name, 0, /*show_line=*/false, "Keyword ( ExportFile ) not defined.");
  }

  const std::vector<AreaRecord>& areas = ctx.config.areas;
  std::vector<bool> present(areas.size(), false);
  if (!t.rewrite) present = AreasPresent(ctx.disk, areas, AbsolutePath(base, t.output));
  bool any = false;
  for (bool p : present) any |= !p;
  // The first area's block read runs past the limit: nothing is written at all.
  if (any && t.block_too_long) {
    Fatal(template_name, 0, /*show_line=*/false, "<Begin> defined, but <End> not found.");
  }

  // Rewrite: a complete new list beside the old one, renamed over it at the end.
  const std::string listed = AbsolutePath(base, t.output);
  const std::string output = t.rewrite ? ctx.disk.Resolve(listed) : listed;
  const std::string target = t.rewrite ? PartialCopyName(output) : output;
  Status status;
  std::unique_ptr<OutputFile> out =
      ctx.disk.OpenWrite(target, t.rewrite ? WriteMode::kTruncate : WriteMode::kAppend, &status);
  if (!out) {
    ReportOutputFailure(ctx, t.output, status);
    return;
  }
  if (t.rewrite) status = KeepListMode(ctx.disk, output, target);

  // A web page never gets markup from an area's values (a description may come with a TIC).
  const bool html = IsHtmlTemplate(template_name);
  bool printed = false;
  for (size_t i = 0; i < areas.size() && status.ok(); ++i) {
    if (present[i]) continue;
    // A block that the template's end closed is read once; later areas find nothing more.
    if (printed && !t.block_ended) break;
    printed = true;
    const MacroSet set = AreaMacros(ctx, areas[i]);
    std::string text;
    for (const std::string& line : t.block) text += SubstituteOnce(line, set, html) + kEol;
    status = out->Write(text);
  }
  if (status.ok() && t.rewrite) status = out->Sync();
  Status closed = out->Close();
  if (status.ok()) status = closed;
  if (status.ok() && t.rewrite) status = ctx.disk.Rename(target, output);
  if (!status.ok()) {
    if (t.rewrite) (void)ctx.disk.Remove(target);
    ReportOutputFailure(ctx, t.output, status);
  }
}

}  // namespace quvix
