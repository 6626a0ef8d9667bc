#include "quvix/announce/template_text.h"

#include <algorithm>
#include <memory>

#include "quvix/announce/templates.h"
#include "quvix/foundation/text.h"
#include "quvix/foundation/version.h"
#include "quvix/platform/line_reader.h"

namespace quvix {
namespace {

// A line being filled: its text and, per character, whether a substitution put it there (a
// byte a character: cheaper to shift than bits).
struct MarkedLine {
  std::string text;
  std::vector<char> fixed;

  // One substituted character in the range is enough to refuse the match, so a macro cannot form
  // across the border of a value: a value ending in '@' followed by a template's F is not @F.
  bool MatchAt(size_t p, std::string_view macro) const {
    if (p + macro.size() > text.size()) return false;
    for (size_t i = 0; i < macro.size(); ++i) {
      if (fixed[p + i]) return false;
      char a = text[p + i], b = macro[i];
      if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
      if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
      if (a != b) return false;
    }
    return true;
  }

  size_t Find(std::string_view macro, size_t from = 0) const {
    // A macro that begins with a character that has no other case (such as '@') can only
    // start where that character stands: the search jumps from one to the next.
    const char first = macro.empty() ? 'a' : macro[0];
    const bool jump = !((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'));
    for (size_t p = from; p + macro.size() <= text.size(); ++p) {
      if (jump) {
        p = text.find(first, p);
        if (p == std::string::npos || p + macro.size() > text.size()) break;
      }
      if (MatchAt(p, macro)) return p;
    }
    return std::string::npos;
  }

  void Replace(size_t p, size_t n, const std::string& value) {
    text.replace(p, n, value);
    const auto at = fixed.begin() + static_cast<long>(p);
    if (value.size() == n) {
      std::fill(at, at + static_cast<long>(n), true);
      return;
    }
    fixed.erase(at, at + static_cast<long>(n));
    fixed.insert(fixed.begin() + static_cast<long>(p), value.size(), true);
  }
};

// A line being prepared: MarkedLine's text where each substitution stands as one fixed
// character, with the number of the piece it becomes beside it (-1 for the line's own text).
struct SlottedLine : MarkedLine {
  std::vector<int> slot;

  void Put(size_t p, size_t n, int piece) {
    Replace(p, n, std::string(1, '\0'));
    slot.erase(slot.begin() + static_cast<long>(p), slot.begin() + static_cast<long>(p + n));
    slot.insert(slot.begin() + static_cast<long>(p), piece);
  }
};

// One expansion of one macro; false when the macro does not occur.
bool ExpandOnce(MarkedLine& line, const MacroValue& m) {
  size_t p = line.Find(m.name);
  if (p == std::string::npos) return false;
  size_t start = p;
  while (start > 0 && line.text[start - 1] == '@' && !line.fixed[start - 1]) --start;
  if (start == p && m.has_value) {
    // The search resumes behind the inserted value. The form of the first occurrence decides for
    // this call: if it is plain, later ones are replaced as plain too.
    for (; p != std::string::npos; p = line.Find(m.name, p + m.value.size())) {
      line.Replace(p, m.name.size(), m.value);
    }
    return true;
  }
  // The field is as wide as the text it replaces, which keeps columns aligned. For "@@@@F", p is 3
  // and start is 0, so the width is 3 + 2 - 0 = 5 and "README" prints as "READM". A five-wide @S
  // field holding "12" gets three spaces first.
  size_t width = p + m.name.size() - start;
  std::string field(width, ' ');
  if (m.has_value) {
    std::string v = m.value.substr(0, width);
    size_t at = (m.name == "@S") ? width - v.size() : 0;
    field.replace(at, v.size(), v);
  }
  line.Replace(start, width, field);
  return true;
}

void AppendEscapedChar(char c, std::string* out) {
  switch (c) {
    case '&':
      *out += "&amp;";
      break;
    case '<':
      *out += "&lt;";
      break;
    case '>':
      *out += "&gt;";
      break;
    case '"':
      *out += "&quot;";
      break;
    case '\'':
      *out += "&#39;";
      break;
    default:
      *out += c;
  }
}

// The line with its substituted text HTML-escaped; the template's own text stays as written.
std::string Escaped(const MarkedLine& m) {
  std::string out;
  for (size_t i = 0; i < m.text.size(); ++i) {
    if (m.fixed[i])
      AppendEscapedChar(m.text[i], &out);
    else
      out += m.text[i];
  }
  return out;
}

// Only the very start of the line counts; a line with a blank before the ';' or the slashes is
// kept.
bool IsComment(const std::string& line) {
  return (!line.empty() && line[0] == ';') || line.rfind("//", 0) == 0;
}

}  // namespace

// Macros are applied in the order they were added, so a name that begins another name must come
// after it: @S placed before @SIZE would fill the first two characters and leave "IZE".
void AddMacro(MacroSet& set, std::string name, std::string value) {
  set.push_back({std::move(name), true, std::move(value)});
}

void AddBlankMacro(MacroSet& set, std::string name) { set.push_back({std::move(name), false, {}}); }

void AddIdentityMacros(MacroSet& set, const std::string& station) {
  AddMacro(set, "@HPROGRAM", kProgramName);
  AddMacro(set, "@LPROGRAM", kProgramShortName);
  AddMacro(set, "@HVERSION", kVersionLong);
  AddMacro(set, "@LVERSION", kVersionShort);
  AddMacro(set, "@STATION", station);
}

std::string SubstituteLine(const std::string& line, const MacroSet& set, bool html) {
  // The passes below run only while the line holds an '@' of its own: a line without one
  // stays as it is.
  if (line.find('@') == std::string::npos) return line.substr(0, kTemplateLineChars);
  MarkedLine m{line, std::vector<char>(line.size(), false)};
  // Every change turns at least one searchable character into substituted text, so the
  // passes end.
  bool changed = true;
  while (changed && m.Find("@") != std::string::npos) {
    changed = false;
    for (const MacroValue& macro : set) changed |= ExpandOnce(m, macro);
  }
  if (m.text.size() > kTemplateLineChars) m.text.resize(kTemplateLineChars);
  return html ? Escaped(m) : m.text;
}

bool IsHtmlTemplate(std::string_view path) {
  for (std::string_view ext : {".htm", ".html"}) {
    if (path.size() >= ext.size() && EqualsNoCase(path.substr(path.size() - ext.size()), ext))
      return true;
  }
  return false;
}

std::string SubstituteOnce(const std::string& line, const MacroSet& set, bool html) {
  MarkedLine m{line, std::vector<char>(line.size(), false)};
  for (const MacroValue& macro : set) ExpandOnce(m, macro);
  return html ? Escaped(m) : m.text;
}

void AppendEscaped(std::string_view text, std::string* out) {
  for (char c : text) AppendEscapedChar(c, out);
}

CompiledLine::CompiledLine(const std::string& line, const MacroSet& set) {
  SlottedLine m;
  m.text = line;
  m.fixed.assign(line.size(), false);
  m.slot.assign(line.size(), -1);
  std::vector<Piece> slots;
  // SubstituteOnce's pass (ExpandOnce for each macro in order), each substitution kept as a
  // piece instead of its text.
  for (size_t i = 0; i < set.size(); ++i) {
    const MacroValue& macro = set[i];
    size_t p = m.Find(macro.name);
    if (p == std::string::npos) continue;
    size_t start = p;
    while (start > 0 && m.text[start - 1] == '@' && !m.fixed[start - 1]) --start;
    if (start == p && macro.has_value) {
      for (; p != std::string::npos; p = m.Find(macro.name, p + 1)) {
        slots.push_back({Kind::kPlain, {}, i, 0, false});
        m.Put(p, macro.name.size(), static_cast<int>(slots.size() - 1));
      }
      continue;
    }
    const size_t width = p + macro.name.size() - start;
    slots.push_back(
        {macro.has_value ? Kind::kField : Kind::kBlank, {}, i, width, macro.name == "@S"});
    m.Put(start, width, static_cast<int>(slots.size() - 1));
  }
  for (size_t i = 0; i < m.text.size(); ++i) {
    if (m.slot[i] >= 0) {
      pieces_.push_back(slots[static_cast<size_t>(m.slot[i])]);
    } else if (pieces_.empty() || pieces_.back().kind != Kind::kText) {
      pieces_.push_back({Kind::kText, std::string(1, m.text[i]), 0, 0, false});
    } else {
      pieces_.back().text += m.text[i];
    }
  }
}

void CompiledLine::Fill(const std::vector<std::string>& values, bool html, std::string* out) const {
  for (const Piece& piece : pieces_) {
    switch (piece.kind) {
      case Kind::kText:
        *out += piece.text;
        break;
      case Kind::kPlain:
        if (html)
          AppendEscaped(values[piece.macro], out);
        else
          *out += values[piece.macro];
        break;
      case Kind::kBlank:
        out->append(piece.width, ' ');
        break;
      case Kind::kField: {
        const std::string_view v = std::string_view(values[piece.macro]).substr(0, piece.width);
        const size_t pad = piece.width - v.size();
        if (piece.right) out->append(pad, ' ');
        if (html)
          AppendEscaped(v, out);
        else
          *out += v;
        if (!piece.right) out->append(pad, ' ');
        break;
      }
    }
  }
}

// Must agree with the field test in ExpandOnce for an unfilled line, since PrintBody picks its
// layout by this answer before any macro is filled.
bool MacroIsField(std::string_view line, std::string_view macro) {
  size_t p = FindNoCase(line, macro);
  return p != std::string_view::npos && p > 0 && line[p - 1] == '@';
}

namespace {

// A template's lines: comment lines left out, the section markers found.
void ReadTemplateLines(LineReader& reader, TemplateText* t) {
  // Positions count kept lines only. With h, begin marker, b, end marker, t, begin is 1 and both
  // end positions are 3, so the head is h, the body b and the tail t. A second begin marker is
  // stored as an ordinary line.
  std::string line;
  while (reader.Next(&line, kTemplateLineChars)) {
    if (IsComment(line)) continue;
    if (t->begin == TemplateText::kNone && StartsWithNoCase(line, "<begin>")) {
      t->begin = t->lines.size();
    } else if (StartsWithNoCase(line, "<end>")) {
      if (t->first_end == TemplateText::kNone) t->first_end = t->lines.size();
      if (t->begin != TemplateText::kNone && t->end_after_begin == TemplateText::kNone)
        t->end_after_begin = t->lines.size();
    }
    t->lines.push_back(line);
  }
}

}  // namespace

TemplateText LoadTemplate(Disk& disk, const std::optional<std::string>& path) {
  TemplateText t;
  if (!path) return t;
  std::unique_ptr<InputFile> file = disk.OpenRead(*path);
  if (!file) return t;
  t.opened = true;
  t.html = IsHtmlTemplate(*path);
  LineReader reader(std::move(file));
  ReadTemplateLines(reader, &t);
  return t;
}

TemplateText ParseTemplate(std::string_view text, bool html) {
  TemplateText t;
  t.opened = true;
  t.html = html;
  LineReader reader(text);
  ReadTemplateLines(reader, &t);
  return t;
}

std::vector<std::string> HeadLines(const TemplateText& t) {
  // Without a begin marker all kept lines count as head.
  size_t end = t.begin == TemplateText::kNone ? t.lines.size() : t.begin;
  return {t.lines.begin(), t.lines.begin() + static_cast<long>(end)};
}

std::vector<std::string> BodyLines(const TemplateText& t) {
  if (t.begin == TemplateText::kNone) return {};
  // A body that is never closed runs to the last line. A marker on the last line gives an empty
  // range, as begin + 1 then equals the line count.
  size_t end = t.end_after_begin == TemplateText::kNone ? t.lines.size() : t.end_after_begin;
  return {t.lines.begin() + static_cast<long>(t.begin + 1),
          t.lines.begin() + static_cast<long>(end)};
}

std::vector<std::string> TailLines(const TemplateText& t) {
  if (t.first_end == TemplateText::kNone) return {};
  return {t.lines.begin() + static_cast<long>(t.first_end + 1), t.lines.end()};
}

}  // namespace quvix
