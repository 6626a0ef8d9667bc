#include "quvix/announce/filelist.h"

#include <ctime>
#include <memory>

#include "quvix/announce/desc_index.h"
#include "quvix/announce/export.h"
#include "quvix/announce/template_header.h"
#include "quvix/announce/template_text.h"
#include "quvix/base/fatal.h"
#include "quvix/config/area_record.h"
#include "quvix/foundation/files.h"
#include "quvix/foundation/macro.h"
#include "quvix/foundation/text.h"
#include "quvix/platform/line_reader.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

constexpr char kEol[] = "\r\n";
constexpr char kTag[] = "qxFileList";
// The list is handed to the file in pieces of about this size.
constexpr size_t kWriteChunk = 64 * 1024;

// The sections of the template in the order they come, and the markers between them.
enum class Section { kHeader, kHead, kArea, kFiles, kAreaTail, kTail };

enum class Marker { kNone, kHead, kBegin, kBeginFiles, kEndFiles, kEnd };

Marker MarkerOf(const std::string& line) {
  std::string trimmed = line;
  TrimLeft(trimmed);
  if (trimmed.empty() || trimmed[0] != '<') return Marker::kNone;
  static const struct {
    const char* word;
    Marker marker;
  } kMarkers[] = {{"<Head>", Marker::kHead},
                  {"<Begin>", Marker::kBegin},
                  {"<BeginFiles>", Marker::kBeginFiles},
                  {"<EndFiles>", Marker::kEndFiles},
                  {"<End>", Marker::kEnd}};
  for (const auto& m : kMarkers) {
    if (StartsWithNoCase(trimmed, m.word)) return m.marker;
  }
  return Marker::kNone;
}

// The section a marker opens when it stands in section s; s itself when it may not stand there.
Section After(Section s, Marker m) {
  switch (m) {
    case Marker::kHead:
      return s == Section::kHeader ? Section::kHead : s;
    case Marker::kBegin:
      return s == Section::kHeader || s == Section::kHead ? Section::kArea : s;
    case Marker::kBeginFiles:
      return s == Section::kArea ? Section::kFiles : s;
    case Marker::kEndFiles:
      return s == Section::kFiles ? Section::kAreaTail : s;
    case Marker::kEnd:
      return s == Section::kArea || s == Section::kAreaTail ? Section::kTail : s;
    case Marker::kNone:
      break;
  }
  return s;
}

void HeaderLine(FileListTemplate& t, std::string line, const std::string& name, int number) {
  TrimLeft(line);
  if (IsHeaderComment(line)) return;
  std::string value;
  if (QuotedHeaderValue(line, "ExportFile", &value)) {
    t.output = value;
  } else if (QuotedHeaderValue(line, "Areas", &value)) {
    t.masks.push_back(value);
  } else if (!HeaderMode(line, name, number, &t.rewrite)) {
    Fatal(name, number, /*show_line=*/true, "Unknown keyword (%s).", ToUpperAscii(line).c_str());
  }
}

std::vector<std::string>* Lines(FileListTemplate& t, Section s) {
  switch (s) {
    case Section::kHead:
      return &t.head;
    case Section::kArea:
      return &t.area_head;
    case Section::kFiles:
      return &t.file;
    case Section::kAreaTail:
      return &t.area_tail;
    case Section::kTail:
      return &t.tail;
    case Section::kHeader:
      break;
  }
  return nullptr;
}

// The values of the macros, by their place in the sets below.
enum Value : size_t {
  kHProgram,
  kLProgram,
  kHVersion,
  kLVersion,
  kStation,
  kAreaTag,
  kAreaDesc,
  kAreaPath,
  kAreaGroup,
  kAreaAka,
  kAreaFiles,
  kAreaBytes,
  kFileName,
  kFileSize,
  kFileDate,
  kFileDlc,
  kFileDesc,
  kTotalFiles,
  kTotalBytes,
  kTotalAreas,
  kValueCount
};

const char* const kMacroNames[kValueCount] = {
    "@HPROGRAM", "@LPROGRAM",  "@HVERSION", "@LVERSION",   "@STATION",    "@AREATAG",   "@AREADESC",
    "@AREAPATH", "@AREAGROUP", "@AREAAKA",  "@AREAFILES",  "@AREABYTES",  "@FILENAME",  "@FILESIZE",
    "@FILEDATE", "@FILEDLC",   "@FILEDESC", "@TOTALFILES", "@TOTALBYTES", "@TOTALAREAS"};

