/*
 * Reads the main configuration file by trying each line against a table that pairs a keyword with
 * a handler. Factory functions make the handlers for plain settings, each bound to one field of
 * MainSettings; keywords with rules of their own have functions, and blocks go to their readers.
 * The handlers share a Reading, through which they reach the settings, the file position and the
 * state of earlier Limitation lines. Some lines use what was read before them, such as
 * TEMPLATEDIR, STATION or the link table, so their order in the file matters.
 */
#include "quvix/config/main_config.h"

#include <functional>
#include <vector>

#include "quvix/config/block_readers.h"
#include "quvix/config/reader.h"
#include "quvix/config/values.h"
#include "quvix/foundation/address.h"
#include "quvix/foundation/files.h"
#include "quvix/foundation/macro.h"
#include "quvix/foundation/text.h"

namespace quvix {
namespace {

// Carried from one Limitation line to the next while the file (and its includes) is read.
struct LimitationState {
  int mode = 0;  // 0 none, 1 passive, 2 active, 3 allowmasks, 4 -allowmasks
  // Unset until a Limitation line gives an exclusion; from then on it also applies to later lines
  // that give none.
  OptionalSetting exclude;
};

// Holds references only, so the objects it is made from must outlive it; ReadMainConfig keeps them
// as locals for the length of its loop.
struct Reading {
  ConfigIo& ctx;
  ConfigReader& r;
  LimitationState& limitation;
  MainSettings& m() { return ctx.config.main; }
};

// One entry of the keyword table; true when the line was taken.
using Handler = std::function<bool(Reading&, std::string_view keyword, const std::string& line)>;
// The word is handed to apply on every call, so one handler function can serve several keywords
// and name the right one in its messages.
struct Keyword {
  std::string_view word;
  Handler apply;
};

using TextField = std::string MainSettings::*;
using SettingField = OptionalSetting MainSettings::*;
using ListField = std::vector<std::string> MainSettings::*;

// The handler captures a pointer to member, not an address inside some settings object. That is
// what lets one static table serve any Config.
Handler Dir(SettingField field) {
  return [field](Reading& rd, std::string_view kw, const std::string& line) {
    return ReadDir(rd.ctx, rd.r, line, kw, kMainPathChars, &(rd.m().*field));
  };
}

// A directory the station must have: empty until it is set (NULL clears it again).
Handler RequiredDir(TextField field) {
  return [field](Reading& rd, std::string_view kw, const std::string& line) {
    // ReadDir fills an OptionalSetting while the field is plain text, so the value takes this
    // detour. An unset result becomes the empty text that ValidateConfig refuses for INBOUNDDIR.
    OptionalSetting dir;
    if (!ReadDir(rd.ctx, rd.r, line, kw, kMainPathChars, &dir)) return false;
    rd.m().*field = dir.value_or("");
    return true;
  };
}

// Stores an optional text; room is the largest length accepted for this keyword, fixed when the
// table is built.
Handler Setting(SettingField field, size_t room) {
  return [field, room](Reading& rd, std::string_view kw, const std::string& line) {
    return ReadSetting(rd.r, line, kw, room, &(rd.m().*field));
  };
}

Handler Quoted(TextField field, size_t room) {
  return [field, room](Reading& rd, std::string_view kw, const std::string& line) {
    return ReadQuoted(rd.r, line, kw, room, &(rd.m().*field));
  };
}

// Each line with the keyword adds one entry, up to max entries of room characters.
Handler QuotedList(ListField field, size_t max, size_t room) {
  return [field, max, room](Reading& rd, std::string_view kw, const std::string& line) {
    std::string v;
    if (!GetQuotedValue(line, kw, &v)) return false;
    // Both checks come before the append, so a refused value does not enter the list.
    CheckCount(rd.r, (rd.m().*field).size(), max, kw);
    rd.r.CheckRoom(v, kw, room);
    (rd.m().*field).push_back(v);
    return true;
  };
}

Handler YesNo(bool MainSettings::*field) {
  return [field](Reading& rd, std::string_view kw, const std::string& line) {
    return GetYesNoValue(line, kw, &(rd.m().*field));
  };
}

Handler Number(int MainSettings::*field) {
  return [field](Reading& rd, std::string_view kw, const std::string& line) {
    return GetNumberValue(line, kw, &(rd.m().*field));
  };
}

// The position of the word becomes the enumerator value, so words must be listed in the order of
// Enum. For DUPEOPTION, MOVE is 0, KILL 1 and FORCE 2.
template <typename Enum>
Handler Choice(Enum MainSettings::*field, std::initializer_list<std::string_view> words,
               const char* message) {
  // The array behind an initializer_list ends with the call that built it, but the handler lives
  // on in the static table, so the words are copied. The views themselves point at string
  // literals, which stay.
  std::vector<std::string_view> list(words);
  return [field, list, message](Reading& rd, std::string_view kw, const std::string& line) {
    std::string word;
    if (!GetWordValue(line, kw, &word)) return false;
    // Stays -1 when no word matches. The failure below is fatal, so -1 does not reach the cast.
    int index = -1;
    for (size_t i = 0; i < list.size(); ++i) {
      if (EqualsNoCase(word, list[i])) {
        index = static_cast<int>(i);
        break;
      }
    }
    if (index < 0) rd.r.FailAtLine("%s", message);
    rd.m().*field = static_cast<Enum>(index);
    return true;
  };
}

// A template setting holds TEMPLATEDIR as read so far followed by the name; while TEMPLATEDIR
// is not set, its text NULL stands in front of the name.
Handler Template(SettingField field, const char* missing_message) {
  // The TEMPLATEDIR line has to stand before the template lines. With "tpl/" read so far and the
  // name "files.txt", the setting becomes "tpl/files.txt"; a TEMPLATEDIR that follows does not
  // change it.
  return [field, missing_message](Reading& rd, std::string_view kw, const std::string& line) {
    std::string name;
    if (!GetQuotedValue(line, kw, &name)) return false;
    if (IsNull(name)) {
      (rd.m().*field).reset();
      return true;
    }
    std::string path = SettingText(rd.m().TEMPLATEDIR) + name;
    // The limit applies to the joined path, directory included.
    rd.r.CheckRoom(path, kw, kMainPathChars);
    // missing_message is itself the format here and takes the path, so each such message in the
    // table must contain exactly one %s.
    if (rd.ctx.disk.FileClass(path) == 0) rd.r.Fail(missing_message, path.c_str());
    rd.m().*field = path;
    return true;
  };
}

// MoveTo "dir", Move, Delete or None.
Handler PolicyValue(Policy MainSettings::*field, const char* unknown_message) {
  return [field, unknown_message](Reading& rd, std::string_view kw, const std::string& line) {
    std::string value;
    if (!GetWordValue(line, kw, &value)) return false;
    Policy& policy = rd.m().*field;
    // Tested before the plain words because it carries a directory behind it. The plain word Move
    // is shorter than this prefix and does not match it.
    if (StartsWithNoCase(value, "MoveTo")) {
      std::string dir;
      // The value is parsed once more as if it were a line of its own, with MOVETO as the keyword
      // and the directory as its quoted text.
      if (!GetQuotedValue(value, "MOVETO", &dir)) {
        rd.r.FailAtLine("wrong (MOVETO) type. please correct him");
      }
      // MoveTo needs its directory: NULL would move refused files to one named NULL.
      if (IsNull(dir) || dir.empty()) {
        rd.r.FailAtLine("(%.*s) = (MOVETO), but its directory not defined",
                        static_cast<int>(kw.size()), kw.data());
      }
      policy.action = PolicyAction::kMoveTo;
      // The separator is added before the length check, so it counts towards the limit.
      AddBackslash(dir);
      rd.r.CheckRoom(dir, kw, kMainPathChars);
      MakeConfiguredDir(rd.ctx, dir, rd.r.name(), rd.r.line_number());
      policy.dir = std::move(dir);
      return true;
    }
    // A plain word leaves policy.dir as an earlier MoveTo line set it; the action alone tells
    // whether the directory applies.
    int index = ChoiceIndex(value, {"Move", "Delete", "None"});
    if (index < 0) rd.r.FailAtLine("%s", unknown_message);
    // Move, Delete and None are found at 0, 1 and 2 and stored as 1, 2 and 3, so PolicyAction must
    // number them in this order.
    policy.action = static_cast<PolicyAction>(index + 1);
    return true;
  };
}

// Does not go through ReadDir, because this directory must already hold the program file.
bool ReadHomeDir(Reading& rd, std::string_view kw, const std::string& line) {
  std::string dir;
  if (!GetQuotedValue(line, kw, &dir)) return false;
  if (IsNull(dir)) {
    // The cleared setting is refused by ValidateConfig unless a later line sets it again.
    rd.m().HOMEDIR.clear();
    return true;
  }
  // The separator must be there before the lookup, which appends the file name directly to dir.
  AddBackslash(dir);
  rd.r.CheckRoom(dir, kw, kMainPathChars);
  if (rd.ctx.disk.FileClass(dir + rd.ctx.program_file) == 0) {
    rd.r.FailAtLine("file (QUVIX.EXE) not found in (HOMEDIRECTORY)");
  }
  rd.m().HOMEDIR = dir;
  return true;
}

bool ReadAddress(Reading& rd, std::string_view kw, const std::string& line) {
  std::string value;
  if (!GetWordValue(line, kw, &value)) return false;
  if (!IsValidAddress(value)) {
    rd.r.FailAtLine("(ADDRESS: %s) is incorrect. must be (zone:net/node[.point])", value.c_str());
  }
  rd.r.CheckRoom(value, kw, kAddressChars);
  // A later ADDRESS line replaces the earlier one, while AKA lines add up.
  rd.m().ADDRESS = value;
  return true;
}

bool ReadAka(Reading& rd, std::string_view kw, const std::string& line) {
  std::string value;
  if (!GetWordValue(line, kw, &value)) return false;
  // Looks at the number of entries before this one, so a full list is reported first, whatever the
  // address looks like.
  CheckCount(rd.r, rd.m().AKA.size(), kMaxAkas, kw);
  if (!IsValidAddress(value)) {
    rd.r.FailAtLine("(AKA: %s) is incorrect. must be (zone:net/node[.point])", value.c_str());
  }
  rd.r.CheckRoom(value, kw, kAkaChars);
  rd.m().AKA.push_back(value);
  return true;
}

bool ReadOrigin(Reading& rd, std::string_view kw, const std::string& line) {
  std::string value;
  if (!GetQuotedValue(line, kw, &value)) return false;
  // The macros are filled in with STATION as read so far, so a STATION line below the ORIGIN line
  // has no effect on it. The room is checked afterwards, because the expansion can change the
  // length.
  ApplyIdentityMacros(value, rd.m().STATION);
  rd.r.CheckRoom(value, kw, kOriginChars);
  rd.m().ORIGIN = value;
  return true;
}

bool ReadLogChars(Reading& rd, std::string_view kw, const std::string& line) {
  if (!ReadQuoted(rd.r, line, kw, kLogCharsChars, &rd.m().LOGCHARS)) return false;
  // Converted in place after storing; changing the case of ASCII letters keeps the length that was
  // just checked.
  UpperAscii(rd.m().LOGCHARS);
  return true;
}

// Splits off the first run of non-blank characters of *rest, skipping blanks before it.
std::string NextWord(std::string_view* rest) {
  size_t start = rest->find_first_not_of(' ');
  // With nothing but blanks left, both the word and the rest are empty, which the caller takes as
  // no mode given.
  if (start == std::string_view::npos) {
    *rest = {};
    return {};
  }
  // From " active exclude X" the word is "active" and *rest becomes " exclude X"; the blank stays
  // in front for the next step to skip.
  size_t end = rest->find(' ', start);
  if (end == std::string_view::npos) end = rest->size();
  std::string word(rest->substr(start, end - start));
  *rest = rest->substr(end);
  return word;
}

// Limitation mask [mode [exclude mask]]: sets the Status of the matching links.
bool ReadLimitation(Reading& rd, std::string_view kw, const std::string& line) {
  // For "MASK passive exclude OTHER", mask is "MASK", the mode word "passive" sets mode 1, and
  // what follows "exclude" leaves "OTHER" as the exclusion.
  std::string value;
  if (!GetWordValue(line, kw, &value)) return false;
  std::string_view rest = value;
  size_t blank = rest.find(' ');
  // Without a blank the position is npos, and substr then takes the whole value as the mask.
  std::string mask(rest.substr(0, blank));
  rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank);
  rd.r.CheckRoom(mask, kw, kLimitationMaskChars);
  std::string mode = NextWord(&rest);
  int index = ChoiceIndex(mode, {"passive", "active", "allowmasks", "-allowmasks"});
  // A missing or unknown mode word keeps the mode of the previous Limitation line. The word is
  // used up either way, so "exclude" is recognised only behind a mode word.
  if (index >= 0) rd.limitation.mode = index + 1;
  size_t start = rest.find_first_not_of(' ');
  rest = start == std::string_view::npos ? std::string_view() : rest.substr(start);
  if (StartsWithNoCase(rest, "exclude")) {
    // Seven is the length of "exclude". Everything after the blanks that follow belongs to the
    // exclusion mask.
    rest.remove_prefix(7);
    size_t from = rest.find_first_not_of(' ');
    std::string exclude(from == std::string_view::npos ? std::string_view() : rest.substr(from));
    rd.r.CheckRoom(exclude, kw, kLimitationMaskChars);
    rd.limitation.exclude = SettingValue(exclude);
  }
  // Works on the links already in the table and changes them at once, so where the masks of two
  // lines overlap, the later line decides.
  for (LinkRecord& link : rd.ctx.config.links) {
    if (!MatchMask(link.Link, mask)) continue;
    if (rd.limitation.exclude && MatchMask(link.Link, *rd.limitation.exclude)) continue;
    // Modes 1 and 2 change the status; with 0, 3 or 4 the matching links stay as they are.
    if (rd.limitation.mode == 1) link.Status = LinkStatus::kPassive;
    if (rd.limitation.mode == 2) link.Status = LinkStatus::kActive;
  }
  return true;
}

// Adapts a block reader to the handler form. The table's word is not passed on, since the reader
// tests for its keyword itself, and it consumes the rest of the block from the shared reader.
Handler Block(bool (*reader)(ConfigIo&, ConfigReader&, const std::string&)) {
  return [reader](Reading& rd, std::string_view, const std::string& line) {
    return reader(rd.ctx, rd.r, line);
  };
}

// The keywords of the main file in the order in which a line is tried against them.
const std::vector<Keyword>& MainKeywords() {
  using M = MainSettings;
  // Built at the first call and shared by later ones. This works because the handlers hold only
  // field pointers, limits and messages; all that belongs to one reading reaches them through
  // Reading.
  static const std::vector<Keyword> table = {
      {"HOMEDIR", ReadHomeDir},
      {"ADDRESS", ReadAddress},
      {"AKA", ReadAka},
      {"INBOUNDDIR", RequiredDir(&M::INBOUNDDIR)},
      {"BOXOUTBOUNDDIR", Dir(&M::BOXOUTBOUNDDIR)},
      {"PASSTHROUGHOUTBOUNDDIR", Dir(&M::PASSTHROUGHOUTBOUNDDIR)},
      {"BINKOUTBOUNDDIR", Dir(&M::BINKOUTBOUNDDIR)},
      {"BINKTICOUTBOUNDDIR", Dir(&M::BINKTICOUTBOUNDDIR)},
      {"BINKFILEOUTBOUNDDIR", Dir(&M::BINKFILEOUTBOUNDDIR)},
      {"NETMAILIN", Dir(&M::NETMAILIN)},
      {"NETMAILOUT", Dir(&M::NETMAILOUT)},
      {"ROBOTNAME", QuotedList(&M::ROBOTNAME, kMaxRobotNames, kRobotNameChars)},
      {"ANSWERNAME", Quoted(&M::ANSWERNAME, kAnswerNameChars)},
      {"ORIGIN", ReadOrigin},
      {"REQDIR", Dir(&M::REQDIR)},
      {"TEMPLATEDIR", Dir(&M::TEMPLATEDIR)},
      {"TemplateChars", Quoted(&M::TemplateChars, kTemplateCharsChars)},
      {"RESCANLIMIT", Number(&M::RESCANLIMIT)},
      {"FILESTEMPLATE",
       Template(&M::FILESTEMPLATE, "(FILESTEMPLATE) defined, but template (%s) not found")},
      {"FECHOTEMPLATE",
       Template(&M::FECHOTEMPLATE, "(FECHOTEMPLATE) defined, but template (%s) not found")},
      {"HELPTEMPLATE",
       Template(&M::HELPTEMPLATE, "(HELPTEMPLATE) defined, but template (%s) not found")},
      {"BADTEMPLATE",
       Template(&M::BADTEMPLATE, "(BADTEMPLATE) defined, but template (%s) not found")},
      {"LISTTEMPLATE",
       Template(&M::LISTTEMPLATE, "(LISTTEMPLATE) defined, but template (%s) not found")},
      {"AVAILTEMPLATE",
       Template(&M::AVAILTEMPLATE, "(AVAILTEMPLATE) defined, but template (%s) not found")},
      {"QUERYTEMPLATE",
       Template(&M::QUERYTEMPLATE, "(QUERYTEMPLATE) defined, but template (%s) not found")},
      {"PAUSETEMPLATE",
       Template(&M::PAUSETEMPLATE, "(PAUSETEMPLATE) defined, but template (%s) not found")},
      {"RESUMETEMPLATE",
       Template(&M::RESUMETEMPLATE, "(RESUMETEMPLATE) defined, but template (%s) not found")},
      {"BADDIR", Dir(&M::BADDIR)},
      {"DIRCASE", Choice(&M::DIRCASE, {"UP", "LOW", "DONTTOUCH"},
                         "unknown (DIRCASE) type. may be (UP | LOW | DONTTOUCH)")},
      {"BinkStyle",
       Choice(&M::BinkStyle, {"New", "Old"}, "unknown ( BinkStyle ) type. may be ( New | Old )")},
      {"LOGFILE", Setting(&M::LOGFILE, kMainPathChars)},
      {"STATION", Quoted(&M::STATION, kStationChars)},
      {"LOGCHARS", ReadLogChars},
      {"EVENTSFILE", Setting(&M::EVENTSFILE, kEventsFileChars)},
      {"CREATEFLAGAFTERTOSS", Setting(&M::CREATEFLAGAFTERTOSS, kMainPathChars)},
      {"CREATEFLAGAFTERHATCH", Setting(&M::CREATEFLAGAFTERHATCH, kMainPathChars)},
      {"CREATEFLAGAFTERFIX", Setting(&M::CREATEFLAGAFTERFIX, kMainPathChars)},
      {"CREATEFLAGAFTERAUTOHATCH", Setting(&M::CREATEFLAGAFTERAUTOHATCH, kMainPathChars)},
      {"BACKUPLINKS", YesNo(&M::BACKUPLINKS)},
      {"BACKUPAREAS", YesNo(&M::BACKUPAREAS)},
      {"WRITEMODE", YesNo(&M::WRITEMODE)},
      {"QUIETARC", YesNo(&M::QUIETARC)},
      {"EXTRACTDIZ", YesNo(&M::EXTRACTDIZ)},
      {"UTC", Number(&M::UTC)},
      {"FECHOLIST", QuotedList(&M::FECHOLIST, kMaxFechoLists, kMainPathChars)},
      {"TICSDIR", Dir(&M::TICSDIR)},
      {"WORKFLAG", Quoted(&M::WORKFLAG, kMainPathChars)},
      {"DUPEOPTION", Choice(&M::DUPEOPTION, {"MOVE", "KILL", "FORCE"},
                            "unknown (DUPEOPTION) type. may be (MOVE | KILL | FORCE)")},
      {"DUPEDIR", Dir(&M::DUPEDIR)},
      {"KEEPDAYS", Number(&M::KEEPDAYS)},
      {"REPLACELIMIT", Number(&M::REPLACELIMIT)},
      {"SENDAREA", QuotedList(&M::SENDAREA, kMaxSendAreas, kSendAreaChars)},
      {"PROGRESSBAR", YesNo(&M::PROGRESSBAR)},
      {"DESCFILE", Setting(&M::DESCFILE, kDescFileChars)},
      {"DLC", YesNo(&M::DLC)},
      {"DLCCHARS", Quoted(&M::DLCCHARS, kDlcCharsChars)},
      {"DLCDIGITS", Number(&M::DLCDIGITS)},
      {"LONGDESCPOS", Number(&M::LONGDESCPOS)},
      {"LONGDESCSTRING", Quoted(&M::LONGDESCSTRING, kLongDescStringChars)},
      {"SHORTNAMECASE", Choice(&M::SHORTNAMECASE, {"UP", "LOW", "DONTTOUCH"},
                               "unknown (SHORTNAMECASE) type. may be (UP | LOW | DONTTOUCH)")},
      {"LONGNAMECASE", Choice(&M::LONGNAMECASE, {"UP", "LOW", "DONTTOUCH"},
                              "unknown (LONGNAMECASE) type. may be (UP | LOW | DONTTOUCH)")},
      {"Limitation", ReadLimitation},
      {"UNKNOWNLINK", PolicyValue(&M::UNKNOWNLINK,
                                  "unknown (UNKNOWNLINK) type. may be (MOVETO |MOVE | DELETE | "
                                  "NONE)")},
      {"NOAUTOCREATE", PolicyValue(&M::NOAUTOCREATE,
                                   "unknown (NOAUTOCREATE) type. may be (MOVETO | MOVE | DELETE "
                                   "| NONE)")},
      {"BADPASSWORD", PolicyValue(&M::BADPASSWORD,
                                  "unknown (BADPASSOWRD) type. may be (MOVETO | MOVE | DELETE | "
                                  "NONE)")},
      {"BADFIXPASSWORD", PolicyValue(&M::BADFIXPASSWORD,
                                     "unknown (BADFIXPASSOWRD) type. may be (MOVETO | MOVE | "
                                     "DELETE | NONE)")},
      {"BADCRC",
       PolicyValue(&M::BADCRC, "unknown (BADCRC) type. may be (MOVETO | MOVE | DELETE | NONE)")},
      {"AUTOHATCH", Block(ReadAutohatchBlock)},
      {"REPACK", Block(ReadRepackBlock)},
      {"ANNOUNCE", Block(ReadAnnounceBlock)},
  };
  return table;
}

}  // namespace

void ReadMainConfig(ConfigIo& ctx, const std::string& name) {
  ConfigReader r(ctx.disk, ctx.log, name);
  // Declared outside the loop so that a Limitation line can inherit mode and exclusion from the
  // one before it; each call of this function starts with neither.
  LimitationState limitation;
  Reading rd{ctx, r, limitation};
  std::string line;
  while (r.NextSetting(&line)) {
    // Tried before the table, so an include line does not reach the handlers or the
    // unknown-keyword report.
    if (r.TryInclude(line)) continue;
    bool taken = false;
    for (const Keyword& k : MainKeywords()) {
      // A handler that returns false has to leave the settings untouched, because the line then
      // goes on to the next entry. The first one to return true ends the search.
      if (k.apply(rd, k.word, line)) {
        taken = true;
        break;
      }
    }
    // A closing brace left over outside a block is passed over silently.
    if (taken || line[0] == '}') continue;
    r.UnknownKeyword(line);
  }
}

}  // namespace quvix
