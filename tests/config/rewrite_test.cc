// Tests of the link and area file writers: the exact layout, the round trip through the
// readers over generated tables, and how the old file is replaced.
#include "quvix/config/rewrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "quvix/config/area_file.h"
#include "quvix/config/link_file.h"
#include "quvix/foundation/text.h"
#include "tests/config/config_env.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/station.h"

namespace quvix {
namespace {

using testing::ConfigEnv;
using testing::Crlf;
using testing::FatalOf;

// Puts the three fixed header lines in front of the expected records and joins everything with
// Crlf. Each record passed in ends with an empty string, which stands for the blank line after its
// closing brace. An empty list gives the header alone, which is what an empty table must format
// to.
std::string FileOf(std::vector<std::string> blocks) {
  std::vector<std::string> lines = {
      "// Quvix Tic", "// ~~~~~~~~ ~~~ ~~~ ~~~~~~~ ~~ ~~~~~ ~~~~~ ~~~~~~~~~~~~~~~~~~~", ""};
  lines.insert(lines.end(), blocks.begin(), blocks.end());
  return Crlf(lines);
}

// Sets just the address, AKA and one group and leaves the rest at the LinkRecord defaults, so a
// test that changes one field sees just that field's effect on the output.
LinkRecord BasicLink(const std::string& address) {
  LinkRecord l;
  l.Link = address;
  l.Aka = "2:5020/1";
  l.Group = {"A"};
  return l;
}

// An area with Passthrough on and no Path. Tests that want a stored area must set Path and clear
// Passthrough together, as the full record in the layout test does.
AreaRecord BasicArea(const std::string& tag) {
  AreaRecord a;
  a.Tag = tag;
  a.Aka = "2:5020/1";
  a.Group = "A";
  a.Link = {"2:5020/10"};
  a.Passthrough = true;
  return a;
}

// Compares whole files as text, so the order of the lines, their indentation, the quoting and the
// left out lines are all fixed here. A change to the writer's layout has to be made in these
// tables too.
TEST(FormatLinksTest, Layout) {
  struct Case {
    const char* what;
    LinkRecord link;
    std::vector<std::string> lines;
  };
  // Moves almost every setting off its default so that the optional lines show up.
  // OldCheckSendMessage is left alone but still gets a line, because a positive OldCheckDays
  // brings out the whole idle check group.
  LinkRecord bso = BasicLink("2:5020/20.1");
  bso.Group = {"A", "B b"};
  bso.Password = "se cret";
  bso.Status = LinkStatus::kPassive;
  bso.Path = "auto/";
  bso.OutboundMode = OutboundModeType::kBso;
  bso.BoxFlavour = BoxFlavourType::kHold;  // no effect for a BSO link: left out
  bso.BSOFlavour = BsoFlavourType::kCrash;
  bso.TestCRC32 = false;
  bso.Security = 5;
  bso.DefaultReadSecurity = 3;
  bso.DefaultWriteSecurity = 4;
  bso.AutoCreate = true;
  bso.AutoCreateGroup = "NEW";
  bso.OverWriteFiles = true;
  bso.LFile = true;
  bso.OldCheckDays = 30;
  bso.OldCheckSetPassive = true;
  bso.OldCheckTemplate = "tpl/idle.tpl";
  bso.ForwardRequests = true;
  bso.ForwardFechoList = "up.lst";
  bso.ForwardRobot = "FileFix";
  bso.ForwardPassword = "uppw";

  // The reverse of the record above: settings are filled in while the switch they depend on is
  // off. With OldCheckDays at 0, not even the OldCheckDays line is written.
  LinkRecord idle_off = BasicLink("2:5020/30");
  idle_off.OutboundMode = OutboundModeType::kBox;
  idle_off.BoxFlavour = BoxFlavourType::kHold;
  idle_off.BSOFlavour = BsoFlavourType::kImmediate;  // no effect for a box link
  idle_off.AutoCreateGroup = "NEW";                  // no effect without AutoCreate
  idle_off.OldCheckDays = 0;                         // the idle check is off: all left out
  idle_off.OldCheckSetPassive = true;
  idle_off.OldCheckSendMessage = true;
  idle_off.OldCheckTemplate = "tpl/idle.tpl";
  // Written although ForwardRequests is off: the forward settings do not depend on that switch,
  // unlike the idle check and AutoCreateGroup lines.
  idle_off.ForwardPassword = "only this one";

  // A robot set to NULL differs from the default robot: it is written back as NULL.
  LinkRecord no_robot = BasicLink("2:5020/40");
  // The default robot gets no line at all, so an unset robot needs an explicit NULL. Without it
  // the reader would put the default robot back.
  no_robot.ForwardRobot.reset();

  const Case cases[] = {
      {"defaults",
       BasicLink("2:5020/10"),
       {"Link 2:5020/10", " {", "  AKA 2:5020/1", "  Group \"A\"", "  Password \"\"",
        "  Status Active", "  OutboundMode LBox", "  BoxFlavour Direct", "  TestCRC32 Yes",
        "  AutoCreate No", " }", ""}},
      {"every line",
       bso,
       {"Link 2:5020/20.1",
        " {",
        "  AKA 2:5020/1",
        "  Group \"A\"",
        "  Group \"B b\"",
        "  Password \"se cret\"",
        "  Status Passive",
        "  Path \"auto/\"",
        "  OutboundMode BSO",
        "  BSOFlavour Crash",
        " TestCrc32 No",
        "  Security5",
        "  DefaultReadSecurity 3",
        "  DefaultWriteSecurity 4",
        "  AutoCreate Yes",
        "  AutoCreateGroup \"NEW\"",
        "  OverWriteFiles Yes",
        "  LFile Yes",
        "  OldCheckDays 30",
        "  OldCheckSetPassive Yes",
        "  OldCheckSendMessage No",
        "  OldCheckTemplate \"idle.tpl\"",
        "  ForwardRequests Yes",
        "  ForwardFechoList \"up.lst\"",
        "  ForwardRobot \"FileFix\"",
        "  ForwardPassword \"uppw\"",
        " }",
        ""}},
      {"settings without effect",
       idle_off,
       {"Link 2:5020/30", " {", "  AKA 2:5020/1", "  Group \"A\"", "  Password \"\"",
        "  Status Active", "  OutboundMode Box", "  BoxFlavour Hold", "  TestCRC32 Yes",
        "  AutoCreate No", "  ForwardPassword \"only this one\"", " }", ""}},
      {"robot unset",
       no_robot,
       {"Link 2:5020/40", " {", "  AKA 2:5020/1", "  Group \"A\"", "  Password \"\"",
        "  Status Active", "  OutboundMode LBox", "  BoxFlavour Direct", "  TestCRC32 Yes",
        "  AutoCreate No", "  ForwardRobot \"NULL\"", " }", ""}},
  };
  // Each case gets its own Config holding a single link, so one record cannot influence the text
  // of another.
  for (const Case& c : cases) {
    Config config;
    // The writer takes this directory off the front of OldCheckTemplate: "tpl/idle.tpl" in the
    // record becomes "idle.tpl" in the file.
    config.main.TEMPLATEDIR = "tpl/";
    config.links = {c.link};
    EXPECT_EQ(FormatLinks(config), FileOf(c.lines)) << c.what;
  }
}

// Two records in one table check the order of the lines, the blank line between records and which
// lines an area may go without.
TEST(FormatAreasTest, Layout) {
  AreaRecord full = BasicArea("OWN.FILES");
  full.Aka = "2:5020/1.7";
  // The inner quotes are expected in the file as they are, with no escaping, so the line holds
  // four quote characters.
  full.Description = "Own \"best\" files";
  full.Path = "files/own/";
  full.Passthrough = false;
  full.Group = "G g";
  full.ReadSecurity = 2;
  full.WriteSecurity = 3;
  full.Replace = true;
  // These two addresses stand in Link as well. The writer repeats them: first all the ReadOnly
  // lines, then all the Link lines, each list in its own order.
  full.ReadOnly = {"2:5020/11", "2:5020/12"};
  full.Link = {"2:5020/10", "2:5020/11", "2:5020/12"};
  Config config;
  // The second area has no Description set and Replace off: it shows the stock description text
  // and has no Replace line.
  config.areas = {full, BasicArea("PASS.FILES")};
  EXPECT_EQ(FormatAreas(config),
            FileOf({"FileArea \"OWN.FILES\"", " {", "  AKA 2:5020/1.7",
                    "  Description \"Own \"best\" files\"", "  Path \"files/own/\"",
                    "  Group \"G g\"", "  ReadSecurity 2", "  WriteSecurity 3", "  Replace Yes",
                    "  ReadOnly 2:5020/11", "  ReadOnly 2:5020/12", "  Link 2:5020/10",
                    "  Link 2:5020/11", "  Link 2:5020/12", " }", "",
                    // Passthrough, no securities: no Path and no security lines.
                    "FileArea \"PASS.FILES\"", " {", "  AKA 2:5020/1",
                    "  Description \"no description for this area\"", "  Group \"A\"",
                    "  Link 2:5020/10", " }", ""}));
  // An empty table still gives a valid file made of the header, not an empty string.
  config.areas.clear();
  EXPECT_EQ(FormatAreas(config), FileOf({}));
}

// --- Round trip over generated tables. ---

// Every field of a record, for comparisons that show what differs.
std::string Describe(const LinkRecord& l) {
  // Flattens the record into one string, so a failed EXPECT_EQ prints every field of both sides.
  // Enums and flags appear as numbers. A field added to LinkRecord must be added here, or the
  // round trip will not notice its loss.
  std::string s = "Link=" + l.Link + " Aka=" + l.Aka +
                  " AutoCreateGroup=" + SettingText(l.AutoCreateGroup) + " Group=";
  // The brackets keep the list boundaries visible: the groups "A" and "B" give [A][B], while a
  // single group "AB" gives [AB].
  for (const std::string& g : l.Group) s += "[" + g + "]";
  s += " Password=" + l.Password + " Path=" + SettingText(l.Path);
  s += " OutboundMode=" + std::to_string(static_cast<int>(l.OutboundMode));
  s += " BoxFlavour=" + std::to_string(static_cast<int>(l.BoxFlavour));
  s += " AutoCreate=" + std::to_string(l.AutoCreate) + " TestCRC32=" + std::to_string(l.TestCRC32);
  s += " Status=" + std::to_string(static_cast<int>(l.Status));
  s += " OldCheckDays=" + std::to_string(l.OldCheckDays) +
       " OldCheckSetPassive=" + std::to_string(l.OldCheckSetPassive) +
       " OldCheckSendMessage=" + std::to_string(l.OldCheckSendMessage) +
       " OldCheckTemplate=" + SettingText(l.OldCheckTemplate);
  s += " Security=" + std::to_string(l.Security) +
       " DefaultReadSecurity=" + std::to_string(l.DefaultReadSecurity) +
       " DefaultWriteSecurity=" + std::to_string(l.DefaultWriteSecurity);
  s += " OverWriteFiles=" + std::to_string(l.OverWriteFiles) + " LFile=" + std::to_string(l.LFile) +
       " BSOFlavour=" + std::to_string(static_cast<int>(l.BSOFlavour));
  s += " ForwardFechoList=" + SettingText(l.ForwardFechoList) +
       " ForwardRequests=" + std::to_string(l.ForwardRequests) +
       " ForwardRobot=" + SettingText(l.ForwardRobot) +
       " ForwardPassword=" + SettingText(l.ForwardPassword);
  return s;
}

// The same for areas. ReadOnly and Link are kept in order and with duplicates, so a reader that
// sorted or merged them would fail the comparison.
std::string Describe(const AreaRecord& a) {
  std::string s = "Tag=" + a.Tag + " Aka=" + a.Aka + " Path=" + SettingText(a.Path) +
                  " Group=" + a.Group + " Description=" + a.Description + " ReadOnly=";
  for (const std::string& e : a.ReadOnly) s += "[" + e + "]";
  s += " Link=";
  for (const std::string& e : a.Link) s += "[" + e + "]";
  s += " ReadSecurity=" + std::to_string(a.ReadSecurity) +
       " WriteSecurity=" + std::to_string(a.WriteSecurity) +
       " Passthrough=" + std::to_string(a.Passthrough) + " Replace=" + std::to_string(a.Replace);
  return s;
}

// What the readers must give back: the record with the settings that have no effect in its
// state (and are therefore not written) at the reader's defaults.
LinkRecord Expected(LinkRecord l) {
  // A default constructed record stands for the reader's defaults, so this function follows when a
  // default in LinkRecord changes.
  const LinkRecord d;
  // Just one of the two flavours is written, depending on the outbound mode, so the other one
  // cannot survive the round trip.
  if (l.OutboundMode == OutboundModeType::kBso) {
    l.BoxFlavour = d.BoxFlavour;
  } else {
    l.BSOFlavour = d.BSOFlavour;
  }
  if (!l.AutoCreate) l.AutoCreateGroup = d.AutoCreateGroup;
  // Zero and negative days both mean the check is off. A record with -4 days and a template comes
  // back with the default days and no trace of its template.
  if (l.OldCheckDays <= 0) {
    l.OldCheckDays = d.OldCheckDays;
    l.OldCheckSetPassive = d.OldCheckSetPassive;
    l.OldCheckSendMessage = d.OldCheckSendMessage;
    l.OldCheckTemplate = d.OldCheckTemplate;
  }
  return l;
}

// Random records within what the readers accept, values up to their full room.
class Generator {
 public:
  // All randomness comes from this seed, so a failing seed named in a test message can be run
  // again with the same build to get the same records.
  explicit Generator(unsigned seed) : rng_(seed) {}

