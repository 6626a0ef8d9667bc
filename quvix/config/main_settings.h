// The single-line settings of the main configuration file "QUVIX.CTL". Fields are named after
// their keywords and listed in the order of the file's keyword table. A text setting that may
// be left out is an OptionalSetting (quvix/config/setting.h); HOMEDIR, ADDRESS and INBOUNDDIR
// must be set, so they are plain texts once the configuration is loaded. Directory settings end
// in "/". Filled once at start-up (SetDefaults, then ReadMainConfig) and read by every command.
#pragma once

#include <string>
#include <vector>

#include "quvix/config/setting.h"

namespace quvix {

enum class BinkStyleType : int { kNew = 0, kOld = 1 };
enum class NameCase : int { kUp = 0, kLow = 1, kDontTouch = 2 };
enum class DupeOptionType : int { kMove = 0, kKill = 1, kForce = 2 };

// What happens to a refused TIC (or request): moved to the policy's own directory, moved to
// BADDIR, deleted, or left alone.
enum class PolicyAction : int { kMoveTo = 0, kMove = 1, kDelete = 2, kNone = 3 };

struct Policy {
  PolicyAction action = PolicyAction::kMove;
  OptionalSetting dir;  // the MoveTo directory, ending in "/"; set only for kMoveTo
};

struct MainSettings {
  OptionalSetting PASSTHROUGHOUTBOUNDDIR;
  std::string STATION = "Tovo";
  std::string HOMEDIR;  // ends in "/"; holds the program file
  std::string ADDRESS;
  std::vector<std::string> AKA;  // further addresses in the order given (at most kMaxAkas)
  std::string INBOUNDDIR;
  OptionalSetting BOXOUTBOUNDDIR;
  BinkStyleType BinkStyle = BinkStyleType::kOld;
  OptionalSetting BINKOUTBOUNDDIR;
  OptionalSetting BINKFILEOUTBOUNDDIR;
  OptionalSetting BINKTICOUTBOUNDDIR;
  OptionalSetting NETMAILIN;
  OptionalSetting NETMAILOUT;
  std::vector<std::string> ROBOTNAME;  // at most kMaxRobotNames; empty: none defined
  std::string ANSWERNAME = "Quvix Tic";
  std::string ORIGIN;  // SetDefaults: "Quvix Tic " + VersionLong; macros already expanded
  OptionalSetting REQDIR;
  OptionalSetting TEMPLATEDIR;
  std::string TemplateChars = "wr*x";  // marks: passive, read-only, subscribed, not subscribed
  // The most files one manager request may have sent again (%RESEND, %RESCAN); 0 or less: none.
  int RESCANLIMIT = 50;
  // Template settings hold TEMPLATEDIR followed by the configured file name.
  OptionalSetting FILESTEMPLATE;
  OptionalSetting FECHOTEMPLATE;
  OptionalSetting HELPTEMPLATE;
  OptionalSetting BADTEMPLATE;
  OptionalSetting LISTTEMPLATE;
  OptionalSetting AVAILTEMPLATE;  // unset: the built-in text
  OptionalSetting QUERYTEMPLATE;
  OptionalSetting PAUSETEMPLATE;
  OptionalSetting RESUMETEMPLATE;
  OptionalSetting BADDIR;
  NameCase DIRCASE = NameCase::kDontTouch;
  OptionalSetting LOGFILE;
  std::string LOGCHARS = "*!";  // stored in upper case
  bool EXTRACTDIZ = true;
  bool WRITEMODE = false;
  bool QUIETARC = true;
  int UTC = 0;                         // SetDefaults: LocalUtcOffset()
  std::vector<std::string> FECHOLIST;  // at most kMaxFechoLists
  OptionalSetting TICSDIR;
  // The busy flag's file. Not an unset setting: a station that names none (or names NULL)
  // uses a file called NULL.
  std::string WORKFLAG = "NULL";
  DupeOptionType DUPEOPTION = DupeOptionType::kForce;
  OptionalSetting DUPEDIR;
  int KEEPDAYS = 0;
  int REPLACELIMIT = 10;              // the most files one received TIC's Replaces line may remove
  std::vector<std::string> SENDAREA;  // at most kMaxSendAreas
  OptionalSetting CREATEFLAGAFTERTOSS;
  OptionalSetting CREATEFLAGAFTERHATCH;
  OptionalSetting CREATEFLAGAFTERFIX;
  OptionalSetting CREATEFLAGAFTERAUTOHATCH;
  Policy UNKNOWNLINK;
  OptionalSetting EVENTSFILE;
  Policy NOAUTOCREATE;
  Policy BADPASSWORD;
  Policy BADFIXPASSWORD;
  Policy BADCRC;
  bool PROGRESSBAR = false;
  OptionalSetting DESCFILE;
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
