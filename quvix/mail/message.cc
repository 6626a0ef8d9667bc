#include "quvix/mail/message.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "quvix/foundation/text.h"
#include "quvix/platform/process.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

constexpr char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Stores the low byte first, so 0x1234 becomes 34 12. Bits above the lowest 16 are dropped.
void PutWord(std::string& buf, size_t offset, uint32_t value) {
  buf[offset] = static_cast<char>(value & 0xFF);
  buf[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// The casts to unsigned char keep a byte such as 0xFF from being extended to a negative number, so
// the result is 0 to 65535.
uint32_t GetWord(const std::string& buf, size_t offset) {
  return static_cast<unsigned char>(buf[offset]) |
         (static_cast<unsigned char>(buf[offset + 1]) << 8);
}

// Copies text into a zero-filled field, keeping at least one zero byte at its end.
void PutText(std::string& buf, size_t offset, size_t width, const std::string& text) {
  size_t n = text.size() < width - 1 ? text.size() : width - 1;
  buf.replace(offset, n, text, 0, n);
}

// Stops at the first zero byte or after width - 1 characters, so a field without a zero byte
// cannot run into the next one.
std::string GetText(const std::string& buf, size_t offset, size_t width) {
  std::string s;
  for (size_t i = 0; i < width - 1 && buf[offset + i] != '\0'; ++i) s += buf[offset + i];
  return s;
}

// Offsets that are not set here, such as 164, 170, 184 and 188, stay zero from the fill. The order
// is not uniform: the destination node comes before the origin node, but the origin net before the
// destination net.
std::string BuildHeader(const OutgoingMessage& m, const std::tm& local) {
  std::string h(kMsgHeaderBytes, '\0');
  PutText(h, 0, 36, m.from);
  PutText(h, 36, 36, m.to);
  PutText(h, 72, 72, m.subject);
  PutText(h, 144, 20, MessageDate(local));
  PutWord(h, 166, m.destination.node);
  PutWord(h, 168, m.origin.node);
  PutWord(h, 172, m.origin.net);
  PutWord(h, 174, m.destination.net);
  PutWord(h, 176, m.destination.zone);
  PutWord(h, 178, m.origin.zone);
  PutWord(h, 180, m.destination.point);
  PutWord(h, 182, m.origin.point);
  PutWord(h, 186, m.attributes);
  return h;
}

// The INTL line names both systems without points; FMPT and TOPT carry those.
std::string ZoneNetNode(const FidoAddress& a) { return AddressToText(a.zone, a.net, a.node, 0); }

std::string BuildText(const OutgoingMessage& m, const std::vector<std::string>& lines,
                      uint32_t serial) {
  std::string hex = StringPrintf("%X", serial);
  std::string t;
  t += "\x01MSGID: " + AddressToText(m.origin) + " " + hex + "\r";
  // The literal is split after \x01 because F is a hex digit and would otherwise be read as part
  // of the escape.
  if (m.origin.point != 0)
    t += "\x01"
         "FMPT " +
         std::to_string(m.origin.point) + "\r";
  if (m.destination.point != 0) t += "\x01TOPT " + std::to_string(m.destination.point) + "\r";
  t += "\x01INTL " + ZoneNetNode(m.destination) + " " + ZoneNetNode(m.origin) + "\r";
  t += "\x01PID " + m.pid + "\r";
  // Lines are joined as they are, so a line without its own CR runs into the next one.
  for (const std::string& line : lines) t += line;
  t += "\r" + m.tearline + "\r";
  if (m.origin_text.find(" * Ori") == std::string::npos) t += " * Origin: ";
  t += m.origin_text + " (" + AddressToText(m.origin) + ")";
  return t;
}

// Writes header and text into an opened file and closes it, flushed to disk first when sync
// is set; the first failure is returned.
Status WriteOpened(Context& ctx, OutputFile& file, const OutgoingMessage& msg,
                   const std::vector<std::string>& lines, bool sync) {
  std::tm local = ctx.clock.Local(ctx.clock.Now());
  // Header and text go in one write.
  std::string bytes = BuildHeader(msg, local);
  bytes += BuildText(msg, lines, ctx.serial.NextSerial(ctx.clock));
  Status s = file.Write(bytes);
  if (s.ok() && sync) s = file.Sync();
  Status closed = file.Close();
  return s.ok() ? closed : s;
}

// Leading decimal digits of a name; saturates instead of overflowing.
uint64_t LeadingNumber(const std::string& name) {
  uint64_t n = 0;
  for (char c : name) {
    if (c < '0' || c > '9') break;
    // Saturates at UINT64_MAX - 1, not at the maximum, so that NextMessageName can still add one
    // without wrapping to 0.
    n = n > (UINT64_MAX - 9) / 10 ? UINT64_MAX - 1 : n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n;
}

std::string DirWithSlash(std::string dir) {
  AddBackslash(dir);
  return dir;
}

// How many names are tried, for a draft or a message number, before giving up.
constexpr int kNameAttempts = 1000;

// Writes the whole message into a new hidden draft in dir (ending in "/"), flushed to disk when
// sync is set, and returns its path. A draft's name holds this process's id, so a run that finds
// one of a process that is gone knows it is the remains of a killed run. Draft numbers are tried
// from *next on, which is left past the one taken. Nothing is left behind on failure.
std::optional<std::string> WriteDraft(Context& ctx, const OutgoingMessage& msg,
                                      const std::vector<std::string>& lines, const std::string& dir,
                                      bool sync, int* next, Status* why) {
  const int pid = CurrentProcessId();
  for (int tries = 0; tries < kNameAttempts; ++tries) {
    const std::string draft = dir + MessageDraftName(pid, (*next)++);
    std::unique_ptr<OutputFile> file = ctx.disk.OpenWrite(draft, WriteMode::kExclusive, why);
    if (!file) {
      if (why->code() == EEXIST) continue;
      return std::nullopt;
    }
    *why = WriteOpened(ctx, *file, msg, lines, sync);
    if (why->ok()) return draft;
    (void)ctx.disk.Remove(draft);
    return std::nullopt;
  }
  *why = Status::Error("no free draft name in " + dir, EEXIST);
  return std::nullopt;
}

// Gives the draft the first free message number from *number on, which is left past it. The
// number is taken by the rename itself: it never replaces a file, so a number that another
// writer took meanwhile just moves on to the next one. The draft is removed on failure.
std::optional<std::string> NameDraft(Context& ctx, const std::string& draft, const std::string& dir,
                                     uint64_t* number, Status* why) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string path = dir + std::to_string((*number)++) + ".msg";
    *why = ctx.disk.RenameNoReplace(draft, path);
    if (why->ok()) return path;
    if (why->code() != EEXIST) break;
  }
  (void)ctx.disk.Remove(draft);
  return std::nullopt;
}

// A batch of up to this many messages flushes each draft by itself; a larger one flushes the
// file system once, which costs one wait for the disk instead of one a message.
constexpr size_t kDraftsFlushedEach = 8;

// The messages written as WriteNewMessages says; the directory is flushed after the renames
// when sync_names is set.
std::vector<std::optional<std::string>> WriteBatch(Context& ctx,
                                                   const std::vector<MessageToWrite>& messages,
                                                   const std::string& dir, bool sync_names,
                                                   std::vector<Status>* errors) {
  const size_t n = messages.size();
  std::vector<std::optional<std::string>> done(n);
  std::vector<Status> why(n);
  const std::string base = DirWithSlash(dir);
  if (ctx.draft_dirs_swept.insert(base).second) RemoveDeadMessageDrafts(ctx.disk, base);

  const bool sync_each = n <= kDraftsFlushedEach;
  std::vector<std::optional<std::string>> drafts(n);
  int draft_number = 0;
  for (size_t i = 0; i < n; ++i) {
    drafts[i] = WriteDraft(ctx, *messages[i].header, *messages[i].lines, base, sync_each,
                           &draft_number, &why[i]);
  }
  // Every draft is on disk before any of them is given a name.
  auto any = [](const std::vector<std::optional<std::string>>& v) {
    for (const std::optional<std::string>& p : v)
      if (p) return true;
    return false;
  };
  if (!sync_each && any(drafts)) {
    const Status synced = ctx.disk.SyncFileSystem(base);
    for (size_t i = 0; i < n && !synced.ok(); ++i) {
      if (!drafts[i]) continue;
      (void)ctx.disk.Remove(*drafts[i]);
      drafts[i].reset();
      why[i] = synced;
    }
  }
  uint64_t number = any(drafts) ? LeadingNumber(NextMessageName(ctx.disk, dir)) : 0;
  for (size_t i = 0; i < n; ++i) {
    if (drafts[i]) done[i] = NameDraft(ctx, *drafts[i], base, &number, &why[i]);
  }
  // The names are on disk too before the caller acts on them (removes what they answer). When
  // that fails the messages stand, but none is reported written.
  if (sync_names && any(done)) {
    const Status synced = ctx.disk.SyncDir(base);
    for (size_t i = 0; i < n && !synced.ok(); ++i) {
      if (!done[i]) continue;
      done[i].reset();
      why[i] = synced;
    }
  }
  if (errors) *errors = std::move(why);
  return done;
}

}  // namespace