  // Both ends are included.
  int Number(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // The draw runs from 1 to 100, so 0 is never true and 100 always is.
  bool Chance(int percent) { return Number(1, 100) <= percent; }

  // Any byte a line can carry: everything but LF, Ctrl-Z and NUL, quotes and blanks included.
  std::string Text(size_t room) {
    // One text in five fills its field completely, because the length limits are where a writer
    // and a reader most easily disagree. The others have a random length that may be 0.
    size_t n = Chance(20) ? room : static_cast<size_t>(Number(0, static_cast<int>(room)));
    std::string s;
    while (s.size() < n) {
      // Mostly printable characters, with raw bytes mixed in. Starting at 1 keeps NUL out, and the
      // next line draws again for LF and Ctrl-Z, so the text still reaches its length n.
      char c = static_cast<char>(Chance(70) ? Number(' ', '~') : Number(1, 255));
      if (c == '\n' || c == '\x1a') continue;
      s += c;
    }
    // "NULL" in any case is "not set" and keeps no spelling; the generator avoids it.
    if (IsNull(s)) s[0] = 'x';
    // A random "null" has become "xull" by now, so the result is an ordinary text of unchanged
    // length.
    return s;
  }
  // For settings that must hold a real value: an empty draw becomes "v".
  std::string NonNullText(size_t room) {
    std::string s = Text(room);
    return IsNull(s) || s.empty() ? "v" : s;
  }
  // A relative directory name below the current one, ending in "/": readers create it.
  std::string Dir(size_t room) {
    static const char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-";
    // The slash added at the end counts towards the limit, so the name itself gets at most room -
    // 1 characters and the result at most room.
    size_t n = static_cast<size_t>(Number(1, static_cast<int>(Chance(10) ? room - 1 : 12)));
    // The fixed first letter keeps the name from starting with a blank or a dash, which the
    // character set allows later on.
    std::string s = "d";
    while (s.size() < n) s += kChars[Number(0, sizeof kChars - 2)];
    return s + "/";
  }
  // The zone starts at 1, net and node may be 0. A point of 0 is possible and is spelled out as
  // ".0"; since the round trip compares text, that spelling has to survive.
  std::string Address() {
    std::string a = std::to_string(Number(1, 32767)) + ":" + std::to_string(Number(0, 32767)) +
                    "/" + std::to_string(Number(0, 32767));
    if (Chance(40)) a += "." + std::to_string(Number(0, 32767));
    return a;
  }
  // Picks the kind of number first and then its value, so that zero, negative, one digit and very
  // large levels are equally frequent. A plain draw over the whole range would hardly ever give
  // the small ones.
  int Security() {
    switch (Number(0, 3)) {
      case 0:
        return 0;
      case 1:
        return Number(-9, -1);
      case 2:
        return Number(1, 9);
      default:
        return Number(10, 1000000000);
    }
  }

  // Builds a link that the reader accepts, so some settings are drawn only when the ones they need
  // are present. Settings that merely have no effect are left in on purpose; Expected() resets
  // those.
  LinkRecord Link(const std::string& template_dir) {
    LinkRecord l;
    l.Link = Address();
    l.Aka = Address();
    // One link in twenty has the largest permitted number of groups.
    int groups = Chance(5) ? static_cast<int>(kMaxLinkGroups) : Number(1, 4);
    for (int i = 0; i < groups; ++i) l.Group.push_back(Text(kLinkGroupChars));
    l.Password = Text(kLinkPasswordChars);
    if (Chance(50)) l.Path = Dir(kLinkPathChars);
    l.OutboundMode = static_cast<OutboundModeType>(Number(0, 2));
    l.BoxFlavour = static_cast<BoxFlavourType>(Number(0, 1));
    l.BSOFlavour = static_cast<BsoFlavourType>(Number(0, 4));
    l.TestCRC32 = Chance(50);
    l.Status = static_cast<LinkStatus>(Number(0, 1));
    l.Security = Security();
    l.DefaultReadSecurity = Security();
    l.DefaultWriteSecurity = Security();
    // Automatic creation is generated only for links that have a Path, and the next line makes
    // sure it then has a group. In the other cases a leftover group appears 30 percent of the
    // time, to be dropped by the writer.
    l.AutoCreate = l.Path && Chance(50);
    if (l.AutoCreate || Chance(30)) l.AutoCreateGroup = NonNullText(kAutoCreateGroupChars);
    l.OverWriteFiles = Chance(50);
    l.LFile = Chance(50);
    // Covers the check switched off by 0 and by a negative number, ordinary periods, and the
    // largest 32-bit value, which must not overflow on the way through the text.
    static const int kDays[] = {0, 1, 30, 7, 12, -4, 2147483647};
    l.OldCheckDays = kDays[Number(0, 6)];
    l.OldCheckSetPassive = Chance(50);
    if (Chance(60)) {
      // The directory is part of the stored value, so its length is taken off the room: directory
      // and name together stay within kOldCheckTemplateChars.
      l.OldCheckTemplate = template_dir + NonNullText(kOldCheckTemplateChars - template_dir.size());
    }
    // Sending a message is only generated together with a template to send.
    l.OldCheckSendMessage = l.OldCheckTemplate && Chance(50);
    if (Chance(40)) l.ForwardFechoList = NonNullText(kForwardFechoListChars);
    // About 40 percent of the links get a random robot and about 6 percent (a tenth of the rest)
    // have it unset. The others keep the default robot, which is not written.
    if (Chance(40)) {
      l.ForwardRobot = Text(kForwardRobotChars);
    } else if (Chance(10)) {
      l.ForwardRobot.reset();  // written as NULL, read back as unset
    }
    if (Chance(40)) l.ForwardPassword = NonNullText(kForwardPasswordChars);
    // Forwarding is switched on only when list, robot and password are all there. The robot counts
    // as present when it was left at its default.
    l.ForwardRequests = l.ForwardFechoList && l.ForwardRobot && l.ForwardPassword && Chance(60);
    return l;
  }

  // Yields areas without settings that lack effect, so the test can compare them directly, with no
  // counterpart to Expected().
  AreaRecord Area() {
    AreaRecord a;
    a.Tag = Text(kAreaTagChars);
    a.Aka = Address();
    a.Description = Text(kAreaDescriptionChars);
    if (Chance(60)) a.Path = Dir(kAreaPathChars);
    // Passthrough and Path exclude each other: an area either has a directory or passes its files
    // through.
    a.Passthrough = !a.Path;
    a.Group = NonNullText(kAreaGroupChars);
    a.ReadSecurity = Security();
    a.WriteSecurity = Security();
    a.Replace = Chance(30);
    // ReadOnly may be empty, while there is at least one Link. Both lists sometimes reach
    // kMaxAreaLinks, each drawn independently of the other.
    int read_only = Chance(5) ? static_cast<int>(kMaxAreaLinks) : Number(0, 3);
    for (int i = 0; i < read_only; ++i) a.ReadOnly.push_back(Address());
    int links = Chance(5) ? static_cast<int>(kMaxAreaLinks) : Number(1, 5);
    for (int i = 0; i < links; ++i) a.Link.push_back(Address());
    return a;
  }

 private:
  std::mt19937 rng_;
};

// Formats random tables, reads them back, compares record by record and then formats the result
// again. The second pass shows that the text is stable, which the comparison of records alone
// would not prove.
TEST(RewriteRoundTripTest, GeneratedTablesReadBackTheSame) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    Generator gen(seed);
    Config written;
    written.main.TEMPLATEDIR = "tpl/";
    // Seed 1 fills the link table to its limit and seed 2 the area table. The other draws range
    // from 0 to 12, so empty tables can come up too.
    size_t links = seed == 1 ? kMaxLinks : static_cast<size_t>(gen.Number(0, 12));
    size_t areas = seed == 2 ? kMaxAreas : static_cast<size_t>(gen.Number(0, 12));
    for (size_t i = 0; i < links; ++i) written.links.push_back(gen.Link("tpl/"));
    for (size_t i = 0; i < areas; ++i) written.areas.push_back(gen.Area());
    const std::string link_text = FormatLinks(written);
    const std::string area_text = FormatAreas(written);

