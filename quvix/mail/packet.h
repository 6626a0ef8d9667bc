// Echomail packets for announcements of kind Pkt: a type 2+ packet in the announcement's
// PKTPATH, holding the report lines once per PKTAREA echo tag, split into several messages
// when they exceed PKTSIZE. All numbers are little-endian.
//
// The packet is written under a temporary name and renamed to "<serial>.pkt" when it is
// complete, so a mail tosser never sees a half-written packet, and an existing packet is never
// replaced: when a name is taken the next serial is used.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quvix/config/blocks.h"
#include "quvix/platform/disk.h"

namespace quvix {

struct Context;

inline constexpr size_t kPktHeaderBytes = 58;

// The 58-byte packet header for an announcement at the given local time.
std::string PacketHeader(const AnnounceRecord& ann, const std::tm& local);
// The 20-byte date field of a packed message: "dd Mmm yy  hh:mm:00" and a zero byte.
std::string PackedMessageDate(const std::tm& local);

// One open packet. The calling order is OpenPkt, then per message WriteMsgHeader, any number of
// WriteMsgLine and EndMsg, and finally Close. Write failures are fatal (PKT_OPEN, PKT_HEADER,
// MSG_HEADER, MSG).
class PacketWriter {
 public:
  // serial is PacketSerial: every OpenPkt and WriteMsgHeader advances it before use.
  // REQUIRES: ann has a PKTPATH (loading refuses a Pkt announcement without one).
  PacketWriter(Context& ctx, const AnnounceRecord& ann, uint32_t& serial);
  ~PacketWriter();
  PacketWriter(const PacketWriter&) = delete;
  PacketWriter& operator=(const PacketWriter&) = delete;

  void OpenPkt();
  // Starts a message for PKTAREA entry tag_index (upper-cased in the AREA line).
  void WriteMsgHeader(size_t tag_index);
  // Appends text as it is, up to a zero byte if it holds one.
  void WriteMsgLine(std::string_view text);
  // Ends the message; continued adds the continuation line.
  void EndMsg(bool continued);
  // Writes the packet terminator and publishes the packet under its final name.
  void Close();

  // The final name of the packet (known after Close; the intended name before).
  const std::string& path() const { return path_; }

 private:
  // Adds bytes of the step named by tag. Bytes of an earlier step still buffered are written
  // first, so a failed write is reported with the tag of the step whose bytes it held.
  void Append(const char* tag, std::string_view bytes);
  void Flush(const char* tag);
  std::string Address(bool with_point) const;
  // PKTPATH, taken from the program's directory when relative.
  std::string PacketDir() const;

  Context& ctx_;
  const AnnounceRecord& ann_;
  uint32_t& serial_;
  std::unique_ptr<OutputFile> file_;
  std::string temp_path_;
  std::string path_;
  std::string buffer_;
  const char* buffer_tag_ = nullptr;  // the step whose bytes buffer_ holds
};

// Writes all lines into one new packet: for each PKTAREA tag in order, as many messages as
// PKTSIZE asks for. Returns the packet's path.
std::string PostLinesToPacket(Context& ctx, const AnnounceRecord& ann, uint32_t& serial,
                              const std::vector<std::string>& lines);

}  // namespace quvix
