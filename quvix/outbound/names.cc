/*
 * Turns node addresses into outbound names by building strings; only BsoBaseName creates
 * directories. Box names start in MakeFileBox, which parses the address and composes either
 * decimal fields or base-32 digits. BSO names grow from BsoZoneDir to BsoBasePath, and the flow
 * and busy file names append an extension to that one base.
 */
#include "quvix/outbound/names.h"

#include <cstdio>

#include "quvix/base/fatal.h"
#include "quvix/foundation/files.h"
#include "quvix/foundation/text.h"

namespace quvix {

namespace {

constexpr char kBase32Digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";

// Short box names carry two base-32 digits of zone and point.
constexpr int kMinBoxZone = 1;
// The largest value two digits hold, 32 x 32 - 1; 1024 would lose its high bit and come out as
// "00", the same as 0.
constexpr int kMaxBoxZone = 1023;
constexpr int kMaxBoxPoint = 1023;

// width is a minimum: a zone of 4096 gives the four digits "1000" even at width 3, nothing is cut
// off.
std::string Hex(uint32_t value, int width) { return StringPrintf("%0*x", width, value); }

}  // namespace

std::string Duotricenary(Log& log, int16_t value, int width) {
  log.Line('K', " (Duotricenary)");
  if (width <= 0) return "";
  std::string out(static_cast<size_t>(width), '0');
  int v = value;
  // Fills from the right, five bits a digit: 1000 at width 3 gives 8, then V (31), then 0, so
  // "0V8"; -1 gives "VVV".
  for (int i = width - 1; i >= 0; --i) {
    out[static_cast<size_t>(i)] = kBase32Digits[v & 31];
    v >>= 5;  // arithmetic: a negative value keeps feeding 1 bits
  }
  return out;
}

std::string GetFileBoxName(Log& log, int16_t zone, int16_t net, int16_t node, int16_t point) {
  log.Line('K', " (GetFileBoxName)");
  return Duotricenary(log, zone, 2) + Duotricenary(log, net, 3) + Duotricenary(log, node, 3) + "." +
         Duotricenary(log, point, 2);
}

std::string GetHoldFileBoxName(Log& log, int16_t zone, int16_t net, int16_t node, int16_t point) {
  log.Line('K', " (GetHoldFileBoxName)");
  return GetFileBoxName(log, zone, net, node, point) + "H";
}

std::string MakeFileBox(Log& log, const std::string& address, bool direct, bool long_box) {
  log.Line('K', " (MakeFileBox)");
  int16_t zone = 0, net = 0, node = 0, point = 0;
  if (!StrToAddr(log, address, &zone, &net, &node, &point)) {
    Fatal("FILEBOX", 0, false, "invalid address (%s)", address.c_str());
  }
  if (long_box) {
    // Unsigned, so that a net of 40000 reads 40000 and not a negative number.
    std::string name =
        StringPrintf("%hu.%hu.%hu.%hu", static_cast<uint16_t>(zone), static_cast<uint16_t>(net),
                     static_cast<uint16_t>(node), static_cast<uint16_t>(point));
    if (!direct) name += ".H";
    return name;
  }
  // Only short names get here, as long ones print each field in full and need no such limits.
  if (zone < kMinBoxZone || zone > kMaxBoxZone) {
    Fatal("FILEBOX", 0, false, "invalid zone (%hi) (must be in range 1-1023)", zone);
  }
  if (point < 0 || point > kMaxBoxPoint) {
    Fatal("FILEBOX", 0, false, "invalid point (%hi) (must be in range 0-1023)", point);
  }
  return direct ? GetFileBoxName(log, zone, net, node, point)
                : GetHoldFileBoxName(log, zone, net, node, point);
}

std::string BsoZoneDir(const std::string& bink_outbound_dir, int32_t main_zone, int32_t zone) {
  std::string dir = bink_outbound_dir;
  // The slash has to go before the suffix is added, so that "/out/" becomes "/out.002/" for zone 2
  // beside main zone 1, a sibling and not a subdirectory.
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  if (zone != main_zone) dir += "." + Hex(static_cast<uint32_t>(zone), 3);
  dir += "/";
  return dir;
}

std::string BsoBasePath(const std::string& bink_outbound_dir, int32_t main_zone,
                        const FidoAddress& address) {
  std::string base = BsoZoneDir(bink_outbound_dir, main_zone, address.zone);
  base += Hex(static_cast<uint32_t>(address.net), 4) + Hex(static_cast<uint32_t>(address.node), 4);
  // Point 0 is the node itself and stays in the zone directory; other points get a file inside the
  // node's own ".pnt" directory.
  if (address.point != 0) base += ".pnt/" + Hex(static_cast<uint32_t>(address.point), 8);
  return base;
}

std::string BsoBaseName(Disk& disk, Log& log, const std::string& bink_outbound_dir,
                        int32_t main_zone, const FidoAddress& address) {
  std::string base = BsoBasePath(bink_outbound_dir, main_zone, address);
  // For a point this directory is the ".pnt" one, so a flow or busy file can be created at base
  // right afterwards.
  MyMkDir(disk, log, DirectoryOf(base));
  return base;
}

const char* FlowFileExtension(BsoFlavour flavour) {
  switch (flavour) {
    case BsoFlavour::kNormal:
      return ".flo";
    case BsoFlavour::kDirect:
      return ".dlo";
    case BsoFlavour::kHold:
      return ".hlo";
    case BsoFlavour::kCrash:
      return ".clo";
    case BsoFlavour::kImmediate:
      return ".ilo";
  }
  // Reached only by a value outside the enumerators, which is treated as kNormal.
  return ".flo";
}

std::string FlowFileName(const std::string& base, BsoFlavour flavour) {
  return base + FlowFileExtension(flavour);
}

std::string BusyFileName(const std::string& base) { return base + ".bsy"; }

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // The slash is kept so that a file name can be appended directly.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace quvix
