// A station for toss scenarios: two links (2:5020/2 by BSO, 2:5020/3 by a T-Mail box), the
// area NEWS subscribed by both, and helpers that put a data file with its TIC into the
// inbound.
#pragma once

#include <zlib.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/station.h"

namespace quvix::testing {

inline std::string CrcText(const std::string& data) {
  uLong crc =
      crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08lX", static_cast<unsigned long>(crc));
  return buf;
}

struct TicSpec {
  std::string area = "NEWS";
  std::string file = "news.zip";
  std::string data = "news data";
  std::string from = "2:5020/2";
  std::string pw = "secret";
  std::string crc;                  // empty: the data's real CRC
  std::optional<std::string> size;  // no value: the data's real size; "": no Size line
  std::string extra;                // further lines

  TicSpec& Area(std::string v) {
    area = std::move(v);
    return *this;
  }
  TicSpec& File(std::string v) {
    file = std::move(v);
    return *this;
  }
  TicSpec& Data(std::string v) {
    data = std::move(v);
    return *this;
  }
  TicSpec& From(std::string v) {
    from = std::move(v);
    return *this;
  }
  TicSpec& Pw(std::string v) {
    pw = std::move(v);
    return *this;
  }
  TicSpec& Crc(std::string v) {
    crc = std::move(v);
    return *this;
  }
  TicSpec& Size(std::string v) {
    size = std::move(v);
    return *this;
  }
  TicSpec& Extra(std::string v) {
    extra = std::move(v);
    return *this;
  }
};

inline std::string TicText(const TicSpec& s) {
  std::vector<std::string> lines = {"Created by test", "Area " + s.area, "File " + s.file,
                                    "Crc " + (s.crc.empty() ? CrcText(s.data) : s.crc)};
  if (!s.size) lines.push_back("Size " + std::to_string(s.data.size()));
  if (s.size && !s.size->empty()) lines.push_back("Size " + *s.size);
  lines.insert(lines.end(), {"Origin 2:5020/9", "From " + s.from, "Pw " + s.pw, "Desc a file",
                             "Path 2:5020/9 1 x"});
  return Crlf(lines) + s.extra;
}

inline const char kLinks[] =
    "Link 2:5020/2\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"secret\"\n"
    "  OutboundMode BSO\n  BSOFlavour Normal\n}\n"
    "Link 2:5020/3\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"other\"\n"
    "  OutboundMode Box\n}\n";

class TossStation {
 public:
  // extra: further QUVIX.CTL lines; links: the link file (kLinks by default); areas: further
  // area blocks after NEWS.
  void Configure(const std::string& extra = "", const std::string& links = kLinks,
                 const std::string& areas = "") const {
    st.Write("links.ctl", links);
    st.Write("areas.ctl", "FileArea \"NEWS\"\n{\n  Path \"" + st.Path("area/news") +
                              "\"\n  Group \"A\"\n  Link 2:5020/2\n  Link 2:5020/3\n}\n" + areas);
    st.WriteBasicConfig("BOXOUTBOUNDDIR \"" + st.Path("boxes") + "\"\nBINKOUTBOUNDDIR \"" +
                        st.Path("out") + "\"\n" + extra);
    st.MakeDir("in");
  }

  // Writes the TIC (as in/<tic>) and, unless s.data is to be left out, the data file.
  void Put(const std::string& tic, const TicSpec& s, bool with_data = true) const {
    st.Write("in/" + tic, TicText(s));
    if (with_data) st.Write("in/" + s.file, s.data);
  }

  RunResult Toss() const { return st.Run({"TOSS"}); }
  std::string Log() const { return st.Read("quvix.log"); }
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

  // The names in a directory that end in ".tic" ignoring case.
  std::vector<std::string> Tics(const std::string& rel) const {
    std::vector<std::string> out;
    for (const std::string& n : st.List(rel)) {
      if (n.size() > 4 && (n.substr(n.size() - 4) == ".tic" || n.substr(n.size() - 4) == ".TIC"))
        out.push_back(n);
    }
    return out;
  }

  Station st;
};

}  // namespace quvix::testing