std::string MessageDate(const std::tm& local) {
  // The field is 20 bytes with its zero; each part is clamped to two digits so it always fits.
  auto two = [](int v, char pad) {
    v = ((v % 100) + 100) % 100;
    std::string s = std::to_string(v);
    if (s.size() < 2) s.insert(0, 1, pad);
    return s;
  };
  int mon = local.tm_mon >= 0 && local.tm_mon < 12 ? local.tm_mon : 0;
  return two(local.tm_mday, ' ') + " " + kMonths[mon] + " " + two(local.tm_year, '0') + "  " +
         two(local.tm_hour, '0') + ":" + two(local.tm_min, '0') + ":" + two(local.tm_sec, '0');
}

bool WriteMessage(Context& ctx, const OutgoingMessage& msg, const std::vector<std::string>& lines,
                  const std::string& path) {
  std::unique_ptr<OutputFile> file = ctx.disk.OpenWrite(path, WriteMode::kTruncate);
  if (!file) return false;
  return WriteOpened(ctx, *file, msg, lines, /*sync=*/false).ok();
}

std::optional<std::string> WriteNewMessage(Context& ctx, const OutgoingMessage& msg,
                                           const std::vector<std::string>& lines,
                                           const std::string& dir, Status* error) {
  std::vector<Status> errors;
  std::vector<std::optional<std::string>> written =
      WriteBatch(ctx, {MessageToWrite{&msg, &lines}}, dir, /*sync_names=*/false, &errors);
  if (error) *error = errors.front();
  return written.front();
}

