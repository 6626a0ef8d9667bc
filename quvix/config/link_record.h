// One link of the link file "links.ctl": a node or point with which file echoes are exchanged.
// Settings that may be left unset are OptionalSettings. A link is referred to by its index in
// Config::links.
#pragma once

#include <string>
#include <vector>

#include "quvix/config/setting.h"

namespace quvix {

enum class OutboundModeType : int { kBox = 0, kLBox = 1, kBso = 2 };
enum class BoxFlavourType : int { kHold = 0, kDirect = 1 };
enum class BsoFlavourType : int { kNormal = 0, kDirect = 1, kHold = 2, kCrash = 3, kImmediate = 4 };
enum class LinkStatus : int { kActive = 0, kPassive = 1 };

struct LinkRecord {
  std::string Link;  // the link's address as written
  std::string Aka;   // this system's address toward the link
  OptionalSetting AutoCreateGroup;
  std::vector<std::string> Group;  // groups the link may use (at most kMaxLinkGroups)
  std::string Password;            // empty by default
  OptionalSetting Path;            // base of auto-created areas, ends in "/"
  OutboundModeType OutboundMode = OutboundModeType::kLBox;
  BoxFlavourType BoxFlavour = BoxFlavourType::kDirect;
  bool AutoCreate = false;
  bool TestCRC32 = true;
  LinkStatus Status = LinkStatus::kActive;
  int OldCheckDays = 0;  // the idle check is off unless above 0
  bool OldCheckSetPassive = false;
  bool OldCheckSendMessage = false;
  // Full path: TEMPLATEDIR followed by the configured name (joined once QUVIX.CTL is read).
  OptionalSetting OldCheckTemplate;
  int OldCheckTemplateLine = 0;  // the line of the link file that set it, for messages
  int BlockLine = 0;             // the line of the link file where its LINK block begins
  int Security = 0;
  int DefaultReadSecurity = 0;
  int DefaultWriteSecurity = 0;
  bool OverWriteFiles = false;
  bool LFile = false;  // its TICs carry an LFile line beside File
  BsoFlavourType BSOFlavour = BsoFlavourType::kDirect;
  OptionalSetting ForwardFechoList;
  bool ForwardRequests = false;
  OptionalSetting ForwardRobot = "AllFix";
  OptionalSetting ForwardPassword;
};

}  // namespace quvix
