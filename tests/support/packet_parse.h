// Splits a packet file into its header and packed messages, for checking what was written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quvix::testing {

struct PackedMessage {
  uint16_t orig_node = 0, dest_node = 0, orig_net = 0, dest_net = 0;
  std::string date, to, from, subject, text;
};

struct ParsedPacket {
  std::string header;  // the 58 header bytes
  std::vector<PackedMessage> messages;
  bool terminated = false;  // two zero bytes after the last message, and nothing after them
};

inline uint16_t PktWord(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                               (static_cast<unsigned char>(s[at + 1]) << 8));
}

inline ParsedPacket ParsePacket(const std::string& data) {
  ParsedPacket p;
  if (data.size() < 58) return p;
  p.header = data.substr(0, 58);
  size_t at = 58;
  auto zstring = [&](std::string* out) {
    size_t end = data.find('\0', at);
    if (end == std::string::npos) return false;
    *out = data.substr(at, end - at);
    at = end + 1;
    return true;
  };
  while (at + 2 <= data.size()) {
    uint16_t type = PktWord(data, at);
    if (type == 0) {
      p.terminated = at + 2 == data.size();
      return p;
    }
    if (type != 2 || at + 34 > data.size()) return p;
    PackedMessage m;
    m.orig_node = PktWord(data, at + 2);
    m.dest_node = PktWord(data, at + 4);
    m.orig_net = PktWord(data, at + 6);
    m.dest_net = PktWord(data, at + 8);
    m.date = data.substr(at + 14, 20);
    at += 34;
    if (!zstring(&m.to) || !zstring(&m.from) || !zstring(&m.subject) || !zstring(&m.text)) return p;
    p.messages.push_back(m);
  }
  return p;
}

}  // namespace quvix::testing
