/*
 * Turns FidoNet addresses into the names of file boxes and of BSO directories, flow files and busy
 * files, and tests or splits names found there. BSO names grow in steps: BsoZoneDir gives the
 * directory, BsoBasePath adds the node and point digits, and FlowFileName and BusyFileName append
 * an extension to that base. The short box name keeps just the low bits of each number, so
 * ShortFileBoxRefusal has to be asked first.
 */
#include "quvix/outbound/names.h"

#include <string_view>

#include "quvix/foundation/text.h"

namespace quvix {

namespace {

constexpr char kBase32Digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";

// Short box names carry two base-32 digits of zone and point.
constexpr int kMinBoxZone = 1;
// Two digits of 5 bits hold at most 31 * 32 + 31 = 1023.
constexpr int kMaxBoxZone = 1023;
constexpr int kMaxBoxPoint = 1023;

constexpr BsoFlavour kFlavours[] = {BsoFlavour::kNormal, BsoFlavour::kDirect, BsoFlavour::kHold,
                                    BsoFlavour::kCrash, BsoFlavour::kImmediate};

// width is a minimum: with 3, zone 2 gives 002 and zone 4096 gives 1000.
std::string Hex(uint32_t value, int width) { return StringPrintf("%0*x", width, value); }

}  // namespace

std::string Duotricenary(int16_t value, int width) {
  if (width <= 0) return "";
  std::string out(static_cast<size_t>(width), '0');
  int v = value;
  for (int i = width - 1; i >= 0; --i) {
    // The lowest 5 bits fill the rightmost free digit. For 1000 and width 3: 1000 & 31 = 8, then
    // 31 gives V, then 0, so 0V8; -1 gives VVV.
    out[static_cast<size_t>(i)] = kBase32Digits[v & 31];
    v >>= 5;  // arithmetic: a negative value keeps feeding 1 bits
  }
  return out;
}

std::string ShortFileBoxName(int16_t zone, int16_t net, int16_t node, int16_t point, bool hold) {
  std::string name = Duotricenary(zone, 2) + Duotricenary(net, 3) + Duotricenary(node, 3) + "." +
                     Duotricenary(point, 2);
  if (hold) name += "H";
  return name;
}

std::string LongFileBoxName(int16_t zone, int16_t net, int16_t node, int16_t point, bool hold) {
  // Unsigned, so that a net of 40000 reads 40000 and not a negative number.
  std::string name =
      StringPrintf("%hu.%hu.%hu.%hu", static_cast<uint16_t>(zone), static_cast<uint16_t>(net),
                   static_cast<uint16_t>(node), static_cast<uint16_t>(point));
  if (hold) name += ".H";
  return name;
}

std::string ShortFileBoxRefusal(int16_t zone, int16_t point) {
  if (zone < kMinBoxZone || zone > kMaxBoxZone)
    return StringPrintf("invalid zone (%hi) (must be in range 1-1023)", zone);
  if (point < 0 || point > kMaxBoxPoint)
    return StringPrintf("invalid point (%hi) (must be in range 0-1023)", point);
  return "";
}

std::string BsoZoneDir(const std::string& bink_outbound_dir, int32_t main_zone, int32_t zone) {
  std::string dir = bink_outbound_dir;
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  // With main zone 2, zone 1 turns /out/ into /out.001/.
  if (zone != main_zone) dir += "." + Hex(static_cast<uint32_t>(zone), 3);
  dir += "/";
  return dir;
}

std::string BsoBasePath(const std::string& bink_outbound_dir, int32_t main_zone,
                        const FidoAddress& address) {
  std::string base = BsoZoneDir(bink_outbound_dir, main_zone, address.zone);
  base += Hex(static_cast<uint32_t>(address.net), 4) + Hex(static_cast<uint32_t>(address.node), 4);
  if (address.point != 0) base += ".pnt/" + Hex(static_cast<uint32_t>(address.point), 8);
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
  return ".flo";
}

std::string FlowFileName(const std::string& base, BsoFlavour flavour) {
  return base + FlowFileExtension(flavour);
}

bool IsFlowFileName(const std::string& name) {
  for (BsoFlavour f : kFlavours) {
    const std::string_view ext = FlowFileExtension(f);
    // The name must be longer than the extension, which keeps the subtraction from wrapping and
    // rejects a bare .flo.
    if (name.size() > ext.size() &&
        EqualsNoCase(std::string_view(name).substr(name.size() - ext.size()), ext))
      return true;
  }
  return false;
}

std::string BusyFileName(const std::string& base) { return base + ".bsy"; }

// The ? also lets through names such as x.zlo; IsFlowFileName knows the five flavours.
std::string NodeFlowFileMask(const std::string& stem) { return stem + ".?lo"; }

std::string ZoneDirMask(const std::string& stem) { return stem + ".*"; }

bool IsZoneDirSuffix(const std::string& suffix) {
  if (suffix.empty()) return false;
  for (char c : suffix) {
    // 1f passes and bak fails at its k; the length is not checked.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

std::string UnplacedTicMask() { return std::string(kOwnTicMask) + kUnplacedTicSuffix; }

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // Keeps the slash: /out/a.flo gives /out/, and /out/ gives itself.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace quvix
