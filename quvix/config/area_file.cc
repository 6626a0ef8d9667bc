/*
 * Reads FILEAREA blocks into area records and holds the length limits their values must meet.
 * ReadAreaFile takes a block heading, passes each body line to ReadAreaSetting and checks the
 * whole record after each line that was recognised. Conditions that depend on the complete block,
 * such as a missing GROUP or LINK, are tested once the body has ended, and only then does the
 * record join the table. FindAreaValueFault needs no reader, so it can also check a record that
 * did not come from a file.
 */
#include "quvix/config/area_file.h"

#include "quvix/config/reader.h"
#include "quvix/config/values.h"
#include "quvix/foundation/address.h"
#include "quvix/foundation/text.h"

namespace quvix {
namespace {

constexpr NamedBlock kAreaBlock{"FILEAREA", BlockNameForm::kQuoted, kAreaTagChars, kMaxAreas};

// Every value of the area read so far must fit its room; the one just read is the first that
// can fail, so the failure names it at its line.
void RefuseValueBeyondRoom(ConfigReader& r, const AreaRecord& area) {
  if (std::optional<AreaValueFault> fault = FindAreaValueFault(area)) {
    r.ValueTooLong(AreaFieldKeyword(fault->field), fault->room);
  }
}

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
  // The size before the append is what gets checked, so this must stay ahead of push_back.
  CheckCount(r, list->size(), kMaxAreaLinks, keyword);
  list->push_back(v);
  return true;
}

// The body keywords of a FILEAREA block, in their order. True when the line was one of them.
// *group_set: the last GROUP line named a group (NULL names none).
bool ReadAreaSetting(ConfigReader& r, const std::string& line, AreaRecord& area, bool* group_set) {
  std::string v;
  if (GetWordValue(line, "AKA", &v)) {
    if (!IsValidAddress(v)) {
      r.FailAtLine("structure (FILEAREA). (AKA: %s) is incorrect. must be (zone:net/node[.point])",
                   v.c_str());
    }
    area.Aka = v;
    return true;
  }
  if (GetQuotedValue(line, "DESCRIPTION", &area.Description)) return true;
  if (GetQuotedValue(line, "PATH", &v)) {
    // An empty or NULL path also undoes an earlier PATH line of the block, and the area then ends
    // up as passthrough.
    if (v.empty() || IsNull(v)) {
      area.Path.reset();
    } else {
      // Added before the length check in ReadAreaFile, so the final separator takes up room too.
      AddBackslash(v);
      area.Path = v;
    }
    return true;
  }
  // The text is stored even when it is NULL; only group_set tells whether it counts. A later GROUP
  // NULL therefore cancels an earlier real group.
  if (GetQuotedValue(line, "GROUP", &area.Group)) {
    *group_set = !IsNull(area.Group);
    return true;
  }
  if (GetNumberValue(line, "READSECURITY", &area.ReadSecurity)) return true;
  if (GetNumberValue(line, "WRITESECURITY", &area.WriteSecurity)) return true;
  if (GetYesNoValue(line, "REPLACE", &area.Replace)) return true;
  if (ReadAddressEntry(r, line, "READONLY", &area.ReadOnly)) return true;
  if (ReadAddressEntry(r, line, "LINK", &area.Link)) return true;
  return false;
}

}  // namespace

std::string_view AreaFieldKeyword(AreaField field) {
  switch (field) {
    case AreaField::kTag:
      return "FILEAREA";
    case AreaField::kAka:
      return "AKA";
    case AreaField::kDescription:
      return "DESCRIPTION";
    case AreaField::kPath:
      return "PATH";
    case AreaField::kGroup:
      return "GROUP";
    case AreaField::kReadOnly:
      return "READONLY";
    case AreaField::kLink:
      return "LINK";
  }
  return "";
}

std::optional<AreaValueFault> FindAreaValueFault(const AreaRecord& area) {
  // An area without a path is checked as empty text, which fits any room.
  const std::string path = area.Path.value_or("");
  const struct {
    AreaField field;
    const std::string& value;
    size_t room;
  } texts[] = {
      {AreaField::kTag, area.Tag, kAreaTagChars},
      {AreaField::kAka, area.Aka, kAreaAkaChars},
      {AreaField::kDescription, area.Description, kAreaDescriptionChars},
      {AreaField::kPath, path, kAreaPathChars},
      {AreaField::kGroup, area.Group, kAreaGroupChars},
  };
  // A value exactly as long as its room fits. The order of this table decides which fault is
  // reported when there are several, and the two address lists come after it.
  for (const auto& t : texts) {
    if (t.value.size() > t.room) return AreaValueFault{t.field, t.room};
  }
  for (const std::string& entry : area.ReadOnly) {
    if (entry.size() > kAreaLinkChars) return AreaValueFault{AreaField::kReadOnly, kAreaLinkChars};
  }
  for (const std::string& entry : area.Link) {
    if (entry.size() > kAreaLinkChars) return AreaValueFault{AreaField::kLink, kAreaLinkChars};
  }
  return std::nullopt;
}

void ReadAreaFile(ConfigIo& ctx, const std::string& name) {
  ConfigReader r(ctx.disk, ctx.log, name);
  std::string line;
  while (r.NextSetting(&line)) {
    AreaRecord area;
    if (ReadBlockName(r, line, kAreaBlock, ctx.config.areas.size(), &area.Tag)) {
      bool group_set = false;
      // Taken before the body is read, because reading on moves the reader's line number away from
      // the heading.
      area.BlockFile = r.name();
      area.BlockLine = r.line_number();
      r.ReadBlockBody(kAreaBlock.keyword, [&](const std::string& body) {
        // False reports a line that is no area setting, and nothing in the record has changed
        // then.
        if (!ReadAreaSetting(r, body, area, &group_set)) return false;
        RefuseValueBeyondRoom(r, area);
        return true;
      });
      // Derived only now, as a PATH line may stand anywhere in the body and a later one replaces
      // an earlier one.
      area.Passthrough = !area.Path;
      if (!group_set) r.Fail("structure (FILEAREA). (GROUP) not defined");
      if (area.Link.empty()) r.Fail("structure (FILEAREA). no one of (LINK) not defined");
      ctx.config.areas.push_back(std::move(area));
      continue;
    }
    // A closing brace outside a block is passed over instead of being reported as an unknown
    // keyword.
    if (line[0] == '}') continue;
    r.UnknownKeyword(line);
  }
}

}  // namespace quvix
