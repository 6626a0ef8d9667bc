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
  m.BINKTICOUTBOUNDDIR = "../tics";
  m.PASSTHROUGHOUTBOUNDDIR.reset();
  m.TICSDIR = "tics/";  // not an outbound directory
  const MainSettings configured = m;
  {
    const SettingDirs dirs(m, "/st/in/");
    EXPECT_EQ(m.BINKOUTBOUNDDIR, "/st/in/out/");
    EXPECT_EQ(m.BOXOUTBOUNDDIR, "/ftn/boxes/");
    EXPECT_EQ(m.BINKTICOUTBOUNDDIR, "/st/in/../tics/");
    EXPECT_EQ(m.PASSTHROUGHOUTBOUNDDIR, std::nullopt);
    EXPECT_EQ(m.TICSDIR, "tics/");
  }
  EXPECT_EQ(m.BINKOUTBOUNDDIR, configured.BINKOUTBOUNDDIR);
  EXPECT_EQ(m.BOXOUTBOUNDDIR, configured.BOXOUTBOUNDDIR);
  EXPECT_EQ(m.BINKTICOUTBOUNDDIR, configured.BINKTICOUTBOUNDDIR);
}

}  // namespace
}  // namespace quvix
