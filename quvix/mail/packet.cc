#include "quvix/mail/packet.h"

#include <cerrno>
#include <cstdio>

#include "quvix/base/fatal.h"
#include "quvix/foundation/text.h"
#include "quvix/foundation/version.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

constexpr char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr size_t kFlushBytes = 64 * 1024;
// How many serials are tried when names are taken before giving up.
constexpr int kNameAttempts = 10000;

// Low byte first; only the lowest 16 bits are kept.
void AppendWord(std::string& out, int32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// Eight hex digits with leading zeros: serial 0x1A2B gives 00001a2b.pkt. The directory is prefixed
// unchanged, so it must already end in a separator.
std::string SerialName(const std::string& dir, uint32_t serial, const char* ext) {
  return dir + StringPrintf("%08lx%s", static_cast<unsigned long>(serial), ext);
}

}  // namespace

std::string PacketHeader(const AnnounceRecord& ann, const std::tm& local) {
  const FidoAddress& o = ann.FROMADDRESS;
  const FidoAddress& d = ann.TOADDRESS;
  std::string h;
  AppendWord(h, o.node);
  AppendWord(h, d.node);
  AppendWord(h, local.tm_year + 1900);
  AppendWord(h, local.tm_mon);
  AppendWord(h, local.tm_mday);
  AppendWord(h, local.tm_hour);
  AppendWord(h, local.tm_min);
  AppendWord(h, local.tm_sec);
  AppendWord(h, 0);  // baud
  AppendWord(h, 2);  // packet type
  AppendWord(h, o.net);
  AppendWord(h, d.net);
  h += '\xFE';  // product code, low byte
  h += '\x01';  // revision, major
  std::string password = ann.PKTPASSWORD.value_or("");
  password.resize(8, '\0');
  h += password;
  AppendWord(h, o.zone);
  AppendWord(h, d.zone);
  AppendWord(h, o.net);             // auxiliary net
  h += std::string("\x00\x01", 2);  // capability word, byte-swapped copy
  h += '\x00';                      // product code, high byte
  h += '\x06';                      // revision, minor
  h += std::string("\x01\x00", 2);  // capability word: type 2+
  AppendWord(h, o.zone);
  AppendWord(h, d.zone);
  AppendWord(h, o.point);
  AppendWord(h, d.point);
  h += "XPKT";
  return h;
}

// Unlike MessageDate, this pads the day with a zero and always writes the seconds as 00. The 19
// characters and a closing zero byte fill the 20-byte field.
std::string PackedMessageDate(const std::tm& local) {
  std::string year = StringPrintf("%04d", local.tm_year + 1900);
  std::string yy = year.size() == 4 ? year.substr(2) : std::string("00");
  int mon = local.tm_mon >= 0 && local.tm_mon < 12 ? local.tm_mon : 0;
  std::string field = StringPrintf("%02d %s %s  %02d:%02d:%02d", local.tm_mday, kMonths[mon],
                                   yy.c_str(), local.tm_hour, local.tm_min, 0);
  field.resize(20, '\0');
  return field;
}

PacketWriter::PacketWriter(Context& ctx, const AnnounceRecord& ann, uint32_t& serial)
    : ctx_(ctx), ann_(ann), serial_(serial) {}

PacketWriter::~PacketWriter() {
  // A packet abandoned by a fatal error keeps what was written under its temporary name.
  if (file_) {
    (void)file_->Write(buffer_);
    (void)file_->Close();
  }
}

std::string PacketWriter::PacketDir() const {
  return AbsolutePath(ctx_.program_dir, *ann_.PKTPATH);
}

void PacketWriter::OpenPkt() {
  ctx_.log.Line('K', " (OpenPkt)");
  ++serial_;
  for (int attempt = 0;; ++attempt, ++serial_) {
    path_ = SerialName(PacketDir(), serial_, ".pkt");
    temp_path_ = SerialName(PacketDir(), serial_, ".tmp");
    if (attempt < kNameAttempts && ctx_.disk.FileClass(path_) != 0) continue;
    Status error;
    file_ = attempt < kNameAttempts ? ctx_.disk.OpenWrite(temp_path_, WriteMode::kExclusive, &error)
                                    : nullptr;
    if (file_) break;
    if (attempt < kNameAttempts && error.code() == EEXIST) continue;
    Fatal("PKT_OPEN", 0, /*show_line=*/false, "can't create pkt file (%s)",
          ToUpperAscii(path_).c_str());
  }
  std::tm local = ctx_.clock.Local(ctx_.clock.Now());
  buffer_ = PacketHeader(ann_, local);
  Flush("PKT_HEADER");
}

std::string PacketWriter::Address(bool with_point) const {
  const FidoAddress& o = ann_.FROMADDRESS;
  // Point 0 is left out: 2:5020/1 against 2:5020/1.3.
  if (with_point && o.point != 0)
    return StringPrintf("%d:%d/%d.%d", o.zone, o.net, o.node, o.point);
  return StringPrintf("%d:%d/%d", o.zone, o.net, o.node);
}

