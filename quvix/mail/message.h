// Stored netmail messages: one message per file, a 190-byte header followed by the text.
// Writing a message (with its MSGID, FMPT, TOPT, INTL and PID kludges, tear line and origin
// line), reading one back into addresses, names and lines, and choosing a new file's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quvix/foundation/address.h"
#include "quvix/platform/disk.h"
#include "quvix/platform/status.h"

namespace quvix {

struct Context;

inline constexpr size_t kMsgHeaderBytes = 190;
inline constexpr size_t kMsgNameChars = 35;          // from and to name, without the zero byte
inline constexpr size_t kMsgSubjectChars = 71;       // subject, without the zero byte
inline constexpr size_t kMsgReadLineChars = 1020;    // a longer text line is split there
inline constexpr size_t kMsgKludgeLineChars = 1000;  // longer lines are not read as kludges

// Attribute bits.
inline constexpr uint16_t kMsgPrivate = 0x0001;
inline constexpr uint16_t kMsgReceived = 0x0004;
inline constexpr uint16_t kMsgKillSent = 0x0080;
inline constexpr uint16_t kMsgLocal = 0x0100;

// A message as read from a file.
struct NetmailMessage {
  FidoAddress origin;
  FidoAddress destination;
  std::string from;
  std::string to;
  std::string subject;
  std::vector<std::string> lines;  // kludge lines included, in file order, without line ends
  bool operator==(const NetmailMessage&) const = default;
};

// What a new message is made of, besides its body lines.
struct OutgoingMessage {
  FidoAddress origin;
  FidoAddress destination;
  std::string from;         // cut at kMsgNameChars
  std::string to;           // cut at kMsgNameChars
  std::string subject;      // cut at kMsgSubjectChars
  std::string tearline;     // e.g. "--- Quvix Tic 1.04..."
  std::string origin_text;  // " * Origin: " is put before it unless it contains " * Ori"
  std::string pid;          // program identification of the PID kludge
  uint16_t attributes = 0;
};

// Creates (or truncates) path and writes the header and the text: the kludges, the body lines
// exactly as given (line ends included), CR, the tear line, CR and the origin line, with no
// line end or zero byte after it. The MSGID serial comes from ctx.serial. Returns false when
// the file cannot be created or a write fails (nothing is logged).
[[nodiscard]] bool WriteMessage(Context& ctx, const OutgoingMessage& msg,
                                const std::vector<std::string>& lines, const std::string& path);

// Writes a new message into dir: the whole message goes into a hidden draft there (created
// exclusively, flushed to disk) that is then renamed to the name NextMessageName gives, never
// replacing a file: when that number is taken by then, the next one is tried. A reader of dir
// sees a message whole or not at all. Drafts that killed runs left in dir are removed before the first message a run writes
// there. Returns the path written, or nullopt with the system's reason in *error (when given).
[[nodiscard]] std::optional<std::string> WriteNewMessage(Context& ctx, const OutgoingMessage& msg,
                                                         const std::vector<std::string>& lines,
                                                         const std::string& dir,
                                                         Status* error = nullptr);

// One message of a batch: its header and body lines, held by the caller.
struct MessageToWrite {
  const OutgoingMessage* header;
  const std::vector<std::string>* lines;
};

// Writes the messages into dir as WriteNewMessage writes one, with the disk work shared: the
// drafts are all written, then flushed to disk together (one flush of the file system for a
// batch of more than a few), then each is renamed to its number (the directory is listed once
// for the first one), and then the directory itself is flushed, so that every message reported
// written is on disk under its name. Returns per message, in order, the path written or nullopt,
// with its reason in (*errors)[i] (when given).
[[nodiscard]] std::vector<std::optional<std::string>> WriteNewMessages(
    Context& ctx, const std::vector<MessageToWrite>& messages, const std::string& dir,
    std::vector<Status>* errors = nullptr);

// Drafts of messages: ".qmsg<pid>.<n>.tmp", named after the process writing them.
inline constexpr char kMessageDraftPrefix[] = ".qmsg";
inline constexpr char kMessageDraftSuffix[] = ".tmp";
std::string MessageDraftName(int pid, int n);
// Removes the drafts in dir whose process no longer runs.
void RemoveDeadMessageDrafts(Disk& disk, const std::string& dir);

// The name for a new message in dir: one more than the largest leading number of the names
// matching "*.MSG" (at least 1), followed by ".msg". An empty directory gives "2.msg".
std::string NextMessageName(Disk& disk, const std::string& dir);

// Reads a message. A file that cannot be opened gives an empty message; a short or damaged
// file gives what it holds.
NetmailMessage ReadMessage(Disk& disk, const std::string& path);
// The same reading of a message's bytes held in memory. Pure.
NetmailMessage ParseMessage(std::string_view bytes);

// "dd Mmm yy  hh:mm:ss" of a local time, as the header's date field holds it.
std::string MessageDate(const std::tm& local);

}  // namespace quvix