std::vector<std::optional<std::string>> WriteNewMessages(
    Context& ctx, const std::vector<MessageToWrite>& messages, const std::string& dir,
    std::vector<Status>* errors) {
  return WriteBatch(ctx, messages, dir, /*sync_names=*/true, errors);
}

std::string MessageDraftName(int pid, int n) {
  return StringPrintf("%s%d.%d%s", kMessageDraftPrefix, pid, n, kMessageDraftSuffix);
}

void RemoveDeadMessageDrafts(Disk& disk, const std::string& dir) {
  const std::string base = DirWithSlash(dir);
  const std::string mask = std::string(kMessageDraftPrefix) + "*" + kMessageDraftSuffix;
  for (const std::string& name : disk.List(base, mask)) {
    const size_t prefix = std::string_view(kMessageDraftPrefix).size();
    if (name.size() <= prefix || name[prefix] < '0' || name[prefix] > '9') continue;
    const int pid = ParseDecimal(name.substr(prefix));
    if (pid > 0 && pid != CurrentProcessId() && !ProcessRunning(pid)) {
      (void)disk.Remove(base + name);
    }
  }
}

std::string NextMessageName(Disk& disk, const std::string& dir) {
  // A name without leading digits counts as 0 and changes nothing. The names 7.msg and 12.msg give
  // 13.msg.
  uint64_t largest = 1;
  for (const std::string& name : disk.List(DirWithSlash(dir), "*.MSG")) {
    uint64_t n = LeadingNumber(name);
    if (n > largest) largest = n;
  }
  return std::to_string(largest + 1) + ".msg";
}