    // A new environment for every seed, so that no records or files are left over from the one
    // before.
    ConfigEnv env;
    env.Write("links.ctl", link_text);
    env.Write("areas.ctl", area_text);
    // The readers report bad input as a fatal error; FatalOf turns that into a text that can be
    // compared. Stopping here avoids a flood of follow-up failures from half filled tables.
    ASSERT_EQ(FatalOf([&] {
                ReadLinkFile(env.ctx, "links.ctl");
                ReadAreaFile(env.ctx, "areas.ctl");
              }),
              "no error")
        << "seed " << seed;
    // The template directory is added again once the main file is read.
    for (LinkRecord& l : env.config.links) {
      if (l.OldCheckTemplate) l.OldCheckTemplate = "tpl/" + *l.OldCheckTemplate;
    }
    // These have to be ASSERTs: the loops below index the tables that were read by the size of the
    // written ones.
    ASSERT_EQ(env.config.links.size(), written.links.size()) << "seed " << seed;
    ASSERT_EQ(env.config.areas.size(), written.areas.size()) << "seed " << seed;
    for (size_t i = 0; i < written.links.size(); ++i) {
      EXPECT_EQ(Describe(env.config.links[i]), Describe(Expected(written.links[i])))
          << "seed " << seed << " link " << i;
    }
    for (size_t i = 0; i < written.areas.size(); ++i) {
      EXPECT_EQ(Describe(env.config.areas[i]), Describe(written.areas[i]))
          << "seed " << seed << " area " << i;
    }
    // Writing what was read gives the same files again.
    env.config.main.TEMPLATEDIR = "tpl/";
    // The first text came from records that still held settings without effect, this one from
    // records without them. Equal texts confirm that such settings leave no trace in the file.
    EXPECT_EQ(FormatLinks(env.config), link_text) << "seed " << seed;
    EXPECT_EQ(FormatAreas(env.config), area_text) << "seed " << seed;
  }
}

// --- Replacing the file on disk. ---

// A disk that can also fail the writing of the content of temporary files ("*.$$$"), and notes
// the permission bits such a file had when its first byte was written.
class WatchedDisk : public testing::FaultyDisk {
 public:
  // The step of writing a temporary file that goes wrong. Opening, renaming and the like are left
  // to the counter of FaultyDisk.
  enum class Fault { kNone, kWrite, kSync, kClose };
  explicit WatchedDisk(Disk& base) : FaultyDisk(base) {}

