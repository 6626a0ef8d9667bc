// Flow files: the line parser, the listing of an outbound's flow files and the rewrite that
// keeps every other line byte for byte.
#include "quvix/outbound/flow_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "quvix/platform/platform.h"
#include "tests/support/station.h"

namespace quvix {
namespace {

using testing::Station;

// The first character may be a prefix that picks the action, and the rest is the path; CR, LF or
// both are stripped from the end.
TEST(FlowFileTest, ParsesEveryPrefix) {
  struct Case {
    const char* line;
    char prefix;
    FlowAction action;
    const char* path;
    // True only when there is something to send: the action is not kSkip and the path is not
    // empty, so a lone "^" is not queued.
    bool queued;
  } cases[] = {
      {"/out/a.zip\r\n", 0, FlowAction::kSend, "/out/a.zip", true},
      {"^/out/qx000001.tic\r", '^', FlowAction::kDelete, "/out/qx000001.tic", true},
      {"-/out/b.pkt", '-', FlowAction::kDelete, "/out/b.pkt", true},
      {"#/out/c.su0\n", '#', FlowAction::kTruncate, "/out/c.su0", true},
      {"~/out/a.zip", '~', FlowAction::kSkip, "/out/a.zip", false},
      {"!a comment", '!', FlowAction::kSkip, "a comment", false},
      {"@/out/d.zip", '@', FlowAction::kSend, "/out/d.zip", true},
      {"^", '^', FlowAction::kDelete, "", false},
      {"", 0, FlowAction::kSend, "", false},
      {"relative/e.zip", 0, FlowAction::kSend, "relative/e.zip", true},
  };
  for (const Case& c : cases) {
    const FlowLine l = ParseFlowLine(c.line);
    EXPECT_EQ(l.prefix, c.prefix) << c.line;
    EXPECT_EQ(l.action, c.action) << c.line;
    EXPECT_EQ(l.path, c.path) << c.line;
    EXPECT_EQ(l.Queued(), c.queued) << c.line;
  }
  // Directory and file name are compared without regard to case. A relative path matches by its
  // file name alone, as files/a.zip does here although the directory asked for is /out/, and a
  // skipped line matches nothing.
  EXPECT_TRUE(FlowLineNames(ParseFlowLine("/Out/A.ZIP"), "/out/", "a.zip"));
  EXPECT_FALSE(FlowLineNames(ParseFlowLine("/other/a.zip"), "/out/", "a.zip"));
  EXPECT_TRUE(FlowLineNames(ParseFlowLine("#files/a.zip"), "/out/", "A.zip"));
  EXPECT_FALSE(FlowLineNames(ParseFlowLine("~/out/a.zip"), "/out/", "a.zip"));
}

// Zone directories such as out.003 and point directories such as 139c0004.pnt belong to the
// outbound, and the extension may be in upper case. out.bak has no zone number for a suffix and
// outbound merely begins with the same letters, so their flow files must not show up.
TEST(FlowFileTest, ListsTheFlowFilesOfTheWholeOutbound) {
  Station st;
  for (const char* f : {"out/139c0002.flo", "out/139c0003.HLO", "out/139c0004.pnt/00000007.dlo",
                        "out.003/0fab00ff.ilo", "out.003/0fab00ff.bsy", "out/139c0002.out",
                        "out.bak/139c0009.flo", "outbound/139c0009.clo"})
    st.Write(f, "");
  st.MakeDir("out/139c0005.clo");  // a directory is no flow file
  Disk& disk = PosixDisk();
  std::vector<std::string> got = OutboundFlowFiles(disk, st.Path("out/"));
  // Comparing whole vectors checks the order as well as the members.
  EXPECT_EQ(got, (std::vector<std::string>{st.Path("out/139c0002.flo"), st.Path("out/139c0003.HLO"),
                                           st.Path("out/139c0004.pnt/00000007.dlo"),
                                           st.Path("out.003/0fab00ff.ilo")}));
  st.Write("out/139c0002.clo", "");
  // The .clo file comes first although it was written last. A missing directory, below, gives an
  // empty list.
  EXPECT_EQ(NodeFlowFiles(disk, st.Path("out/139c0002")),
            (std::vector<std::string>{st.Path("out/139c0002.clo"), st.Path("out/139c0002.flo")}));
  EXPECT_TRUE(NodeFlowFiles(disk, st.Path("nowhere/139c0002")).empty());
}

// Drops every TIC line that names "old" and the data line before it.
bool DropOld(const FlowLine& line, const FlowLine* previous, bool* drop_previous) {
  // A line that stays leaves drop_previous as the caller set it.
  if (line.action != FlowAction::kDelete || line.path.find("old") == std::string::npos)
    return false;
  *drop_previous = previous != nullptr && previous->action == FlowAction::kSend;
  // The TIC line goes even when the line before it stays: old2.tic follows the skipped
  // "~/files/c.zip", so it is dropped alone, while old1.tic takes a.zip with it.
  return true;
}

TEST(FlowFileTest, RewriteKeepsOtherLinesByteForByte) {
  Station st;
  Disk& disk = PosixDisk();
  const std::string flow = st.Path("out/139c0002.flo");
  // The text mixes CRLF, a bare LF and a last line with no end. Expected to go are a.zip with
  // old1, old2 alone, and d.zip with old3; the bare LF after mail.su0 must not turn into CRLF.
  st.Write("out/139c0002.flo",
           "/files/a.zip\r\n^/tics/old1.tic\r\n#/out/mail.su0\n/files/b.zip\r\n^/tics/new.tic\r\n"
           "~/files/c.zip\r\n^/tics/old2.tic\r\n!note\r\n/files/d.zip\r\n^/tics/old3.tic");
  ::chmod(flow.c_str(), 0600);
  Status error;
  EXPECT_EQ(RewriteFlowFile(disk, flow, DropOld, &error), FlowRewrite::kRewritten)
      << error.message();
  EXPECT_EQ(st.Read("out/139c0002.flo"),
            "#/out/mail.su0\n/files/b.zip\r\n^/tics/new.tic\r\n~/files/c.zip\r\n!note\r\n");
  // A rewrite that puts a new file in place would give it default permissions unless the old mode
  // is carried over. The mask leaves out the file type bits.
  struct stat s;
  ASSERT_EQ(::stat(flow.c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0600u);
  // No temporary file may be left beside the flow file.
  EXPECT_EQ(st.List("out"), std::vector<std::string>{"139c0002.flo"});

  // Nothing to drop: the file is not touched.
  ASSERT_EQ(::stat(flow.c_str(), &s), 0);
  // The same inode afterwards shows that the file was not replaced; equal content alone would not
  // tell.
  const ino_t inode = s.st_ino;
  EXPECT_EQ(RewriteFlowFile(disk, flow, DropOld, &error), FlowRewrite::kUnchanged);
  ASSERT_EQ(::stat(flow.c_str(), &s), 0);
  EXPECT_EQ(s.st_ino, inode);

  // Every line dropped: the flow file goes, so the mailer does not call for nothing.
  st.Write("out/139c0002.flo", "/files/a.zip\r\n^/tics/old1.tic\r\n");
  EXPECT_EQ(RewriteFlowFile(disk, flow, DropOld, &error), FlowRewrite::kRemoved);
  EXPECT_TRUE(st.List("out").empty());

  // A line too long for any path: the file is left as it is.
  const std::string text = "/files/a.zip\r\n^/tics/old1.tic\r\n" + std::string(5000, 'x') + "\r\n";
  // The droppable pair stands before the long line, so a rewrite that gave up halfway would show
  // as changed text.
  st.Write("out/139c0002.flo", text);
  EXPECT_EQ(RewriteFlowFile(disk, flow, DropOld, &error), FlowRewrite::kFailed);
  EXPECT_NE(error.message().find("too long"), std::string::npos);
  EXPECT_EQ(st.Read("out/139c0002.flo"), text);
  EXPECT_EQ(st.List("out"), std::vector<std::string>{"139c0002.flo"});

  // Reading passes over the long line and still sees the others.
  std::vector<std::string> paths;
  // Unlike the rewrite, a read loses nothing by passing over a line, so it still succeeds. The
  // last check makes it fail on a directory, which cannot be read as a file.
  EXPECT_TRUE(ReadFlowFile(disk, flow, [&](const FlowLine& l) { paths.push_back(l.path); }));
  EXPECT_EQ(paths, (std::vector<std::string>{"/files/a.zip", "/tics/old1.tic"}));
  EXPECT_FALSE(ReadFlowFile(disk, st.Path("out"), [](const FlowLine&) {}));
}

}  // namespace
}  // namespace quvix
