// HATCH on a real station: the TICs byte for byte, one per link in every kind of outbound,
// what is skipped and why, the unknown area, and the report with the run totals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "quvix/tic/tic_record.h"
#include "tests/support/station.h"
#include "tests/support/toss_fixture.h"

namespace quvix::testing {
namespace {

constexpr char kLinks[] =
    "Link 2:5020/2\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"two\"\n"
    "  OutboundMode BSO\n  BSOFlavour Normal\n}\n"
    "Link 2:5020/3\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"three\"\n"
    "  OutboundMode Box\n  BoxFlavour Direct\n}\n"
    "Link 2:5020/4\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"four\"\n"
    "  OutboundMode LBox\n  BoxFlavour Hold\n  Status Passive\n  Security 1\n}\n";

constexpr char kFlow[] = "out/139c0002.flo";
constexpr char kShortBox[] = "boxes/024SS003.00";
constexpr char kLongBox[] = "boxes/2.5020.4.0.H";

class HatchScenario : public ::testing::Test {
 protected:
  // NEWS (aka 2:5020/1.0 of its own) fed to the three links and to one that links.ctl does not
  // know; extra lines for QUVIX.CTL.
  void Configure(const std::string& extra = "") {
    st.Write("links.ctl", kLinks);
    st.Write("areas.ctl", "FileArea \"NEWS\"\n{\n  Path \"" + st.Path("area/news") +
                              "\"\n  Group \"A\"\n  Description \"Weekly news\"\n"
                              "  Aka 2:5020/1.0\n  ReadSecurity 9\n"
                              "  Link 2:5020/2\n  Link 2:5020/99\n  Link 2:5020/3\n"
                              "  Link 2:5020/4\n}\n");
    st.WriteBasicConfig("BOXOUTBOUNDDIR \"" + st.Path("boxes") + "\"\nBINKOUTBOUNDDIR \"" +
                        st.Path("out") + "\"\nWORKFLAG \"quvix.bsy\"\nUTC 2\n" + extra);
    st.MakeDir("in");
  }

  RunResult Hatch(const std::string& tag, const std::string& mask, const std::string& desc,
                  const std::string& cwd, int exit_code = 0) {
    RunResult r = st.Run({"HATCH", tag, mask, desc}, cwd);
    EXPECT_EQ(r.exit_code, exit_code);
    return r;
  }

  std::string Log() const { return st.Read("quvix.log"); }
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

  std::vector<std::string> Tics(const std::string& rel) const {
    std::vector<std::string> out;
    for (const std::string& n : st.List(rel)) {
      if (n.size() > 4 && n.substr(n.size() - 4) == ".TIC") out.push_back(n);
    }
    return out;
  }

  // The TIC's text with the Path line's time and date replaced by "T D".
  std::string TicWithoutTime(const std::string& rel) const {
    std::string text = st.Read(rel);
    const size_t at = text.find("\r\nPath 2:5020/1.0 ");
    if (at == std::string::npos) return text;
    const size_t from = at + 18;
    const size_t to = text.find(" UTC+0", from);
    return text.replace(from, to - from, "T D");
  }

  // replaces: the line after Crc, "" for none.
  static std::string Expected(const std::string& to, const std::string& pw, const std::string& file,
                              const std::string& size, const std::string& crc,
                              const std::string& replaces = "") {
    // From is the links' Aka, Origin and Path the area's; SeenBy names every link of the hatch.
    std::vector<std::string> lines = {"Created by Quvix Tic 1.04.1052.a (kernel-w32/tovo)",
                                      "From 2:5020/1",
                                      "Origin 2:5020/1.0",
                                      "To " + to,
                                      "Area news",
                                      "File " + file,
                                      "Pw " + pw,
                                      "Size " + size,
                                      "Crc " + crc};
    if (!replaces.empty()) lines.push_back(replaces);
    lines.insert(lines.end(),
                 {"AreaDesc Weekly news", "Desc Weekly report", "Path 2:5020/1.0 T D UTC+0200",
                  "Seenby 2:5020/1.0", "Seenby 2:5020/2", "Seenby 2:5020/3", "Seenby 2:5020/4"});
    return Crlf(lines);
  }

