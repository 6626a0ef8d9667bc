// The outbound writers: hand a received file and a fresh TIC for one destination link to the
// mailer, either through a T-Mail file box (short or long name) or through a BinkleyTerm-style
// outbound with flow files.
//
// A BSO TIC is created exclusively under its final name straight in the directory the flow
// line names it in: a BSO mailer sends only what a flow line names, and the line is written
// once the TIC is complete. A run killed before the line leaves a TIC that no flow file names;
// the next toss removes it (stranded_tics.h). A mailer sends whatever appears in a box, so a
// box TIC is written beside the boxes (or in the caller's scratch directory) with a suffix that
// keeps it out of every TIC listing, and moved into the box under its name without replacing
// anything (a clash draws a new name), so a TIC waiting for an offline link is never
// overwritten.
#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "quvix/config/area_record.h"
#include "quvix/config/link_record.h"
#include "quvix/outbound/delivery_queue.h"
#include "quvix/outbound/names.h"
#include "quvix/run/context.h"
#include "quvix/tic/tic_format.h"
#include "quvix/tic/tic_namer.h"

namespace quvix {

class FlowBatch;

// Deletes the box TICs that a killed run left in dir (ending in "/") before it could move them
// into place.
void RemoveUnplacedTics(Disk& disk, const std::string& dir);

// Copies a file into a box (to is a path inside a box), staged in BOXOUTBOUNDDIR, where no
// mailer sends from.
Status StagedBoxCopy(Context& ctx, const std::string& from, const std::string& to);

// Moves a file into a box (to is a path inside a box), replacing a namesake, as MyMoveFile does
// and with its 'K' line; across file systems the copy is flushed and completed beside the
// boxes before it is renamed into the box, so the box never holds a part of the file.
bool MoveIntoBox(Context& ctx, const std::string& from, const std::string& to);

// The destination link as the writers see it.
struct Destination {
  const LinkRecord& link;      // BoxFlavour, BSOFlavour, OutboundMode, Aka, Password
  const std::string& address;  // the link as written in the area's link list
};

// The TIC one destination receives, as text (FormatTic for a forwarded file), given every
// destination of the file in this run (ForwardedFile::destinations).
using TicText = std::function<std::string(const Destination& dest,
                                          const std::vector<std::string>& run_destinations)>;

// A received TIC that has been moved into the directory where a BSO destination's TIC goes,
// under a fresh name, for that destination's TIC to be written into: handing the file on then
// makes one file fewer and the toss frees none. Until it is written it is a TIC no flow file
// names (a killed run's is removed by the next toss).
struct SpareTic {
  std::string dir;    // where it lies (absolute, ending in "/"; "" for none)
  std::string name;   // its name there
  FileInfo identity;  // the received TIC as it was read: only that file is written into
};

// A data file that stays where it lies while links get it: a received file filed into its
// area, a local file, or a queued delivery of either. A box and a BinkStyle New outbound get
// a copy of path; a BinkStyle Old flow line names sent_from.
struct FiledData {
  std::string path;       // absolute
  std::string sent_from;  // absolute; path itself, unless a queue entry says otherwise
};

// A passthrough file: one copy leaves the inbound with the first destination and is shared
// (hard-linked or copied) by the later ones.
struct PassthroughData {
  std::string path;          // absolute: where it lies until the first destination takes it
  std::string shared_copy;   // absolute: where it lies since ("" while it is still at path)
  std::string received_tic;  // absolute: removed once one link has the file ("" for none)
};

// The file being handed to links, shared by every destination of one file. Made by one of the
// named constructors once per file, before the first destination, and passed to every writer
// call for it.
struct ForwardedFile {
  // A data file that stays at path (absolute; the TIC's File is name).
  static ForwardedFile Filed(std::string name, std::string path, TicText tic_text,
                             std::string scratch_dir);
  // A passthrough file in the inbound (path and received_tic absolute).
  static ForwardedFile Passthrough(std::string name, std::string path, std::string received_tic,
                                   TicText tic_text, std::string scratch_dir);
  // A delivery of the queue: its data file as queued, its TIC as queued.
  static ForwardedFile Queued(const QueuedDelivery& entry, std::string scratch_dir);

  bool passthrough() const { return std::holds_alternative<PassthroughData>(data); }

