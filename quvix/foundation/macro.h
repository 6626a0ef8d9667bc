// @-macro substitution in template and configuration lines, the identity macros and the
// number forms the printers put into macros.
//
// A macro stands plain ("@AREA") or as a field: extra '@' directly before it widen the field
// ("@@@@@@@@AREA" is 12 wide). Macros are found ignoring case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quvix {

// The room of a template or configuration line.
inline constexpr size_t kMacroLineRoom = 299;

// Substitutes one macro in the line. The first occurrence decides: plain with a value
// replaces every occurrence (ReplaceAll); a field, or no value (nullptr), blanks the field
// and writes the value into it from the left, cut to the field's width. Only "@S" is
// right-aligned in its field. A field keeps the line's length.
void ExpandMacro(std::string& line, std::string_view macro, const std::string* value);

// Replaces every occurrence of the macro (ignoring case) by the value. Text inserted by a
// replacement is not searched again in the same pass; passes repeat while they change the
// line, unless the value itself contains the macro, so substitution always ends.
void ReplaceAll(std::string& line, std::string_view macro, std::string_view value);

// Decimal without separators ("0" for zero).
std::string NumberText(uint64_t n);
// Decimal with a comma between groups of three digits ("1,234,567").
std::string NumberWithCommas(uint64_t n);

// Applies @HPROGRAM, @LPROGRAM, @HVERSION, @LVERSION and @STATION once each, in that order.
void ApplyIdentityMacros(std::string& line, std::string_view station);

}  // namespace quvix
