// Reading and rewriting the flow files of the BinkleyTerm-style outbound. A flow file lists,
// one a line, the files a mailer sends to a node; the line's first character may say what the
// mailer does with the file once it is sent:
//   '^' or '-'  delete it          '#'  truncate it
//   '~'         already sent       '!'  ignored (a comment)
//   '@'         send it and leave it, as a line without prefix does
// Lines end with CR LF or LF. The maintenance commands read these files to learn which files are
// still queued, and the idle-link check takes the lines of old TICs out of them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quvix/platform/disk.h"

namespace quvix {

// A line longer than this names no file a mailer could open (PATH_MAX); it is never parsed.
inline constexpr size_t kFlowLineRoom = 4096;

enum class FlowAction {
  kSend,      // no prefix, or '@'
  kDelete,    // '^' or '-'
  kTruncate,  // '#'
  kSkip,      // '~' or '!': the line queues nothing
};

struct FlowLine {
  char prefix = 0;  // the prefix character, 0 for none
  FlowAction action = FlowAction::kSend;
  std::string path;  // the rest of the line
  // True when the line still queues a file.
  bool Queued() const { return action != FlowAction::kSkip && !path.empty(); }
};

// Parses one line (its LF and a CR before it, if given, are dropped). Pure.
FlowLine ParseFlowLine(std::string_view line);

// The last component of a path ("" for a path ending in "/").
std::string_view PathName(std::string_view path);

// True when the line queues the file dir + name: an absolute path is compared whole, a
// relative one (which a mailer resolves on its own) by its last component, both ignoring case.
// dir is absolute and ends in "/".
bool FlowLineNames(const FlowLine& line, const std::string& dir, const std::string& name);

// The existing flow files of one node, base as BsoBasePath gives it: base + ".flo", ".dlo",
// ".hlo", ".clo", ".ilo" in any letter case.
std::vector<std::string> NodeFlowFiles(Disk& disk, const std::string& base);

// Every flow file of the outbound: in bink_outbound_dir (absolute, ending in "/"), in the zone
// directories beside it (its name + "." + hexadecimal digits) and in the point directories
// (*.pnt) of each.
std::vector<std::string> OutboundFlowFiles(Disk& disk, const std::string& bink_outbound_dir);

// Calls visit for every line of a flow file, in order; lines longer than kFlowLineRoom are
// passed over. False when the file is no regular file or cannot be read.
bool ReadFlowFile(Disk& disk, const std::string& path,
                  const std::function<void(const FlowLine&)>& visit);

// Decides over one line of a flow file while it is rewritten. previous is the line before it
// that is still kept (nullptr when there is none). Returns true to drop the line; setting
// *drop_previous drops previous as well.
using FlowLineFilter =
    std::function<bool(const FlowLine& line, const FlowLine* previous, bool* drop_previous)>;

enum class FlowRewrite {
  kUnchanged,  // the filter dropped nothing; the file was not touched
  kRewritten,  // replaced by the kept lines
  kRemoved,    // no line was left; the file was deleted
  kFailed,     // left as it was (why in *error)
};

// Rewrites a flow file without the lines the filter drops. The kept lines are written byte for
// byte into a hidden file beside it (".name.part", no flow-file name a mailer looks for),
// flushed, given the old file's permission bits and renamed over it, so a mailer reads the old
// list or the new one, never a part. A file with a line longer than kFlowLineRoom is left
// alone. REQUIRES: the caller holds the node's busy file (a BusyFile on BusyFileName(base)).
FlowRewrite RewriteFlowFile(Disk& disk, const std::string& path, const FlowLineFilter& filter,
                            Status* error);

}  // namespace quvix
