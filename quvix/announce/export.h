// EXPORT: the list of file areas written through an export template of the sysop's design.
// The template's header names the output file ("ExportFile") and whether it is replaced or
// extended ("Mode Rewrite" / "Mode Append"); the block between "<Begin>" and "<End>" is printed
// once per area with the area's fields in its macros (@AREATAG, @AREADESC, @AREAPATH,
// @AREAGROUP, @AREAAKA and the identity macros).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quvix {

struct Context;
struct AreaRecord;

// One line of an export template, and the lines read for one area ("<End>" included).
inline constexpr size_t kExportLineChars = 299;
inline constexpr size_t kExportBlockLines = 1001;
// Lines of an existing output file are looked at in pieces of this size.
inline constexpr size_t kExportReadLineChars = 64 * 1024;

// True for a byte that may be part of an area tag: letters, digits, bytes of 0x80 and above,
// and . _ - ! # $ % & + ~ ^. Every other byte (blanks, quotes, brackets, separators such as
// , ; : | = < > /) bounds a tag.
bool IsTagChar(unsigned char c);

// True when tag (not empty) occurs in line, ignoring case, as a whole word: bounded on each
// side by the line's end or a byte that cannot be part of a tag. FILES does not occur in a line
// that names only FILES.NEW.
bool TagInLine(std::string_view line, std::string_view tag);

// The index of the first area, in table order, whose tag stands in the line as a whole word;
// areas.size() when none does.
size_t AreaNamedInLine(const std::vector<AreaRecord>& areas, std::string_view line);

// The command. A relative template_name (and output file) is taken from the program's directory. A
// missing template and a broken header or block are fatal ("qxExport" or the template name). Mode
// Rewrite publishes the new list by a rename of a complete temporary file beside it, so a reader
// sees the old list or the new one, never a part; Mode Append skips every area already named in the
// file. An output file that cannot be written is logged with '!' and shown on the console. A
// template named *.htm or *.html writes the values it fills in HTML-escaped.
void Export(Context& ctx, const std::string& template_name);

}  // namespace quvix
