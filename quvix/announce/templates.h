// Report templates: the sysop's text files with a head, a body between "<begin>" and "<end>",
// a tail, and @-macros. The printers read a template, fill its macros with the values of a
// link, an area, a TIC or a new file, and append the finished lines (each ending with CR) to
// a line list that another step then sends as netmail, packet, text file or FILE_ID.DIZ.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "quvix/announce/template_text.h"
#include "quvix/config/setting.h"

namespace quvix {

struct Context;
struct AreaRecord;
struct LinkRecord;

// Rooms of the three line lists and of one template or printed line.
inline constexpr size_t kFilesLinesRoom = 9000;
inline constexpr size_t kReplyLinesRoom = 9000;
inline constexpr size_t kDizTemplateLinesRoom = 600;
inline constexpr size_t kTemplateLineChars = 299;

// Composed text lines, each ending with CR, up to a fixed room. The owner clears it before
// it starts a new text; the printers only append.
class LineList {
 public:
  explicit LineList(size_t room) : room_(room) {}
  // Appends one line. When the list is full the line is dropped, overflowed() becomes true
  // and false is returned.
  bool Add(std::string line);
  void Clear() {
    lines_.clear();
    overflowed_ = false;
  }
  const std::vector<std::string>& lines() const { return lines_; }
  size_t size() const { return lines_.size(); }
  size_t room() const { return room_; }
  bool overflowed() const { return overflowed_; }

 private:
  size_t room_;
  std::vector<std::string> lines_;
  bool overflowed_ = false;
};

// Appends a printed line with its CR. The first line that does not fit any more is logged
// with '!'.
void AddPrinted(Context& ctx, LineList& out, std::string line);

// The values of the current TIC that the printers use, copied by the caller from its TIC.
struct TicValues {
  std::string area;        // Area
  std::string area_desc;   // AreaDesc
  std::string from;        // From
  std::string file;        // File
  std::string first_desc;  // the first Desc line
};

// What a printer call is about. Any of them may be absent: its macros then print as blanks.
struct PrintSubject {
  const AreaRecord* area = nullptr;
  const LinkRecord* link = nullptr;
  const TicValues* tic = nullptr;
  // The link's mark toward the area in a LIST or QUERY reply (@S in area mode), which the
  // manager sets for each area before the call.
  std::string status_mark;
};

// Body modes of Gener.
inline constexpr int kGenerAreaMode = 0;      // per area of a LIST or QUERY reply
inline constexpr int kGenerTicMode = 1;       // per area created from a TIC
inline constexpr int kGenerOldFileMode = 40;  // per old file of the idle-link check

// A template's path as it is read: taken from the program's directory when relative (the
// manager gives its own absolute); an unset one stays unset.
OptionalSetting TemplatePath(const Context& ctx, const OptionalSetting& template_path);

// The printers. template_path is the full path (TEMPLATEDIR joined by the caller). No template,
// or one that cannot be opened, yields no lines. Each logs its own name with mark 'K' on entry.
//
// PrintBegin: the head (the lines before "<begin>").
void PrintBegin(Context& ctx, const OptionalSetting& template_path, LineList& out,
                const PrintSubject& subject);
// Gener: the body (between "<begin>" and "<end>") once; nothing when there is no "<begin>".
// In area mode subject.status_mark fills @S; the caller sets it for the area first.
void Gener(Context& ctx, const OptionalSetting& template_path, LineList& out,
           const PrintSubject& subject, int mode);
// PrintEnd: the tail (after "<end>"); nothing when there is no "<end>".
void PrintEnd(Context& ctx, const OptionalSetting& template_path, LineList& out,
              const PrintSubject& subject);

// The same three printers for a template already loaded, such as a built-in text.
void PrintBegin(Context& ctx, const TemplateText& t, LineList& out, const PrintSubject& subject);
void Gener(Context& ctx, const TemplateText& t, LineList& out, const PrintSubject& subject,
           int mode);
void PrintEnd(Context& ctx, const TemplateText& t, LineList& out, const PrintSubject& subject);

// Gener's area-mode body prepared once for the areas of a LIST or QUERY reply (each with its
// area and the requesting link): Print gives what Gener gives for that area and mark, its 'K'
// line included, without reading the body's lines again for every area.
class AreaBody {
 public:
  explicit AreaBody(const TemplateText& t);
  void Print(Context& ctx, LineList& out, const AreaRecord& area, const std::string& status_mark);

 private:
  bool html_ = false;
  std::vector<std::string> text_;  // the body as written
  // The body prepared for each combination of empty values among @A, @D and @S (bit i for
  // value i), each when first needed.
  std::array<std::optional<std::vector<CompiledLine>>, 8> lines_;
  std::vector<std::string> values_;  // @A, @D, @S of the area being printed
};

}  // namespace quvix
