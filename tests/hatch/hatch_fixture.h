// A hatch run called in-process over a real temporary station: a disk that can fail the Nth
// change, refuse to read chosen files or fail copies into chosen places, a clock the test
// sets (local time = UTC), and the log with every mark. Three links: 2:5020/2 through the
// BinkleyTerm-style outbound, 2:5020/3 through a T-Mail box, 2:5020/4 through a long hold box;
// the area NEWS (directory area/news/) subscribed by all three.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quvix/base/log.h"
#include "quvix/config/config.h"
#include "quvix/platform/platform.h"
#include "quvix/run/context.h"
#include "tests/support/fakes.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/station.h"

namespace quvix::testing {

class HatchDisk : public FaultyDisk {
 public:
  explicit HatchDisk(Disk& base) : FaultyDisk(base) {}
  std::unique_ptr<InputFile> OpenRead(const std::string& p) override {
    if (!unreadable.empty() && p.find(unreadable) != std::string::npos) return nullptr;
    return FaultyDisk::OpenRead(p);
  }
  std::unique_ptr<InputFile> OpenRegular(const std::string& p, Status* e) override {
    if (!unreadable.empty() && p.find(unreadable) != std::string::npos) {
      if (e) *e = Status::Error("open (" + p + "): Permission denied", EACCES);
      return nullptr;
    }
    return FaultyDisk::OpenRegular(p, e);
  }
  Status CopyFile(const std::string& f, const std::string& t, bool s) override {
    if (!failing_copies.empty() && t.find(failing_copies) != std::string::npos)
      return Status::Error("copy refused", EIO);
    return FaultyDisk::CopyFile(f, t, s);
  }
  std::unique_ptr<OutputFile> OpenWrite(const std::string& p, WriteMode m, Status* e) override {
    for (const std::string& part : failing_writes) {
      if (p.find(part) == std::string::npos) continue;
      if (e) *e = Status::Error("no space left on device", ENOSPC);
      return nullptr;
    }
    return FaultyDisk::OpenWrite(p, m, e);
  }
  std::string unreadable;                   // paths containing this cannot be opened
  std::string failing_copies;               // copies to paths containing this fail
  std::vector<std::string> failing_writes;  // paths containing one of these cannot be written
};

// Time stands at the second the test sets (local time = UTC), while every NowMillis() call
// moves a minute on, so a wait for a busy file that a fault left behind runs out at once.
class SetClock : public FakeClock {
 public:
  explicit SetClock(int64_t seconds) : FakeClock(seconds) {}
  int64_t NowMillis() override { return millis + (ticks_ += 61000); }
  int64_t MonotonicMillis() override { return NowMillis(); }

 private:
  int64_t ticks_ = 0;
};

inline LinkRecord MakeLink(const std::string& address, const std::string& password,
                           OutboundModeType mode, BoxFlavourType box = BoxFlavourType::kDirect) {
  LinkRecord link;
  link.Link = address;
  link.Aka = "2:5020/1";
  link.Password = password;
  link.OutboundMode = mode;
  link.BoxFlavour = box;
  link.BSOFlavour = BsoFlavourType::kNormal;
  return link;
}

class HatchFixture : public ::testing::Test {
 protected:
  HatchFixture()
      : disk_(PosixDisk()),
        clock_(1798156800),  // Fri 25 Dec 2026 00:00:00
        platform_{disk_, clock_, console_},
        log_(platform_),
        ctx_(platform_, log_, config_) {
    log_.Configure("all", false);
    EXPECT_TRUE(log_.Open(st_.Path("test.log")).ok());
    MainSettings& m = config_.main;
    m.HOMEDIR = st_.dir();
    m.ADDRESS = "2:5020/1";
    m.BOXOUTBOUNDDIR = st_.Path("boxes/");
    m.BINKOUTBOUNDDIR = st_.Path("out/");
    m.WORKFLAG = st_.Path("quvix.bsy");
    config_.links = {MakeLink("2:5020/2", "two", OutboundModeType::kBso),
                     MakeLink("2:5020/3", "three", OutboundModeType::kBox),
                     MakeLink("2:5020/4", "four", OutboundModeType::kLBox, BoxFlavourType::kHold)};
    AreaRecord area;
    area.Tag = "NEWS";
    area.Aka = "2:5020/1";
    area.Path = st_.Path("area/news/");
    area.Group = "A";
    area.Description = "News";
    area.Link = {"2:5020/2", "2:5020/3", "2:5020/4"};
    config_.areas = {area};
    st_.MakeDir("area/news");
    ctx_.program_dir = st_.dir();
    ctx_.start_dir = st_.dir();
  }
  ~HatchFixture() override { log_.Close(); }

  std::string LogText() const { return st_.Read("test.log"); }
  bool Logged(const std::string& text) const { return LogText().find(text) != std::string::npos; }

  // The names in a directory (relative to the station) ending in ".TIC".
  std::vector<std::string> Tics(const std::string& rel) const {
    std::vector<std::string> out;
    for (const std::string& n : st_.List(rel)) {
      if (n.size() > 4 && n.substr(n.size() - 4) == ".TIC") out.push_back(n);
    }
    return out;
  }

  // The File lines of the TICs in a directory.
  std::vector<std::string> TicFiles(const std::string& rel) const {
    std::vector<std::string> out;
    for (const std::string& tic : Tics(rel)) {
      const std::string text = st_.Read(rel + "/" + tic);
      const size_t at = text.find("\r\nFile ");
      if (at == std::string::npos) continue;
      const size_t end = text.find("\r\n", at + 7);
      out.push_back(text.substr(at + 7, end - at - 7));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  Station st_;
  HatchDisk disk_;
  SetClock clock_;
  CapturingConsole console_;
  Platform platform_;
  Log log_;
  Config config_;
  Context ctx_;
};

inline constexpr char kShortBox[] = "boxes/024SS003.00";
inline constexpr char kLongBox[] = "boxes/2.5020.4.0.H";

}  // namespace quvix::testing
