#include "quvix/maintenance/queued_files.h"

#include <gtest/gtest.h>

namespace quvix {
namespace {

TEST(QueuedFilesTest, AnswersAsTheLinesNameFiles) {
  QueuedFiles queued;
  for (const char* line : {"/out/files/A.ZIP", "^/out/tics/QX1.TIC", "~/out/files/sent.zip",
                           "!/out/files/comment.zip", "rel/Relative.Zip", "#", "@/out/keep.zip"})
    queued.Add(ParseFlowLine(line));
  struct Case {
    const char* dir;
    const char* name;
    bool named;
  } cases[] = {
      {"/out/files/", "a.zip", true},  // an absolute path whole, ignoring case
      {"/OUT/FILES/", "A.ZIP", true},
      {"/elsewhere/", "a.zip", false},        // the same name in another directory
      {"/out/tics/", "qx1.tic", true},        // a line that deletes the file still queues it
      {"/out/files/", "sent.zip", false},     // sent already
      {"/out/files/", "comment.zip", false},  // a comment
      {"/anywhere/", "RELATIVE.ZIP", true},   // a relative path by its last component
      {"/out/", "keep.zip", true},
      {"/out/", "rel", false},
  };
  for (const Case& c : cases) EXPECT_EQ(queued.Names(c.dir, c.name), c.named) << c.dir << c.name;
  EXPECT_FALSE(QueuedFiles().Names("/out/files/", "a.zip"));
}

}  // namespace
}  // namespace quvix
