#include "quvix/announce/template_header.h"

#include "quvix/base/fatal.h"
#include "quvix/foundation/text.h"

namespace quvix {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool IsHeaderComment(const std::string& line) {
  return line.empty() || line[0] == ';' || line.rfind("//", 0) == 0;
}

bool HeaderKeyword(const std::string& line, std::string_view keyword, std::string* rest) {
  if (!StartsWithNoCase(line, keyword)) return false;
  size_t p = keyword.size();
  if (p < line.size() && !IsBlank(line[p])) return false;
  while (p < line.size() && IsBlank(line[p])) ++p;
  *rest = line.substr(p);
  while (!rest->empty() && IsBlank(rest->back())) rest->pop_back();
  return true;
}

bool QuotedHeaderValue(const std::string& line, std::string_view keyword, std::string* value) {
  std::string rest;
  if (!HeaderKeyword(line, keyword, &rest)) return false;
  if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') return false;
  *value = rest.substr(1, rest.size() - 2);
  return true;
}

bool HeaderMode(const std::string& line, const std::string& name, int line_number, bool* rewrite) {
  std::string value;
  if (!HeaderKeyword(line, "Mode", &value)) return false;
  if (EqualsNoCase(value, "Rewrite")) {
    *rewrite = true;
  } else if (EqualsNoCase(value, "Append")) {
    *rewrite = false;
  } else {
    Fatal(name, line_number, /*show_line=*/true,
          "Unknown ( Mode ) type. May be ( Rewrite | Append ).");
  }
  return true;
}

Status KeepListMode(Disk& disk, const std::string& from, const std::string& to) {
  FileInfo old;
  if (!disk.Stat(from, &old) || !old.is_regular) return Status::Ok();
  return disk.SetMode(to, old.mode & 07777);
}

}  // namespace quvix
