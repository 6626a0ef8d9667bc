// The template language beneath the printers: loading a template into its non-comment lines
// and sections, and filling one line with a set of macros.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quvix/platform/disk.h"

namespace quvix {

// One macro of a printer's set and its value; without a value its field prints as blanks.
struct MacroValue {
  std::string name;
  bool has_value = false;
  std::string value;
};
using MacroSet = std::vector<MacroValue>;

void AddMacro(MacroSet& set, std::string name, std::string value);
void AddBlankMacro(MacroSet& set, std::string name);
// @HPROGRAM, @LPROGRAM, @HVERSION, @LVERSION, @STATION.
void AddIdentityMacros(MacroSet& set, const std::string& station);

// Fills the line: each pass applies every macro of the set once, in order, as the macro
// expansion does (a field takes the first occurrence; a plain macro with a value replaces all
// occurrences; only @S is right-aligned in its field). Passes repeat until one changes
// nothing. Text that a substitution put in is never searched again, so a value holding '@'
// or its own macro is printed as it is and every line ends. The result is cut at
// kTemplateLineChars. With html, the substituted text (never the template's own) is written
// HTML-escaped, so a value from a TIC or a description cannot add markup to a web page.
std::string SubstituteLine(const std::string& line, const MacroSet& set, bool html = false);

// True for a template named *.htm or *.html (any case): it writes a web page.
bool IsHtmlTemplate(std::string_view path);

// One pass of the set over the line: each macro expanded once, in order, with text that a
// substitution put in never searched again (so a value holding another macro of the set is
// printed as it is). The line is not cut. With html the substituted text is HTML-escaped, as
// SubstituteLine does it.
std::string SubstituteOnce(const std::string& line, const MacroSet& set, bool html = false);

// A line prepared once for a set of macros and then filled with the values of each record, with
// the text SubstituteOnce gives for that set (the same fields, blanks and escaping), without
// searching the line again for every record. Only the names of the set and whether each has a
// value count when it is prepared; Fill takes the values in the set's order.
class CompiledLine {
 public:
  CompiledLine(const std::string& line, const MacroSet& set);
  // Appends the filled line to *out; values[i] is the value of the set's macro i (those without
  // a value are not read).
  void Fill(const std::vector<std::string>& values, bool html, std::string* out) const;

 private:
  enum class Kind { kText, kPlain, kField, kBlank };
  struct Piece {
    Kind kind = Kind::kText;
    std::string text;    // kText
    size_t macro = 0;    // kPlain, kField
    size_t width = 0;    // kField, kBlank
    bool right = false;  // kField: right-aligned (@S)
  };
  std::vector<Piece> pieces_;
};

// Appends text HTML-escaped (& < > " ') to *out.
void AppendEscaped(std::string_view text, std::string* out);

// True when the first occurrence of macro in line (ignoring case) stands as a field.
bool MacroIsField(std::string_view line, std::string_view macro);

// A template's non-comment lines, read once, with the positions of its section markers.
struct TemplateText {
  bool opened = false;
  bool html = false;               // IsHtmlTemplate of its path
  std::vector<std::string> lines;  // comment lines left out; markers kept
  // Index of the first "<begin>" line, and of the first "<end>" line after it / anywhere.
  static constexpr size_t kNone = static_cast<size_t>(-1);
  size_t begin = kNone;
  size_t end_after_begin = kNone;
  size_t first_end = kNone;
  bool operator==(const TemplateText&) const = default;
};

// Reads the template (lines cut at kTemplateLineChars). No path, or a file that cannot be
// opened, gives opened == false and no lines.
TemplateText LoadTemplate(Disk& disk, const std::optional<std::string>& path);
// The same reading of a template's text held in memory (opened is true, html as given). Pure.
TemplateText ParseTemplate(std::string_view text, bool html = false);

// The lines each printer prints: the head (before "<begin>"), the body (after "<begin>" up to
// the next "<end>"; none without "<begin>") and the tail (after the first "<end>"; none
// without one).
std::vector<std::string> HeadLines(const TemplateText& t);
std::vector<std::string> BodyLines(const TemplateText& t);
std::vector<std::string> TailLines(const TemplateText& t);

}  // namespace quvix
