// The single-line settings of the main configuration file "QUVIX.CTL". Fields are named after
// their keywords and listed in the order of the file's keyword table. Text settings hold the
// text "NULL" (any case) for "not set" (IsNull, quvix/foundation/text.h); directory settings end in
// "/" when set. Filled once at start-up (SetDefaults, then ReadMainConfig) and read by every
// command.
#pragma once

#include <string>
#include <vector>

namespace quvix {

enum class BinkStyleType : int { kNew = 0, kOld = 1 };
enum class NameCase : int { kUp = 0, kLow = 1, kDontTouch = 2 };
enum class DupeOptionType : int { kMove = 0, kKill = 1, kForce = 2 };

// What happens to a refused TIC (or request): moved to the policy's own directory, moved to
// BADDIR, deleted, or left alone.
enum class PolicyAction : int { kMoveTo = 0, kMove = 1, kDelete = 2, kNone = 3 };

struct Policy {
  PolicyAction action = PolicyAction::kMove;
  std::string dir = "NULL";  // the MoveTo directory, ending in "/"; "NULL" unless kMoveTo
};

struct MainSettings {
  std::string PASSTHROUGHOUTBOUNDDIR = "NULL";
  std::string STATION = "Tovo";
  std::string HOMEDIR = "NULL";  // ends in "/"; holds the program file
  std::string ADDRESS = "NULL";
  std::vector<std::string> AKA;  // further addresses in the order given (at most kMaxAkas)
  std::string INBOUNDDIR = "NULL";
  std::string BOXOUTBOUNDDIR = "NULL";
  BinkStyleType BinkStyle = BinkStyleType::kOld;
  std::string BINKOUTBOUNDDIR = "NULL";
  std::string BINKFILEOUTBOUNDDIR = "NULL";
  std::string BINKTICOUTBOUNDDIR = "NULL";
  std::string NETMAILIN = "NULL";
  std::string NETMAILOUT = "NULL";
  std::vector<std::string> ROBOTNAME;  // at most kMaxRobotNames; empty: none defined
  std::string ANSWERNAME = "Quvix Tic";
  std::string ORIGIN;  // SetDefaults: "Quvix Tic " + VersionLong; macros already expanded
  std::string REQDIR = "NULL";
  std::string TEMPLATEDIR = "NULL";
  std::string TemplateChars = "wr*x";  // marks: passive, read-only, subscribed, not subscribed
  // Template settings hold TEMPLATEDIR followed by the configured file name.
  std::string FILESTEMPLATE = "NULL";
  std::string FECHOTEMPLATE = "NULL";
  std::string HELPTEMPLATE = "NULL";
  std::string BADTEMPLATE = "NULL";
  std::string LISTTEMPLATE = "NULL";
  std::string QUERYTEMPLATE = "NULL";
  std::string PAUSETEMPLATE = "NULL";
  std::string RESUMETEMPLATE = "NULL";
  std::string BADDIR = "NULL";
  NameCase DIRCASE = NameCase::kDontTouch;
  std::string LOGFILE = "NULL";
  std::string LOGCHARS = "*!";  // stored in upper case
  bool EXTRACTDIZ = true;
  bool WRITEMODE = false;
  bool QUIETARC = true;
  int UTC = 0;                         // SetDefaults: LocalUtcOffset()
  std::vector<std::string> FECHOLIST;  // at most kMaxFechoLists
  std::string TICSDIR = "NULL";
  std::string WORKFLAG = "NULL";
  DupeOptionType DUPEOPTION = DupeOptionType::kForce;
  std::string DUPEDIR = "NULL";
  int KEEPDAYS = 0;
  std::vector<std::string> SENDAREA;  // at most kMaxSendAreas
  std::string CREATEFLAGAFTERTOSS = "NULL";
  std::string CREATEFLAGAFTERHATCH = "NULL";
  std::string CREATEFLAGAFTERFIX = "NULL";
  std::string CREATEFLAGAFTERAUTOHATCH = "NULL";
  Policy UNKNOWNLINK;
  std::string EVENTSFILE = "NULL";
  Policy NOAUTOCREATE;
  Policy BADPASSWORD;
  Policy BADFIXPASSWORD;
  Policy BADCRC;
  bool PROGRESSBAR = false;
  std::string DESCFILE = "NULL";
  bool DLC = true;
  int DLCDIGITS = 3;
  std::string DLCCHARS = "[]";
  int LONGDESCPOS = 20;
  std::string LONGDESCSTRING;  // empty by default
  NameCase SHORTNAMECASE = NameCase::kDontTouch;
  NameCase LONGNAMECASE = NameCase::kDontTouch;
  bool BACKUPLINKS = true;
  bool BACKUPAREAS = true;
};

}  // namespace quvix
