/*
 * Turns the LINK blocks of the link file into records of the link table. ReadLinkFile walks the
 * settings of the file; at a block's keyword line it starts a record, offers the body lines to
 * ReadLinkSetting and has CheckLink judge the finished record before it is appended. A record
 * therefore reaches the table complete and checked, and its place there follows the order of the
 * file.
 */
#include "quvix/config/link_file.h"

#include "quvix/config/reader.h"
#include "quvix/config/values.h"
#include "quvix/foundation/address.h"
#include "quvix/foundation/text.h"

namespace quvix {
namespace {

constexpr NamedBlock kLinkBlock{"LINK", BlockNameForm::kWord, kLinkAddressChars, kMaxLinks};

// The position of the matched word in words is cast straight to Enum, so a word list must follow
// the enumerator values. For OUTBOUNDMODE, BSO stands at position 2, which is
// OutboundModeType::kBso.
template <typename Enum>
bool ReadLinkChoice(ConfigReader& r, const std::string& line, std::string_view keyword,
                    std::initializer_list<std::string_view> words, const char* message,
                    Enum* field) {
  int index = 0;
  if (!r.GetChoiceValue(line, keyword, words, &index, message)) return false;
  *field = static_cast<Enum>(index);
  return true;
}

// The body keywords of a LINK block, in their order. True when the line was one of them.
bool ReadLinkSetting(ConfigIo& ctx, ConfigReader& r, const std::string& line, LinkRecord& link,
                     bool* aka_given) {
  // Scratch text for the keywords whose value is checked or converted before it goes into the
  // record.
  std::string v;
  if (GetWordValue(line, "AKA", &v)) {
    // The form is tested before the length, so a malformed address gets the message that shows the
    // expected form, even when it is too long as well.
    if (!IsValidAddress(v)) {
      r.FailAtLine("structure (LINK). (AKA: %s) is incorrect. must be (zone:net/node[.point])",
                   v.c_str());
    }
    r.CheckRoom(v, "AKA", kLinkAddressChars);
    link.Aka = v;
    *aka_given = true;
    return true;
  }
  if (GetQuotedValue(line, "GROUP", &v)) {
    // GROUP may be repeated, each line adding one entry. The count is checked with the entries
    // already stored, before the new one is added; a name given twice is stored twice.
    CheckCount(r, link.Group.size(), kMaxLinkGroups, "GROUP");
    r.CheckRoom(v, "GROUP", kLinkGroupChars);
    link.Group.push_back(v);
    return true;
  }
  if (ReadQuoted(r, line, "PASSWORD", kLinkPasswordChars, &link.Password)) return true;
  if (ReadSetting(r, line, "AUTOCREATEGROUP", kAutoCreateGroupChars, &link.AutoCreateGroup)) {
    return true;
  }
  if (GetYesNoValue(line, "ForwardRequests", &link.ForwardRequests)) return true;
  if (ReadSetting(r, line, "FORWARDFECHOLIST", kForwardFechoListChars, &link.ForwardFechoList)) {
    return true;
  }
  if (ReadSetting(r, line, "FORWARDRobot", kForwardRobotChars, &link.ForwardRobot)) return true;
  if (ReadSetting(r, line, "FORWARDPassword", kForwardPasswordChars, &link.ForwardPassword)) {
    return true;
  }
  if (GetNumberValue(line, "SECURITY", &link.Security)) return true;
  if (GetNumberValue(line, "DEFAULTREADSECURITY", &link.DefaultReadSecurity)) return true;
  if (GetNumberValue(line, "DEFAULTWRITESECURITY", &link.DefaultWriteSecurity)) return true;
  if (ReadDir(ctx, r, line, "PATH", kLinkPathChars, &link.Path)) return true;
  if (ReadLinkChoice(r, line, "OUTBOUNDMODE", {"BOX", "LBOX", "BSO"},
                     "structure (LINK). unknown (OUTBOUNDMODE) type. may be (BOX | LBOX | BSO)",
                     &link.OutboundMode)) {
    return true;
  }
  if (ReadLinkChoice(r, line, "BOXFLAVOUR", {"HOLD", "DIRECT"},
                     "structure (LINK). unknown (BOXFLAVOUR) type. may be (HOLD | DIRECT)",
                     &link.BoxFlavour)) {
    return true;
  }
  // The word order here follows BsoFlavourType, not the order in the message: HOLD is position 2
  // and becomes kHold, DIRECT is position 1 and becomes kDirect.
  if (ReadLinkChoice(r, line, "BSOFLAVOUR", {"NORMAL", "DIRECT", "HOLD", "CRASH", "IMMEDIATE"},
                     "structure (LINK). unknown (BSOFLAVOUR) type. may be (NORMAL | HOLD | "
                     "DIRECT | CRASH | IMMEDIATE)",
                     &link.BSOFlavour)) {
    return true;
  }
  if (GetYesNoValue(line, "TESTCRC32", &link.TestCRC32)) return true;
  if (GetYesNoValue(line, "AUTOCREATE", &link.AutoCreate)) return true;
  if (GetYesNoValue(line, "OVERWRITEFILES", &link.OverWriteFiles)) return true;
  if (GetYesNoValue(line, "LFILE", &link.LFile)) return true;
  if (ReadLinkChoice(r, line, "STATUS", {"ACTIVE", "PASSIVE"},
                     "structure (LINK). unknown (STATUS) type. may be (ACTIVE | PASSIVE)",
                     &link.Status)) {
    return true;
  }
  // Taken as text first, so that its length is limited before ParseDecimal turns it into a number.
  if (ReadWord(r, line, "OLDCHECKDAYS", kOldCheckDaysChars, &v)) {
    link.OldCheckDays = ParseDecimal(v);
    return true;
  }
  if (GetYesNoValue(line, "OLDCHECKSETPASSIVE", &link.OldCheckSetPassive)) return true;
  if (GetYesNoValue(line, "OLDCHECKSENDMESSAGE", &link.OldCheckSendMessage)) return true;
  if (ReadSetting(r, line, "OLDCHECKTEMPLATE", kOldCheckTemplateChars, &link.OldCheckTemplate)) {
    // The name is completed with TEMPLATEDIR after this file has been closed, so ApplyMainToTables
    // needs the line kept here to report an error at the right place.
    link.OldCheckTemplateLine = r.line_number();
    return true;
  }
  return false;
}

// Runs after the whole body has been read, so the keywords of a block may come in any order. What
// it tests are settings that depend on one another, which no single line can decide.
void CheckLink(ConfigReader& r, const LinkRecord& link, bool aka_given) {
  if (link.AutoCreate && !link.AutoCreateGroup) {
    r.Fail("structure (LINK). (AUTOCREATE) == (1), but (AUTOCREATEGROUP) not defined");
  }
  if (link.OldCheckSendMessage && !link.OldCheckTemplate) {
    r.Fail("structure (LINK). (OLDCHECKDAYS) > 0, but (OLDCHECKTEMPLATE) not defined");
  }
  if (link.Group.empty()) r.Fail("structure (LINK). no one of (GROUP) not defined");
  if (!aka_given) r.Fail("structure (LINK). (AKA) not defined");
  // PATH is the base of auto-created areas, so a link without AUTOCREATE may leave it out.
  if (link.AutoCreate && !link.Path) r.Fail("structure (LINK). (PATH) not defined");
  if (link.ForwardRequests) {
    if (!link.ForwardFechoList) {
      r.Fail(
          "structure (LINK). ( ForwardRequests ) enabled, but ( ForwardFechoList ) not "
          "defined");
    }
    // ForwardRobot starts out as "AllFix", so it is unset here only when the block itself cleared
    // it.
    if (!link.ForwardRobot) {
      r.Fail("structure (LINK). ( ForwardRequests ) enabled, but ( ForwardRobot ) not defined");
    }
    if (!link.ForwardPassword) {
      r.Fail(
          "structure (LINK). ( ForwardRequests ) enabled, but ( ForwardPassword ) not "
          "defined");
    }
  }
}

}  // namespace

void ReadLinkFile(ConfigIo& ctx, const std::string& name) {
  ConfigReader r(ctx.disk, ctx.log, name);
  std::string line;
  while (r.NextSetting(&line)) {
    // A fresh record for each line keeps the settings of one block from leaking into the next.
    LinkRecord link;
    if (ReadBlockName(r, line, kLinkBlock, ctx.config.links.size(), &link.Link)) {
      // Must be taken before the body is read, because the reader's line number moves on with it.
      // CheckLinkOutbounds reports a link at this line.
      link.BlockLine = r.line_number();
      bool aka_given = false;
      // The lambda fills link and aka_given by reference; both outlive the call. Its false result
      // tells the reader that the body line is no LINK keyword.
      r.ReadBlockBody(kLinkBlock.keyword, [&](const std::string& body) {
        return ReadLinkSetting(ctx, r, body, link, &aka_given);
      });
      CheckLink(r, link, aka_given);
      // Moved from here on: link must not be used after this line.
      ctx.config.links.push_back(std::move(link));
      continue;
    }
    // A closing brace outside a block is skipped instead of being reported as an unknown keyword.
    if (line[0] == '}') continue;
    r.UnknownKeyword(line);
  }
}

}  // namespace quvix
