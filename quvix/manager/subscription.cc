#include "quvix/manager/subscription.h"

#include <algorithm>

#include "quvix/config/limits.h"
#include "quvix/foundation/text.h"
#include "quvix/manager/forward.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

// Index of the entry equal to address ignoring case, or npos.
size_t FindEntry(const std::vector<std::string>& list, const std::string& address) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (EqualsNoCase(list[i], address)) return i;
  }
  return std::string::npos;
}

// Whether a request's word names the area: a word without wildcards names the one tag equal
// to it, which is compared directly rather than matched against every area.
class TagMatch {
 public:
  explicit TagMatch(const std::string& word) : word_(word), plain_(IsPlainMask(word)) {}
  bool operator()(const std::string& tag) const {
    return plain_ ? tag == word_ : MatchMask(tag, word_);
  }

 private:
  const std::string& word_;
  bool plain_;
};

void Answer(Context& ctx, ManagerRun& run, const char* format, const std::string& value) {
  // The format must hold exactly one %s. Text from the request is passed only as the value, so a
  // "%" in it is not interpreted.
  run.answer.Add(ctx, StringPrintf(format, value.c_str()));
}

}  // namespace

bool HasGroup(const LinkRecord& link, const std::string& group) {
  return ListedNoCase(link.Group, group);
}

bool IsTagWord(const std::string& word) {
  return std::none_of(word.begin(), word.end(), [](char c) {
    // Where char is signed, letters above 0x7f would be negative and count as control characters
    // without the cast. An empty word passes this test, which is why IsForwardableTag checks for
    // it separately.
    unsigned char u = static_cast<unsigned char>(c);
    return c == '/' || u < 0x20 || u == 0x7f;
  });
}

void Subscribe(Context& ctx, ManagerRun& run, const std::string& word) {
  ctx.log.Line('K', " (Subscribe)");
  const LinkRecord& link = ctx.config.links[run.request_link];
  bool matched = false;
  if (IsTagWord(word)) {
    const TagMatch names(word);
    for (AreaRecord& area : ctx.config.areas) {
      if (!names(area.Tag)) continue;
      matched = true;
      if (FindEntry(area.Link, run.request_addr) != std::string::npos) {
        Answer(ctx, run, " you already connected to this area (%s)\r\n", word);
        ctx.log.Line('A', " link (%s) already connect to area (%s)", run.request_addr.c_str(),
                     area.Tag.c_str());
      } else if (!HasGroup(link, area.Group)) {
        Answer(ctx, run, " it's not your group (%s)\r\n", area.Group);
        ctx.log.Line('A', " group (%s) incorrect", area.Group.c_str());
      } else if (link.Security < area.ReadSecurity) {
        run.answer.Add(ctx, " not enough security\r\n");
        ctx.log.Line('A', " not enough security for link (%s). (%d) < (%d)", link.Link.c_str(),
                     link.Security, area.ReadSecurity);
      } else if (area.Link.size() >= kMaxAreaLinks) {
        Answer(ctx, run, " area (%s) is full\r\n", area.Tag);
        ctx.log.Line('A', " area (%s) is full, link (%s) not connected", area.Tag.c_str(),
                     run.request_addr.c_str());
      } else {
        area.Link.push_back(run.request_addr);
        Answer(ctx, run, " connect complete. (%s)\r\n", word);
        ctx.log.Line('A', " connect complete. (%s)", word.c_str());
      }
    }
  }
  if (matched) return;
  if (ForwardRequest(ctx, run, word)) return;
  Answer(ctx, run, " filearea (%s) not exist\r\n", word);
}

void Unscribe(Context& ctx, ManagerRun& run, const std::string& word) {
  ctx.log.Line('K', " (Unscribe)");
  bool matched = false;
  if (IsTagWord(word)) {
    const TagMatch names(word);
    for (AreaRecord& area : ctx.config.areas) {
      if (!names(area.Tag)) continue;
      matched = true;
      size_t at = FindEntry(area.Link, run.request_addr);
      if (at == std::string::npos) {
        Answer(ctx, run, " you are not connected to this area (%s)\r\n", word);
        ctx.log.Line('A', " link (%s) are not connected to area (%s)", run.request_addr.c_str(),
                     area.Tag.c_str());
      } else if (area.Link.size() == 1) {
        // An area block without a Link stops the next start of the station.
        Answer(ctx, run, " you are the last link of area (%s), not disconnected\r\n", area.Tag);
        ctx.log.Line('A', " link (%s) is the last link of area (%s), not disconnected",
                     run.request_addr.c_str(), area.Tag.c_str());
      } else {
        area.Link.erase(area.Link.begin() + static_cast<std::ptrdiff_t>(at));
      }
    }
  }
  if (!matched) Answer(ctx, run, " filearea (%s) not exist\r\n", word);
}

}  // namespace quvix