// The macros a section knows, in the order they are filled.
std::vector<size_t> SectionValues(Section s) {
  std::vector<size_t> v = {kHProgram, kLProgram, kHVersion, kLVersion, kStation};
  if (s == Section::kArea || s == Section::kAreaTail || s == Section::kFiles) {
    for (size_t i = kAreaTag; i <= kAreaBytes; ++i) v.push_back(i);
  }
  if (s == Section::kFiles) {
    for (size_t i = kFileName; i <= kFileDesc; ++i) v.push_back(i);
  }
  if (s == Section::kTail) {
    for (size_t i = kTotalFiles; i <= kTotalAreas; ++i) v.push_back(i);
  }
  return v;
}

// A section's lines prepared for its macros. A file line that holds @FILEDESC is printed once
// per description line (at least once); below the first, every other macro prints as blanks,
// so that the further lines line up under the first.
class SectionPrinter {
 public:
  SectionPrinter(const std::vector<std::string>& lines, Section s) : values_(SectionValues(s)) {
    MacroSet set, continued;
    for (size_t v : values_) {
      AddMacro(set, kMacroNames[v], "");
      if (v == kFileDesc)
        AddMacro(continued, kMacroNames[v], "");
      else
        AddBlankMacro(continued, kMacroNames[v]);
    }
    for (const std::string& line : lines) {
      const bool desc = s == Section::kFiles && FindNoCase(line, "@FILEDESC") != std::string::npos;
      lines_.push_back({CompiledLine(line, set), CompiledLine(line, continued), desc});
    }
    filled_.resize(values_.size());
  }

  // Appends the section filled from values (by Value), desc_lines being the file's description.
  void Print(const std::vector<std::string>& values, const std::vector<std::string>& desc_lines,
             bool html, std::string* out) {
    for (size_t i = 0; i < values_.size(); ++i) filled_[i] = values[values_[i]];
    const size_t desc_at = DescPlace();
    for (const Line& line : lines_) {
      if (!line.desc) {
        line.first.Fill(filled_, html, out);
        *out += kEol;
        continue;
      }
      const size_t n = desc_lines.empty() ? 1 : desc_lines.size();
      for (size_t k = 0; k < n; ++k) {
        filled_[desc_at] = desc_lines.empty() ? std::string() : desc_lines[k];
        (k == 0 ? line.first : line.continued).Fill(filled_, html, out);
        *out += kEol;
      }
    }
  }

 private:
  struct Line {
    CompiledLine first;
    CompiledLine continued;
    bool desc;
  };
  size_t DescPlace() const {
    for (size_t i = 0; i < values_.size(); ++i)
      if (values_[i] == kFileDesc) return i;
    return 0;
  }
  std::vector<size_t> values_;
  std::vector<Line> lines_;
  std::vector<std::string> filled_;
};

void ReportOutputFailure(Context& ctx, const std::string& path, const Status& why) {
  const std::string reason = why.message().empty() ? "can't be written" : why.message();
  ctx.log.Line('!', " file list (%s) can't be written: %s", path.c_str(), reason.c_str());
  ctx.console.Write("[(tovo)->(error)] file list (" + path + ") can't be written: " + reason +
                    "\n");
}

bool Listed(const FileListTemplate& t, const AreaRecord& area) {
  if (area.Passthrough || !area.Path) return false;
  if (t.masks.empty()) return true;
  for (const std::string& mask : t.masks) {
    if (MatchMask(area.Tag, mask)) return true;
  }
  return false;
}