  std::string name;  // the data file's name in the outbound: the TIC's File
  std::variant<FiledData, PassthroughData> data;
  TicText tic_text;         // the TIC of one destination
  std::string scratch_dir;  // box TICs are written here (absolute, ending in "/") before they
                            // are moved into a box
  // Every destination of this run, as written in the area's link list and in link order;
  // ChooseDestinations fills it before the first TIC is written.
  std::vector<std::string> destinations;
  // A spare TIC for the destination whose TIC goes into its directory; it is used up (dir
  // cleared) by the first such destination, written into or removed.
  SpareTic spare;
};

// The TIC each destination of a received file gets: FormatTic of the received TIC with the
// area's description. tic and ctx must outlive the value.
TicText ReceivedTicText(Context& ctx, const TicRecord& tic, const AreaRecord& area);

// The queue entry that hands file to dest: the data file as it lies now (absolute; for a
// passthrough file its shared copy once a link took it) with that file's stamp, the path a
// BinkStyle Old flow line names, and the TIC the link receives.
QueuedDelivery DeliveryOf(const ForwardedFile& file, const Destination& dest,
                          const FileInfo& stamp);

// The T-Mail writer: BOXOUTBOUNDDIR + MakeFileBox(...) receives the TIC (moved) and the data
// file (copied; in a passthrough area moved by the first destination, hard-linked or copied
// for later ones). long_box selects the long-name box. The data file is placed first; returns
// false (logged with '!') when it or the TIC could not be placed, and then no TIC is queued.
bool SendToBox(Context& ctx, TicNamer& namer, ForwardedFile& file, const Destination& dest,
               bool long_box);

// True when the box of dest (a BOX or LBOX link) holds a TIC whose whole text is tic: the
// TIC of a delivery that an earlier run placed and was killed before it marked done.
bool BoxHoldsTic(Context& ctx, const Destination& dest, const std::string& tic);

// The BSO writer: two lines (the data file, then "^" and the TIC) appended to the node's flow
// file for the link's flavour, inside the node's busy file <base>.bsy, held for the append.
// Where the data file and the TIC go depends on the area (passthrough) and BinkStyle (New or
// Old). In a passthrough area the received TIC in the inbound is deleted once the file is
// queued. The file goes through a batch of its own, appended at once. Returns false when
// nothing was queued (logged with '!').
bool SendToBso(Context& ctx, TicNamer& namer, ForwardedFile& file, const Destination& dest);

// Chooses the writer by the link's OutboundMode (BOX, LBOX, BSO).
bool SendToLink(Context& ctx, TicNamer& namer, ForwardedFile& file, const Destination& dest);

// What became of a file handed to a link through a batch of flow lines.
enum class Handed {
  kFailed,   // the link did not get it (logged with '!')
  kSent,     // the link has it
  kPending,  // its TIC is placed and its flow lines wait in the batch, which marks the
             // delivery done once they are appended, or logs and takes the TIC back
};

// SendToLink, with the flow lines of a BSO link kept in batch (delivery: the queue entry the
// batch marks done, 0 for none). A passthrough file goes out at once: its received TIC is
// deleted once one link has it queued.
Handed HandToLink(Context& ctx, TicNamer& namer, ForwardedFile& file, const Destination& dest,
                  FlowBatch& batch, uint64_t delivery);

// A received TIC that the toss no longer needs once its file is filed: its path (absolute)
// and the file as it was read.
struct ReceivedTic {
  std::string path;
  FileInfo identity;
};

// Takes over the received TIC of a file whose first destination is first (nullptr for none):
// when that is a BSO link and the TIC can be moved under a fresh name into the directory where
// that link's TIC goes, it waits there in *spare for that TIC to be written into; otherwise it
// is removed. A move that cannot work on this outbound (another file system, no such rename)
// is not tried again by the batch's run.
void TakeOverReceivedTic(Context& ctx, TicNamer& namer, FlowBatch& batch, const Destination* first,
                         const ReceivedTic& received, SpareTic* spare);

// The directory name (no trailing "/") of the box for an address text, logging the 'K' lines
// of its making. direct is false for a HOLD box. Fatal (source "FILEBOX") when the address
// does not parse, or for a short box when the zone is outside 1-1023 or the point outside
// 0-1023.
std::string MakeFileBox(Log& log, const std::string& address, bool direct, bool long_box);

// The flow-file flavour of a link's BSOFlavour.
BsoFlavour ToBsoFlavour(BsoFlavourType type);

}  // namespace quvix
