// The block records of the main configuration file: AUTOHATCH (which files to hatch
// automatically, in daily portions), REPACK (which archives to pack anew) and ANNOUNCE (how new
// files and new areas are announced).
#pragma once

#include <string>
#include <vector>

#include "quvix/config/setting.h"
#include "quvix/foundation/address.h"

namespace quvix {

struct AutohatchRecord {
  std::string AreaTag;            // the quoted value of AUTOHATCH
  std::vector<std::string> FILE;  // masks, in order (at most kMaxAutohatchFiles)
  int SIZELIMIT = 0;              // bytes of a daily portion; never 0 once read
  int FILESLIMIT = 0;             // files of a daily portion; never 0 once read
};

struct RepackRecord {
  std::string Extension;  // file-name extension without the dot
  std::string ARCHIVER;   // name of an archiver of COMPRESS.CFG
  bool ADDDIZ = false;
  OptionalSetting DIZTEMPLATE;  // TEMPLATEDIR followed by the configured name
};

enum class AnnounceKind : int { kPkt = 0, kNetMail = 1, kText = 2 };
enum class AnnounceTypeCode : int { kNewFiles = 3, kNewFecho = 4, kAll = 5 };
enum class AnnounceSortType : int {
  kArea = 0,
  kFile = 1,
  kOrigin = 2,
  kFrom = 3,
  kSize = 4,
  kNone = 5
};

struct AnnounceRecord {
  AnnounceKind Kind = AnnounceKind::kText;
  AnnounceTypeCode ANNOUNCETYPE = AnnounceTypeCode::kAll;
  std::string FROMNAME = "Quvix Tic";
  std::string TONAME = "SysOp";
  FidoAddress FROMADDRESS{};  // four zeros: not given
  FidoAddress TOADDRESS{};
  AnnounceSortType SORTTYPE = AnnounceSortType::kNone;
  std::string POSTGROUP = "ALL";
  std::string POSTFECHO = "ALL";
  std::string SUBJ = "Message";
  std::string ORIGIN;  // the main ORIGIN as read when the block began, or its own
  std::string TEXTFILENAME = "newfiles.txt";
  std::string TEXTFECHONAME = "newfecho.txt";
  OptionalSetting NETMAILPATH;
  int PKTSIZE = 10400;
  OptionalSetting PKTPATH;  // ends in "/"
  OptionalSetting PKTPASSWORD;
  std::vector<std::string> PKTAREA;  // at most kMaxPktAreas; empty: none
};

}  // namespace quvix