std::string DateText(Context& ctx, int64_t mtime) {
  const std::tm t = ctx.clock.Local(mtime);
  return StringPrintf("%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

// The writing of one list: the lines gathered and handed to the output in pieces.
struct ListWriter {
  OutputFile& out;
  std::string text;
  Status status;

  void Flush(bool all) {
    if (!status.ok() || text.empty() || (!all && text.size() < kWriteChunk)) return;
    status = out.Write(text);
    text.clear();
  }
};

// What the run needs at hand while it goes through the areas.
struct ListRun {
  Context& ctx;
  bool html;
  std::string base;                      // relative area paths are taken from here
  std::optional<std::string> desc_name;  // DESCFILE; none when unset or NULL
  DescLayout layout;
  SectionPrinter area_head, file, area_tail;
  std::vector<std::string> values;  // by Value
  FileListTotals totals;
};

// One listed file of an area's directory: its size and date, found in a first pass over the
// listing so that the area's block knows its totals before its files.
struct ListedFile {
  uint64_t size = 0;
  int64_t mtime = 0;
  bool listed = false;
};

// The names of an area's directory that are no files of the area: hidden ones (the partial
// copies of a move in progress), the description file and the autohatch's lists of the area.
bool Hidden(const ListRun& run, const AreaRecord& area, const std::string& name) {
  if (name.empty() || name[0] == '.') return true;
  if (run.desc_name && EqualsNoCase(name, *run.desc_name)) return true;
  return EqualsNoCase(name, area.Tag + ".qvx") || EqualsNoCase(name, area.Tag + "_complete.qvx");
}

void ListArea(ListRun& run, const AreaRecord& area, ListWriter& w) {
  Context& ctx = run.ctx;
  const std::string dir = AbsoluteDir(run.base, SettingText(area.Path));
  const NameList names = ctx.disk.ListNames(dir, "*.*");
  std::vector<ListedFile> files(names.size());
  uint64_t count = 0, bytes = 0;
  {
    NameList::Reader reader(names);
    std::string name;
    for (size_t i = 0; reader.Next(&name); ++i) {
      FileInfo info;
      if (Hidden(run, area, name) || !ctx.disk.Stat(dir + name, &info) || !info.is_regular)
        continue;
      files[i] = {info.size, info.mtime, true};
      ++count;
      bytes += info.size;
    }
  }
  std::vector<std::string>& v = run.values;
  v[kAreaTag] = area.Tag;
  v[kAreaDesc] = area.Description;
  v[kAreaPath] = SettingText(area.Path);
  v[kAreaGroup] = area.Group;
  v[kAreaAka] = area.Aka;
  v[kAreaFiles] = NumberText(count);
  v[kAreaBytes] = NumberText(bytes);
  run.area_head.Print(v, {}, run.html, &w.text);

  std::unique_ptr<DescIndex> descs;
  if (run.desc_name && count > 0)
    descs = std::make_unique<DescIndex>(ctx.disk, dir + *run.desc_name, run.layout);
  NameList::Reader reader(names);
  std::string name;
  Description desc;
  for (size_t i = 0; reader.Next(&name) && w.status.ok(); ++i) {
    if (!files[i].listed) continue;
    desc = Description();
    if (descs) (void)descs->Find(name, &desc);
    v[kFileName] = name;
    v[kFileSize] = NumberText(files[i].size);
    v[kFileDate] = DateText(ctx, files[i].mtime);
    v[kFileDlc] = NumberText(desc.dlc);
    run.file.Print(v, desc.lines, run.html, &w.text);
    w.Flush(false);
  }
  run.area_tail.Print(v, {}, run.html, &w.text);
  w.Flush(false);
  run.totals.files += count;
  run.totals.bytes += bytes;
  ++run.totals.areas;
}

void SetIdentity(Context& ctx, std::vector<std::string>& v) {
  MacroSet identity;
  AddIdentityMacros(identity, ctx.config.main.STATION);
  for (size_t i = 0; i < identity.size() && i <= kStation; ++i) v[i] = identity[i].value;
}

}  // namespace

FileListTemplate ReadFileListTemplate(Context& ctx, const std::string& path,
                                      const std::string& name) {
  FileListTemplate t;
  LineReader reader(ctx.disk.OpenRead(path));
  std::string line;
  int number = 0;
  Section section = Section::kHeader;
  while (reader.Next(&line, kExportLineChars)) {
    ++number;
    const Marker marker = MarkerOf(line);
    if (marker != Marker::kNone) {
      const Section next = After(section, marker);
      if (next == section) {
        std::string shown = line;
        TrimLeft(shown);
        Fatal(name, number, /*show_line=*/true, "Misplaced ( %s ).",
              shown.substr(0, shown.find('>') + 1).c_str());
      }
      section = next;
      continue;
    }
    if (section == Section::kHeader)
      HeaderLine(t, line, name, number);
    else
      Lines(t, section)->push_back(line);
  }
  switch (section) {
    case Section::kHeader:
    case Section::kHead:
      Fatal(name, 0, /*show_line=*/false, "<Begin> not found.");
    case Section::kArea:
    case Section::kAreaTail:
      Fatal(name, 0, /*show_line=*/false, "<Begin> defined, but <End> not found.");
    case Section::kFiles:
      Fatal(name, 0, /*show_line=*/false, "<BeginFiles> defined, but <EndFiles> not found.");
    case Section::kTail:
      break;
  }
  if (EqualsNoCase(t.output, "Null"))
    Fatal(name, 0, /*show_line=*/false, "Keyword ( ExportFile ) not defined.");
  return t;
}

FileListTotals FileList(Context& ctx, const std::string& template_name) {
  const std::string& base = ctx.program_dir;
  const std::string template_path = AbsolutePath(base, template_name);
  FileInfo info;
  if (!ctx.disk.Stat(template_path, &info) || !info.is_regular) {
    std::string dir = base;
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    Fatal(kTag, 0, /*show_line=*/false, "File ( %s ) not found in the ( %s ) directory.",
          ToUpperAscii(template_name).c_str(), dir.c_str());
  }
  const FileListTemplate t = ReadFileListTemplate(ctx, template_path, template_name);
  const MainSettings& m = ctx.config.main;
  ListRun run{ctx,
              IsHtmlTemplate(template_name),
              base,
              std::nullopt,
              DescLayout::Of(m),
              SectionPrinter(t.area_head, Section::kArea),
              SectionPrinter(t.file, Section::kFiles),
              SectionPrinter(t.area_tail, Section::kAreaTail),
              std::vector<std::string>(kValueCount),
              FileListTotals{}};
  if (m.DESCFILE && !IsNull(*m.DESCFILE)) run.desc_name = *m.DESCFILE;
  SetIdentity(ctx, run.values);

  // Rewrite: a complete new list beside the old one, renamed over it at the end.
  const std::string listed = AbsolutePath(base, t.output);
  const std::string output = t.rewrite ? ctx.disk.Resolve(listed) : listed;
  FileInfo existing;
  if (ctx.disk.Stat(output, &existing) && existing.device == info.device &&
      existing.inode == info.inode) {
    Fatal(template_name, 0, /*show_line=*/false, "ExportFile ( %s ) is the template itself.",
          t.output.c_str());
  }
  const std::string target = t.rewrite ? PartialCopyName(output) : output;
  Status status;
  std::unique_ptr<OutputFile> out =
      ctx.disk.OpenWrite(target, t.rewrite ? WriteMode::kTruncate : WriteMode::kAppend, &status);
  if (!out) {
    ReportOutputFailure(ctx, t.output, status);
    return run.totals;
  }
  ListWriter w{*out, {}, Status::Ok()};
  if (t.rewrite) w.status = KeepListMode(ctx.disk, output, target);

  SectionPrinter(t.head, Section::kHead).Print(run.values, {}, run.html, &w.text);
  for (const AreaRecord& area : ctx.config.areas) {
    if (!w.status.ok()) break;
    if (Listed(t, area)) ListArea(run, area, w);
  }
  run.values[kTotalFiles] = NumberText(run.totals.files);
  run.values[kTotalBytes] = NumberText(run.totals.bytes);
  run.values[kTotalAreas] = NumberText(run.totals.areas);
  SectionPrinter(t.tail, Section::kTail).Print(run.values, {}, run.html, &w.text);
  w.Flush(true);

  status = w.status;
  if (status.ok() && t.rewrite) status = out->Sync();
  Status closed = out->Close();
  if (status.ok()) status = closed;
  if (status.ok() && t.rewrite) status = ctx.disk.Rename(target, output);
  if (!status.ok()) {
    if (t.rewrite) (void)ctx.disk.Remove(target);
    ReportOutputFailure(ctx, t.output, status);
    return run.totals;
  }
  ctx.log.Line('*', " file list (%s): %llu files, %llu bytes in %llu areas", t.output.c_str(),
               static_cast<unsigned long long>(run.totals.files),
               static_cast<unsigned long long>(run.totals.bytes),
               static_cast<unsigned long long>(run.totals.areas));
  return run.totals;
}

}  // namespace quvix
