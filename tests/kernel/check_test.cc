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
  st.WriteBasicConfig("WORKFLAG \"busy.flg\"\nBOXOUTBOUNDDIR \"" + st.Path("boxes") + "\"\n");
  st.MakeDir("in");
  st.MakeDir("boxes");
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
                "warning: QUVIX.CTL: (BADDIR) not defined, so what (UNKNOWNLINK, NOAUTOCREATE, "
                "BADPASSWORD, BADCRC) would move there is left where it arrived, with a '!' line "
                "each run\n"
                "configuration checked: no errors, 4 warnings\n");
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
  EXPECT_NE(r.out.find("configuration checked: 1 error, 4 warnings\n"), std::string::npos);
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

// A setting that a configured feature needs, left unset, is refused where the feature is
// configured: otherwise the program would write under a directory named NULL.
TEST(Check, SettingsThatAConfiguredFeatureNeedsMustBeSet) {
  const std::string box_link = "Link 2:5020/2\n{\n  Aka 2:5020/1\n  Group \"A\"\n}\n";
  const std::string bso_link =
      "; a BSO link\nLink 2:5020/3\n{\n  Aka 2:5020/1\n  Group \"A\"\n  OutboundMode BSO\n}\n";
  const std::string idle_link =
      "Link 2:5020/2\n{\n  Aka 2:5020/1\n  Group \"A\"\n  OldCheckTemplate \"idle.tpl\"\n}\n";
  const struct {
    std::string links;
    std::string main;
    std::string error;  // standard error after the header's file name
  } cases[] = {
      {box_link, "",
       "links.ctl)->(tovo)->(error)]\nline: 1\n --- link (2:5020/2) has (OUTBOUNDMODE) (LBOX), "
       "but (BOXOUTBOUNDDIR) not defined\n"},
      {bso_link, "",
       "links.ctl)->(tovo)->(error)]\nline: 2\n --- link (2:5020/3) has (OUTBOUNDMODE) (BSO), "
       "but (BINKOUTBOUNDDIR) not defined\n"},
      {idle_link, "BOXOUTBOUNDDIR \"boxes\"\n",
       "links.ctl)->(tovo)->(error)]\nline: 5\n --- (OLDCHECKTEMPLATE) defined, but "
       "(TEMPLATEDIR) not defined\n"},
      {"", "REPACK \"zip\"\n{\n  ARCHIVER \"ZIP\"\n  DIZTEMPLATE \"diz.tpl\"\n}\n",
       "QUVIX.CTL)->(tovo)->(error)]\nline: 9\n --- structure (REPACK). (DIZTEMPLATE) defined, "
       "but (TEMPLATEDIR) not defined\n"},
      {"", "UNKNOWNLINK MoveTo \"NULL\"\n",
       "QUVIX.CTL)->(tovo)->(error)]\nline: 6\n --- (UNKNOWNLINK) = (MOVETO), but its "
       "directory not defined\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.links + c.main);
    Station st;
    st.Write("links.ctl", c.links);
    st.WriteBasicConfig(c.main);
    st.MakeDir("in");
    const RunResult r = st.Run({"CHECK"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "[(" + c.error);
    // The same refusal stops a run before it writes anything.
    EXPECT_EQ(st.Run({"TOSS"}).exit_code, 1);
    for (const std::string& name : st.List("")) EXPECT_NE(name.rfind("NULL", 0), 0u) << name;
  }
}

// SEND writes only into the boxes: without their root it stops before touching the inbound.
TEST(Check, SendWithoutTheBoxesRootStops) {
  Station st;
  st.WriteBasicConfig("SENDAREA \"NEWS\"\n");
  st.Write("in/a.tic", "Area NEWS\r\nFile a.txt\r\n");
  st.Write("in/a.txt", "data");
  const RunResult r = st.Run({"SEND", "2:5020/2", "Direct", "move", "no", "Yes"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("(BOXOUTBOUNDDIR) not defined, no file box to send to"), std::string::npos)
      << r.err;
  EXPECT_EQ(st.List("in"), (std::vector<std::string>{"a.tic", "a.txt"}));
  for (const std::string& name : st.List("")) EXPECT_NE(name.rfind("NULL", 0), 0u) << name;
}

}  // namespace
}  // namespace quvix
