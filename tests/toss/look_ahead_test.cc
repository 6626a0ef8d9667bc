// The reading ahead of the toss: what a TIC read ahead may have opened for it, and a toss of
// large files whose files change between their reading ahead and their turn.
#include "quvix/toss/look_ahead.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>

#include "quvix/platform/platform.h"
#include "quvix/tic/tic_record.h"
#include "tests/support/temp_dir.h"
#include "tests/support/toss_fixture.h"

namespace quvix::testing {
namespace {

std::string ContentOf(InputFile& in) {
  std::string out;
  char buf[4096];
  for (long got; (got = in.Read(buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(got));
  return out;
}

// Only a plain, uncut name of a regular file in the inbound itself is opened for a TIC read
// ahead, its LFile when no file has its File name; nothing outside the inbound is ever opened,
// through a name or a link, and a fifo never holds the reading up.
TEST(LookAheadTest, OpensOnlyAPlainNamedRegularFileOfTheInbound) {
  TempDir t;
  t.Write("outside.bin", "outside");
  t.Write("in/data.bin", "inside");
  t.Write("in/long-name.bin", "long");
  t.Write("elsewhere/other.tic", "File data.bin\r\n");
  ASSERT_EQ(symlink(t.Path("outside.bin").c_str(), t.Path("in/link.bin").c_str()), 0);
  ASSERT_EQ(symlink(t.Path("elsewhere/other.tic").c_str(), t.Path("in/linked.tic").c_str()), 0);
  ASSERT_EQ(mkfifo(t.Path("in/fifo.bin").c_str(), 0644), 0);
  const std::string cut(kTicFileRoom + 1, 'n');
  t.Write("in/" + cut.substr(0, kTicFileRoom), "cut");
  const struct {
    const char* what;
    std::string tic;    // its text; empty: in/linked.tic is opened
    const char* opens;  // the content of what it opens; nullptr: nothing
  } cases[] = {
      {"a plain name", "File data.bin\r\n", "inside"},
      {"a path out of the inbound", "File ../outside.bin\r\n", nullptr},
      {"a link out of the inbound", "File link.bin\r\n", nullptr},
      {"a fifo", "File fifo.bin\r\n", nullptr},
      {"a name cut at its room", "File " + cut + "\r\n", nullptr},
      {"the long name of a file not there", "File missing.bin\r\nLFile long-name.bin\r\n", "long"},
      {"a long name out of the inbound", "File missing.bin\r\nLFile ../outside.bin\r\n", nullptr},
      {"a TIC that is a link", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string tic = "in/linked.tic";
    if (!c.tic.empty()) {
      tic = "in/t.tic";
      t.Write(tic, "Area NEWS\r\n" + c.tic);
    }
    std::unique_ptr<InputFile> in = OpenNamedDataFile(PosixDisk(), t.Path("in/"), t.Path(tic));
    if (c.opens == nullptr) {
      EXPECT_EQ(in, nullptr);
    } else {
      ASSERT_NE(in, nullptr);
      EXPECT_EQ(ContentOf(*in), c.opens);
    }
  }
}

std::string LargeData(unsigned seed) {
  std::mt19937 rng(seed);
  std::string data(FileReader::kReadAheadFrom + 4321, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  return data;
}

// The first TIC's large file starts the reading ahead of the next ones; its event then grows,
// cuts, replaces and writes over their files before their turns. Each TIC gives the CRC and
// size of its file as changed: the toss takes every file only if it reads a changed file again
// instead of using what it read ahead.
TEST(LookAheadTest, AFileChangedAfterItsReadingAheadIsReadAgainInItsTurn) {
  TossStation s;
  s.Configure("EVENTSFILE \"events.ctl\"\n");
  const std::string in = s.st.Path("in/");
  const std::string spare = s.st.Path("spare/");
  const std::string b = LargeData(2), c = LargeData(3), d = LargeData(4), e = LargeData(5);
  const std::string d_new = LargeData(14), e_new = LargeData(15);
  s.st.Write("spare/d.bin", d_new);
  s.st.Write("spare/e.bin", e_new);
  s.st.Write("change.sh", "printf more >> " + in + "b.bin\ntruncate -s 1000 " + in + "c.bin\nmv " +
                              spare + "d.bin " + in + "d.bin\ndd if=" + spare + "e.bin of=" + in +
                              "e.bin conv=notrunc status=none\n");
  s.st.Write("events.ctl", "EVENT \"a.bin\"\n{\n  EXECUTE \"sh change.sh\"\n}\n");
  const struct {
    const char* tic;
    const char* file;
    std::string before;  // as it arrives
    std::string after;   // as the event leaves it, which its TIC describes
  } files[] = {
      {"t1.tic", "a.bin", LargeData(1), LargeData(1)},
      {"t2.tic", "b.bin", b, b + "more"},
      {"t3.tic", "c.bin", c, c.substr(0, 1000)},
      {"t4.tic", "d.bin", d, d_new},
      {"t5.tic", "e.bin", e, e_new},
      {"t6.tic", "f.bin", LargeData(6), LargeData(6)},
  };
  for (const auto& f : files) {
    s.Put(f.tic, TicSpec().File(f.file).Data(f.after), /*with_data=*/false);
    s.st.Write(std::string("in/") + f.file, f.before);
  }
  s.Toss();
  EXPECT_FALSE(s.Logged("incorrect crc")) << s.Log();
  EXPECT_EQ(s.st.List("in"), std::vector<std::string>{}) << s.Log();
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    EXPECT_TRUE(s.st.Read(std::string("area/news/") + f.file) == f.after);
  }
}

}  // namespace
}  // namespace quvix::testing