void PacketWriter::WriteMsgHeader(size_t tag_index) {
  ctx_.log.Line('K', " (WriteMsgHeader)");
  const FidoAddress& o = ann_.FROMADDRESS;
  const FidoAddress& d = ann_.TOADDRESS;
  std::tm local = ctx_.clock.Local(ctx_.clock.Now());
  std::string h;
  AppendWord(h, 2);
  AppendWord(h, o.node);
  AppendWord(h, d.node);
  AppendWord(h, o.net);
  AppendWord(h, d.net);
  AppendWord(h, 0);  // attribute
  AppendWord(h, 0);  // cost
  h += PackedMessageDate(local);
  h += ann_.TONAME;
  h += '\0';
  h += ann_.FROMNAME;
  h += '\0';
  h += ann_.SUBJ;
  h += '\0';
  std::string tag = tag_index < ann_.PKTAREA.size() ? ToUpperAscii(ann_.PKTAREA[tag_index]) : "";
  ++serial_;
  std::string serial = StringPrintf("%08lx", static_cast<unsigned long>(serial_));
  h += "AREA:" + tag;
  h += "\r\x01MSGID: " + Address(/*with_point=*/true) + " " + serial;
  h += std::string("\r\x01PID: ") + kProgramName + " " + kVersionLong + "\r";
  Append("MSG_HEADER", h);
}

void PacketWriter::WriteMsgLine(std::string_view text) {
  // A zero byte ends the message text in a packet, so nothing behind one may be written.
  size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  Append("MSG_HEADER", text);
}

void PacketWriter::EndMsg(bool continued) {
  ctx_.log.Line('K', " (EndMsg)");
  const FidoAddress& o = ann_.FROMADDRESS;
  std::string t;
  if (continued) t += " --- continued in next message ---\r";
  t += std::string("\r\r--- ") + kProgramName + " " + kVersionLong;
  t += "\r * Origin: " + ann_.ORIGIN + " (" + Address(/*with_point=*/true) + ")";
  std::string net_node = std::to_string(o.net) + "/" + std::to_string(o.node);
  t += "\rSEEN-BY: " + net_node;
  t += "\r\x01PATH: " + net_node + "\r";
  t += '\0';
  Append("MSG", t);
}

void PacketWriter::Close() {
  // The terminator closes the last message's text.
  Append("MSG", std::string_view("\0\0", 2));
  Flush("MSG");
  Status closed = file_->Close();
  file_.reset();
  if (!closed.ok()) Fatal("MSG", 0, /*show_line=*/false, "can't write to pkt");
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    Status renamed = ctx_.disk.RenameNoReplace(temp_path_, path_);
    if (renamed.ok()) return;
    if (renamed.code() != EEXIST) break;
    path_ = SerialName(PacketDir(), ++serial_, ".pkt");
  }
  Fatal("PKT_OPEN", 0, /*show_line=*/false, "can't create pkt file (%s)",
        ToUpperAscii(path_).c_str());
}

void PacketWriter::Append(const char* tag, std::string_view bytes) {
  // The tag names the step in an error report. Bytes of the previous step are written before the
  // tag changes, so a failure is not blamed on the wrong one.
  if (buffer_tag_ != nullptr && std::string_view(buffer_tag_) != tag) Flush(buffer_tag_);
  buffer_ += bytes;
  buffer_tag_ = tag;
  if (buffer_.size() >= kFlushBytes) Flush(tag);
}

void PacketWriter::Flush(const char* tag) {
  if (buffer_.empty()) return;
  Status written = file_->Write(buffer_);
  buffer_.clear();
  buffer_tag_ = nullptr;
  if (!written.ok()) Fatal(tag, 0, /*show_line=*/false, "can't write to pkt");
}

std::string PostLinesToPacket(Context& ctx, const AnnounceRecord& ann, uint32_t& serial,
                              const std::vector<std::string>& lines) {
  PacketWriter pkt(ctx, ann, serial);
  pkt.OpenPkt();
  for (size_t tag = 0; tag < ann.PKTAREA.size(); ++tag) {
    pkt.WriteMsgHeader(tag);
    long running = 0;
    for (const std::string& line : lines) {
      if (running > static_cast<long>(ann.PKTSIZE)) {
        pkt.EndMsg(/*continued=*/true);
        pkt.WriteMsgHeader(tag);
        running = 0;
      }
      std::string_view text = std::string_view(line).substr(0, line.find('\0'));
      pkt.WriteMsgLine(text);
      running += static_cast<long>(text.size());
    }
    pkt.EndMsg(/*continued=*/false);
  }
  pkt.Close();
  return pkt.path();
}

}  // namespace quvix