namespace {

// The header's fields; bytes missing from a short file count as zeros.
void TakeHeader(std::string_view bytes, NetmailMessage* msg) {
  std::string header(bytes.substr(0, kMsgHeaderBytes));
  header.resize(kMsgHeaderBytes, '\0');
  msg->from = GetText(header, 0, 36);
  msg->to = GetText(header, 36, 36);
  msg->subject = GetText(header, 72, 72);
  msg->destination.node = static_cast<int32_t>(GetWord(header, 166));
  msg->origin.node = static_cast<int32_t>(GetWord(header, 168));
  msg->origin.net = static_cast<int32_t>(GetWord(header, 172));
  msg->destination.net = static_cast<int32_t>(GetWord(header, 174));
}

// The text, a piece at a time: CR, LF and zero bytes end lines, empty lines are dropped, a
// line is split at kMsgReadLineChars. *line holds an unfinished line between pieces.
void TakeText(std::string_view piece, std::string* line, NetmailMessage* msg) {
  for (char c : piece) {
    if (c == '\r' || c == '\n' || c == '\0') {
      if (!line->empty()) msg->lines.push_back(std::move(*line));
      line->clear();
      continue;
    }
    *line += c;
    if (line->size() >= kMsgReadLineChars) {
      msg->lines.push_back(std::move(*line));
      line->clear();
    }
  }
}

void EndText(std::string* line, NetmailMessage* msg) {
  if (!line->empty()) msg->lines.push_back(std::move(*line));
  line->clear();
}

// The addresses the kludge lines give.
void TakeKludges(NetmailMessage* msg) {
  for (const std::string& line : msg->lines) {
    if (line.size() > kMsgKludgeLineChars || line.empty() || line[0] != '\x01') continue;
    size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;  // a kludge without a value changes nothing
    std::string keyword = ToUpperAscii(std::string_view(line).substr(1, blank - 1));
    std::string value = line.substr(blank + 1);
    TrimLeft(value);
    if (keyword == "TOPT") {
      msg->destination.point = ParseDecimal(value);
    } else if (keyword == "FMPT") {
      msg->origin.point = ParseDecimal(value);
    } else if (keyword == "INTL") {
      size_t sep = value.find(' ');
      if (sep == std::string::npos) continue;
      FidoAddress dest = ParseAddress(std::string_view(value).substr(0, sep));
      FidoAddress orig = ParseAddress(std::string_view(value).substr(sep + 1));
      if (dest.zone != 0 && dest.net != 0) {
        msg->destination.zone = dest.zone;
        msg->destination.net = dest.net;
        msg->destination.node = dest.node;
      }
      if (orig.zone != 0 && orig.net != 0) {
        msg->origin.zone = orig.zone;
        msg->origin.net = orig.net;
        msg->origin.node = orig.node;
      }
    } else if (keyword == "MSGID:") {
      size_t sep = value.find(' ');
      if (sep == std::string::npos) continue;
      std::string address = value.substr(0, sep);
      size_t at = address.find('@');
      if (at != std::string::npos) address.resize(at);
      FidoAddress a = ParseAddress(address);
      if (a.zone != 0 && a.net != 0) msg->origin = a;
    }
  }
  if (msg->destination.zone == 0) msg->destination.zone = msg->origin.zone;
}

}  // namespace

NetmailMessage ParseMessage(std::string_view bytes) {
  NetmailMessage msg;
  TakeHeader(bytes, &msg);
  if (bytes.size() >= kMsgHeaderBytes) {
    std::string line;
    TakeText(bytes.substr(kMsgHeaderBytes), &line, &msg);
    EndText(&line, &msg);
  }
  TakeKludges(&msg);
  return msg;
}

NetmailMessage ReadMessage(Disk& disk, const std::string& path) {
  NetmailMessage msg;
  std::unique_ptr<InputFile> file = disk.OpenRead(path);
  if (!file) return msg;

  std::string header(kMsgHeaderBytes, '\0');
  size_t have = 0;
  while (have < kMsgHeaderBytes) {
    long n = file->Read(&header[have], kMsgHeaderBytes - have);
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  TakeHeader(std::string_view(header).substr(0, have), &msg);
  if (have == kMsgHeaderBytes) {
    std::string line;
    std::string buf(8192, '\0');
    long n;
    while ((n = file->Read(buf.data(), buf.size())) > 0) {
      TakeText(std::string_view(buf).substr(0, static_cast<size_t>(n)), &line, &msg);
    }
    EndText(&line, &msg);
  }
  TakeKludges(&msg);
  return msg;
}

}  // namespace quvix
