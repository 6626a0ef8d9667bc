// Every name the system forms in the outbound: T-Mail file boxes (short and long names), the
// BinkleyTerm-style node paths with their zone and point directories, flow files and the
// node's busy file. The hatch and the maintenance commands build the same names through here.
//
// BSO names are lower case throughout (zone suffix, net/node and point digits, ".pnt", flow
// extensions), because POSIX mailers scan the outbound case-sensitively.
#pragma once

#include <cstdint>
#include <string>

#include "quvix/base/log.h"
#include "quvix/foundation/address.h"
#include "quvix/platform/disk.h"

namespace quvix {

// The flavours of a BinkleyTerm-style flow file.
enum class BsoFlavour { kNormal, kDirect, kHold, kCrash, kImmediate };

// Exactly width characters of base 32 ("0123456789ABCDEFGHIJKLMNOPQRSTUV"), most significant
// first: the low 5 x width bits of the signed 16-bit value, zero-padded on the left.
// Logs 'K' " (Duotricenary)".
std::string Duotricenary(Log& log, int16_t value, int width);

// Short T-Mail box name: zone(2) net(3) node(3) "." point(2) in base 32, e.g. 1:1000/1 gives
// "010V8001.00". The hold box appends "H". Log 'K' " (GetFileBoxName)" and
// " (GetHoldFileBoxName)".
std::string GetFileBoxName(Log& log, int16_t zone, int16_t net, int16_t node, int16_t point);
std::string GetHoldFileBoxName(Log& log, int16_t zone, int16_t net, int16_t node, int16_t point);

// Directory name (no trailing "/") of the box for an address text. direct is false for a
// HOLD box. Long boxes are "zone.net.node.point" in unsigned decimal, ".H" appended on hold.
// Fatal (source "FILEBOX") when the address does not parse, or for a short box when the
// zone is outside 1-1023 or the point outside 0-1023. Logs 'K' " (MakeFileBox)".
std::string MakeFileBox(Log& log, const std::string& address, bool direct, bool long_box);

// The outbound directory (ending in "/") that holds the flow files of a node in zone:
// bink_outbound_dir for the main zone, otherwise its name with ".zzz" (lower-case hex, at
// least 3 digits) in place of the trailing "/", then "/". Pure; creates nothing.
std::string BsoZoneDir(const std::string& bink_outbound_dir, int32_t main_zone, int32_t zone);

// The outbound path of a node or point without extension, e.g. "/out/03e80001" or
// "/out/03e80001.pnt/00000007", creating the zone and point directories on the way
// (MyMkDir). bink_outbound_dir ends in "/".
std::string BsoBaseName(Disk& disk, Log& log, const std::string& bink_outbound_dir,
                        int32_t main_zone, const FidoAddress& address);

// The same path without touching the disk.
std::string BsoBasePath(const std::string& bink_outbound_dir, int32_t main_zone,
                        const FidoAddress& address);

// ".flo", ".dlo", ".hlo", ".clo" or ".ilo".
const char* FlowFileExtension(BsoFlavour flavour);

// base + the flavour's extension.
std::string FlowFileName(const std::string& base, BsoFlavour flavour);

// The node's BSO busy file: base + ".bsy".
std::string BusyFileName(const std::string& base);

// The directory part of a path, up to and including its last "/" ("" when it has none).
std::string DirectoryOf(const std::string& path);

}  // namespace quvix
