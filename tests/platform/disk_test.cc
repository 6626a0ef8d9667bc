#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "quvix/platform/line_reader.h"
#include "quvix/platform/platform.h"
#include "quvix/platform/posix_disk.h"
#include "tests/support/station.h"

namespace quvix {
namespace {

using testing::Station;

TEST(DosMask, MatchesIgnoringCaseWithDosRules) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"a1b2c3d4.TIC", "*.tic", true},
      {"file.zip", "*.TIC", false},
      {"README", "*.*", true},
      {"README", "*", true},
      {"x.tic.bak", "*.tic", false},
      {"AB.TXT", "?B.*", true},
      {"B.TXT", "?B.*", false},
      {"", "*", true},
      {"abc", "a*c", true},
      {"abc", "a*d", false},
      {"a.b.c", "*.c", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DosMaskMatch(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

TEST(DosMask, ListingOrderIgnoresCaseWithTiesInByteOrder) {
  EXPECT_TRUE(ListingLess("a", "B"));
  EXPECT_TRUE(ListingLess("B", "c"));
  EXPECT_TRUE(ListingLess("ABC", "abc"));  // tie ignoring case: byte order
  EXPECT_TRUE(ListingLess("ab", "ABC"));
  EXPECT_FALSE(ListingLess("abc", "abc"));
}

class DiskTest : public ::testing::Test {
 protected:
  Station st;
  Disk& disk = PosixDisk();
};

TEST_F(DiskTest, ResolvesNamesIgnoringCase) {
  st.Write("in/FILE.ZIP", "x");
  st.Write("AREAS.CTL", "one\n");
  EXPECT_EQ(disk.Resolve(st.Path("in/file.zip")), st.Path("in/FILE.ZIP"));
  EXPECT_EQ(disk.Resolve(st.Path("in/FILE.ZIP")), st.Path("in/FILE.ZIP"));
  EXPECT_EQ(disk.Resolve(st.Path("in/missing.zip")), st.Path("in/missing.zip"));
  EXPECT_EQ(disk.Resolve(st.Path("IN/")), st.Path("in/"));
  // Appending to "areas.ctl" extends an existing AREAS.CTL.
  auto f = disk.OpenWrite(st.Path("areas.ctl"), WriteMode::kAppend);
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->Write("two\n").ok());
  ASSERT_TRUE(f->Close().ok());
  EXPECT_EQ(st.Read("AREAS.CTL"), "one\ntwo\n");
  EXPECT_FALSE(st.Exists("areas.ctl"));
}

// Case-variant lookups are answered from a remembered listing: it must follow the changes
// made through the disk and those made by other programs.
TEST_F(DiskTest, CaseLookupsFollowEveryChange) {
  auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
  auto other_program = [&](const std::function<void()>& change) {
    settle();  // past the file system's clock tick, as a change by a peer would be
    change();
  };
  auto resolved = [&](const std::string& rel) {
    std::string r = disk.Resolve(st.Path(rel));
    return r.substr(st.dir().size());
  };
  st.Write("d/keep", "");
  EXPECT_EQ(resolved("d/file.zip"), "d/file.zip");

  other_program([&] { st.Write("d/FILE.ZIP", "x"); });
  EXPECT_EQ(resolved("d/file.zip"), "d/FILE.ZIP");
  ASSERT_TRUE(disk.Rename(st.Path("d/file.zip"), st.Path("d/Other.zip")).ok());
  EXPECT_EQ(resolved("d/file.zip"), "d/file.zip");
  EXPECT_EQ(resolved("d/OTHER.ZIP"), "d/Other.zip");

  ASSERT_NE(disk.OpenWrite(st.Path("d/New.tic"), WriteMode::kExclusive), nullptr);
  ASSERT_TRUE(disk.CopyFile(st.Path("d/other.zip"), st.Path("d/Copy.zip"), false).ok());
  ASSERT_TRUE(disk.HardLink(st.Path("d/other.zip"), st.Path("d/Link.zip")).ok());
  ASSERT_TRUE(disk.MakeDir(st.Path("d/Sub")).ok());
  ASSERT_TRUE(disk.RenameNoReplace(st.Path("d/copy.zip"), st.Path("d/Moved.zip")).ok());
  EXPECT_EQ(resolved("d/NEW.TIC"), "d/New.tic");
  EXPECT_EQ(resolved("d/COPY.ZIP"), "d/COPY.ZIP");
  EXPECT_EQ(resolved("d/LINK.ZIP"), "d/Link.zip");
  EXPECT_EQ(resolved("d/SUB/"), "d/Sub/");
  EXPECT_EQ(resolved("d/moved.ZIP"), "d/Moved.zip");

  // Two variants: the first in listing order, then the other once it is gone.
  other_program([&] {
    st.Write("d/b.TXT", "");
    st.Write("d/B.txt", "");
  });
  EXPECT_EQ(resolved("d/b.txt"), "d/B.txt");
  ASSERT_TRUE(disk.Remove(st.Path("d/B.txt")).ok());
  EXPECT_EQ(resolved("d/b.txt"), "d/b.TXT");

  other_program([&] { ::unlink(st.Path("d/Other.zip").c_str()); });
  EXPECT_EQ(resolved("d/other.zip"), "d/other.zip");
  EXPECT_EQ(disk.FileClass(st.Path("d/OTHER.ZIP")), 0);

  // A directory only ever asked for names it lacks: what the disk adds there is found too.
  st.Write("e/keep", "");
  EXPECT_EQ(resolved("e/new.tic"), "e/new.tic");
  ASSERT_NE(disk.OpenWrite(st.Path("e/New.tic"), WriteMode::kExclusive), nullptr);
  ASSERT_TRUE(disk.CopyFile(st.Path("e/keep"), st.Path("e/Kept"), false).ok());
  EXPECT_EQ(resolved("e/NEW.TIC"), "e/New.tic");
  EXPECT_EQ(resolved("e/KEPT"), "e/Kept");
}

// A name another program makes is found at once; with quick lookups (the toss) a name missing
// in every case is taken from the index, which reads the pending notices first once a moment
// has passed since it last did.
TEST_F(DiskTest, OtherProgramsNamesAreFoundAtOnceOrAMomentLater) {
  FileInfo info;
  st.Write("q/keep", "");
  EXPECT_FALSE(disk.Stat(st.Path("q/new"), &info));
  st.Write("q/new", "x");
  EXPECT_TRUE(disk.Stat(st.Path("q/new"), &info));
  const std::unique_ptr<Disk> quick = MakeRealDisk({.quick_lookups = true});
  EXPECT_TRUE(quick->Stat(st.Path("q/new"), &info));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  st.Write("q/Late.zip", "x");
  EXPECT_EQ(quick->Resolve(st.Path("q/LATE.ZIP")), st.Path("q/Late.zip"));
  EXPECT_EQ(quick->FileClass(st.Path("q/missing")), 0);
  EXPECT_TRUE(quick->Stat(st.Path("q/NEW"), &info));
}

TEST_F(DiskTest, ListIsSortedFilteredAndTakenInFull) {
  st.Write("in/b.TIC", "");
  st.Write("in/A.tic", "");
  st.Write("in/c.zip", "");
  st.Write("in/.hidden.tic", "");
  st.MakeDir("in/sub.tic");
  auto names = disk.List(st.Path("in/"), "*.tic");
  EXPECT_EQ(names, (std::vector<std::string>{".hidden.tic", "A.tic", "b.TIC", "sub.tic"}));
  EXPECT_EQ(disk.List(st.Path("in"), "*.*").size(), 5u);
  EXPECT_TRUE(disk.List(st.Path("nowhere/"), "*.*").empty());

  // The compact form gives the same names in the same order.
  std::vector<std::string> many;
  for (int i = 0; i < 7000; ++i) {
    many.push_back("n" + std::to_string(i * 7919 % 7000) + (i % 2 ? ".tic" : ".TIC"));
    st.Write("big/" + many.back(), "");
  }
  std::sort(many.begin(), many.end(), ListingLess);
  const NameList listed = disk.ListNames(st.Path("big/"), "*.tic");
  ASSERT_EQ(listed.size(), many.size());
  EXPECT_EQ(listed.ToVector(), many);
}

TEST_F(DiskTest, ListKindsTellsWhatEachEntryIsInListingOrder) {
  st.Write("kinds/b.zip", "x");
  st.Write("kinds/A.TIC", "x");
  st.MakeDir("kinds/c.dir");
  ASSERT_EQ(symlink(st.Path("kinds/b.zip").c_str(), st.Path("kinds/d.lnk").c_str()), 0);
  ASSERT_EQ(mkfifo(st.Path("kinds/e.fifo").c_str(), 0600), 0);
  const std::vector<ListedEntry> entries = disk.ListKinds(st.Path("kinds/"), "*.*");
  std::vector<std::string> names;
  for (const ListedEntry& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, disk.List(st.Path("kinds/"), "*.*"));
  const std::vector<EntryKind> kinds = {EntryKind::kRegular, EntryKind::kRegular,
                                        EntryKind::kDirectory, EntryKind::kSymlink,
                                        EntryKind::kOther};
  ASSERT_EQ(entries.size(), kinds.size());
  for (size_t i = 0; i < kinds.size(); ++i) {
    // A file system that does not tell gives kUnknown, never a wrong kind.
    if (entries[i].kind != EntryKind::kUnknown) {
      EXPECT_EQ(entries[i].kind, kinds[i]) << names[i];
    }
  }
  EXPECT_EQ(disk.ListKinds(st.Path("kinds/"), "*.tic").size(), 1u);
  EXPECT_TRUE(disk.ListKinds(st.Path("missing/"), "*.*").empty());
}

// Enough paths for the real disk to remove them on several threads: each outcome stands at
// its path's place, names are resolved ignoring case, and the listing and lookups see the
// files gone.
TEST_F(DiskTest, RemoveAllGivesEachPathsOutcomeInOrder) {
  std::vector<std::string> paths;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "many/f" + std::to_string(i) + ".zip";
    st.Write(name, "x");
    paths.push_back(st.Path(i == 5 ? "many/F5.ZIP" : name));
  }
  paths.insert(paths.begin() + 150, st.Path("many/missing.zip"));
  EXPECT_EQ(disk.FileClass(st.Path("many/F7.ZIP")), 1);  // found through the directory's index
  const std::vector<Status> results = disk.RemoveAll(paths);
  ASSERT_EQ(results.size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(results[i].ok(), i != 150) << paths[i];
  }
  EXPECT_EQ(results[150].code(), ENOENT);
  EXPECT_TRUE(disk.List(st.Path("many/"), "*.*").empty());
  EXPECT_EQ(disk.FileClass(st.Path("many/F7.ZIP")), 0);
  EXPECT_TRUE(disk.RemoveAll({}).empty());
}

TEST_F(DiskTest, FileClassFollowsTheTable) {
  st.Write("normal", "");
  st.Write("readonly", "");
  ::chmod(st.Path("readonly").c_str(), 0444);
  st.Write(".hidden", "");
  st.Write(".hiddenro", "");
  ::chmod(st.Path(".hiddenro").c_str(), 0444);
  st.MakeDir("dir");
  st.MakeDir(".hdir");
  ::mkfifo(st.Path("fifo").c_str(), 0644);
  EXPECT_EQ(disk.FileClass(st.Path("missing")), 0);
  EXPECT_EQ(disk.FileClass(st.Path("normal")), 1);
  EXPECT_EQ(disk.FileClass(st.Path("NORMAL")), 1);
  EXPECT_EQ(disk.FileClass(st.Path("readonly")), 2);
  EXPECT_EQ(disk.FileClass(st.Path(".hidden")), 4);
  EXPECT_EQ(disk.FileClass(st.Path("fifo")), 5);
  EXPECT_EQ(disk.FileClass(st.Path("dir")), 7);
  EXPECT_EQ(disk.FileClass(st.Path("dir/")), 7);
  EXPECT_EQ(disk.FileClass(st.Path(".hiddenro")), 10);
  EXPECT_EQ(disk.FileClass(st.Path(".hdir")), 10);
}

TEST_F(DiskTest, CopyKeepsTimeAndReplaces) {
  st.WriteSized("src.bin", 100000);
  st.SetMtime("src.bin", 1000000000);
  st.Write("dst.bin", "old");
  ASSERT_TRUE(disk.CopyFile(st.Path("src.bin"), st.Path("dst.bin"), true).ok());
  EXPECT_EQ(st.Read("dst.bin"), st.Read("src.bin"));
  FileInfo info;
  ASSERT_TRUE(disk.Stat(st.Path("dst.bin"), &info));
  EXPECT_EQ(info.mtime, 1000000000);
  EXPECT_FALSE(disk.CopyFile(st.Path("nope"), st.Path("x"), false).ok());
  EXPECT_FALSE(st.Exists("x"));
}

// A private file allows others nothing whatever the umask, and still obeys a stricter umask;
// other files keep the umask; a copy allows no more than its source.
TEST_F(DiskTest, PermissionBitsOfCreatedAndCopiedFiles) {
  auto bits = [&](const std::string& rel) {
    struct stat s;
    return ::stat(st.Path(rel).c_str(), &s) == 0 ? s.st_mode & 07777 : 0;
  };
  const mode_t saved = ::umask(0);
  const struct {
    mode_t umask;
    WriteMode mode;
    unsigned want;
  } cases[] = {
      {000, WriteMode::kExclusivePrivate, 0640}, {022, WriteMode::kExclusivePrivate, 0640},
      {077, WriteMode::kExclusivePrivate, 0600}, {022, WriteMode::kExclusive, 0644},
      {022, WriteMode::kTruncate, 0644},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string rel = "made" + std::to_string(++n);
    ::umask(c.umask);
    auto out = disk.OpenWrite(st.Path(rel), c.mode);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->Close().ok());
    EXPECT_EQ(bits(rel), c.want) << rel;
  }
  ::umask(022);
  for (unsigned source : {0600u, 0640u, 0644u}) {
    st.Write("src", "x");
    ASSERT_EQ(::chmod(st.Path("src").c_str(), source), 0);
    ASSERT_TRUE(disk.CopyFile(st.Path("src"), st.Path("copy"), false).ok());
    EXPECT_EQ(bits("copy"), source);
    ASSERT_TRUE(disk.Remove(st.Path("copy")).ok());
  }
  ::umask(saved);
}

