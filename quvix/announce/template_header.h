// The header of a list template (EXPORT's and FILELIST's): keyword lines before the first
// section marker, such as `ExportFile "name"` and `Mode Rewrite`, and comments. The pieces
// both readers share, and the rule by which a rewritten list keeps its file's permissions.
#pragma once

#include <string>
#include <string_view>

#include "quvix/platform/disk.h"
#include "quvix/platform/status.h"

namespace quvix {

// An empty line, or one that begins with ";" or "//" (leading blanks already removed).
bool IsHeaderComment(const std::string& line);

// The keyword at the start of line, ignoring case, followed by a blank or the line's end;
// *rest is the text after the blanks that follow it, trailing blanks removed.
bool HeaderKeyword(const std::string& line, std::string_view keyword, std::string* rest);

// A keyword whose value stands in double quotes after at least one blank; trailing blanks
// after the closing quote are allowed. *value is the text between the quotes.
bool QuotedHeaderValue(const std::string& line, std::string_view keyword, std::string* value);

// A "Mode Rewrite" or "Mode Append" line sets *rewrite and gives true; any other Mode value
// is fatal at the template's line. False for a line of another keyword.
bool HeaderMode(const std::string& line, const std::string& name, int line_number, bool* rewrite);

// Gives to, the replacement of the list file from, from's permission bits, so a rewrite never
// widens who may read the list. Nothing to do when from is no regular file.
Status KeepListMode(Disk& disk, const std::string& from, const std::string& to);

}  // namespace quvix