  Fault fault = Fault::kNone;
  // Overwritten by each temporary file that is written to, so a test has to look at it before the
  // next file is replaced.
  unsigned mode_at_first_write = 0;

  // Wraps just the files with "$$$" in their name. Others, such as the log, come back unwrapped,
  // so a fault set here cannot disturb them.
  std::unique_ptr<OutputFile> OpenWrite(const std::string& p, WriteMode m, Status* e) override {
    std::unique_ptr<OutputFile> file = FaultyDisk::OpenWrite(p, m, e);
    if (!file || p.find("$$$") == std::string::npos) return file;
    return std::make_unique<Watched>(*this, p, std::move(file));
  }

 private:
  // Passes everything on to the real file, except the step chosen by the disk's fault. It refers
  // to the disk and reads the fault on each call, so the disk must outlive the file.
  class Watched : public OutputFile {
   public:
    Watched(WatchedDisk& disk, std::string path, std::unique_ptr<OutputFile> file)
        : disk_(disk), path_(std::move(path)), file_(std::move(file)) {}
    Status Write(std::string_view data) override {
      // Looks before any byte is passed on, so the mode noted is the one the file had while still
      // empty. Tightening the mode only after writing would therefore be caught.
      if (first_) {
        FileInfo info;
        if (disk_.base().Stat(path_, &info)) disk_.mode_at_first_write = info.mode;
        first_ = false;
      }
      // Behaves like a disk that fills up: half of the data really reaches the file before the
      // error is returned. The caller is left with a partial temporary file that must not replace
      // the old one.
      if (disk_.fault == Fault::kWrite) {
        (void)file_->Write(data.substr(0, data.size() / 2));
        return Status::Error("no space left", ENOSPC);
      }
      return file_->Write(data);
    }
    Status Sync() override {
      return disk_.fault == Fault::kSync ? Status::Error("sync failed", EIO) : file_->Sync();
    }
    // The real file is closed even when a failure is reported, so the descriptor is released in
    // either case.
    Status Close() override {
      Status s = file_->Close();
      return disk_.fault == Fault::kClose ? Status::Error("close failed", EIO) : s;
    }

