// quvix CHECK: the whole configuration read and checked as a run does, with nothing created,
// no flag taken and no log written; what a run would meet is told as warnings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/station.h"

namespace quvix {
namespace {

using testing::RunResult;
using testing::Station;
namespace fs = std::filesystem;

std::string SourceRoot() {
  std::string self = __FILE__;
  return self.substr(0, self.rfind("tests/kernel/"));
}

// Every path under the station, with its kind: what a run may have created shows.
std::vector<std::string> Tree(const Station& st) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(st.dir())) {
    out.push_back(e.path().string() + (e.is_directory() ? "/" : ""));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The reference files with only their paths moved into the station, as a sysop installs them
// with sed 's#"/ftn/#"/var/lib/ftn/#'.
void InstallReference(const Station& st) {
  for (const auto& e : fs::directory_iterator(SourceRoot() + "examples/reference")) {
    std::ifstream in(e.path());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    st.Write(e.path().filename().string(),
             std::regex_replace(text, std::regex("\"/ftn/"), "\"" + st.dir()));
  }
}

TEST(Check, TheReferenceConfigurationPassesAndNothingIsCreated) {
  Station st;
  InstallReference(st);
  const std::vector<std::string> before = Tree(st);

  RunResult r = st.Run({"CHECK"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* dir : {"in/", "pass/", "files/demo.news/"}) {
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("warning: [A-Za-z.]+, line [0-9]+: directory \\(" + st.dir() + dir +
                          "\\) does not exist; a run will create it\n")))
        << dir << "\n"
        << r.out;
  }
  EXPECT_NE(r.out.find("configuration checked: no errors, "), std::string::npos) << r.out;
  EXPECT_EQ(Tree(st), before);

  // Without a command word the usage text follows the same reading, and creates nothing either.
  r = st.Run({});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("--- syntax: Quvix"), std::string::npos);
  EXPECT_EQ(Tree(st), before);
}

TEST(Check, WarnsOfMissingDirectoriesAndUnknownLinksAndFailsOnFatalErrors) {
  Station st;
  st.Write("links.ctl", "Link 2:5020/2\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"p\"\n}\n");
  st.Write("areas.ctl",
           "; the areas\nFileArea \"NEWS\"\n{\n  Path \"" + st.Path("area/news") +
               "\"\n  Group \"A\"\n  Link 2:5020/2\n  Link 2:5020/99\n  ReadOnly 2:5020/98\n}\n");
  st.WriteBasicConfig("WORKFLAG \"busy.flg\"\n");
  st.MakeDir("in");
  st.Write("busy.flg", "\n");  // made by hand: CHECK neither takes nor tests the flag
  RunResult r = st.Run({"CHECK"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.substr(r.out.find("warning")),
            "warning: areas.ctl, line 2: directory (" + st.Path("area/news/") +
                ") does not exist; a run will create it\n"
                "warning: areas.ctl, line 2: area (NEWS) names link (2:5020/99), which links.ctl "
                "does not define\n"
                "warning: areas.ctl, line 2: area (NEWS) names link (2:5020/98), which links.ctl "
                "does not define\n"
                "configuration checked: no errors, 3 warnings\n");
  EXPECT_FALSE(st.Exists("area"));
  EXPECT_FALSE(st.Exists("quvix.log"));
  EXPECT_EQ(st.Read("busy.flg"), "\n");

  // A busy flag in a directory that is missing would stop every run; one that a configured
  // directory brings along would not.
  const std::string main = st.Read("QUVIX.CTL");
  st.Write("QUVIX.CTL", main + "WORKFLAG \"flags/busy.flg\"\n");
  r = st.Run({"CHECK"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: QUVIX.CTL: busy flag (" + st.Path("flags/busy.flg") +
                       ") cannot be created, its directory does not exist; every command that "
                       "changes files would stop\n");
  EXPECT_NE(r.out.find("configuration checked: 1 error, 3 warnings\n"), std::string::npos);
  st.Write("QUVIX.CTL", main + "WORKFLAG \"area/busy.flg\"\n");
  EXPECT_EQ(st.Run({"CHECK"}).exit_code, 0);

  // A passthrough area without its outbound is named where its block is.
  st.Write("areas.ctl", "\nFileArea \"PASS\"\n{\n  Group \"A\"\n  Link 2:5020/2\n}\n");
  r = st.Run({"CHECK"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "[(areas.ctl)->(tovo)->(error)]\nline: 2\n --- FileEcho: ( PASS ) is passthrough, but "
            "(PASSTHROUGHOUTBOUNDDIR) not defined.\n");
  EXPECT_EQ(r.out.find("configuration checked"), std::string::npos);
}

}  // namespace
}  // namespace quvix
