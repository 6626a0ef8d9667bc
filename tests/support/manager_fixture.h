// A station for the file echo manager: requests written byte for byte into NETMAILIN (netin/),
// answers read back from NETMAILOUT (netout/), the templates of every command, and the links
// and areas the tests subscribe to.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/station.h"

namespace quvix::testing {

// The fields of a stored message as a request writes them.
struct RequestSpec {
  std::string from = "Sysop Two";
  std::string to = "FileFix";
  std::string subject = "secret";
  int zone = 2, net = 5020, node = 2, point = 0;  // origin
  int dest_zone = 2, dest_net = 5020, dest_node = 1, dest_point = 0;
  std::vector<std::string> lines;  // body lines, each ended with CR
  bool kludges = true;             // INTL (and FMPT/TOPT) kludges before the body
};

inline void PutWord16(std::string& b, size_t at, int v) {
  b[at] = static_cast<char>(v & 0xff);
  b[at + 1] = static_cast<char>((v >> 8) & 0xff);
}

// The bytes of a message file: the 190-byte header, the kludges and the body.
inline std::string RequestBytes(const RequestSpec& r) {
  std::string h(190, '\0');
  h.replace(0, std::min<size_t>(r.from.size(), 35), r.from.substr(0, 35));
  h.replace(36, std::min<size_t>(r.to.size(), 35), r.to.substr(0, 35));
  h.replace(72, std::min<size_t>(r.subject.size(), 71), r.subject.substr(0, 71));
  h.replace(144, 19, "24 Dec 26  12:00:00");
  PutWord16(h, 166, r.dest_node);
  PutWord16(h, 168, r.node);
  PutWord16(h, 172, r.net);
  PutWord16(h, 174, r.dest_net);
  PutWord16(h, 176, r.dest_zone);
  PutWord16(h, 178, r.zone);
  PutWord16(h, 186, 0x0101);
  std::string text;
  if (r.kludges) {
    text += "\x01INTL " + std::to_string(r.dest_zone) + ":" + std::to_string(r.dest_net) + "/" +
            std::to_string(r.dest_node) + " " + std::to_string(r.zone) + ":" +
            std::to_string(r.net) + "/" + std::to_string(r.node) + "\r";
    if (r.point)
      text +=
          "\x01"
          "FMPT " +
          std::to_string(r.point) + "\r";
    if (r.dest_point) text += "\x01TOPT " + std::to_string(r.dest_point) + "\r";
  }
  for (const std::string& l : r.lines) text += l + "\r";
  text += "--- test writer\r";
  text.push_back('\0');
  return h + text;
}

// A stored message as the manager wrote it.
struct Answer {
  std::string name, from, to, subject, text;
  int orig_node = 0, dest_node = 0, orig_net = 0, dest_net = 0, attributes = 0;
};

inline int Word16(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

inline Answer ParseAnswer(const std::string& name, const std::string& data) {
  Answer a;
  a.name = name;
  auto field = [&](size_t at, size_t width) {
    std::string f = data.substr(at, width);
    return f.substr(0, f.find('\0'));
  };
  if (data.size() < 190) return a;
  a.from = field(0, 36);
  a.to = field(36, 36);
  a.subject = field(72, 72);
  a.dest_node = Word16(data, 166);
  a.orig_node = Word16(data, 168);
  a.orig_net = Word16(data, 172);
  a.dest_net = Word16(data, 174);
  a.attributes = Word16(data, 186);
  a.text = data.substr(190);
  return a;
}

// Three links: 2:5020/2 (groups A and B, security 3), 2:5020/3 (group A), the point
// 2:5020/1.7 (group A, passive).
inline const char kManagerLinks[] =
    "Link 2:5020/2\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Group \"B\"\n  Password \"secret\"\n"
    "  Security 3\n  OutboundMode BSO\n  BSOFlavour Normal\n}\n"
    "Link 2:5020/3\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"other\"\n"
    "  OutboundMode Box\n}\n"
    "Link 2:5020/1.7\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"pt\"\n  Status Passive\n"
    "  OutboundMode Box\n}\n";

// Areas: NEWS (A; 2:5020/3), SOFT (A, read security 5; 2:5020/3), BETA (B; 2:5020/3 and
// 2:5020/1.7 read-only), FILES.SOFT (A; 2:5020/3 and 2:5020/2).
inline const char kManagerAreas[] =
    "FileArea \"NEWS\"\n{\n  Path \"{ST}area/news\"\n  Group \"A\"\n  Description \"News\"\n"
    "  Link 2:5020/3\n}\n"
    "FileArea \"SOFT\"\n{\n  Path \"{ST}area/soft\"\n  Group \"A\"\n  ReadSecurity 5\n"
    "  Link 2:5020/3\n}\n"
    "FileArea \"BETA\"\n{\n  Path \"{ST}area/beta\"\n  Group \"B\"\n  Link 2:5020/3\n"
    "  ReadOnly 2:5020/1.7\n  Link 2:5020/1.7\n}\n"
    "FileArea \"FILES.SOFT\"\n{\n  Path \"{ST}area/files.soft\"\n  Group \"A\"\n"
    "  Link 2:5020/3\n  Link 2:5020/2\n}\n";

class ManagerStation {
 public:
  // extra: further QUVIX.CTL lines.
  void Configure(const std::string& extra = "", const std::string& links = kManagerLinks,
                 const std::string& areas = kManagerAreas) const {
    st.Write("links.ctl", links);
    std::string a = areas;
    for (size_t at; (at = a.find("{ST}")) != std::string::npos;) a.replace(at, 4, st.dir());
    st.Write("areas.ctl", a);
    st.Write("tpl/help.tpl", "Help for @LINK (@STATUS)\n+AREA to connect\n");
    st.Write("tpl/bad.tpl", "Wrong password, @LINK\n");
    st.Write("tpl/list.tpl", "Areas for @LINK:\n<begin>\n@S@A @D\n<end>\nend of list\n");
    st.Write("tpl/query.tpl", "Linked areas:\n<begin>\n@S@A\n<end>\nend of query\n");
    st.Write("tpl/pause.tpl", "Paused, now @STATUS\n");
    st.Write("tpl/resume.tpl", "Resumed, now @STATUS\n");
    st.MakeDir("netin");
    st.MakeDir("netout");
    st.MakeDir("in");
    st.WriteBasicConfig("NETMAILIN \"" + st.Path("netin") + "\"\nNETMAILOUT \"" +
                        st.Path("netout") +
                        "\"\nROBOTNAME \"FileFix\"\nROBOTNAME \"AllFix\"\n"
                        "ANSWERNAME \"Quvix Tic\"\nWORKFLAG \"quvix.bsy\"\n"
                        "TEMPLATEDIR \"" +
                        st.Path("tpl") +
                        "\"\nHELPTEMPLATE \"help.tpl\"\nBADTEMPLATE \"bad.tpl\"\n"
                        "LISTTEMPLATE \"list.tpl\"\nQUERYTEMPLATE \"query.tpl\"\n"
                        "PAUSETEMPLATE \"pause.tpl\"\nRESUMETEMPLATE \"resume.tpl\"\n"
                        "ORIGIN \"Test origin\"\n" +
                        OutboundsUnlessGiven(extra) + extra);
  }

  // The links' outbounds (BSO and boxes) when the extra lines do not set them.
  std::string OutboundsUnlessGiven(const std::string& extra) const {
    std::string lines;
    if (extra.find("BINKOUTBOUNDDIR") == std::string::npos) {
      lines += "BINKOUTBOUNDDIR \"" + st.Path("out") + "\"\n";
    }
    if (extra.find("BOXOUTBOUNDDIR") == std::string::npos) {
      lines += "BOXOUTBOUNDDIR \"" + st.Path("boxes") + "\"\n";
    }
    return lines;
  }

  void Put(const std::string& name, const RequestSpec& r) const {
    st.Write("netin/" + name, RequestBytes(r));
  }

  RunResult Mgr() const { return st.Run({"MGR"}); }
  std::string Log() const { return st.Read("quvix.log"); }
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

  // The answers in netout/, by their number.
  std::vector<Answer> Answers() const {
    std::vector<std::string> names = st.List("netout");
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return std::atol(a.c_str()) < std::atol(b.c_str());
    });
    std::vector<Answer> out;
    for (const std::string& n : names) out.push_back(ParseAnswer(n, st.Read("netout/" + n)));
    return out;
  }

  Station st;
};

// The body of a manager answer: the text between the PID kludge and the tear line.
inline std::string AnswerBody(const Answer& a) {
  size_t pid = a.text.find("\x01PID ");
  if (pid == std::string::npos) return "";
  size_t start = a.text.find('\r', pid) + 1;
  size_t tear = a.text.rfind("\r--- ");
  if (tear == std::string::npos || tear < start) return a.text.substr(start);
  return a.text.substr(start, tear - start);
}

}  // namespace quvix::testing
