#include "quvix/manager/resend.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <queue>
#include <set>

#include "quvix/foundation/crc.h"
#include "quvix/foundation/text.h"
#include "quvix/manager/answer.h"
#include "quvix/manager/subscription.h"
#include "quvix/outbound/delivery_queue.h"
#include "quvix/outbound/flow_batch.h"
#include "quvix/outbound/forward.h"
#include "quvix/outbound/local_file.h"
#include "quvix/platform/line_reader.h"
#include "quvix/run/context.h"
#include "quvix/run/setting_dirs.h"
#include "quvix/tic/tic_format.h"
#include "quvix/tic/tic_namer.h"
#include "quvix/tic/tic_record.h"

namespace quvix {
namespace {

// The area a link asks files of, once it may have them.
struct ResendArea {
  size_t index = 0;
  std::string address;  // the link's entry in the area's Link list
  std::string dir;      // the area's directory, absolute, ending in "/"
};

// A file of the area's directory as found there.
struct AreaFile {
  std::string name;
  uint64_t size = 0;
  int64_t mtime = 0;
};

void AnswerLine(Context& ctx, ManagerRun& run, const std::string& line) {
  CreateAnswer(ctx, run, {line + "\r"});
}

// The area's directory as the toss files into it: a relative Path is taken from the inbound.
std::string AreaDir(const Context& ctx, const AreaRecord& area) {
  return AbsoluteDir(AbsoluteDir(ctx.program_dir, ctx.config.main.INBOUNDDIR), *area.Path);
}

std::string DescFileName(const Context& ctx) { return ctx.config.main.DESCFILE.value_or(""); }

// The area of tag, when the requesting link may have its files: it exists, the link receives it
// and reaches its read security, and it keeps files. nullopt after the answer saying why not.
std::optional<ResendArea> AreaForLink(Context& ctx, ManagerRun& run, const std::string& tag) {
  const LinkRecord& link = ctx.config.links[run.request_link];
  const std::optional<size_t> found =
      IsTagWord(tag) ? ctx.config.FindArea(tag) : std::optional<size_t>();
  if (!found) {
    ctx.log.Line('A', " resend: area (%s) not found", tag.c_str());
    AnswerLine(ctx, run, " filearea (" + tag + ") not exist");
    return std::nullopt;
  }
  const AreaRecord& area = ctx.config.areas[*found];
  const auto entry = std::find_if(area.Link.begin(), area.Link.end(), [&](const std::string& e) {
    return EqualsNoCase(e, run.request_addr);
  });
  if (entry == area.Link.end()) {
    ctx.log.Line('A', " link (%s) are not connected to area (%s), nothing resent",
                 run.request_addr.c_str(), area.Tag.c_str());
    AnswerLine(ctx, run, " you are not connected to this area (" + area.Tag + ")");
    return std::nullopt;
  }
  if (link.Security < area.ReadSecurity) {
    ctx.log.Line('A', " not enough security for link (%s). (%d) < (%d), nothing resent",
                 link.Link.c_str(), link.Security, area.ReadSecurity);
    AnswerLine(ctx, run, " not enough security for area (" + area.Tag + ")");
    return std::nullopt;
  }
  if (area.Passthrough || !area.Path) {
    ctx.log.Line('A', " area (%s) is passthrough, nothing resent", area.Tag.c_str());
    AnswerLine(ctx, run, " area (" + area.Tag + ") is passthrough: it keeps no files");
    return std::nullopt;
  }
  return ResendArea{*found, *entry, AreaDir(ctx, area)};
}

// How many more files this request may have sent: RESCANLIMIT less those it queued already.
int RoomLeft(const Context& ctx, const ManagerRun& run) {
  int used = 0;
  for (const ResendFile& r : run.resends) {
    if (r.request == run.request_file && r.link == run.request_link) ++used;
  }
  return std::max(0, ctx.config.main.RESCANLIMIT - used);
}

// The answer when the request may have no more files sent; false when it may.
bool RefusedForLimit(Context& ctx, ManagerRun& run, int room) {
  if (room > 0) return false;
  const int limit = ctx.config.main.RESCANLIMIT;
  ctx.log.Line('A', " resend limit (%d) reached, nothing more resent", limit);
  AnswerLine(ctx, run,
             limit > 0 ? StringPrintf(" at most %d files are resent on one request", limit)
                       : std::string(" files are not resent at this station"));
  return true;
}

bool QueuedAlready(const ManagerRun& run, const std::string& path) {
  return std::any_of(run.resends.begin(), run.resends.end(), [&](const ResendFile& r) {
    return r.link == run.request_link && r.path == path;
  });
}

// The regular file (never a symbolic link) of that exact path, or nullopt.
std::optional<AreaFile> RegularFile(Context& ctx, const std::string& path,
                                    const std::string& name) {
  FileInfo info;
  if (!ctx.disk.StatNoFollow(path, &info) || info.is_link || !info.is_regular) {
    return std::nullopt;
  }
  return AreaFile{name, info.size, info.mtime};
}

// "1 file", "2 files"; "1 byte", "9 bytes".
std::string Counted(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Notes the files for the link and answers with their list, the note lines after it.
void QueueAndAnswer(Context& ctx, ManagerRun& run, const ResendArea& where,
                    const std::vector<AreaFile>& files, const std::vector<std::string>& notes) {
  const AreaRecord& area = ctx.config.areas[where.index];
  std::vector<std::string> lines = {"Files of area " + area.Tag + " queued for " + where.address +
                                    ":\r"};
  uint64_t bytes = 0;
  for (const AreaFile& f : files) {
    run.resends.push_back(ResendFile{run.request_file, run.request_link, where.address, where.index,
                                     f.name, where.dir + f.name, f.size});
    lines.push_back(" " + f.name + ", " + Counted(f.size, "byte", "bytes") + "\r");
    bytes += f.size;
  }
  for (const std::string& note : notes) lines.push_back(note + "\r");
  lines.push_back(Counted(files.size(), "file", "files") + ", " + Counted(bytes, "byte", "bytes") +
                  "\r");
  ctx.log.Line('A', " %zu files of area (%s) queued for link (%s)", files.size(), area.Tag.c_str(),
               where.address.c_str());
  CreateAnswer(ctx, run, lines);
}

// Newest first; of two files of one time the name first in listing order.
bool NewerFirst(const AreaFile& a, const AreaFile& b) {
  if (a.mtime != b.mtime) return a.mtime > b.mtime;
  return ListingLess(a.name, b.name);
}

// The newest count files of the area's directory that may be sent and are not queued for the
// link yet, newest first. Keeps only count of them while it lists.
std::vector<AreaFile> NewestFiles(Context& ctx, const ManagerRun& run, const ResendArea& where,
                                  size_t count) {
  std::priority_queue<AreaFile, std::vector<AreaFile>, decltype(&NewerFirst)> kept(&NewerFirst);
  const std::string desc_file = DescFileName(ctx);
  NameList names = ctx.disk.ListNames(where.dir, "*");
  NameList::Reader reader(names);
  for (std::string name; reader.Next(&name);) {
    if (!IsAreaFileName(name, desc_file) || QueuedAlready(run, where.dir + name)) continue;
    const std::optional<AreaFile> file = RegularFile(ctx, where.dir + name, name);
    if (!file) continue;
    kept.push(*file);
    if (kept.size() > count) kept.pop();  // the oldest of those kept
  }
  std::vector<AreaFile> out;
  for (; !kept.empty(); kept.pop()) out.push_back(kept.top());
  std::reverse(out.begin(), out.end());
  return out;
}

// A count word as a number of files: decimal digits only; a number too large for the limit
// anyway counts as the largest. 0 when it is none (empty, not all digits, or 0).
int ParseCount(const std::string& word) {
  const bool digits = !word.empty() && std::all_of(word.begin(), word.end(),
                                                   [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) return 0;
  const size_t first = std::min(word.find_first_not_of('0'), word.size());
  if (word.size() - first > 9) return std::numeric_limits<int>::max();
  return ParseDecimal(word);
}

// The first description line of each of names (upper case) in the description file at path, as
// one TIC line carries it. The entry of a file begins a line with its name and a blank; a
// download counter in DLCCHARS after it is not part of the description.
std::map<std::string, std::string> Descriptions(Context& ctx, const std::string& path,
                                                const std::set<std::string>& names) {
  std::map<std::string, std::string> out;
  const std::string& marks = ctx.config.main.DLCCHARS;
  LineReader reader(ctx.disk.OpenRead(path));
  for (std::string line; out.size() < names.size() && reader.Next(&line);) {
    if (line.empty() || line[0] == ' ' || line[0] == '\t') continue;
    const size_t blank = line.find_first_of(" \t");
    std::string name = ToUpperAscii(line.substr(0, blank));
    if (names.count(name) == 0 || out.count(name) != 0) continue;
    std::string desc = blank == std::string::npos ? "" : line.substr(blank);
    TrimLeft(desc);
    if (marks.size() > 1 && !desc.empty() && desc[0] == marks[0]) {
      const size_t close = desc.find(marks[1], 1);
      if (close != std::string::npos) desc.erase(0, close + 1);
      TrimLeft(desc);
    }
    out[name] = HatchDescription(desc);
  }
  return out;
}

// What the sends of a run share: the TIC names, the queue and the batch of flow lines.
struct Sender {
  Sender(Context& ctx, const std::string& home)
      : namer(ctx.clock, ctx.serial),
        queue(ctx.disk, home + kDeliveryQueueFile),
        batch(ctx, &queue, namer, TicWrites::kInline) {}
  TicNamer namer;
  DeliveryQueue queue;
  FlowBatch batch;
};

// Queues one file for its link and hands it over; true when the link has it, or its flow lines
// wait in the batch. When the queue cannot take it, it is sent unqueued.
bool SendOne(Context& ctx, ManagerRun& run, Sender& sender, const ResendFile& r,
             const std::string& description) {
  const AreaRecord& area = ctx.config.areas[r.area];
  const LinkRecord& link = ctx.config.links[r.link];
  FileInfo info;
  if (!ctx.disk.StatNoFollow(r.path, &info) || info.is_link || !info.is_regular) {
    ctx.log.Line('!', " file (%s) of area (%s) is gone, not resent", r.path.c_str(),
                 area.Tag.c_str());
    return false;
  }
  LocalFile local;
  local.name = r.name;
  local.path = r.path;
  local.area_tag = area.Tag;
  local.description = description;
  Status read = FileSizeAndCrc32(ctx.disk, r.path, &local.size, &local.crc);
  if (!read.ok()) {
    ctx.log.Line('!', " can't read file (%s), not resent: %s", r.path.c_str(),
                 read.message().c_str());
    return false;
  }
  const Destination dest{link, r.address};
  ForwardedFile file = ForwardedLocalFile(ctx, area, local, run.home);
  file.destinations = {r.address};
  QueuedDelivery entry = DeliveryOf(file, dest, info);
  entry.hatched = true;
  Status added = sender.queue.Add(&entry);
  if (!added.ok()) {
    ctx.log.Line('!', " can't queue file (%s) for link (%s): %s", r.name.c_str(), r.address.c_str(),
                 added.message().c_str());
    return SendLocalFile(ctx, sender.namer, area, local, dest, run.home);
  }
  const Handed handed = SendQueued(ctx, sender.namer, entry, link, run.home, sender.batch);
  if (handed == Handed::kSent) {
    Status done = sender.queue.Done(entry.id);
    if (!done.ok()) {
      ctx.log.Line('!', " can't update queue (%s): %s", sender.queue.path().c_str(),
                   done.message().c_str());
    }
  } else if (handed == Handed::kFailed) {
    ctx.log.Line('!', " file (%s) for link (%s) kept in queue for the next run", r.name.c_str(),
                 r.address.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool IsAreaFileName(const std::string& name, const std::string& desc_file) {
  if (name.empty() || name[0] == '.' || name.size() > kTicFileRoom) return false;
  if (!IsTagWord(name)) return false;  // a "/" or a control character
  return desc_file.empty() || !EqualsNoCase(name, desc_file);
}

void ResendAnswer(Context& ctx, ManagerRun& run, const std::string& file_word,
                  const std::string& area_word) {
  ctx.log.Line('K', " (ResendAnswer)");
  if (file_word.empty() || area_word.empty()) {
    AnswerLine(ctx, run, " usage: %RESEND <file> <area>");
    return;
  }
  const std::optional<ResendArea> where = AreaForLink(ctx, run, area_word);
  if (!where || RefusedForLimit(ctx, run, RoomLeft(ctx, run))) return;
  const AreaRecord& area = ctx.config.areas[where->index];
  // A name is one file: no wildcard, nothing outside the directory.
  const bool plain = IsAreaFileName(file_word, DescFileName(ctx)) &&
                     file_word.find_first_of("*?") == std::string::npos;
  std::optional<AreaFile> file;
  std::string path;
  if (plain) {
    path = ctx.disk.Resolve(where->dir + file_word);
    const std::string name = path.substr(path.find_last_of('/') + 1);
    // The name found ignoring case must still be one of the area's files.
    if (IsAreaFileName(name, DescFileName(ctx))) file = RegularFile(ctx, path, name);
  }
  if (!file) {
    ctx.log.Line('A', " file (%s) not found in area (%s), nothing resent", file_word.c_str(),
                 area.Tag.c_str());
    AnswerLine(ctx, run, " file (" + file_word + ") not found in area (" + area.Tag + ")");
    return;
  }
  if (QueuedAlready(run, path)) {
    AnswerLine(ctx, run, " file (" + file->name + ") is queued for you already");
    return;
  }
  QueueAndAnswer(ctx, run, *where, {*file}, {});
}

void RescanAnswer(Context& ctx, ManagerRun& run, const std::string& area_word,
                  const std::string& count_word) {
  ctx.log.Line('K', " (RescanAnswer)");
  if (area_word.empty()) {
    AnswerLine(ctx, run, " usage: %RESCAN <area> [<count>]");
    return;
  }
  const int asked = count_word.empty() ? kDefaultRescanCount : ParseCount(count_word);
  if (asked <= 0) {
    ctx.log.Line('A', " rescan count (%s) is no positive number, nothing resent",
                 count_word.c_str());
    AnswerLine(ctx, run, " bad count (" + count_word + "): a number of files from 1 up is wanted");
    return;
  }
  const std::optional<ResendArea> where = AreaForLink(ctx, run, area_word);
  const int room = RoomLeft(ctx, run);
  if (!where || RefusedForLimit(ctx, run, room)) return;
  std::vector<std::string> notes;
  if (asked > room) {
    const std::string asked_text = count_word.empty() ? std::to_string(asked) : count_word;
    notes.push_back(
        StringPrintf("%s files asked, %d sent: at most %d files are resent on one "
                     "request",
                     asked_text.c_str(), room, ctx.config.main.RESCANLIMIT));
  }
  const int count = std::min(asked, room);
  QueueAndAnswer(ctx, run, *where, NewestFiles(ctx, run, *where, static_cast<size_t>(count)),
                 notes);
}

void SendResends(Context& ctx, ManagerRun& run) {
  if (run.resends.empty()) return;
  ctx.log.Line('K', " (SendResends)");
  // The descriptions, from one reading of each area's description file.
  std::map<std::string, std::string> descriptions;  // by upper-case path
  if (ctx.config.main.DESCFILE) {
    std::map<std::string, std::set<std::string>> wanted;  // names by area directory
    for (const ResendFile& r : run.resends) {
      wanted[r.path.substr(0, r.path.size() - r.name.size())].insert(ToUpperAscii(r.name));
    }
    for (const auto& [dir, names] : wanted) {
      for (auto& [name, desc] : Descriptions(ctx, dir + *ctx.config.main.DESCFILE, names)) {
        descriptions[ToUpperAscii(dir) + name] = desc;
      }
    }
  }
  RemoveUnplacedTics(ctx.disk, run.home);
  {
    // Relative outbound directories are taken from HOMEDIR, as the hatch takes them.
    const SettingDirs dirs(ctx.config.main, run.home);
    Sender sender(ctx, run.home);
    for (const ResendFile& r : run.resends) {
      const auto desc = descriptions.find(ToUpperAscii(r.path));
      const std::string description = desc == descriptions.end() ? "" : desc->second;
      if (!SendOne(ctx, run, sender, r, description)) continue;
      ctx.log.Line('A', " file (%s) of area (%s) resent to link (%s)", r.name.c_str(),
                   ctx.config.areas[r.area].Tag.c_str(), r.address.c_str());
    }
    sender.batch.FlushAll();
    Status compacted = sender.queue.Compact();
    if (!compacted.ok()) {
      ctx.log.Line('!', " can't update queue (%s): %s", sender.queue.path().c_str(),
                   compacted.message().c_str());
    }
  }
  run.resends.clear();
}

}  // namespace quvix
