#include "quvix/config/area_file.h"

#include "quvix/config/reader.h"
#include "quvix/config/values.h"
#include "quvix/foundation/address.h"
#include "quvix/foundation/text.h"

namespace quvix {
namespace {

// READONLY and LINK entries: valid addresses, appended to their list.
bool ReadAddressEntry(ConfigReader& r, const std::string& line, std::string_view keyword,
                      std::vector<std::string>* list) {
  std::string v;
  if (!GetWordValue(line, keyword, &v)) return false;
  if (!IsValidAddress(v)) {
    r.FailAtLine(
        "structure (FILEAREA). (READONLY: %s) is incorrect. must be (zone:net/node[.point])",
        v.c_str());
  }
  CheckCount(r, list->size(), kMaxAreaLinks, keyword);
  r.CheckRoom(v, keyword, kAreaLinkChars);
  list->push_back(v);
  return true;
}

// The body keywords of a FILEAREA block, in their order. True when the line was one of them.
bool ReadAreaSetting(ConfigReader& r, const std::string& line, AreaRecord& area) {
  std::string v;
  if (GetWordValue(line, "AKA", &v)) {
    if (!IsValidAddress(v)) {
      r.FailAtLine("structure (FILEAREA). (AKA: %s) is incorrect. must be (zone:net/node[.point])",
                   v.c_str());
    }
    r.CheckRoom(v, "AKA", kAreaAkaChars);
    area.Aka = v;
    return true;
  }
  if (ReadQuoted(r, line, "DESCRIPTION", kAreaDescriptionChars, &area.Description)) return true;
  if (GetQuotedValue(line, "PATH", &v)) {
    if (v.empty() || IsNull(v)) {
      area.Path = "NULL";
    } else {
      AddBackslash(v);
      r.CheckRoom(v, "PATH", kAreaPathChars);
      area.Path = v;
    }
    return true;
  }
  if (ReadQuoted(r, line, "GROUP", kAreaGroupChars, &area.Group)) return true;
  if (GetNumberValue(line, "READSECURITY", &area.ReadSecurity)) return true;
  if (GetNumberValue(line, "WRITESECURITY", &area.WriteSecurity)) return true;
  if (ReadAddressEntry(r, line, "READONLY", &area.ReadOnly)) return true;
  if (ReadAddressEntry(r, line, "LINK", &area.Link)) return true;
  return false;
}

}  // namespace

void ReadAreaFile(ConfigIo& ctx, const std::string& name) {
  ConfigReader r(ctx.disk, ctx.log, name);
  std::string line;
  while (r.NextSetting(&line)) {
    std::string tag;
    if (GetQuotedValue(line, "FILEAREA", &tag)) {
      CheckCount(r, ctx.config.areas.size(), kMaxAreas, "FILEAREA");
      r.CheckRoom(tag, "FILEAREA", kAreaTagChars);
      AreaRecord area;
      area.Tag = tag;
      r.OpenBlock("FILEAREA");
      std::string body;
      while (r.NextBlockLine("FILEAREA", &body)) {
        if (!ReadAreaSetting(r, body, area)) r.UnknownKeyword(body);
      }
      area.Passthrough = IsNull(area.Path);
      if (IsNull(area.Group)) r.Fail("structure (FILEAREA). (GROUP) not defined");
      if (area.Link.empty()) r.Fail("structure (FILEAREA). no one of (LINK) not defined");
      ctx.config.areas.push_back(std::move(area));
      continue;
    }
    if (line[0] == '}') continue;
    r.UnknownKeyword(line);
  }
}

}  // namespace quvix
