#include "quvix/run/setting_dirs.h"

#include <gtest/gtest.h>

namespace quvix {
namespace {

// Relative directory settings are taken from the base while the object lives; absolute and
// unset ones are left alone, and every text as configured comes back afterwards.
TEST(SettingDirsTest, RelativeDirectoriesForOneCommandOnly) {
  MainSettings m{};
  m.BINKOUTBOUNDDIR = "out/";
  m.BOXOUTBOUNDDIR = "/ftn/boxes/";
  m.BADDIR = "bad";
  m.BADCRC.dir = "../crc/";
  m.TICSDIR.reset();
  m.NETMAILIN = "netmail/";  // the manager's: not the toss's to resolve
  const MainSettings configured = m;
  {
    const SettingDirs dirs(m, "/st/in/");
    EXPECT_EQ(m.BINKOUTBOUNDDIR, "/st/in/out/");
    EXPECT_EQ(m.BOXOUTBOUNDDIR, "/ftn/boxes/");
    EXPECT_EQ(m.BADDIR, "/st/in/bad/");
    EXPECT_EQ(m.BADCRC.dir, "/st/in/../crc/");
    EXPECT_EQ(m.TICSDIR, std::nullopt);
    EXPECT_EQ(m.NETMAILIN, "netmail/");
  }
  EXPECT_EQ(m.BINKOUTBOUNDDIR, configured.BINKOUTBOUNDDIR);
  EXPECT_EQ(m.BOXOUTBOUNDDIR, configured.BOXOUTBOUNDDIR);
  EXPECT_EQ(m.BADDIR, configured.BADDIR);
  EXPECT_EQ(m.BADCRC.dir, configured.BADCRC.dir);
}

}  // namespace
}  // namespace quvix
