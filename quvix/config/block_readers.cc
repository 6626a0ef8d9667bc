/*
 * Reads the AUTOHATCH, REPACK and ANNOUNCE blocks of the configuration, one function for each
 * kind. Each returns false when the line does not open its block; otherwise it reads the body
 * through a callback, checks the finished record and appends it to its table. The callbacks return
 * true for a line they used up and false for one they do not know. The main settings TEMPLATEDIR,
 * STATION and ORIGIN are used while a block is being read, so they must be set before the blocks
 * that depend on them.
 */
#include "quvix/config/block_readers.h"

#include "quvix/config/values.h"
#include "quvix/foundation/address.h"
#include "quvix/foundation/macro.h"
#include "quvix/foundation/text.h"

namespace quvix {

namespace {

constexpr NamedBlock kAutohatchBlock{"AUTOHATCH", BlockNameForm::kQuoted, kAutohatchTagChars,
                                     kMaxAutohatches};
constexpr NamedBlock kRepackBlock{"REPACK", BlockNameForm::kQuoted, kRepackExtensionChars,
                                  kMaxRepacks};

}  // namespace

bool ReadAutohatchBlock(ConfigIo& ctx, ConfigReader& r, const std::string& line) {
  AutohatchRecord rec;
  if (!ReadBlockName(r, line, kAutohatchBlock, ctx.config.autohatches.size(), &rec.AreaTag)) {
    return false;
  }
  r.ReadBlockBody(kAutohatchBlock.keyword, [&](const std::string& body) {
    std::string mask;
    if (GetNumberValue(body, "FILESLIMIT", &rec.FILESLIMIT)) return true;
    if (GetNumberValue(body, "SIZELIMIT", &rec.SIZELIMIT)) return true;
    if (GetQuotedValue(body, "FILE", &mask)) {
      // The count is checked before the append and the length before the mask is stored, so the
      // list never takes an entry that was refused.
      CheckCount(r, rec.FILE.size(), kMaxAutohatchFiles, "FILE");
      r.CheckRoom(mask, "FILE", kAutohatchFileChars);
      rec.FILE.push_back(mask);
      return true;
    }
    return false;
  });
  // Tested after the body because the limits may come in any order and a later line replaces an
  // earlier one; only the final value counts.
  if (rec.FILESLIMIT == 0) r.Fail("structure (AUTOHATCH). (FILESLIMIT) == (0)");
  if (rec.SIZELIMIT == 0) r.Fail("structure (AUTOHATCH). (SIZELIMIT) == (0)");
  ctx.config.autohatches.push_back(std::move(rec));
  return true;
}

bool ReadRepackBlock(ConfigIo& ctx, ConfigReader& r, const std::string& line) {
  RepackRecord rec;
  if (!ReadBlockName(r, line, kRepackBlock, ctx.config.repacks.size(), &rec.Extension)) {
    return false;
  }
  // Kept apart from the record so that a block without ARCHIVER can be told from one that has it.
  OptionalSetting archiver;
  r.ReadBlockBody(kRepackBlock.keyword, [&](const std::string& body) {
    std::string name;
    if (ReadSetting(r, body, "ARCHIVER", kRepackArchiverChars, &archiver)) return true;
    if (GetYesNoValue(body, "ADDDIZ", &rec.ADDDIZ)) return true;
    if (GetQuotedValue(body, "DIZTEMPLATE", &name)) {
      // Every name given is a path in TEMPLATEDIR, NULL included; without TEMPLATEDIR a name
      // other than NULL could only be looked for under a directory named NULL.
      const OptionalSetting& dir = ctx.config.main.TEMPLATEDIR;
      if (!dir) {
        // With no template directory, DIZTEMPLATE NULL is accepted and leaves the template unset,
        // which is an error only if ADDDIZ is on.
        if (IsNull(name)) return true;
        r.FailAtLine("structure (REPACK). (DIZTEMPLATE) defined, but (TEMPLATEDIR) not defined");
      }
      // Nothing is put between the two parts, so the directory must already end in its separator:
      // "/t/" and "a.tpl" give "/t/a.tpl". The room below applies to the joined path, not to the
      // name alone.
      std::string path = *dir + name;
      r.CheckRoom(path, "DIZTEMPLATE", kRepackTemplateChars);
      rec.DIZTEMPLATE = path;
      return true;
    }
    return false;
  });
  // Only this combination is refused; a template without ADDDIZ is accepted.
  if (rec.ADDDIZ && !rec.DIZTEMPLATE) {
    r.Fail("structure (REPACK). (ADDDIZ) allowed, but (DIZTEMPLATE) not defined");
  }
  if (!archiver) r.Fail("structure (REPACK). (ARCHIVER) not defined");
  // The dereference relies on the check above having ended the run when no archiver was given.
  rec.ARCHIVER = *archiver;
  ctx.config.repacks.push_back(std::move(rec));
  return true;
}

namespace {

// The body keywords of an ANNOUNCE block, in their order. True when the line was one of them.
bool ReadAnnounceSetting(ConfigIo& ctx, ConfigReader& r, const std::string& body,
                         AnnounceRecord& rec) {
  int choice = 0;
  std::string word;
  if (ReadQuoted(r, body, "FROMNAME", kAnnounceNameChars, &rec.FROMNAME)) return true;
  if (ReadQuoted(r, body, "TONAME", kAnnounceNameChars, &rec.TONAME)) return true;
  if (r.GetChoiceValue(body, "ANNOUNCETYPE", {"NEWFILES", "NEWFECHO", "ALL"}, &choice,
                       "structure (ANNOUNCE). unknown (ANNOUNCETYPE) type. may be (NEWFILES | "
                       "NEWFECHO | ALL)")) {
    // The codes of this enum start at 3 for the first word: NEWFILES is 3, NEWFECHO 4 and ALL 5.
    // Reordering the word list would change the stored codes.
    rec.ANNOUNCETYPE = static_cast<AnnounceTypeCode>(choice + 3);
    return true;
  }
  if (r.GetChoiceValue(body, "SORTTYPE", {"AREA", "FILE", "ORIGIN", "FROM", "SIZE", "NONE"},
                       &choice,
                       "structure (ANNOUNCE). unknown (SORTTYPE) type. may be (AREA | FILE | "
                       "ORIGIN | FROM | SIZE | NONE)")) {
    // Here the position is the code itself, with AREA as 0 and NONE as 5, so the word list must
    // keep the order of AnnounceSortType.
    rec.SORTTYPE = static_cast<AnnounceSortType>(choice);
    return true;
  }
  if (GetWordValue(body, "FROMADDRESS", &word)) {
    // The text is not validated at this point; ReadAnnounceBlock later refuses an address without
    // net and node where the kind of announce needs one.
    rec.FROMADDRESS = ParseAddress(word);
    return true;
  }
  if (GetWordValue(body, "TOADDRESS", &word)) {
    rec.TOADDRESS = ParseAddress(word);
    return true;
  }
  if (ReadQuoted(r, body, "SUBJ", kAnnounceSubjChars, &rec.SUBJ)) return true;
  if (ReadQuoted(r, body, "POSTGROUP", kAnnouncePostChars, &rec.POSTGROUP)) return true;
  if (ReadQuoted(r, body, "POSTFECHO", kAnnouncePostChars, &rec.POSTFECHO)) return true;
  if (GetQuotedValue(body, "ORIGIN", &word)) {
    // Macros are replaced first, so the room is measured against the text that is stored and not
    // against the shorter or longer form in the file.
    ApplyIdentityMacros(word, ctx.config.main.STATION);
    r.CheckRoom(word, "ORIGIN", kAnnounceOriginChars);
    rec.ORIGIN = word;
    return true;
  }
  if (ReadQuoted(r, body, "TEXTFILENAME", kAnnouncePathChars, &rec.TEXTFILENAME)) return true;
  if (ReadQuoted(r, body, "TEXTFECHONAME", kAnnouncePathChars, &rec.TEXTFECHONAME)) return true;
  if (ReadSetting(r, body, "NETMAILPATH", kAnnouncePathChars, &rec.NETMAILPATH)) return true;
  if (GetNumberValue(body, "PKTSIZE", &rec.PKTSIZE)) return true;
  if (ReadDir(ctx, r, body, "PKTPATH", kAnnouncePathChars, &rec.PKTPATH)) return true;
  if (ReadSetting(r, body, "PKTPASSWORD", kPktPasswordChars, &rec.PKTPASSWORD)) return true;
  if (GetQuotedValue(body, "PKTAREA", &word)) {
    CheckCount(r, rec.PKTAREA.size(), kMaxPktAreas, "PKTAREA");
    r.CheckRoom(word, "PKTAREA", kPktAreaChars);
    rec.PKTAREA.push_back(word);
    return true;
  }
  return false;
}

// Zone and point are not looked at: 2:0/0 counts as no address, while 2:5020/0 is one because its
// net is set.
bool NoAddress(const FidoAddress& a) { return a.net == 0 && a.node == 0; }

}  // namespace

bool ReadAnnounceBlock(ConfigIo& ctx, ConfigReader& r, const std::string& line) {
  std::string word;
  if (!GetWordValue(line, "ANNOUNCE", &word)) return false;
  // The position in this list is cast to AnnounceKind below, so both must keep the same order. The
  // heading carries a type here, not a quoted name, which is why ReadBlockName is not used.
  int kind = ChoiceIndex(word, {"Pkt", "NetMail", "Text"});
  if (kind < 0) {
    r.FailAtLine("structure (ANNOUNCE). unknown (ANNOUNCE) type. may be (PKT | NETMAIL | TEXT)");
  }
  CheckCount(r, ctx.config.announces.size(), kMaxAnnounces, "ANNOUNCE");
  AnnounceRecord rec;
  rec.Kind = static_cast<AnnounceKind>(kind);
  // Set before the body is read, so an ORIGIN line in the block replaces this default.
  rec.ORIGIN = ctx.config.main.ORIGIN;
  r.ReadBlockBody("ANNOUNCE",
                  [&](const std::string& body) { return ReadAnnounceSetting(ctx, r, body, rec); });
  // What a block must contain depends on its kind, so the checks wait for the whole body. A text
  // announce has no required settings here.
  if (rec.Kind == AnnounceKind::kPkt) {
    const char* p = "structure (ANNOUNCE). (ANNOUNCE type) == (PKT), but ";
    if (!rec.PKTPATH) r.Fail("%s(PKTPATH) not defined", p);
    if (!rec.PKTPASSWORD) r.Fail("%s(PKTPASSWORD) not defined", p);
    // The test for an empty list comes first because PKTAREA[0] needs an entry. Only the first
    // entry is compared with NULL.
    if (rec.PKTAREA.empty() || IsNull(rec.PKTAREA[0])) {
      r.Fail("%sno one of (PKTAREA) not defined", p);
    }
    if (NoAddress(rec.FROMADDRESS)) r.Fail("%s(FROMADDRESS) not defined", p);
    if (NoAddress(rec.TOADDRESS)) r.Fail("%s(TOADDRESS) not defined", p);
  } else if (rec.Kind == AnnounceKind::kNetMail) {
    const char* p = "structure (ANNOUNCE). (ANNOUNCE type) == (NETMAIL), but ";
    if (!rec.NETMAILPATH) r.Fail("%s(NETMAILPATH) not defined", p);
    if (NoAddress(rec.FROMADDRESS)) r.Fail("%s(FROMADDRESS) not defined", p);
    if (NoAddress(rec.TOADDRESS)) r.Fail("%s(TOADDRESS) not defined", p);
  }
  ctx.config.announces.push_back(std::move(rec));
  return true;
}

}  // namespace quvix
