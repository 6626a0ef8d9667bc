// Every name and listing mask the system forms in the outbound: T-Mail file boxes (short and
// long names), the BinkleyTerm-style node paths with their zone and point directories, flow
// files, the node's busy file and the box TICs not yet moved into their box. The hatch and the
// maintenance commands build the same names through here. Everything here is pure: no disk,
// no log.
//
// BSO names are lower case throughout (zone suffix, net/node and point digits, ".pnt", flow
// extensions), because POSIX mailers scan the outbound case-sensitively.
#pragma once

#include <cstdint>
#include <string>

#include "quvix/foundation/address.h"
#include "quvix/tic/tic_namer.h"

namespace quvix {

// The flavours of a BinkleyTerm-style flow file.
enum class BsoFlavour { kNormal, kDirect, kHold, kCrash, kImmediate };

// Exactly width characters of base 32 ("0123456789ABCDEFGHIJKLMNOPQRSTUV"), most significant
// first: the low 5 x width bits of the signed 16-bit value, zero-padded on the left.
std::string Duotricenary(int16_t value, int width);

// Short T-Mail box name: zone(2) net(3) node(3) "." point(2) in base 32, e.g. 1:1000/1 gives
// "010V8001.00". The hold box (hold) appends "H".
std::string ShortFileBoxName(int16_t zone, int16_t net, int16_t node, int16_t point, bool hold);

// Long T-Mail box name: "zone.net.node.point" in unsigned decimal, ".H" appended on hold.
std::string LongFileBoxName(int16_t zone, int16_t net, int16_t node, int16_t point, bool hold);

// Why a short box cannot be named for zone and point (two base-32 digits each): the zone
// outside 1-1023 or the point outside 0-1023, as the text of the refusal; "" when it can.
std::string ShortFileBoxRefusal(int16_t zone, int16_t point);

// The outbound directory (ending in "/") that holds the flow files of a node in zone:
// bink_outbound_dir for the main zone, otherwise its name with ".zzz" (lower-case hex, at
// least 3 digits) in place of the trailing "/", then "/".
std::string BsoZoneDir(const std::string& bink_outbound_dir, int32_t main_zone, int32_t zone);

// The outbound path of a node or point without extension, e.g. "/out/03e80001" or
// "/out/03e80001.pnt/00000007". bink_outbound_dir ends in "/".
std::string BsoBasePath(const std::string& bink_outbound_dir, int32_t main_zone,
                        const FidoAddress& address);

// ".flo", ".dlo", ".hlo", ".clo" or ".ilo".
const char* FlowFileExtension(BsoFlavour flavour);

// base + the flavour's extension.
std::string FlowFileName(const std::string& base, BsoFlavour flavour);

// True when name ends in one of the flow extensions (in any letter case).
bool IsFlowFileName(const std::string& name);

// The node's BSO busy file: base + ".bsy".
std::string BusyFileName(const std::string& base);

// The masks of the outbound's listings: every flow file of a directory, the flow files of the
// node whose base name (without directory) is stem, the zone directories beside the outbound
// directory named stem, and the point directories of a zone directory.
inline constexpr char kFlowFileMask[] = "*.?lo";
std::string NodeFlowFileMask(const std::string& stem);
std::string ZoneDirMask(const std::string& stem);
inline constexpr char kPointDirMask[] = "*.pnt";
// Every TIC that lies in a box, whoever wrote it.
inline constexpr char kBoxTicMask[] = "*.tic";

// True when suffix (what follows the outbound directory's name and ".") names a zone
// directory: hexadecimal digits only.
bool IsZoneDirSuffix(const std::string& suffix);

// The suffix of a box TIC until it is moved into its box, and the mask of such TICs.
inline constexpr char kUnplacedTicSuffix[] = ".tmp";
std::string UnplacedTicMask();

// The directory part of a path, up to and including its last "/" ("" when it has none).
std::string DirectoryOf(const std::string& path);

}  // namespace quvix
