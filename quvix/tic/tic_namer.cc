#include "quvix/tic/tic_namer.h"

#include <cerrno>

#include "quvix/base/log.h"
#include "quvix/foundation/serial.h"

namespace quvix {
namespace {

constexpr char kBase37[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_";

}  // namespace

std::string TicNamer::NameFor(uint32_t v) {
  std::string digits;
  do {
    digits.insert(digits.begin(), kBase37[v % 37]);
    v /= 37;
  } while (v != 0);
  if (digits.size() < 8) digits.insert(0, 8 - digits.size(), '0');
  digits.replace(0, 2, "QX");
  return digits + ".TIC";
}

std::string TicNamer::Draw() {
  return NameFor(serial_.NextSerial(clock_) + serial_.NextRandom(clock_));
}

std::string WriteTicFile(Disk& disk, Log& log, TicNamer& namer, const std::string& text,
                         const std::string& dir, const std::string& temp_suffix) {
  // The exclusive create is the check that the name is free: it fails on a file of that name
  // in any letter case, including one that appeared a moment ago.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = namer.Draw();
    Status err;
    std::unique_ptr<OutputFile> f =
        disk.OpenWrite(dir + name + temp_suffix, WriteMode::kExclusivePrivate, &err);
    if (!f) {
      if (err.code() == EEXIST) continue;
      log.Line('!', " couldn't create tic (%s): %s", name.c_str(), err.message().c_str());
      return "";
    }
    Status s = f->Write(text);
    Status c = f->Close();
    if (!s.ok() || !c.ok()) {
      (void)disk.Remove(dir + name + temp_suffix);
      log.Line('!', " couldn't write tic (%s): %s", name.c_str(),
               (s.ok() ? c : s).message().c_str());
      return "";
    }
    return name;
  }
  log.Line('!', " couldn't find a free tic name");
  return "";
}

}  // namespace quvix
