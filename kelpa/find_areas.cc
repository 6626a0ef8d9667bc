#include "kelpa/find_areas.h"

#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>

#include "kelpa/exit_code.h"
#include "kelpa/text.h"

namespace kelpa {
namespace {

constexpr std::string_view kAreaKeyword = "FileArea  ";

// The path with control bytes shown as '?', for a console line.
std::string Printable(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  return out;
}

class AreaFinder {
 public:
  // The root and the configured areas count as visited from the start, so that a symbolic
  // link to one of them (or a second name of one) is not added or searched again.
  AreaFinder(const std::string& root, const Config& config, TextSink& sink, System& system)
      : sink_(sink), system_(system) {
    for (const PurgeArea& area : config.areas) {
      known_.insert(UpCase(area.dir));
      MarkVisited(system_.IdOf(system_.Resolve(StripSlash(area.dir))));
    }
    MarkVisited(system_.IdOf(root));
  }

  // dir ends with "/". Symbolic links to directories are followed; a directory already
  // visited (by device and inode) is neither added nor entered again, which also ends link
  // loops.
  void Search(const std::string& dir) {
    Listing listing = system_.List(dir, "*");
    if (!listing.error.empty()) {
      failed_ = true;
      system_.Print("error! can't read directory \"" + Printable(StripSlash(dir)) + "\" (" +
                    listing.error + ")");
      return;
    }
    for (const DirEntry& entry : listing.entries) {
      if (!entry.plain_dir) continue;
      const std::string path = dir + entry.name;
      if (known_.count(UpCase(path + "/")) != 0) continue;
      if (!visited_.insert(entry.id).second) continue;
      const std::string line = AreaLine(path);
      if (line.empty()) {
        system_.Print("warning! directory \"" + Printable(path) +
                      "\" can't be written to the config, skipped");
        continue;
      }
      if (found_ == 0) {
        sink_.Write(";\n; Auto-found directories at " + DateTimeText(system_.Now()) + "\n;\n");
      }
      sink_.Write(line + "\n");
      ++found_;
      Search(path + "/");
    }
  }

  int found() const { return found_; }
  // Whether a directory of the walk could not be read.
  bool failed() const { return failed_; }

 private:
  TextSink& sink_;
  System& system_;
  void MarkVisited(const std::optional<FileId>& id) {
    if (id) visited_.insert(*id);
  }

  std::unordered_set<std::string> known_;  // upper-cased area directories
  std::set<FileId> visited_;               // directories met so far
  int found_ = 0;
  bool failed_ = false;
};

}  // namespace

std::string AreaLine(const std::string& path) {
  bool blank = false;
  for (const char c : path) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '"') return std::string();
    if (c == ' ') blank = true;
  }
  std::string line(kAreaKeyword);
  line += blank ? "\"" + path + "\"" : path;
  if (line.size() > kTextRoom) return std::string();
  // Words of a quoted path count as options when the line is read: a directory named
  // "old /AGE:1" must not come back as an area whose files are deleted after a day.
  Config back;
  std::vector<std::string> warnings;
  ReadConfigLine(line, &back, &warnings);
  if (back.areas.size() != 1 || back.areas[0].dir != AddSlash(path) || back.areas[0].HasLimits())
    return std::string();
  return line;
}

int FindNewAreas(const std::string& root, const std::string& config_path, const Config& config,
                 System& system) {
  std::unique_ptr<TextSink> sink = system.OpenAppend(config_path);
  if (!sink) {
    system.Print("error! can't open config file \"" + config_path + "\" for write");
    return kExitFailed;
  }
  system.Print("searching directories...");
  const std::string start = system.Resolve(StripSlash(root));
  AreaFinder finder(start, config, *sink, system);
  finder.Search(AddSlash(start));
  if (!sink->Close()) {
    system.Print("error! can't write config file \"" + config_path + "\"");
    return kExitFailed;
  }
  if (finder.found() > 0) {
    system.Print("done. new " + std::to_string(finder.found()) + " filearea(s) found");
  } else {
    system.Print("nothing to do.");
  }
  return finder.failed() ? kExitFailed : kExitOk;
}

}  // namespace kelpa