TEST_F(DiskTest, RenameNoReplaceKeepsAnExistingNamesake) {
  st.Write("a.tic", "new");
  st.Write("out/B.TIC", "waiting");
  Status s = disk.RenameNoReplace(st.Path("a.tic"), st.Path("out/b.tic"));
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.code(), EEXIST);
  EXPECT_EQ(st.Read("out/B.TIC"), "waiting");
  EXPECT_EQ(st.Read("a.tic"), "new");
  ASSERT_TRUE(disk.RenameNoReplace(st.Path("a.tic"), st.Path("out/c.tic")).ok());
  EXPECT_EQ(st.Read("out/c.tic"), "new");
  // An exclusive create also treats a namesake in another case as taken.
  EXPECT_EQ(disk.OpenWrite(st.Path("out/b.TiC"), WriteMode::kExclusive), nullptr);
  EXPECT_NE(disk.OpenWrite(st.Path("out/d.tic"), WriteMode::kExclusive), nullptr);
}

// The source is found ignoring case, the destination is taken as given; a caller that means
// the namesake resolves the name first.
TEST_F(DiskTest, RenameTakesTheDestinationAsGiven) {
  st.Write("new", "new");
  st.Write("out/README.TXT", "old");
  st.Write("out/readme.txt.x", "");
  ASSERT_TRUE(disk.Rename(st.Path("NEW"), st.Path("out/readme.txt")).ok());
  EXPECT_EQ(st.Read("out/readme.txt"), "new");
  EXPECT_EQ(st.Read("out/README.TXT"), "old");
  EXPECT_EQ(disk.Resolve(st.Path("out/readme.txt")), st.Path("out/readme.txt"));
  // A file of exactly that name is replaced.
  st.Write("newer", "newer");
  ASSERT_TRUE(disk.Rename(st.Path("newer"), st.Path("out/readme.txt")).ok());
  EXPECT_EQ(st.Read("out/readme.txt"), "newer");
  EXPECT_FALSE(disk.Rename(st.Path("gone"), st.Path("out/x")).ok());
  // Onto the resolved name, the namesake is replaced.
  st.Write("newest", "newest");
  ASSERT_TRUE(disk.Remove(st.Path("out/readme.txt")).ok());
  ASSERT_TRUE(disk.Rename(st.Path("newest"), disk.Resolve(st.Path("out/Readme.Txt"))).ok());
  EXPECT_EQ(st.List("out"), (std::vector<std::string>{"README.TXT", "readme.txt.x"}));
  EXPECT_EQ(st.Read("out/README.TXT"), "newest");
}

