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

// The file being handed to links, shared by every destination of one file. Create one per
// file before the first destination and pass the same value to every writer call.
struct ForwardedFile {
  std::string name;          // the data file's name in the outbound: the TIC's File
  std::string source;        // where the data file lies now (absolute)
  std::string sent_from;     // with BinkStyle Old the flow file names this path: where the
                             // file lies (its area: a received file is filed before it is
                             // forwarded; or where a hatched file lies)
  bool passthrough = false;  // one copy moves out of source and is shared by every link
  std::string received_tic;  // passthrough: the received TIC, deleted once a link has the file
  std::string scratch_dir;   // box TICs are written here (absolute, ending in "/") before
                             // they are moved into a box
  std::string shown_dir;     // the log names the files of this directory by their names
                             // alone (the toss's inbound; "" for none: see NamesIn)
  TicText tic_text;          // the TIC of one destination
  // Every destination of this run, as written in the area's link list and in link order;
  // SendToAreaLinks fills it before the first TIC is written.
  std::vector<std::string> destinations;
  // A spare TIC for the destination whose TIC goes into its directory (nullptr for none); it
  // is used up (dir cleared) by the first such destination, written into or removed.
  SpareTic* spare = nullptr;
  // Passthrough only: where the data file lies once the first destination took it out of
  // source ("" while it is still there). Later destinations link or copy from here.
  std::string shared_copy;
};

// A received file of the toss: the data file tic.file in inbound (absolute, ending in "/"),
// filed later into area.Path (taken from inbound when relative), each destination getting
// FormatTic of the received TIC (received_tic: its absolute path). tic and ctx must outlive
// the value.
ForwardedFile ForwardedReceivedFile(Context& ctx, const TicRecord& tic, const AreaRecord& area,
                                    const std::string& inbound, std::string received_tic);

// The queue entry that hands file to dest: the data file as it lies at source (absolute) with
// that file's stamp, the path a BinkStyle Old flow line names, and the TIC the link receives.
QueuedDelivery DeliveryOf(const ForwardedFile& file, const Destination& dest, std::string source,
                          std::string sent_from, const FileInfo& stamp);

// The T-Mail writer: BOXOUTBOUNDDIR + MakeFileBox(...) receives the TIC (moved) and the data
// file (copied; in a passthrough area moved by the first destination, hard-linked or copied
// for later ones). long_box selects the long-name box. The data file is placed first; returns
// false (logged with '!') when it or the TIC could not be placed, and then no TIC is queued.
bool SendToBox(Context& ctx, TicNamer& namer, ForwardedFile& file, const Destination& dest,
               bool long_box);

// The BSO writer: two lines (the data file, then "^" and the TIC) appended to the node's flow
// file for the link's flavour, inside the node's busy file <base>.bsy, held from the placing of
// the data file to the end of the append. Where the data file and
// the TIC go depends on the area (passthrough) and BinkStyle (New or Old). In a passthrough
// area the received TIC in the inbound is deleted once the file is queued. Returns false when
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

// Moves the received TIC (its absolute path, as it was read: identity) under a
// fresh name into the directory where the TIC of dest, a BSO link, goes (FlowBatch::BaseFor
// gives its node), for the BSO writer to write dest's TIC into. False (nothing moved, nothing
// logged, the code of the failed move in *why) when it cannot be moved there, e.g. across
// file systems.
bool MoveTicForReuse(Context& ctx, TicNamer& namer, FlowBatch& batch, const Destination& dest,
                     const std::string& received, const FileInfo& identity, SpareTic* spare,
                     Status* why);

// The directory name (no trailing "/") of the box for an address text, logging the 'K' lines
// of its making. direct is false for a HOLD box. Fatal (source "FILEBOX") when the address
// does not parse, or for a short box when the zone is outside 1-1023 or the point outside
// 0-1023.
std::string MakeFileBox(Log& log, const std::string& address, bool direct, bool long_box);

// The flow-file flavour of a link's BSOFlavour.
BsoFlavour ToBsoFlavour(BsoFlavourType type);

}  // namespace quvix