  Station st;
};

// A relative mask is taken from where the command was started. Each configured link of the
// area gets its own TIC, whatever its status and security: BSO with the file sent from where
// it lies (by its absolute path), a short box and a long hold box with copies. The entry that
// names no link is skipped without a word.
TEST_F(HatchScenario, OneTicPerLinkByteExact) {
  Configure("CREATEFLAGAFTERHATCH \"hatched.flag\"");
  st.Write("files/report.zip", "123456789");  // CRC-32 cbf43926
  Hatch("news", "report.zip", "Weekly report", st.Path("files"));

  ASSERT_EQ(Tics("out").size(), 1u) << Log();
  ASSERT_EQ(Tics(kShortBox).size(), 1u);
  ASSERT_EQ(Tics(kLongBox).size(), 1u);
  const std::string bso_tic = Tics("out")[0];
  EXPECT_EQ(TicWithoutTime("out/" + bso_tic),
            Expected("2:5020/2", "two", "report.zip", "9", "CBF43926"));
  EXPECT_EQ(TicWithoutTime(std::string(kShortBox) + "/" + Tics(kShortBox)[0]),
            Expected("2:5020/3", "three", "report.zip", "9", "CBF43926"));
  EXPECT_EQ(TicWithoutTime(std::string(kLongBox) + "/" + Tics(kLongBox)[0]),
            Expected("2:5020/4", "four", "report.zip", "9", "CBF43926"));
  EXPECT_EQ(st.Read(kFlow), Crlf({st.Path("files/report.zip"), "^" + st.Path("out/" + bso_tic)}));
  EXPECT_EQ(st.Read(std::string(kShortBox) + "/report.zip"), "123456789");
  EXPECT_EQ(st.Read(std::string(kLongBox) + "/report.zip"), "123456789");
  EXPECT_EQ(st.Read("files/report.zip"), "123456789");  // stays where it lies

  for (const char* line :
       {"QUVX --- ( Hatch ) ---", "  Listing Files :: report.zip", "  trying to hatch (report.zip)",
        "  sending hatch file to (2:5020/2) with using Bink Style Outbound Mode",
        "  sending hatch file to (2:5020/3) with using T-Mail Box Style Mode",
        "  sending hatch file to (2:5020/4) with using T-Mail LongBox Style Mode",
        "  hatch complete"})
    EXPECT_TRUE(Logged(line)) << line << "\n" << Log();
  EXPECT_FALSE(Logged("2:5020/99"));
  EXPECT_TRUE(st.Exists("hatched.flag"));
  EXPECT_FALSE(st.Exists("quvix.bsy"));
  for (const std::string& name : st.List("")) EXPECT_NE(name.rfind("QX", 0), 0u) << name;
}

// REPLACES (any case) and its mask put one Replaces line into the TIC of every link; the three
// words before it are used as they are without it.
TEST_F(HatchScenario, ReplacesLineInEveryTic) {
  Configure();
  st.Write("files/report-7.zip", "123456789");
  RunResult r =
      st.Run({"HATCH", "news", "report-7.zip", "Weekly report", "rePlaces", "REPORT-?.ZIP"},
             st.Path("files"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(Tics("out").size(), 1u) << Log();
  ASSERT_EQ(Tics(kShortBox).size(), 1u);
  ASSERT_EQ(Tics(kLongBox).size(), 1u);
  const char* replaces = "Replaces REPORT-?.ZIP";
  EXPECT_EQ(TicWithoutTime("out/" + Tics("out")[0]),
            Expected("2:5020/2", "two", "report-7.zip", "9", "CBF43926", replaces));
  EXPECT_EQ(TicWithoutTime(std::string(kShortBox) + "/" + Tics(kShortBox)[0]),
            Expected("2:5020/3", "three", "report-7.zip", "9", "CBF43926", replaces));
  EXPECT_EQ(TicWithoutTime(std::string(kLongBox) + "/" + Tics(kLongBox)[0]),
            Expected("2:5020/4", "four", "report-7.zip", "9", "CBF43926", replaces));
}

// BinkStyle New: the flow file names the copy in BINKFILEOUTBOUNDDIR and the TIC in
// BINKTICOUTBOUNDDIR; several files in listing order, from a mask with a directory.
TEST_F(HatchScenario, BinkStyleNewCopies) {
  Configure("BinkStyle New\nBINKFILEOUTBOUNDDIR \"" + st.Path("bfiles") +
            "\"\nBINKTICOUTBOUNDDIR \"" + st.Path("btics") + "\"");
  st.Write("files/b.txt", "bee");
  st.Write("files/A.TXT", "ay");
  Hatch("NEWS", "../files/*.txt", "Weekly report", st.Path("in"));

  ASSERT_EQ(Tics("btics").size(), 2u) << Log();
  EXPECT_EQ(st.Read("bfiles/A.TXT"), "ay");
  EXPECT_EQ(st.Read("bfiles/b.txt"), "bee");
  const std::string flow = st.Read(kFlow);
  const size_t a = flow.find(st.Path("bfiles/A.TXT") + "\r\n^" + st.Path("btics/QX"));
  const size_t b = flow.find(st.Path("bfiles/b.txt") + "\r\n^" + st.Path("btics/QX"));
  EXPECT_TRUE(a != std::string::npos && b != std::string::npos && a < b) << flow;
  EXPECT_LT(Log().find("trying to hatch (A.TXT)"), Log().find("trying to hatch (b.txt)"));
}

// Only regular files are hatched, a read-only one and a link to one included; everything else
// in the listing gets its line and nothing is written for it.
TEST_F(HatchScenario, SkippedEntries) {
  Configure();
  st.Write("files/good.txt", "good");
  st.Write("files/ro.txt", "read only");
  ASSERT_EQ(chmod(st.Path("files/ro.txt").c_str(), 0444), 0);
  st.Write("files/.hidden.txt", "hidden");
  st.MakeDir("files/dir.txt");
  ASSERT_EQ(mkfifo(st.Path("files/fifo.txt").c_str(), 0644), 0);
  ASSERT_EQ(symlink("good.txt", st.Path("files/link.txt").c_str()), 0);
  ASSERT_EQ(symlink("dir.txt", st.Path("files/linkdir.txt").c_str()), 0);
  ASSERT_EQ(symlink("gone", st.Path("files/dangling.txt").c_str()), 0);
  st.Write("files/bad\nPw stolen.txt", "injected");
  Hatch("NEWS", st.Path("files/*.txt"), "Weekly report\r\nPw stolen", "/");

  std::vector<std::string> files;
  for (const std::string& n : st.List(kShortBox))
    if (n.rfind("QX", 0) != 0) files.push_back(n);
  EXPECT_EQ(files, (std::vector<std::string>{"good.txt", "link.txt", "ro.txt"})) << Log();
  EXPECT_EQ(Tics(kShortBox).size(), 3u);
  EXPECT_EQ(Tics("out").size(), 3u);
  for (const char* line :
       {" (.hidden.txt) is a hidden file, not hatched", " (dir.txt) is a directory, not hatched",
        " (fifo.txt) is no regular file, not hatched", " (linkdir.txt) is a directory, not hatched",
        " file (dangling.txt) not found, not hatched",
        " file name (bad\\x0aPw stolen.txt) holds control characters, not hatched"})
    EXPECT_TRUE(Logged(line)) << line << "\n" << Log();
  const std::string flow = st.Read(kFlow);
  EXPECT_EQ(flow.find("stolen"), std::string::npos) << flow;
  for (const std::string& tic : Tics("out")) {
    const std::string text = st.Read("out/" + tic);
    EXPECT_NE(text.find("\r\nDesc Weekly report\r\nPath "), std::string::npos) << text;
    EXPECT_EQ(text.find("stolen"), std::string::npos) << text;
  }
}

// Large files are read ahead while the one before them is hatched, but only regular files
// themselves: the TIC of each file hatched, a link's target among them, has its size and CRC,
// and a fifo or a hidden file is passed over as ever.
TEST_F(HatchScenario, LargeFilesAmongSkippedEntries) {
  Configure();
  auto large = [](char fill, size_t extra) { return std::string((2 << 20) + extra, fill); };
  const std::map<std::string, std::string> hatched = {{"a.bin", large('a', 1)},
                                                      {"c.bin", large('c', 3)},
                                                      {"d.bin", large('d', 4)},
                                                      {"f.bin", large('f', 6)}};
  for (const auto& [name, data] : hatched) {
    st.Write(name == "c.bin" ? "elsewhere/c.bin" : "files/" + name, data);
  }
  ASSERT_EQ(mkfifo(st.Path("files/b.bin").c_str(), 0644), 0);
  ASSERT_EQ(symlink(st.Path("elsewhere/c.bin").c_str(), st.Path("files/c.bin").c_str()), 0);
  st.Write("files/.e.bin", large('e', 5));
  Hatch("NEWS", st.Path("files/*.bin"), "Weekly report", "/");

  std::map<std::string, std::string> sums;
  for (const std::string& tic : Tics("out")) {
    const TicRecord record = ParseTic(st.Read("out/" + tic));
    sums[record.file] = record.size + " " + record.crc;
  }
  std::map<std::string, std::string> expected;
  for (const auto& [name, data] : hatched) {
    expected[name] = std::to_string(data.size()) + " " + CrcText(data);
  }
  EXPECT_EQ(sums, expected) << Log();
  EXPECT_TRUE(Logged(" (b.bin) is no regular file, not hatched")) << Log();
  EXPECT_TRUE(Logged(" (.e.bin) is a hidden file, not hatched")) << Log();
}

// An unknown area ends the run at the first file, before any TIC; a mask that matches nothing
// is one line and no flag file.
TEST_F(HatchScenario, UnknownAreaAndNoMatch) {
  Configure("CREATEFLAGAFTERHATCH \"hatched.flag\"");
  st.Write("files/a.txt", "a");
  RunResult r = Hatch("NOSUCH", st.Path("files/*.txt"), "x", "/", /*exit_code=*/1);
  EXPECT_NE(r.err.find("filearea (NOSUCH) not found"), std::string::npos) << r.err;
  EXPECT_NE(st.ErrorLog().find("ERROR: filearea (NOSUCH) not found"), std::string::npos);
  EXPECT_TRUE(st.List("out").empty());
  EXPECT_TRUE(st.List("boxes").empty());
  for (const std::string& name : st.List("")) EXPECT_NE(name.rfind("QX", 0), 0u) << name;
  EXPECT_FALSE(st.Exists("hatched.flag"));

  EXPECT_FALSE(st.Exists("quvix.bsy"));  // the fatal error took its busy flag along
  Hatch("NEWS", st.Path("files/*.zip"), "x", "/");
  EXPECT_TRUE(Logged(" no one of (" + st.Path("files/*.zip") + ") not found")) << Log();
  EXPECT_FALSE(st.Exists("hatched.flag"));
  EXPECT_TRUE(st.List("out").empty());
}

// A link whose copy cannot be made gets neither file nor TIC; its delivery waits in the
// station's queue, and the next toss makes it.
TEST_F(HatchScenario, FailedDeliveryIsMadeByTheNextToss) {
  Configure();
  st.Write("files/report.zip", "123456789");
  st.MakeDir("boxes/.report.zip.part");  // where the box copies are made: no file can go there
  Hatch("news", st.Path("files/report.zip"), "Weekly report", "/");
  EXPECT_TRUE(Logged(" file (report.zip) for link (2:5020/3) kept in queue for the next run"))
      << Log();
  EXPECT_TRUE(st.List(kShortBox).empty());
  EXPECT_EQ(Tics("out").size(), 1u);

  ASSERT_EQ(rmdir(st.Path("boxes/.report.zip.part").c_str()), 0);
  RunResult r = st.Run({"TOSS"});
  ASSERT_EQ(r.exit_code, 0);
  ASSERT_EQ(Tics(kShortBox).size(), 1u) << Log();
  EXPECT_EQ(TicWithoutTime(std::string(kShortBox) + "/" + Tics(kShortBox)[0]),
            Expected("2:5020/3", "three", "report.zip", "9", "CBF43926"));
  EXPECT_EQ(st.Read(std::string(kShortBox) + "/report.zip"), "123456789");
  EXPECT_EQ(Tics(kLongBox).size(), 1u);  // the others were not sent again
  EXPECT_EQ(Tics("out").size(), 1u);
}

// A file sent to three links is one new-files entry and counts once in the run totals.
TEST_F(HatchScenario, ReportCountsEachFileOnce) {
  st.Write("tpl/files.tpl",
           "== @AREA (run: @FNUMB files, @FSIZE bytes)\n<begin>\n@@@@@@@@@@F @@@@@S "
           "@@@@@@@@@@@@@@@@@@@@D\n<end>\n-- end\n");
  Configure("TEMPLATEDIR \"" + st.Path("tpl/") +
            "\"\nFILESTEMPLATE \"files.tpl\"\nANNOUNCE Text\n{\n  TEXTFILENAME \"" +
            st.Path("newfiles.txt") + "\"\n}\n");
  st.Write("files/one.txt", "12345");
  st.Write("files/two.txt", "1234567");
  Hatch("NEWS", st.Path("files/*.txt"), "Weekly report", "/");

  EXPECT_EQ(Tics(kShortBox).size(), 2u);
  EXPECT_TRUE(Logged(" building announces")) << Log();
  const std::string report = st.Read("newfiles.txt");
  EXPECT_NE(report.find("== NEWS (run: 2 files, 12 bytes)"), std::string::npos) << report;
  EXPECT_EQ(report.find("one.txt"), report.rfind("one.txt")) << report;
  EXPECT_NE(report.find("two.txt"), std::string::npos) << report;
  EXPECT_NE(report.find("Weekly report"), std::string::npos) << report;
}

}  // namespace
}  // namespace quvix::testing
