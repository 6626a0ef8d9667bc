// The template printer over any template and any macro values: the first line of the input
// holds the values ('|' between them, given in turn to the macros of the printers' sets; a
// macro without one prints as blanks), the rest is the template. Loading never fails and
// reads a file in small pieces as it reads the text in memory; the sections are parts of the
// template's lines; every filled line ends (passes stop) and fits the line room, and a line
// without '@' comes out as it went in, for a text report and for a web page (HTML-escaped
// values) alike.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quvix/announce/template_text.h"
#include "quvix/announce/templates.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/memory_disk.h"

namespace {

using quvix::MacroSet;
using quvix::TemplateText;

// The macro sets of the printers: head and tail, the body per area, the body per TIC.
std::vector<MacroSet> PrinterSets(std::string_view values_line) {
  std::vector<std::string> values;
  size_t start = 0;
  for (;;) {
    size_t bar = values_line.find('|', start);
    values.emplace_back(values_line.substr(start, bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  size_t next = 0;
  auto add = [&](MacroSet& set, const char* name) {
    if (next < values.size() && values[next] != "-")
      quvix::AddMacro(set, name, values[next]);
    else
      quvix::AddBlankMacro(set, name);
    ++next;
  };
  std::vector<MacroSet> sets(3);
  quvix::AddIdentityMacros(sets[0], next < values.size() ? values[next++] : "");
  for (const char* name : {"@LINK", "@GROUP", "@PASSWORD", "@D", "@STATUS"}) add(sets[0], name);
  for (const char* name : {"@A", "@D", "@S"}) add(sets[1], name);
  for (const char* name : {"@A", "@D", "@F", "@F"}) add(sets[2], name);
  return sets;
}

void CheckFilled(const std::string& line, const MacroSet& set) {
  std::string out = quvix::SubstituteLine(line, set);
  FUZZ_CHECK(out.size() <= quvix::kTemplateLineChars);
  std::string page = quvix::SubstituteLine(line, set, true);
  if (line.find('@') == std::string::npos) {
    FUZZ_CHECK(out == line.substr(0, quvix::kTemplateLineChars));
    FUZZ_CHECK(page == out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t line_end = input.find('\n');
  std::string_view values = input.substr(0, line_end);
  std::string_view text =
      line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);

  const bool html = size % 2 == 1;
  const std::string path = html ? "report.html" : "report.tpl";
  TemplateText t = quvix::ParseTemplate(text, html);
  quvix::fuzzing::MemoryDisk disk;
  disk.AddFile(path, std::string(text));
  disk.read_limit = quvix::fuzzing::ReadPieceFor(size);
  FUZZ_CHECK(quvix::LoadTemplate(disk, path) == t);

  std::vector<std::string> head = quvix::HeadLines(t), body = quvix::BodyLines(t),
                           tail = quvix::TailLines(t);
  FUZZ_CHECK(head.size() <= t.lines.size() && body.size() <= t.lines.size() &&
             tail.size() <= t.lines.size());
  for (const std::string& line : t.lines) FUZZ_CHECK(line.size() <= quvix::kTemplateLineChars);

  std::vector<MacroSet> sets = PrinterSets(values);
  for (const std::string& line : head) CheckFilled(line, sets[0]);
  for (const std::string& line : tail) CheckFilled(line, sets[0]);
  for (const std::string& line : body) {
    CheckFilled(line, sets[1]);
    CheckFilled(line, sets[2]);
  }
  return 0;
}
