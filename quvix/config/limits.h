// The rooms of the configuration tables and their text fields, in one place. Each text room
// is the number of characters a field may hold (the buffer of the stored format less its
// terminating zero). A configuration that exceeds one of them is refused with a fatal error
// naming the file, the line and the limit.
#pragma once

#include <cstddef>

namespace quvix {

// Configuration text reader.
inline constexpr size_t kConfigLineChars = 299;  // one line of a configuration file
inline constexpr size_t kBraceLineChars = 99;    // lines read while "{" is sought
inline constexpr int kBraceSeekLines = 21;       // lines allowed before "{"
inline constexpr int kMaxIncludeDepth = 16;      // nesting of #INCLUDE

// Main settings ("QUVIX.CTL").
inline constexpr size_t kMainPathChars = 255;  // every path setting (text 256)
inline constexpr size_t kStationChars = 99;
inline constexpr size_t kAddressChars = 19;
inline constexpr size_t kMaxAkas = 50;
inline constexpr size_t kAkaChars = 29;
inline constexpr size_t kMaxRobotNames = 15;
inline constexpr size_t kRobotNameChars = 39;
inline constexpr size_t kAnswerNameChars = 29;
inline constexpr size_t kOriginChars = 59;
inline constexpr size_t kTemplateCharsChars = 9;
inline constexpr size_t kLogCharsChars = 99;
inline constexpr size_t kMaxFechoLists = 10;
inline constexpr size_t kMaxSendAreas = 30;
inline constexpr size_t kSendAreaChars = 39;
inline constexpr size_t kEventsFileChars = 49;
inline constexpr size_t kDescFileChars = 11;
inline constexpr size_t kDlcCharsChars = 11;
inline constexpr size_t kLongDescStringChars = 15;
inline constexpr size_t kLimitationMaskChars = 199;

// AUTOHATCH, REPACK and ANNOUNCE blocks.
inline constexpr size_t kMaxAutohatches = 30;
inline constexpr size_t kAutohatchTagChars = 99;
inline constexpr size_t kMaxAutohatchFiles = 20;
inline constexpr size_t kAutohatchFileChars = 255;
inline constexpr size_t kMaxRepacks = 20;
inline constexpr size_t kRepackExtensionChars = 3;
inline constexpr size_t kRepackArchiverChars = 3;
inline constexpr size_t kRepackTemplateChars = 255;
inline constexpr size_t kMaxAnnounces = 30;
inline constexpr size_t kAnnounceNameChars = 29;  // FROMNAME, TONAME
inline constexpr size_t kAnnouncePostChars = 59;  // POSTGROUP, POSTFECHO
inline constexpr size_t kAnnounceSubjChars = 69;
inline constexpr size_t kAnnounceOriginChars = 69;
inline constexpr size_t kAnnouncePathChars =
    255;  // TEXTFILENAME, TEXTFECHONAME, NETMAILPATH, PKTPATH
inline constexpr size_t kPktPasswordChars = 14;
inline constexpr size_t kMaxPktAreas = 10;
inline constexpr size_t kPktAreaChars = 39;

// Link file ("links.ctl").
inline constexpr size_t kMaxLinks = 500;
inline constexpr size_t kLinkAddressChars = 24;  // Link, Aka
inline constexpr size_t kAutoCreateGroupChars = 39;
inline constexpr size_t kMaxLinkGroups = 50;
inline constexpr size_t kLinkGroupChars = 24;
inline constexpr size_t kLinkPasswordChars = 19;
inline constexpr size_t kLinkPathChars = 255;
inline constexpr size_t kOldCheckDaysChars = 11;
inline constexpr size_t kOldCheckTemplateChars = 199;
inline constexpr size_t kForwardFechoListChars = 255;
inline constexpr size_t kForwardRobotChars = 99;
inline constexpr size_t kForwardPasswordChars = 99;

// Area file ("areas.ctl").
inline constexpr size_t kMaxAreas = 1000;
inline constexpr size_t kAreaTagChars = 29;
inline constexpr size_t kAreaAkaChars = 24;
inline constexpr size_t kAreaPathChars = 255;
inline constexpr size_t kAreaGroupChars = 24;
inline constexpr size_t kAreaDescriptionChars = 99;
inline constexpr size_t kMaxAreaLinks = 50;  // Link and ReadOnly lists each
inline constexpr size_t kAreaLinkChars = 29;

// Archiver file ("COMPRESS.CFG").
inline constexpr size_t kMaxArchivers = 39;  // the 40th completed definition is refused
inline constexpr size_t kArchiverLineChars = 8191;

}  // namespace quvix
