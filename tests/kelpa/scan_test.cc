// Scenarios of the report and kill scan, run with the real binary on files whose sizes and
// ages each test sets.
#include <gtest/gtest.h>

#include <regex>

#include "kelpa_station.h"

namespace kelpa::testing {
namespace {

// The report log's lines (CR LF separated). Fails the test when a line ends otherwise.
std::vector<std::string> LogLines(const std::string& log) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Each turn takes one line and its end. "a\r\nb\r\n" gives {"a", "b"}, and start then equals the
  // size and ends the loop. An empty log gives no lines and no failure here.
  while (start < log.size()) {
    const size_t end = log.find("\r\n", start);
    // The unfinished rest is named in the failure but not returned. The failure does not stop the
    // test, so callers go on with the lines found so far.
    if (end == std::string::npos) {
      ADD_FAILURE() << "log does not end with CR LF: " << log.substr(start);
      break;
    }
    const std::string line = log.substr(start, end - start);
    // The search above stops at the first CR LF pair, so a line ended by a bare LF stays inside
    // this piece, joined to the next one, and is caught here.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

// The candidate lines of a report log: everything between the header and the totals.
std::vector<std::string> Body(const std::string& log) {
  std::vector<std::string> lines = LogLines(log);
  // Two lines stand before the candidates (start time and an empty line) and three after them (an
  // empty line and two totals). A log of 7 lines has 2 candidates, and one of 5 has none. Below 5
  // the two iterators of the return would cross. A missing log reads as "" and so fails here too.
  if (lines.size() < 5) {
    ADD_FAILURE() << "short log: " << log;
    return {};
  }
  return std::vector<std::string>(lines.begin() + 2, lines.end() - 3);
}

// One file to create in the area. Station::File sets its write time to noon UTC of the day
// days_old days ago.
struct FileSpec {
  const char* name;
  size_t size;
  int days_old;
};

// One row of the limits table. The texts in lines leave out the station path and the mode's
// ending, because the path differs for every Station; the test adds both.
struct LimitCase {
  const char* what;
  const char* options;
  std::vector<FileSpec> files;     // in listing order
  std::vector<std::string> lines;  // name and reason of each reported file
};

TEST(ScanTest, LimitRulesInOrderWithReasonTexts) {
  // Some rows worked out. With /SIZE:100, a (60) is kept, b would make 110 and is reported, and c
  // makes 90 and still fits, so a file that does not fit does not end the pass. With /AGE:30
  // /MIN:100 /SIZE:150, a is both too old and too small but gets only the age reason, b is too
  // small, c (120) is kept and d would make 240. In "numbers in reasons" 1500 is shown as 2k and
  // 1499 as 1k, so values are rounded to the nearest thousand.
  const LimitCase cases[] = {
      {"age boundary",
       "/AGE:30",
       {{"a.zip", 10, 30}, {"b.zip", 10, 29}},
       {"a.zip  -  30 days old [30]"}},
      {"minimum size", "/MIN:1", {{"a.txt", 0, 0}, {"b.txt", 1, 0}}, {"a.txt  -  0 bytes [1]"}},
      {"total size keeps what fits",
       "/SIZE:100",
       {{"a", 60, 0}, {"b", 50, 0}, {"c", 30, 0}},
       {"b  -  sum size  [100]"}},
      {"number of files",
       "/FILES:2",
       {{"a", 1, 0}, {"b", 1, 0}, {"c", 1, 0}, {"d", 1, 0}},
       {"c  -  too many files  [2]", "d  -  too many files  [2]"}},
      {"an old file leaves room for later ones",
       "/AGE:30 /FILES:2",
       {{"a", 1, 40}, {"b", 1, 0}, {"c", 1, 0}, {"d", 1, 0}},
       {"a  -  40 days old [30]", "d  -  too many files  [2]"}},
      {"first matching rule decides",
       "/AGE:30 /MIN:100 /SIZE:150",
       {{"a", 10, 31}, {"b", 10, 0}, {"c", 120, 0}, {"d", 120, 0}},
       {"a  -  31 days old [30]", "b  -  10 bytes [100]", "d  -  sum size  [150]"}},
      {"numbers in reasons",
       "/AGE:1K /MIN:1500 /size:2m",
       {{"a", 1499, 1500}, {"b", 1499, 0}},
       {"a  -  2k days old [1k]", "b  -  1k bytes [2k]"}},
      {"negative limit does not switch off the others",
       "/MIN:-5 /AGE:5",
       {{"a", 0, 5}},
       {"a  -  5 days old [5]"}},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new station for each case, so that files of an earlier case cannot take room under /SIZE
    // or /FILES or appear in the report.
    Station s;
    s.Dir("area");
    for (const FileSpec& f : c.files) s.File("area/" + std::string(f.name), f.size, f.days_old);
    s.Write("k.cfg", "LOG report.log\nFILEAREA " + s.Path("area") + " " + c.options + "\n");
    const RunResult r = s.Run({"k.cfg"});
    EXPECT_EQ(r.exit_code, 0);
    std::vector<std::string> expected;
    for (const std::string& line : c.lines) {
      expected.push_back(s.Path("area/") + line + " - need to be killed");
    }
    // Comparing the whole list also checks the order and that no kept file is reported.
    EXPECT_EQ(Body(s.Read("report.log")), expected);
    // Without -k the run only reports, so even the files named in the log must still be there.
    for (const FileSpec& f : c.files) EXPECT_TRUE(s.Exists("area/" + std::string(f.name)));
  }
}

TEST(ScanTest, ReportLogHeaderLinesAndTotals) {
  Station s;
  // old.zip breaks only the age limit and tiny (3 bytes, 2 days) only the minimum size. new.zip
  // passes both and must appear neither as a line nor in the totals.
  s.File("area/old.zip", 1234, 45);
  s.File("area/new.zip", 10, 1);
  s.File("area/tiny", 3, 2);
  // Had the run appended to this log instead of replacing it, there would be 8 lines and log[0]
  // would not be the header.
  s.Write("report.log", "an earlier report that is replaced\r\n");
  s.Write("k.cfg", "LOG report.log\nFILEAREA " + s.Path("area") + " /AGE:30 /MIN:5\n");
  const RunResult r = s.Run({"k.cfg"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.Lines(), (std::vector<std::string>{"reading confiduration file...",
                                                 "scanning directories...", "Done."}));
  const std::vector<std::string> log = LogLines(s.Read("report.log"));
  // Two header lines, two candidates and three closing lines. This has to be an ASSERT, as the
  // checks below index up to log[6].
  ASSERT_EQ(log.size(), 7u);
  EXPECT_TRUE(std::regex_match(
      log[0], std::regex(R"(Kelpa v\.1\.1c started at \d\d/\d\d/\d{4}, \d\d:\d\d:\d\d)")))
      << log[0];
  EXPECT_EQ(log[1], "");
  EXPECT_EQ(log[2], s.Path("area/old.zip") + "  -  45 days old [30] - need to be killed");
  EXPECT_EQ(log[3], s.Path("area/tiny") + "  -  3 bytes [5] - need to be killed");
  EXPECT_EQ(log[4], "");
  EXPECT_EQ(log[5], "total files : 2");
  // The totals cover the reported files only: 1234 + 3 = 1237, without the 10 bytes of new.zip.
  EXPECT_EQ(log[6], "total size  : 1237");
}

// Sizes and sums beyond 2 GiB are counted exactly (sparse files, so nothing is written).
TEST(ScanTest, LargeFilesAndTotals) {
  Station s;
  s.Dir("area");
  // a.iso alone is beyond a signed 32-bit number. It goes by age and takes no room, so b.iso fits
  // under 2000M and c.iso would bring the sum to 3000000000. The reported total, 3000000000 +
  // 1500000000, is beyond an unsigned 32-bit number as well.
  const struct {
    const char* name;
    uintmax_t size;
    int days_old;
  } files[] = {{"a.iso", 3000000000u, 40}, {"b.iso", 1500000000u, 0}, {"c.iso", 1500000000u, 0}};
  for (const auto& f : files) {
    s.Write(std::string("area/") + f.name, "");
    std::filesystem::resize_file(s.Path(std::string("area/") + f.name), f.size);
    // The age is set last, because writing and resizing a file both renew its last-write time.
    s.Age(std::string("area/") + f.name, f.days_old);
  }
  s.Write("k.cfg", "LOG report.log\nFILEAREA " + s.Path("area") + " /AGE:30 /SIZE:2000M\n");
  EXPECT_EQ(s.Run({"k.cfg"}).exit_code, 0);
  const std::vector<std::string> log = LogLines(s.Read("report.log"));
  EXPECT_EQ(Body(s.Read("report.log")),
            (std::vector<std::string>{
                s.Path("area/a.iso") + "  -  40 days old [30] - need to be killed",
                s.Path("area/c.iso") + "  -  sum size  [2000m] - need to be killed"}));
  EXPECT_EQ(log.back(), "total size  : 4500000000");
}

TEST(ScanTest, KillModeDeletesFilesAndLeavesDirectories) {
  Station s;
  s.File("area/old.zip", 7, 40);
  s.File("area/new.zip", 7, 0);
  s.Dir("area/sub");
  s.File("area/sub/inner.zip", 7, 40);
  // Creating inner.zip renewed the directory's write time, so the age is set afterwards. At 40
  // days the directory itself would break /AGE:30 if directories were candidates.
  s.Age("area/sub", 40);
  // The configured name differs in case from the directory: the existing one is used.
  s.Write("k.cfg", "LOG report.log\nFILEAREA " + s.Path("AREA") + " /AGE:30\n");
  const RunResult r = s.Run({"-k", "k.cfg"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.Lines(), (std::vector<std::string>{"reading confiduration file...",
                                                 "scanning directories...", "Done."}));
  // The log keeps the spelling of the configuration, AREA, although the directory on disk is named
  // area.
  EXPECT_EQ(
      Body(s.Read("report.log")),
      (std::vector<std::string>{s.Path("AREA/old.zip") + "  -  40 days old [30]  - deleted"}));
  EXPECT_FALSE(s.Exists("area/old.zip"));
  EXPECT_TRUE(s.Exists("area/new.zip"));
  // inner.zip is 40 days old too, but the scan of an area does not go down into its
  // subdirectories.
  EXPECT_TRUE(s.Exists("area/sub/inner.zip"));
}

TEST(ScanTest, KillRulesApplyBeforeLimitsAndHonourExceptions) {
  Station s;
  // x.bak is matched by the kill mask and, being empty, also breaks the /MIN:1 of its area. It
  // would show up twice if both passes reported it.
  s.File("one/x.bak", 0, 0);
  s.File("one/a.zip", 5, 0);
  s.File("two/y.BAK", 0, 0);
  s.File("three/z.bak", 0, 0);
  // The word after "!" names an area the mask does not apply to. It is written TWO here while the
  // directory is two. Areas two and three have no limits, so what happens in them comes from the
  // kill rule alone.
  const std::string cfg = "LOG report.log\nKILL-FILE *.bak !" + s.Path("TWO") + "\nFILEAREA " +
                          s.Path("one") + " /MIN:1\nFILEAREA " + s.Path("two") + "\nFILEAREA " +
                          s.Path("three") + "\n";
  s.Write("k.cfg", cfg);

  // Report mode: the restricted file is listed by the kill rule only.
  EXPECT_EQ(s.Run({"k.cfg"}).exit_code, 0);
  EXPECT_EQ(Body(s.Read("report.log")),
            (std::vector<std::string>{
                s.Path("one/x.bak") + "  -  Restricted file - need to be killed",
                s.Path("three/z.bak") + "  -  Restricted file - need to be killed"}));

  // Kill mode: deleted by the kill rule, so the limits pass no longer sees it.
  EXPECT_EQ(s.Run({"-K", "k.cfg"}).exit_code, 0);
  EXPECT_EQ(Body(s.Read("report.log")),
            (std::vector<std::string>{s.Path("one/x.bak") + "  -  Restricted file  - deleted",
                                      s.Path("three/z.bak") + "  -  Restricted file  - deleted"}));
  EXPECT_FALSE(s.Exists("one/x.bak"));
  EXPECT_FALSE(s.Exists("three/z.bak"));
  EXPECT_TRUE(s.Exists("two/y.BAK"));
  EXPECT_TRUE(s.Exists("one/a.zip"));
}

// A report run predicts the kill run on the same tree: the same files in the same order, each
// once, with the same totals. Here a file that two kill rules match would otherwise be listed
// twice, and then kept by the limits pass, where it would take the room of a later file.
TEST(ScanTest, ReportListsExactlyWhatKillDeletes) {
  // With /AGE:30 /FILES:2, a.bak goes by the kill masks, b.zip and c.zip are the two files kept,
  // d.zip goes by age and e.zip is one too many. files.bbs is 40 days old but excluded. If a.bak
  // took a place, c.zip would be reported as well.
  Station s;
  s.File("area/a.bak", 5, 0);
  s.File("area/b.zip", 6, 0);
  s.File("area/c.zip", 7, 0);
  s.File("area/d.zip", 8, 40);
  s.File("area/e.zip", 9, 0);
  s.File("area/files.bbs", 10, 40);
  s.File("other/f.bak", 11, 0);
  s.Write("k.cfg",
          "LOG report.log\nEXCLUDE-FILE FILES.BBS\nKILL-FILE *.bak\nKILL-FILE *.b*\n"
          "FILEAREA " +
              s.Path("area") + " /AGE:30 /FILES:2\nFILEAREA " + s.Path("other") + "\n");
  const std::vector<std::string> before = {"area/a.bak", "area/b.zip", "area/c.zip",
                                           "area/d.zip", "area/e.zip", "area/files.bbs",
                                           "other/f.bak"};

  // The report run has to come first, as the kill run changes the tree.
  ASSERT_EQ(s.Run({"k.cfg"}).exit_code, 0);
  // The log is read now because the next run writes its own report to the same name.
  const std::string report = s.Read("report.log");
  for (const std::string& f : before) EXPECT_TRUE(s.Exists(f)) << f;
  ASSERT_EQ(s.Run({"-k", "k.cfg"}).exit_code, 0);
  const std::string kill = s.Read("report.log");

  // Cuts off the ending that differs between the modes, so that the two reports can be compared.
  // For a line shorter than tail the subtraction wraps to a huge count, which substr limits to the
  // line's length; the failed EXPECT has reported it by then.
  const auto names = [](const std::vector<std::string>& body, const std::string& tail) {
    std::vector<std::string> out;
    for (const std::string& line : body) {
      EXPECT_TRUE(line.ends_with(tail)) << line;
      out.push_back(line.substr(0, line.size() - tail.size()));
    }
    return out;
  };
  const std::vector<std::string> reported = names(Body(report), " - need to be killed");
  EXPECT_EQ(reported, names(Body(kill), "  - deleted"));
  EXPECT_EQ(reported, (std::vector<std::string>{s.Path("area/a.bak") + "  -  Restricted file",
                                                s.Path("area/d.zip") + "  -  40 days old [30]",
                                                s.Path("area/e.zip") + "  -  too many files  [2]",
                                                s.Path("other/f.bak") + "  -  Restricted file"}));
  // Only the two totals lines are compared as they stand. The whole logs cannot be, since the
  // header holds the start time and the endings differ.
  const std::vector<std::string> report_lines = LogLines(report);
  const std::vector<std::string> kill_lines = LogLines(kill);
  // Both logs need two lines or more before end() - 2 may be formed.
  ASSERT_GE(report_lines.size(), 2u);
  ASSERT_GE(kill_lines.size(), 2u);
  // The sizes of the four listed files: 5 + 8 + 9 + 11 = 33.
  EXPECT_EQ(std::vector<std::string>(report_lines.end() - 2, report_lines.end()),
            (std::vector<std::string>{"total files : 4", "total size  : 33"}));
  EXPECT_EQ(std::vector<std::string>(kill_lines.end() - 2, kill_lines.end()),
            std::vector<std::string>(report_lines.end() - 2, report_lines.end()));
  for (const std::string& f : before) {
    const bool deleted =
        f == "area/a.bak" || f == "area/d.zip" || f == "area/e.zip" || f == "other/f.bak";
    EXPECT_EQ(s.Exists(f), !deleted) << f;
  }
}

TEST(ScanTest, ExcludedNamesAndQuietDirectories) {
  Station s;
  s.File("area/FILES.BBS", 100, 40);
  s.File("area/g.zip", 10, 0);
  s.File("area/h.zip", 20, 0);
  s.File("quiet/old.zip", 30, 40);
  s.File("loud/old.zip", 40, 40);
  // NO-IN-LOG names the quiet directory without a final slash and its FILEAREA line with one; the
  // two must still be taken as the same directory. The excluded name is likewise given in another
  // letter case than the file's.
  s.Write("k.cfg", "LOG report.log\nEXCLUDE-FILE files.bbs\nNO-IN-LOG " + s.Path("quiet") +
                       "\nFILEAREA " + s.Path("area") + " /AGE:30 /FILES:1\nFILEAREA " +
                       s.Path("quiet/") + " /AGE:30\nFILEAREA " + s.Path("loud") + " /AGE:30\n");
  const RunResult r = s.Run({"-k", "k.cfg"});
  EXPECT_EQ(r.exit_code, 0);
  // The excluded file breaks the age rule, is left alone and takes no room: g.zip is the one
  // file kept.
  const std::vector<std::string> log = LogLines(s.Read("report.log"));
  EXPECT_EQ(
      Body(s.Read("report.log")),
      (std::vector<std::string>{s.Path("area/h.zip") + "  -  too many files  [1]  - deleted",
                                s.Path("loud/old.zip") + "  -  40 days old [30]  - deleted"}));
  // The totals leave out the quiet directory as the lines do: h.zip (20) and loud/old.zip (40)
  // make 60, without the 30 bytes deleted in quiet.
  EXPECT_EQ(log[log.size() - 2], "total files : 2");
  EXPECT_EQ(log[log.size() - 1], "total size  : 60");
  EXPECT_TRUE(s.Exists("area/FILES.BBS"));
  EXPECT_TRUE(s.Exists("area/g.zip"));
  EXPECT_FALSE(s.Exists("area/h.zip"));
  EXPECT_FALSE(s.Exists("quiet/old.zip"));  // deleted without a line
}

TEST(ScanTest, NothingToDoLeavesTheLogAlone) {
  Station s;
  s.File("area/new.zip", 10, 1);
  // A known content, to show below that a run without candidates neither replaces nor empties the
  // log.
  s.Write("report.log", "previous\r\n");
  s.Write("k.cfg", "LOG report.log\nFILEAREA " + s.Path("area") + " /AGE:30\n");
  RunResult r = s.Run({"-k", "k.cfg"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.Lines().back(), "Nothing to do.");
  EXPECT_EQ(s.Read("report.log"), "previous\r\n");

  // An excluded candidate still opens the report, which then lists nothing.
  s.File("area/keep.me", 10, 40);
  s.Write("k.cfg",
          "LOG report.log\nEXCLUDE-FILE KEEP.ME\nFILEAREA " + s.Path("area") + " /AGE:30\n");
  r = s.Run({"-k", "k.cfg"});
  EXPECT_EQ(r.Lines().back(), "Done.");
  // Body needs its five lines of header and totals, so an empty result without a failure means
  // that the report was written in full, with no candidate.
  EXPECT_TRUE(Body(s.Read("report.log")).empty());
  EXPECT_EQ(LogLines(s.Read("report.log")).back(), "total size  : 0");
  EXPECT_TRUE(s.Exists("area/keep.me"));
}

TEST(ScanTest, MissingDirectoryIsSkippedAndNothingIsDeleted) {
  Station s;
  s.File("other/x.bak", 1, 40);
  // The mask * would delete whatever a wrongly resolved area held. The second area names an
  // existing file, which gets the same message as a missing directory. The final slash of "gone/"
  // is not in the message.
  s.Write("k.cfg", "LOG report.log\nKILL-FILE *\nFILEAREA " + s.Path("gone/") +
                       " /AGE:1\nFILEAREA " + s.Path("other/x.bak") + " /AGE:1\n");
  const RunResult r = s.Run({"-k", "k.cfg"});
  // The error lines make the exit code 1, although the run goes on to its end.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.Lines(), (std::vector<std::string>{
                           "reading confiduration file...", "scanning directories...",
                           "error! directory \"" + s.Path("gone") + "\" does not exist.",
                           "error! directory \"" + s.Path("other/x.bak") + "\" does not exist.",
                           "Nothing to do."}));
  EXPECT_TRUE(s.Exists("other/x.bak"));
  // With no candidate found, the report is not opened at all.
  EXPECT_FALSE(s.Exists("report.log"));
}

TEST(ScanTest, KillNeverReachesThroughSymbolicLinks) {
  Station s;
  s.File("outside/precious.zip", 10, 40);
  s.File("outside/dir/deep.zip", 10, 40);
  s.File("area/plain.zip", 10, 40);
  std::filesystem::create_symlink(s.Path("outside/precious.zip"), s.Path("area/file-link"));
  std::filesystem::create_symlink(s.Path("outside/dir"), s.Path("area/dir-link"));
  // Masks are matched against the names in the area itself; one with a path never matches.
  s.Write("k.cfg", "LOG report.log\nKILL-FILE ../*\nKILL-FILE */*\nKILL-FILE *\nFILEAREA " +
                       s.Path("area") + "\n");
  const RunResult r = s.Run({"-k", "k.cfg"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(s.Exists("k.cfg"));
  // The link to a file is deleted itself; the link to a directory is a directory, no candidate.
  EXPECT_EQ(
      Body(s.Read("report.log")),
      (std::vector<std::string>{s.Path("area/file-link") + "  -  Restricted file  - deleted",
                                s.Path("area/plain.zip") + "  -  Restricted file  - deleted"}));
  EXPECT_FALSE(s.Exists("area/file-link"));
  EXPECT_TRUE(s.Exists("area/dir-link"));
  EXPECT_TRUE(s.Exists("outside/precious.zip"));
  EXPECT_TRUE(s.Exists("outside/dir/deep.zip"));
  EXPECT_TRUE(s.Exists("area"));
}

// Only files are candidates: subdirectories, "." and "..", and links to directories are neither
// reported nor counted, by the kill rules or by the limits, where they take no room either.
TEST(ScanTest, OnlyFilesAreCandidates) {
  Station s;
  s.Dir("elsewhere");
  // The target of the to-dir links is made as old as the sub directories, so that the age rule
  // would list a link to it if such links counted as files.
  s.Age("elsewhere", 40);
  // Both areas get the same entries: in kill they meet only the kill rule, in limits only the
  // limits, because the mask * has an exception for that directory.
  for (const std::string area : {"kill/", "limits/"}) {
    s.Dir(area + "aaa");  // the first entry in listing order
    s.File(area + "a", 1, 0);
    s.File(area + "b", 2, 0);
    s.File(area + "c", 3, 40);
    s.File(area + "d", 4, 0);
    s.Dir(area + "sub");
    s.Age(area + "sub", 40);
    std::filesystem::create_symlink(s.Path("elsewhere"), s.Path(area + "to-dir"));
  }
  s.Write("k.cfg", "LOG report.log\nKILL-FILE * !" + s.Path("limits") + "\nFILEAREA " +
                       s.Path("kill") + "\nFILEAREA " + s.Path("limits") + " /AGE:30 /FILES:2\n");
  // In limits, c goes by age, a and b fill the two places of /FILES:2, and d is one too many. A
  // directory counted as a file would push a or b into this list.
  const std::vector<std::string> reported = {
      "kill/a  -  Restricted file",    "kill/b  -  Restricted file",
      "kill/c  -  Restricted file",    "kill/d  -  Restricted file",
      "limits/c  -  40 days old [30]", "limits/d  -  too many files  [2]"};

  // Report mode runs first, since kill mode removes the files that both runs must list.
  for (const std::string mode : {"", "-k"}) {
    SCOPED_TRACE(mode);
    // For report mode the argument is left out rather than passed as "", because an empty argument
    // stands for the default configuration.
    const RunResult r = mode.empty() ? s.Run({"k.cfg"}) : s.Run({mode, "k.cfg"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.Lines(), (std::vector<std::string>{"reading confiduration file...",
                                                   "scanning directories...", "Done."}));
    std::vector<std::string> expected;
    for (const std::string& line : reported) {
      expected.push_back(s.Path(line) + (mode.empty() ? " - need to be killed" : "  - deleted"));
    }
    const std::string log = s.Read("report.log");
    EXPECT_EQ(Body(log), expected);
    const std::vector<std::string> lines = LogLines(log);
    ASSERT_GE(lines.size(), 2u);
    // Four files in kill and two in limits. The sizes are 1 + 2 + 3 + 4 = 10 and 3 + 4 = 7,
    // together 17.
    EXPECT_EQ(lines[lines.size() - 2], "total files : 6");
    EXPECT_EQ(lines[lines.size() - 1], "total size  : 17");
  }
  for (const std::string kept :
       {"kill/aaa", "kill/sub", "kill/to-dir", "limits/a", "limits/b", "limits/sub", "elsewhere"}) {
    EXPECT_TRUE(s.Exists(kept)) << kept;
  }
}

// An area that is there but cannot be read is named with the reason, and the run goes on.
// Root passes permissions, so as root kelpa runs as the unprivileged user "nobody".
TEST(ScanTest, UnreadableAreaIsNamedWithTheReason) {
  Station s;
  if (::geteuid() == 0) s.RunAs(65534, 65534);
  s.Dir("closed");
  s.Dir("locked/inner");
  // A link to itself can never be resolved, which gives an error other than a missing permission.
  std::filesystem::create_symlink(s.Path("loop"), s.Path("loop"));
  s.File("open/old.zip", 1, 40);
  // There is no LOG line, so the report goes to standard output. As root, the switched user could
  // not create a log in the station, which RunAs leaves writable by its owner only.
  s.Write("k.cfg", "FILEAREA " + s.Path("closed") + " /AGE:30\nFILEAREA " + s.Path("locked/inner") +
                       " /AGE:30\nFILEAREA " + s.Path("loop") + " /AGE:30\nFILEAREA " +
                       s.Path("open") + " /AGE:30\n");
  std::filesystem::permissions(s.Path("k.cfg"), std::filesystem::perms::all);  // for find mode
  // The permissions are taken away only after everything inside has been created. inner keeps its
  // own permissions; it cannot be reached because its parent, locked, can no longer be passed.
  for (const char* dir : {"closed", "locked"}) {
    std::filesystem::permissions(s.Path(dir), std::filesystem::perms::none);
  }

  RunResult r = s.Run({"k.cfg"});
  if (r.exit_code == Station::kCannotSwitchUser) {
    GTEST_SKIP() << "running as root, and cannot switch to the user nobody to meet a "
                    "directory that cannot be read";
  }
  EXPECT_EQ(r.exit_code, 1);
  const std::vector<std::string> lines = r.Lines();
  const std::vector<std::string> errors = {
      "error! can't read directory \"" + s.Path("closed") + "\" (Permission denied)",
      "error! can't read directory \"" + s.Path("locked/inner") + "\" (Permission denied)",
      "error! can't read directory \"" + s.Path("loop") + "\" (Too many levels of symbolic links)",
  };
  // Two progress lines and three errors must be there before the range from begin() + 2 to begin()
  // + 5 is taken.
  ASSERT_GE(lines.size(), 5u) << r.out;
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 5), errors) << r.out;
  // The area after the three failing ones is still scanned and reported.
  EXPECT_NE(r.out.find(s.Path("open/old.zip") + "  -  40 days old [30] - need to be killed"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(lines.back(), "Done.");

  // Find mode says the same of its root.
  r = s.Run({"-f", s.Path("closed"), "k.cfg"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.Lines(),
            (std::vector<std::string>{"reading confiduration file...", "searching directories...",
                                      errors[0], "nothing to do."}));

  // Gives the owner access again, so that the Station destructor can remove the tree when the test
  // does not run as root. It ignores errors and would leave the directory behind without a word.
  for (const char* dir : {"closed", "locked"}) {
    std::filesystem::permissions(s.Path(dir), std::filesystem::perms::owner_all);
  }
}

TEST(ScanTest, UncreatableLogEndsTheRunBeforeAnyDeletion) {
  Station s;
  s.File("area/old.zip", 10, 40);
  // The log's parent directories do not exist, so opening it fails for every user, root included.
  s.Write("k.cfg", "LOG " + s.Path("no/such/dir/report.log") + "\nFILEAREA " + s.Path("area") +
                       " /AGE:30\n");
  const RunResult r = s.Run({"-k", "k.cfg"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.Lines().back(),
            "error! can't create log \"" + s.Path("no/such/dir/report.log") + "\" for write...");
  // The file breaks the age limit and -k is given, so it survives only because the log is opened
  // before the first deletion.
  EXPECT_TRUE(s.Exists("area/old.zip"));
}

TEST(ScanTest, WithoutLogTheReportGoesToStandardOutput) {
  Station s;
  s.File("area/old.zip", 10, 40);
  s.Write("k.cfg", "FILEAREA " + s.Path("area") + " /AGE:30\n");
  const RunResult r = s.Run({"k.cfg"});
  EXPECT_EQ(r.exit_code, 0);
  // The report keeps its CR LF line ends on standard output too, while kelpa's own console lines
  // end with LF. The checks therefore search the raw output instead of using Lines(), which would
  // leave a CR at the end of each report line.
  const std::string line = s.Path("area/old.zip") + "  -  40 days old [30] - need to be killed\r\n";
  EXPECT_NE(r.out.find("scanning directories...\nKelpa v.1.1c started at "), std::string::npos)
      << r.out;
  // The text begins with the end of the header line and the empty line after it, then runs without
  // a gap through the candidate and the totals to "Done.", so nothing else can stand between them.
  EXPECT_NE(r.out.find("\r\n\r\n" + line + "\r\ntotal files : 1\r\ntotal size  : 10\r\nDone.\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace kelpa::testing
