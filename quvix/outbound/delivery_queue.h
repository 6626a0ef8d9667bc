// The deliveries of filed files to links that are still to be made, kept in a small file of the
// station (kDeliveryQueueFile in HOMEDIR) so that neither a failed delivery nor a killed run
// costs a link its file.
//
// The toss queues every destination of a file before it files the file into its area, and
// marks each one done once the link has the file and its TIC. A delivery that failed (a full
// box, outbound or inbound file system) stays queued and is made again by the next toss, which
// reads the queue first; a link that already has the file is never sent it again. A run killed
// after the filing leaves the rest queued as well; one killed before it leaves entries whose
// file has not reached its place: they are dropped, and the TIC, still in the inbound, is
// tossed again.
//
// The file is written by appending lines ("A" adds an entry, "D" marks one done, "T" names the
// TIC placed for an entry whose flow line is about to be appended), each line whole in one
// write, so a kill never leaves a half-changed entry; a cut last line is ignored. Entries added
// together follow a "G" line that names the first one's id and their count: a kill can cut even
// one write short, and a group that is not whole is no change at all, so the deliveries of a
// file are queued all or none. A run killed
// after the flow line was appended but before the entry was marked done leaves its TIC named
// by a flow file: the next run sees that the link has the file and does not send it again.
// Reading it and writing it anew with the pending entries only keeps it small.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quvix/platform/disk.h"
#include "quvix/platform/status.h"

namespace quvix {

inline constexpr char kDeliveryQueueFile[] = "quvix.que";

// One delivery of a data file and its TIC to one link.
struct QueuedDelivery {
  uint64_t id = 0;           // given by the queue
  std::string address;       // the link as written in the area's link list
  std::string name;          // the data file's name in the outbound (the TIC's File)
  std::string source;        // where the data file lies (absolute)
  std::string sent_from;     // with BinkStyle Old the path the flow file names (absolute)
  bool passthrough = false;  // source is the shared copy of a passthrough file
  bool hatched = false;      // a local file of a hatch, which goes to passive links too
  uint64_t size = 0;         // the data file when it was queued: a file found at source that
  int64_t mtime = 0;         // differs is not the one queued
  std::string tic;           // the TIC the link receives, as text
  std::string placed_tic;    // read back from a "T" line: the TIC an earlier run placed for
                             // it (absolute), "" when none; not part of the entry's line
};

// Encodes one entry as a line of the queue (without its line end) and back; Parse is false
// for a line that is no whole entry. Pure.
std::string FormatQueuedDelivery(const QueuedDelivery& entry);
bool ParseQueuedDelivery(const std::string& line, QueuedDelivery* entry);

class DeliveryQueue {
 public:
  // Reads the queue file at path (absolute): the entries added and not yet done.
  DeliveryQueue(Disk& disk, std::string path);
  DeliveryQueue(const DeliveryQueue&) = delete;
  DeliveryQueue& operator=(const DeliveryQueue&) = delete;

  // The pending entries, oldest first.
  std::vector<QueuedDelivery> Pending() const;
  bool empty() const { return pending_.empty(); }
  // The memory a pending entry holds (0 for one not pending).
  size_t HeldBytes(uint64_t id) const;
  const std::string& path() const { return path_; }

  // Adds an entry (its id is set) and appends it to the file.
  Status Add(QueuedDelivery* entry);
  // Adds every entry (their ids are set) with one write, as a group; none is added when it
  // fails or is cut short.
  Status AddAll(std::vector<QueuedDelivery>* entries);
  // The delivery was made (or can never be made): the entry goes.
  Status Done(uint64_t id);
  // The same for several entries, with one write.
  Status DoneAll(const std::vector<uint64_t>& ids);
  // Records, with one write, the TIC (absolute path) placed for each entry, before the flow
  // lines naming them are appended; the entry's placed_tic becomes it.
  Status Placed(const std::vector<std::pair<uint64_t, std::string>>& tics);
  // Writes the file anew with the pending entries only, each with the TIC recorded as placed for
  // it (a complete file renamed over the old one), or removes it when none is left.
  Status Compact();

 private:
  // Appends the lines (each already framed by FrameLine) with one write.
  Status Append(const std::string& lines);
  static std::string FrameLine(const std::string& line);
  static std::string PlacedLine(uint64_t id, const std::string& tic);

  Disk& disk_;
  std::string path_;
  std::map<uint64_t, QueuedDelivery> pending_;
  uint64_t next_id_ = 1;
  std::unique_ptr<OutputFile> out_;
};

}  // namespace quvix