TEST_F(DiskTest, ReadErrorGivesTheSystemsReason) {
  st.Write("d/file", "x");
  ASSERT_EQ(::mkfifo(st.Path("d/fifo").c_str(), 0644), 0);
  EXPECT_TRUE(disk.ReadError(st.Path("d/FILE")).ok());
  EXPECT_TRUE(disk.ReadError(st.Path("d/")).ok());
  EXPECT_TRUE(disk.ReadError(st.Path("d/fifo")).ok());  // asked without hanging
  Status missing = disk.ReadError(st.Path("d/missing"));
  EXPECT_EQ(missing.code(), ENOENT);
  EXPECT_EQ(missing.message(), "open (" + st.Path("d/missing") + "): No such file or directory");
}

// What a path names is told by one look that does not follow a link, and a regular file is
// opened without following one and without waiting for a fifo's writer.
TEST_F(DiskTest, RegularFilesAreToldAndOpenedWithoutFollowingLinks) {
  st.Write("d/File.Zip", "twelve bytes");
  st.MakeDir("d/dir");
  ASSERT_EQ(::mkfifo(st.Path("d/fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink(st.Path("d/File.Zip").c_str(), st.Path("d/link").c_str()), 0);
  ASSERT_EQ(::symlink(st.Path("d/nowhere").c_str(), st.Path("d/dangling").c_str()), 0);
  struct Case {
    const char* name;
    bool there, link, regular;
    int open_code;  // 0: opened
  } cases[] = {
      {"d/File.Zip", true, false, true, 0},
      {"d/FILE.ZIP", true, false, true, 0},  // another letter case finds it
      {"d/link", true, true, false, Disk::kNotRegularFile},
      {"d/dangling", true, true, false, Disk::kNotRegularFile},
      {"d/fifo", true, false, false, Disk::kNotRegularFile},
      {"d/dir", true, false, false, Disk::kNotRegularFile},
      {"d/missing", false, false, false, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileInfo info;
    ASSERT_EQ(disk.StatNoFollow(st.Path(c.name), &info), c.there);
    if (c.there) {
      EXPECT_EQ(info.is_link, c.link);
      EXPECT_EQ(info.is_regular, c.regular);
    }
    Status why;
    std::unique_ptr<InputFile> in = disk.OpenRegular(st.Path(c.name), &why);
    EXPECT_EQ(in == nullptr, c.open_code != 0);
    if (!in) {
      EXPECT_EQ(why.code(), c.open_code) << why.message();
      continue;
    }
    std::string text(64, '\0');
    long got = in->Read(text.data(), text.size());
    EXPECT_EQ(got, 12);
    EXPECT_EQ(in->Read(text.data(), text.size()), 0);
    ASSERT_TRUE(in->Info(&info));
    EXPECT_EQ(info.size, 12u);
  }
}

// A file is written into only while it is the file that was read, has one name and is ours;
// it then holds exactly the new text with a private file's permission bits, and anything else
// is left untouched.
TEST_F(DiskTest, OverwriteWritesOnlyIntoTheFileThatWasRead) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const std::string text = "the new text\r\n";
  struct Case {
    const char* name;
    std::string before;
    unsigned mode;
    int code;  // 0: written
  } cases[] = {
      {"longer", std::string(300, 'x'), 0644, 0},
      {"shorter", "ab", 0600, 0},
      {"Mixed.TIC", "old", 0666, 0},  // in a directory of its own, asked in lower case
      {"linked", "kept", 0644, Disk::kNotRegularFile},   // has a second name
      {"swapped", "kept", 0644, Disk::kNotRegularFile},  // another file under the name now
      {"symlink", "", 0, Disk::kNotRegularFile},
      {"missing", "", 0, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string rel =
        std::string(c.name) == "Mixed.TIC" ? "e/Mixed.TIC" : std::string("d/") + c.name;
    const std::string path = st.Path(rel);
    FileInfo read;
    if (c.mode != 0) {
      st.Write(rel, c.before);
      ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
      ASSERT_TRUE(disk.Stat(path, &read));
    }
    if (std::string(c.name) == "linked") {
      ASSERT_EQ(::link(path.c_str(), (path + ".2").c_str()), 0);
    }
    if (std::string(c.name) == "swapped") {
      st.Write("d/other", "kept");
      ASSERT_EQ(::rename(st.Path("d/other").c_str(), path.c_str()), 0);
    }
    if (std::string(c.name) == "symlink") {
      st.Write("d/target", "kept");
      ASSERT_TRUE(disk.Stat(st.Path("d/target"), &read));
      ASSERT_EQ(::symlink(st.Path("d/target").c_str(), path.c_str()), 0);
    }
    const std::string asked = std::string(c.name) == "Mixed.TIC" ? st.Path("e/mixed.tic") : path;
    Status done = disk.Overwrite(asked, read, text);
    EXPECT_EQ(done.code(), c.code) << done.message();
    if (c.code == 0) {
      EXPECT_EQ(st.Read(rel), text);
      struct stat now;
      ASSERT_EQ(::stat(path.c_str(), &now), 0);
      EXPECT_EQ(now.st_mode & 07777, kPrivateFileBits & ~mask);
      EXPECT_EQ(now.st_ino, read.inode);
    } else if (c.mode != 0 || std::string(c.name) == "symlink") {
      EXPECT_EQ(st.Read(rel), "kept");
    }
  }
}

// A file read in pieces gives every byte, also when it grew after it was opened.
TEST_F(DiskTest, AnOpenedFileIsReadToItsEnd) {
  st.Write("grows", "0123456789");
  std::unique_ptr<InputFile> in = disk.OpenRead(st.Path("grows"));
  ASSERT_TRUE(in);
  std::string got(4, '\0');
  ASSERT_EQ(in->Read(got.data(), 4), 4);
  st.Write("grows", "0123456789abcdefghij");  // rewritten in place: the same file, longer
  std::string rest(100, '\0');
  long n = in->Read(rest.data(), rest.size());
  ASSERT_EQ(n, 16);
  EXPECT_EQ(got + rest.substr(0, 16), "0123456789abcdefghij");
  EXPECT_EQ(in->Read(rest.data(), rest.size()), 0);
}

TEST_F(DiskTest, RunCommandReportsExitStatus) {
  std::string output;
  EXPECT_EQ(disk.RunCommand("true", "", &output), 0);
  EXPECT_EQ(disk.RunCommand("exit 3", "", &output), 3);
  EXPECT_NE(disk.RunCommand("kill -9 $$", "", &output), 0);
}

// What a command writes on either stream comes back to the caller, in order and cut to the
// room; it reads nothing.
TEST_F(DiskTest, RunCommandCatchesWhatTheCommandWrites) {
  std::string output = "stale";
  EXPECT_EQ(disk.RunCommand("echo out; echo err >&2; echo more", "", &output), 0);
  EXPECT_EQ(output, "out\nerr\nmore\n");
  EXPECT_EQ(disk.RunCommand("cat; echo read $?", "", &output), 0);
  EXPECT_EQ(output, "read 0\n");
  EXPECT_EQ(disk.RunCommand("true", "", &output), 0);
  EXPECT_EQ(output, "");
  EXPECT_EQ(disk.RunCommand("yes 0123456789 | head -c 100000; exit 2", "", &output), 2);
  EXPECT_EQ(output.size(), kCommandOutputRoom);
  EXPECT_EQ(output.substr(0, 22), "0123456789\n0123456789\n");
}

// The command runs in the directory it is given; the program stays where it is.
TEST_F(DiskTest, RunCommandRunsInItsOwnDirectory) {
  st.MakeDir("work");
  const std::string before = WorkingDirectory();
  std::string output;
  EXPECT_EQ(disk.RunCommand("pwd > made.txt", st.Path("work"), &output), 0);
  EXPECT_EQ(st.Read("work/made.txt"), st.Path("work") + "\n");
  EXPECT_EQ(WorkingDirectory(), before);
  // What the command made is found at once, in any letter case.
  FileInfo info;
  EXPECT_TRUE(disk.Stat(st.Path("work/MADE.TXT"), &info));
  EXPECT_NE(disk.RunCommand("true", st.Path("missing"), &output), 0);
}

TEST(ProgramDirectory, TakesTheDirectoryPartOfArgv0) {
  EXPECT_EQ(ProgramDirectory("/ftn/quvix"), "/ftn/");
  EXPECT_EQ(ProgramDirectory("./quvix"), "./");
  std::string self = ProgramDirectory("quvix");  // through PATH: /proc/self/exe
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self.back(), '/');
  EXPECT_EQ(self[0], '/');
}

std::vector<std::string> ReadAll(Station& st, const std::string& content, size_t room) {
  st.Write("t.txt", content);
  LineReader reader(PosixDisk().OpenRead(st.Path("t.txt")));
  std::vector<std::string> lines;
  std::string line;
  while (reader.Next(&line, room)) lines.push_back(line);
  return lines;
}

TEST(LineReader, ReadsTextLines) {
  Station st;
  using V = std::vector<std::string>;
  EXPECT_EQ(ReadAll(st, "a\r\nb\nc", 0), (V{"a", "b", "c"}));
  EXPECT_EQ(ReadAll(st, "", 0), V{});
  EXPECT_EQ(ReadAll(st, "\n\n", 0), (V{"", ""}));
  EXPECT_EQ(ReadAll(st,
                    "a\nb\x1A"
                    "c\n",
                    0),
            (V{"a", "b"}));
  EXPECT_EQ(ReadAll(st, "lone\rcr\n", 0), (V{"lone\rcr"}));
  EXPECT_EQ(ReadAll(st, std::string("n\0l\n", 4), 0), (V{std::string("n\0l", 3)}));
  // Cut at the room: the rest is the next line; a line end right after a full line is its own.
  EXPECT_EQ(ReadAll(st, "abcdefg\n", 3), (V{"abc", "def", "g"}));
  EXPECT_EQ(ReadAll(st, "abc\r\nde\n", 3), (V{"abc", "de"}));
  EXPECT_EQ(ReadAll(st, "abc\rx\n", 3), (V{"abc", "\rx"}));
  std::string big(350, 'x');
  auto lines = ReadAll(st, big + "\n", 299);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 299u);
  EXPECT_EQ(lines[1].size(), 51u);
}

}  // namespace
}  // namespace quvix
