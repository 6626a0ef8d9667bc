#include "quvix/outbound/delivery_queue.h"

#include <charconv>
#include <limits>
#include <utility>

#include "quvix/foundation/fresh_file.h"
#include "quvix/platform/line_reader.h"

namespace quvix {
namespace {

constexpr char kAdded[] = "A";
constexpr char kDone[] = "D";
constexpr char kPlaced[] = "T";
constexpr char kGroup[] = "G";
// The last field of every line: a line cut by a kill lacks it and is no change at all.
constexpr char kEnd[] = ".";

// Backslash, tab and control bytes are written as escapes, so that a field never holds the
// separator, a line end or a byte that ends a text file.
std::string Escape(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test below 0x20;
    // the cast keeps them out of the escapes.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (u < 0x20 || u == 0x7f) {
      // Two hex digits, high half first: a tab (0x09) becomes \x09, a line feed \x0a.
      const char escape[] = {'\\', 'x', kHex[u >> 4], kHex[u & 0xf]};
      out.append(escape, sizeof escape);
    } else {
      out += c;
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reverses Escape. It fails on a lone backslash, an unknown escape or one cut short, and out then
// holds only the part decoded so far.
bool Unescape(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      *out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      *out += '\\';
      ++i;
      continue;
    }
    // The escape takes text[i] to text[i + 3], so the last index must exist: "\x09" has size 4 and
    // passes at i = 0, "\x0" does not.
    if (i + 3 >= text.size() || text[i + 1] != 'x') return false;
    const int hi = HexDigit(text[i + 2]), lo = HexDigit(text[i + 3]);
    if (hi < 0 || lo < 0) return false;
    *out += static_cast<char>(hi * 16 + lo);
    i += 3;
  }
  return true;
}

// Empty fields are kept, so n tabs give n + 1 fields and a field's position never shifts when an
// earlier one is empty.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(
        line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// *value is left as it was when the text is no number: a line that is no change must not
// change the ids either.
template <typename T>
bool ParseNumber(const std::string& text, T* value) {
  if (text.empty()) return false;
  T parsed{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  *value = parsed;
  return true;
}

bool ParseDone(const std::string& line, uint64_t* id) {
  const std::vector<std::string> f = SplitTabs(line);
  return f.size() == 3 && f[0] == kDone && f[2] == kEnd && ParseNumber(f[1], id);
}

bool ParsePlaced(const std::string& line, uint64_t* id, std::string* tic) {
  const std::vector<std::string> f = SplitTabs(line);
  return f.size() == 4 && f[0] == kPlaced && f[3] == kEnd && ParseNumber(f[1], id) &&
         Unescape(f[2], tic) && !tic->empty();
}

// The line that opens a group: the id of its first entry and how many follow, each id one more
// than the last. False for a group whose ids would run past the largest id.
bool ParseGroup(const std::string& line, uint64_t* first, uint64_t* last) {
  const std::vector<std::string> f = SplitTabs(line);
  uint64_t start = 0, count = 0;
  if (f.size() != 4 || f[0] != kGroup || f[3] != kEnd || !ParseNumber(f[1], &start) ||
      !ParseNumber(f[2], &count) || start == 0 || count == 0 ||
      count - 1 > std::numeric_limits<uint64_t>::max() - start) {
    return false;
  }
  *first = start;
  *last = start + (count - 1);
  return true;
}

// The entries of the group being read: they are added once its last one is read whole.
struct OpenGroup {
  bool open = false;
  uint64_t next = 0;  // the id the next line of the group has
  uint64_t last = 0;
  std::vector<QueuedDelivery> entries;
};

}  // namespace

std::string FormatQueuedDelivery(const QueuedDelivery& e) {
  return std::string(kAdded) + "\t" + std::to_string(e.id) + "\t" + Escape(e.address) + "\t" +
         Escape(e.name) + "\t" + Escape(e.source) + "\t" + Escape(e.sent_from) + "\t" +
         (e.passthrough ? "P"
          : e.hatched   ? "H"
                        : "-") +
         "\t" + std::to_string(e.size) + "\t" + std::to_string(e.mtime) + "\t" + Escape(e.tic) +
         "\t" + kEnd;
}

bool ParseQueuedDelivery(const std::string& line, QueuedDelivery* e) {
  const std::vector<std::string> f = SplitTabs(line);
  if (f.size() != 11 || f[0] != kAdded || f[10] != kEnd) return false;
  if (f[6] != "P" && f[6] != "H" && f[6] != "-") return false;
  e->passthrough = f[6] == "P";
  e->hatched = f[6] == "H";
  return ParseNumber(f[1], &e->id) && e->id != 0 && Unescape(f[2], &e->address) &&
         !e->address.empty() && Unescape(f[3], &e->name) && !e->name.empty() &&
         Unescape(f[4], &e->source) && Unescape(f[5], &e->sent_from) &&
         ParseNumber(f[7], &e->size) && ParseNumber(f[8], &e->mtime) && Unescape(f[9], &e->tic);
}

DeliveryQueue::DeliveryQueue(Disk& disk, std::string path) : disk_(disk), path_(std::move(path)) {
  std::unique_ptr<InputFile> in = disk_.OpenRead(path_);
  if (!in) return;
  LineReader reader(std::move(in), LineReader::Format::kRaw);
  std::string line;
  OpenGroup group;
  while (reader.Next(&line)) {
    if (line.empty()) continue;  // the framing of the lines
    QueuedDelivery entry;
    uint64_t id = 0;
    std::string tic;
    const bool added = ParseQueuedDelivery(line, &entry);
    if (group.open) {
      if (added && entry.id == group.next) {
        group.entries.push_back(std::move(entry));
        if (group.next++ == group.last) {
          for (QueuedDelivery& e : group.entries) pending_[e.id] = std::move(e);
          group = OpenGroup();
        }
        continue;
      }
      // Cut short by a kill: none of the group was added, and this line is a later run's.
      group = OpenGroup();
    }
    uint64_t first = 0;
    if (ParseGroup(line, &first, &id)) {
      group.open = true;
      group.next = first;
      group.last = id;
    } else if (added) {
      id = entry.id;
      pending_[id] = std::move(entry);
    } else if (ParseDone(line, &id)) {
      pending_.erase(id);
    } else if (ParsePlaced(line, &id, &tic)) {
      auto placed = pending_.find(id);
      if (placed != pending_.end()) placed->second.placed_tic = std::move(tic);
    }
    // The largest id is never given, so the next one cannot wrap round to ids in use.
    if (id >= next_id_ && id != std::numeric_limits<uint64_t>::max()) next_id_ = id + 1;
  }
}

// Returns copies, so a caller may mark entries done while walking the result. Ids rise with each
// addition, which makes the map's order the order of age.
std::vector<QueuedDelivery> DeliveryQueue::Pending() const {
  std::vector<QueuedDelivery> out;
  out.reserve(pending_.size());
  for (const auto& [id, entry] : pending_) out.push_back(entry);
  return out;
}

size_t DeliveryQueue::HeldBytes(uint64_t id) const {
  auto it = pending_.find(id);
  if (it == pending_.end()) return 0;
  const QueuedDelivery& e = it->second;
  return sizeof(QueuedDelivery) + e.address.size() + e.name.size() + e.source.size() +
         e.sent_from.size() + e.tic.size() + e.placed_tic.size();
}

// The extra line feed leaves blank lines between records; they match none of the parsers and are
// passed over on reading.
std::string DeliveryQueue::FrameLine(const std::string& line) {
  // A line cut by a kill in an earlier run must not swallow this one.
  return "\n" + line + "\n";
}

Status DeliveryQueue::Append(const std::string& lines) {
  if (!out_) {
    Status error;
    out_ = disk_.OpenWrite(path_, WriteMode::kAppendNoLink, &error);
    if (!out_) return error;
  }
  return out_->Write(lines);
}

Status DeliveryQueue::Add(QueuedDelivery* entry) {
  // The id is used up even if the append fails; gaps in the numbering do no harm.
  entry->id = next_id_++;
  Status s = Append(FrameLine(FormatQueuedDelivery(*entry)));
  if (s.ok()) pending_[entry->id] = *entry;
  return s;
}

Status DeliveryQueue::AddAll(std::vector<QueuedDelivery>* entries) {
  std::string lines;
  // A write that a kill cuts short leaves some of the lines: the group line makes them no change
  // at all, so a file's deliveries are queued all together or not at all.
  if (entries->size() > 1) {
    lines = FrameLine(std::string(kGroup) + "\t" + std::to_string(next_id_) + "\t" +
                      std::to_string(entries->size()) + "\t" + kEnd);
  }
  for (QueuedDelivery& entry : *entries) {
    entry.id = next_id_++;
    lines += FrameLine(FormatQueuedDelivery(entry));
  }
  if (lines.empty()) return Status::Ok();
  Status s = Append(lines);
  if (!s.ok()) return s;
  for (const QueuedDelivery& entry : *entries) pending_[entry.id] = entry;
  return s;
}

Status DeliveryQueue::Done(uint64_t id) { return DoneAll({id}); }

Status DeliveryQueue::DoneAll(const std::vector<uint64_t>& ids) {
  std::string lines;
  for (uint64_t id : ids) {
    // erase gives 0 for an unknown or repeated id, so {7, 7} writes a single "D" line.
    if (pending_.erase(id) != 0)
      lines += FrameLine(std::string(kDone) + "\t" + std::to_string(id) + "\t" + kEnd);
  }
  if (lines.empty()) return Status::Ok();
  return Append(lines);
}

std::string DeliveryQueue::PlacedLine(uint64_t id, const std::string& tic) {
  return std::string(kPlaced) + "\t" + std::to_string(id) + "\t" + Escape(tic) + "\t" + kEnd;
}

Status DeliveryQueue::Placed(const std::vector<std::pair<uint64_t, std::string>>& tics) {
  std::string lines;
  for (const auto& [id, tic] : tics) {
    if (pending_.count(id) != 0) lines += FrameLine(PlacedLine(id, tic));
  }
  if (lines.empty()) return Status::Ok();
  Status s = Append(lines);
  if (!s.ok()) return s;
  for (const auto& [id, tic] : tics) {
    auto placed = pending_.find(id);
    if (placed != pending_.end()) placed->second.placed_tic = tic;
  }
  return s;
}

Status DeliveryQueue::Compact() {
  if (out_) {
    Status closed = out_->Close();
    out_.reset();
    if (!closed.ok()) return closed;
  }
  if (pending_.empty()) {
    if (disk_.FileClass(path_) == 0) return Status::Ok();
    return disk_.Remove(path_);
  }
  std::string temp;
  Status error;
  std::unique_ptr<OutputFile> out = CreateTemporary(disk_, path_ + ".new", &temp, &error);
  if (!out) return error;
  std::string text;
  for (const auto& [id, entry] : pending_) {
    text += FormatQueuedDelivery(entry) + "\n";
    // The TIC an earlier run placed for the entry stays known: it may be in place already.
    if (!entry.placed_tic.empty()) text += PlacedLine(id, entry.placed_tic) + "\n";
  }
  Status s = out->Write(text);
  Status closed = out->Close();
  if (s.ok()) s = closed;
  if (s.ok()) s = disk_.Rename(temp, path_);
  if (!s.ok()) (void)disk_.Remove(temp);
  return s;
}

}  // namespace quvix
