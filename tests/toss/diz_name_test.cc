// A received file named file_id.diz beside the toss's own description work: the extraction of
// another archive's description and the file_id.diz a repack adds must never touch it.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/toss_fixture.h"

namespace quvix::testing {
namespace {

// The station's zip archive at rel holding one member, its content data.
std::string ZipHolding(const Station& st, const std::string& member, const std::string& data) {
  st.Write("make/" + member, data);
  ShellOutput("cd " + st.Path("make") + " && zip -q -X " + st.Path("pack.zip") + " " + member);
  std::string zip = st.Read("pack.zip");
  ShellOutput("rm -rf " + st.Path("make") + " " + st.Path("pack.zip"));
  return zip;
}

TEST(ReceivedDizTest, IsTossedLikeAnyOtherFile) {
  const std::string received = "the received description\r\n";
  struct Case {
    const char* name;
    const char* config;  // QUVIX.CTL lines
    bool extracts;       // EXTRACTDIZ: A1's description is its archive's
    const char* spelling;
    bool archive_first;     // A1 is an archive holding FILE_ID.DIZ, else a text to repack
    const char* diz_filed;  // where the received file's bytes must be: a file, or "x.zip:member"
  };
  const Case cases[] = {
      {"plain", "EXTRACTDIZ No\n", false, "file_id.diz", true, "file_id.diz"},
      {"extracted description", "EXTRACTDIZ Yes\n", true, "file_id.diz", true, "file_id.diz"},
      {"repack", "EXTRACTDIZ Yes\nREPACK \"DIZ\"\n{\n  ARCHIVER \"ZIP\"\n}\n", true, "File_Id.Diz",
       true, "File_Id.ZIP:File_Id.Diz"},
      {"repack adding a diz",
       "REPACK \"TXT\"\n{\n  ARCHIVER \"ZIP\"\n  ADDDIZ Yes\n  DIZTEMPLATE \"diz.tpl\"\n}\n"
       "REPACK \"DIZ\"\n{\n  ARCHIVER \"ZIP\"\n  ADDDIZ Yes\n  DIZTEMPLATE \"diz.tpl\"\n}\n",
       false, "file_id.diz", false, "file_id.ZIP:file_id.diz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TossStation s;
    s.st.Write("diz.tpl", "made by the repack\n");
    // unzip's -C matches a member's name in any letter case, as senders spell it either way.
    s.st.Write("COMPRESS.CFG",
               "ARCHIVER ZIP\nIDENT 0,504b0304\nEXTRACT unzip -o -qq -C %a %f\n"
               "ADD zip -q -j %a %f\nEND\n");
    s.Configure("TEMPLATEDIR \"" + s.st.dir() + "\"\nDESCFILE \"files.bbs\"\n" + c.config);
    if (c.archive_first) {
      s.Put("A1.TIC", TicSpec().File("pack.zip").Data(ZipHolding(s.st, "FILE_ID.DIZ", "packed")));
    } else {
      s.Put("A1.TIC", TicSpec().File("notes.txt").Data("some notes"));
    }
    s.Put("A2.TIC", TicSpec().File(c.spelling).Data(received));
    s.Toss();

    const std::string where = c.diz_filed;
    const size_t colon = where.find(':');
    if (colon == std::string::npos) {
      EXPECT_EQ(s.st.Read("area/news/" + where), received);
    } else {
      EXPECT_EQ(ShellOutput("unzip -p " + s.st.Path("area/news/" + where.substr(0, colon)) + " " +
                            where.substr(colon + 1)),
                received);
    }
    if (c.archive_first) {
      EXPECT_EQ(ShellOutput("unzip -p " + s.st.Path("area/news/pack.zip") + " FILE_ID.DIZ"),
                "packed");
    } else {
      // The text's archive carries the template's diz beside the text.
      const std::string notes = s.st.Path("area/news/notes.ZIP");
      EXPECT_EQ(ShellOutput("unzip -p " + notes + " notes.txt"), "some notes");
      EXPECT_EQ(ShellOutput("unzip -p " + notes + " file_id.diz"), "made by the repack\r");
    }
    EXPECT_FALSE(s.Logged("too old")) << s.Log();
    EXPECT_TRUE(s.Tics("in").empty());
    // Only the toss's work in the inbound: nothing of it is left there.
    EXPECT_EQ(s.st.List("in"), std::vector<std::string>{}) << s.Log();
    const std::string desc = s.st.Read("area/news/files.bbs");
    if (c.extracts) {
      EXPECT_NE(desc.find("] packed\r\n"), std::string::npos) << desc;
    }
  }
}

}  // namespace
}  // namespace quvix::testing
