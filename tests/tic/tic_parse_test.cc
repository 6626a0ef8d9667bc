// ParseTic reads a TIC's text in memory exactly as ReadTic reads the same bytes from a file,
// whose reader meets them in 64 KiB pieces: line ends, cut lines and Ctrl-Z on the edge of a
// piece included.
#include <gtest/gtest.h>

#include <string>

#include "quvix/tic/tic_record.h"
#include "tests/support/test_context.h"

namespace quvix {
namespace {

constexpr size_t kPiece = 64 * 1024;

std::string Join(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& s : list) out += "[" + s + "]";
  return out;
}

// Every field, one per line, so that a difference shows where it lies.
std::string Dump(const TicRecord& t) {
  return "area " + t.area + "\narea_desc " + t.area_desc + "\nfile " + t.file + "\nlfile " +
         t.lfile + "\ndate " + t.date + "\ncrc " + t.crc + "\nreplaces " + t.replaces + "\ndesc " +
         Join(t.desc) + "\nldesc " + Join(t.ldesc) + "\nsize " + t.size +
         (t.size_given ? " given" : "") + "\norigin " + t.origin + "\nfrom " + t.from + "\nto " +
         t.to + "\nvia " + t.via + "\npath " + Join(t.path) + "\nseen_by " + Join(t.seen_by) +
         "\npw " + t.pw + "\nvalid " + (t.valid ? "yes" : "no") + " " + t.bad_reason + "\n";
}

// Comment lines that fill the text up to `at` bytes, so that what follows starts there.
std::string FillTo(size_t at) {
  std::string fill;
  while (fill.size() + 100 < at) fill += ";" + std::string(98, 'c') + "\n";
  fill += ";" + std::string(at - fill.size() - 2, 'c') + "\n";
  return fill;
}

TEST(ParseTicTest, AgreesWithReadTicOnTrickyText) {
  const std::string minimal =
      "Area NEWS\r\nFile news.zip\r\nCrc 1234ABCD\r\nOrigin 2:5020/9\r\nFrom 2:5020/2\r\nPw s\r\n";
  const std::string room(kTicLineRoom, 'x');
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"minimal", minimal},
      {"no line end at the end", minimal + "Desc last"},
      {"CR CR LF and a bare CR", minimal + "Desc one\r\r\nDesc two\rthree\n"},
      {"Ctrl-Z ends the text inside a line", minimal + "Desc seen\x1a\nDesc unseen\n"},
      {"NUL bytes in values", minimal + std::string("Desc a\0b\n", 9)},
      {"comments after blanks", " \t; Desc no\n\t// Desc no\n  Desc yes\n" + minimal},
      {"line of exactly the room, CR LF", minimal + "Desc " + room.substr(5) + "\r\n"},
      {"line of the room and a CR in the middle",
       minimal + "Desc " + room.substr(5) + "\rDesc cut\n"},
      {"long line cut twice, a keyword after the cut",
       minimal + "Desc " + std::string(kTicLineRoom - 5, 'd') + "Desc second" +
           std::string(kTicLineRoom, 'e') + "Pw third\n"},
      {"CR LF across the edge of a piece",
       FillTo(kPiece - 10) + "Area EDGE\r\nFile f\r\nCrc 1\r\nOrigin 1:1/1\r\nFrom 1:1/1\r\nPw p"},
      {"CR at the end of a piece, LF after it", FillTo(kPiece - 7) + "Area A\r\n" + minimal},
      {"Ctrl-Z just after the edge of a piece", minimal + FillTo(kPiece - minimal.size()) +
                                                    "\x1a"
                                                    "Area AFTER\n"},
      {"line cut at the room across the edge", minimal + FillTo(kPiece - minimal.size() - 100) +
                                                   "Desc " + std::string(kTicLineRoom - 5, 'y') +
                                                   "Area CUT\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestContext t;
    t.Write("in.tic", c.text);
    TicRecord parsed = ParseTic(c.text), read = ReadTic(t.ctx.disk, t.Path("in.tic"));
    EXPECT_TRUE(parsed == read) << Dump(parsed) << "read from the file:\n" << Dump(read);
  }
  // The edge cases do reach the fields they aim at.
  EXPECT_EQ(ParseTic(cases[4].text).desc, std::vector<std::string>{"seen"});
  EXPECT_EQ(ParseTic(cases[10].text).area, "EDGE");
  EXPECT_EQ(ParseTic(cases[11].text).area, "NEWS");
  EXPECT_EQ(ParseTic(cases[12].text).area, "NEWS");
  EXPECT_EQ(ParseTic(cases[13].text).area, "NEWS");  // the tail of a cut line is skipped
}

}  // namespace
}  // namespace quvix