   private:
    WatchedDisk& disk_;
    std::string path_;
    std::unique_ptr<OutputFile> file_;
    bool first_ = true;
  };
};

// Keeps the permission bits and drops the file type. A missing file gives 0, which differs from
// every mode the tests expect.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Gives each test a station with one link, one area and an open log, working on the real file
// system through the watched disk.
class ReplaceTest : public ::testing::Test {
 protected:
  ReplaceTest() : disk_(PosixDisk()), env_(disk_) {
    env_.config.main.HOMEDIR = env_.dir;
    env_.config.main.NETMAILIN = env_.dir + "netmail/";
    std::filesystem::create_directory(*env_.config.main.NETMAILIN);
    env_.config.links = {BasicLink("2:5020/10")};
    env_.config.areas = {BasicArea("PASS.FILES")};
    env_.log.Configure("all", false);
    (void)env_.log.Open(env_.Path("quvix.log"));
  }
  // Closes the log before reading it. A test that wants to read later messages has to open it
  // again, as the loop over the failures does.
  std::string LogText() {
    env_.log.Close();
    return env_.Read("quvix.log");
  }

  // Must stay in front of env_, which is constructed with it: members are built in the order they
  // are declared and destroyed in reverse.
  WatchedDisk disk_;
  ConfigEnv env_;
  const std::string old_ = "old links\r\n";
};

// The tables are written into the directory given, whatever the working directory is.
TEST_F(ReplaceTest, WritesIntoTheGivenHome) {
  // A directory other than the station's own, so that files written to the wrong place show up in
  // the checks at the end.
  const std::string home = env_.dir + "home/";
  std::filesystem::create_directory(home);
  env_.Write("home/links.ctl", old_);
  env_.Write("home/areas.ctl", "old areas\r\n");
  ::chmod((home + "links.ctl").c_str(), 0600);
  ::chmod((home + "areas.ctl").c_str(), 0640);
  WriteLinks(env_.ctx, home);
  // Checked between the two calls, because WriteAreas notes the mode of its own temporary file in
  // the same field.
  EXPECT_EQ(disk_.mode_at_first_write, 0600u);  // never readable by others, not for a moment
  WriteAreas(env_.ctx, home);

  EXPECT_EQ(env_.Read("home/links.ctl"), FormatLinks(env_.config));
  EXPECT_EQ(env_.Read("home/links.bak"), old_);
  // The two old files were given different modes, so this and the 0640 below show that each new
  // file takes the mode of the file it replaces.
  EXPECT_EQ(ModeOf(home + "links.ctl"), 0600u);
  EXPECT_EQ(env_.Read("home/areas.ctl"), FormatAreas(env_.config));
  EXPECT_EQ(env_.Read("home/areas.bak"), "old areas\r\n");
  EXPECT_EQ(ModeOf(home + "areas.ctl"), 0640u);
  // The temporary file must be gone after success as well, having become the new file.
  EXPECT_FALSE(env_.Exists("home/links.$$$"));
  EXPECT_FALSE(env_.Exists("home/areas.$$$"));
  EXPECT_FALSE(env_.Exists("links.ctl"));
  EXPECT_FALSE(env_.Exists("areas.ctl"));
  std::string log = LogText();
  EXPECT_NE(log.find("QUVX  (WriteLinks)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("QUVX  (WriteAreas)\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("\n!"), std::string::npos) << log;

  // Twice in a row: the same file, and the backup is now the first rewrite.
  WriteLinks(env_.ctx, home);
  // The tables have not changed in between, so file and backup are now equal and the old content
  // is gone: a single generation is kept.
  EXPECT_EQ(env_.Read("home/links.ctl"), FormatLinks(env_.config));
  EXPECT_EQ(env_.Read("home/links.bak"), FormatLinks(env_.config));
}

TEST_F(ReplaceTest, WithoutBackup) {
  env_.config.main.BACKUPLINKS = false;
  env_.Write("links.ctl", old_);
  env_.Write("links.bak", "an older backup\r\n");
  WriteLinks(env_.ctx, env_.dir);
  EXPECT_EQ(env_.Read("links.ctl"), FormatLinks(env_.config));
  EXPECT_EQ(env_.Read("links.bak"), "an older backup\r\n");  // neither removed nor replaced

  // The first file of a station: nothing to keep.
  env_.config.main.BACKUPAREAS = true;
  // Backups are on, but there is no old areas.ctl. The write must succeed all the same and must
  // not make up a backup.
  WriteAreas(env_.ctx, env_.dir);
  EXPECT_EQ(env_.Read("areas.ctl"), FormatAreas(env_.config));
  EXPECT_FALSE(env_.Exists("areas.bak"));
}

// Every step that can fail, failed in turn: the call either reports the failure and leaves
// the old file exactly as it was, or completes; the file is never missing.
TEST_F(ReplaceTest, AFailureLeavesTheOldFile) {
  const std::string fresh = FormatLinks(env_.config);
  // Uses either fail_at or fault; the other one stays at 0 or kNone.
  struct Run {
    bool backup;
    int fail_at;  // the n-th changing disk operation fails
    WatchedDisk::Fault fault;
  };
  // Gives 18 runs: six positions for the failing operation and three faults of the temporary file,
  // each with and without a backup.
  std::vector<Run> runs;
  for (bool backup : {true, false}) {
    for (int n = 1; n <= 6; ++n) runs.push_back({backup, n, WatchedDisk::Fault::kNone});
    for (auto f :
         {WatchedDisk::Fault::kWrite, WatchedDisk::Fault::kSync, WatchedDisk::Fault::kClose}) {
      runs.push_back({backup, 0, f});
    }
  }
  for (const Run& run : runs) {
    SCOPED_TRACE("backup " + std::to_string(run.backup) + " fail_at " +
                 std::to_string(run.fail_at) + " fault " +
                 std::to_string(static_cast<int>(run.fault)));
    // A failed rename can leave the backup a hard link of the file: start from separate ones.
    std::filesystem::remove(env_.Path("links.ctl"));
    std::filesystem::remove(env_.Path("links.bak"));
    // Both files are set up before any fault is armed, so the preparation itself cannot fail.
    env_.Write("links.ctl", old_);
    env_.Write("links.bak", "older\r\n");
    ::chmod(env_.Path("links.ctl").c_str(), 0600);
    // Starts a new log for each run, so that an error from an earlier run cannot satisfy or spoil
    // the checks below.
    std::filesystem::remove(env_.Path("quvix.log"));
    (void)env_.log.Open(env_.Path("quvix.log"));
    disk_.FailAt(run.fail_at);
    disk_.fault = run.fault;
    bool ok = ReplaceConfigFile(env_.ctx, env_.dir, kLinkFileNames,
                                run.backup ? OldFile::kKeepAsBackup : OldFile::kDrop, fresh);
    // Tells whether the fault could have struck at all. If a run makes only four changes, fail_at
    // 5 gives 4 >= 5, which is false, and the call then has to succeed.
    bool tripped = run.fault != WatchedDisk::Fault::kNone || disk_.changes() >= run.fail_at;
    // Disarmed before the checks, so that they and the next run's setup work on a disk without
    // faults.
    disk_.FailAt(0);
    disk_.fault = WatchedDisk::Fault::kNone;
    std::string log = LogText();
    ASSERT_TRUE(env_.Exists("links.ctl"));
    EXPECT_EQ(ModeOf(env_.Path("links.ctl")), 0600u);
    // A temporary file that could not be written, synced or closed completely is never used.
    if (run.fault != WatchedDisk::Fault::kNone) {
      EXPECT_FALSE(ok);
    }
    // The content of links.bak is not checked after a failure, since the backup step may already
    // have been carried out by then.
    if (!ok) {
      // A failure without a fault is an error. The reverse is allowed: a call may get over a
      // failed operation, but then it must meet all the conditions of success below.
      EXPECT_TRUE(tripped);
      EXPECT_EQ(env_.Read("links.ctl"), old_);
      EXPECT_FALSE(env_.Exists("links.$$$"));
      EXPECT_NE(log.find("! "), std::string::npos) << log;
      EXPECT_NE(log.find("links.ctl"), std::string::npos) << log;
    } else {
      EXPECT_EQ(env_.Read("links.ctl"), fresh);
      // With a backup the previous content replaces the older one; without, the existing backup
      // stays untouched.
      EXPECT_EQ(env_.Read("links.bak"), run.backup ? old_ : "older\r\n");
      EXPECT_EQ(log.find("! "), std::string::npos) << log;
    }
  }
}

}  // namespace
}  // namespace quvix
