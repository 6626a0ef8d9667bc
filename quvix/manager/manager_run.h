// The state of one run of the file echo manager (MGR, TOSSMGR, HAND): the request being
// carried out, its answer lines, the status marks of the list answers, and what the run will
// write once the changed tables are saved: the answers and forwarded requests (netmail for
// NETMAILOUT), the requests waiting for their uplink, and what becomes of each request file.
//
// Nothing leaves the run before the tables are saved (SaveAndDeliver): a run killed at any
// moment leaves every request in NETMAILIN, to be carried out again, or carried out and saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "quvix/announce/templates.h"
#include "quvix/foundation/text.h"
#include "quvix/mail/message.h"
#include "quvix/run/waiting_requests.h"

namespace quvix {

struct Context;

// Rooms of a request line and of one answer.
inline constexpr size_t kRequestLineChars = 255;
inline constexpr size_t kAnswerLinesRoom = 300;

// The answer lines of one request (each ends with CR LF), up to kAnswerLinesRoom. Lines beyond
// are dropped, and the answer then ends with one line saying so.
class AnswerLines {
 public:
  // Appends a line; logs '!' for the first one that does not fit.
  void Add(Context& ctx, std::string line);
  void Clear() {
    lines_.clear();
    cut_ = false;
  }
  // The lines as sent, with the closing line of a cut answer.
  std::vector<std::string> Finished() const;
  const std::vector<std::string>& lines() const { return lines_; }
  bool cut() const { return cut_; }

 private:
  std::vector<std::string> lines_;
  bool cut_ = false;
};

// What becomes of a request file once the run's changes are saved.
struct Disposal {
  enum class Kind { kMove, kDelete };
  Kind kind = Kind::kDelete;
  std::string file;    // name in NETMAILIN
  std::string to_dir;  // the directory of a move, ending in "/"
  // The 'A' log line of a wrong-password disposal, written when it is carried out.
  std::string log_line;
};

// A netmail message the run will write into NETMAILOUT.
struct PendingMessage {
  OutgoingMessage header;
  std::vector<std::string> lines;
  std::string request;  // the name in NETMAILIN of the request it answers ("" for HAND)
};

// One line of an uplink's ForwardFechoList: the area it offers (upper case) and the rest of
// the line, its description.
struct OfferedArea {
  std::string tag;
  std::string description;
};

// A file of an area that a %RESEND or %RESCAN line queued for the requesting link. It is sent,
// with a fresh TIC through the link's own outbound, only once the run has saved its tables.
struct ResendFile {
  std::string request;  // the request file that asked for it ("" for HAND)
  size_t link = 0;      // the link, by index
  std::string address;  // the link as the area's Link list writes it
  size_t area = 0;      // the area, by index
  std::string name;     // as it lies in the area's directory
  std::string path;     // absolute
  uint64_t size = 0;    // when it was queued
};

// A ForwardFechoList as read: its areas in file order (each tag once) and their tags.
struct FechoList {
  std::vector<OfferedArea> areas;
  std::set<std::string> tags;
};

// What a template of the manager is printed for: an area (or none) and the requesting link.
inline PrintSubject ManagerSubject(const AreaRecord* area, const LinkRecord* link,
                                   std::string status_mark = "") {
  PrintSubject s;
  s.area = area;
  s.link = link;
  s.status_mark = std::move(status_mark);
  return s;
}

struct ManagerRun {
  explicit ManagerRun(Context& ctx);

  std::string home;     // HOMEDIR, absolute, ending in "/"
  std::string netmail;  // NETMAILIN, absolute, ending in "/"
  std::string outbox;   // NETMAILOUT, absolute, ending in "/"
  // Where the run's other relative settings (templates, BADDIR, REQDIR, the flag files) are
  // taken from, absolute, ending in "/": NETMAILIN for the requests of MGR, the program's
  // directory for HAND.
  std::string work_dir;
  // A setting that names a file or directory, as an absolute path (see work_dir).
  std::string InWorkDir(const std::string& setting) const {
    return setting.empty() ? setting : AbsolutePath(work_dir, setting);
  }
  OptionalSetting InWorkDir(const OptionalSetting& setting) const {
    if (!setting) return std::nullopt;
    return InWorkDir(*setting);
  }

  // The request being carried out.
  std::string request_file;               // its name in NETMAILIN ("" for HAND)
  NetmailMessage request;                 // Request
  size_t request_link = 0;                // RequestLink
  std::string request_addr;               // RequestAddress
  AnswerLines answer;                     // AnswerLines
  LineList reply_lines{kReplyLinesRoom};  // ReplyLines: the template answers

  // StatusMark of each link, by link index, as SetStatus last set it.
  std::vector<std::string> status_marks;

  WaitingRequests waiting;               // forwarded requests waiting for their areas
  std::vector<PendingMessage> outgoing;  // answers and forwarded requests, in order
  std::vector<Disposal> disposals;       // request files, in order
  std::vector<ResendFile> resends;       // files to send once the tables are saved, in order
  // Each ForwardFechoList by its path, read once per run.
  std::map<std::string, FechoList> fecho_lists;
};

}  // namespace quvix
