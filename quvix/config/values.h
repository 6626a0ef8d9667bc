// Value readers shared by the configuration files, on top of the generic text reader: values
// checked against their room, directory values, and the table limits.
#pragma once

#include <string>
#include <string_view>

#include "quvix/base/log.h"
#include "quvix/config/config.h"
#include "quvix/config/reader.h"
#include "quvix/config/setting.h"

namespace quvix {

// GetWordValue / GetQuotedValue, then refused (fatal at the line) when longer than room.
bool ReadWord(ConfigReader& r, const std::string& line, std::string_view keyword, size_t room,
              std::string* value);
bool ReadQuoted(ConfigReader& r, const std::string& line, std::string_view keyword, size_t room,
                std::string* value);

// A quoted setting that may be unset: checked against room as written, then NULL (any case)
// is the same as leaving the setting out.
bool ReadSetting(ConfigReader& r, const std::string& line, std::string_view keyword, size_t room,
                 OptionalSetting* value);

// A configured directory, named at line of file: created with all its parents (fatal when it
// cannot be), or, while ctx.missing_dirs is set, recorded there when it does not exist.
void MakeConfiguredDir(ConfigIo& ctx, const std::string& path, const std::string& file, int line);

// A quoted directory: "/" appended, checked against room, made by MakeConfiguredDir. The
// value NULL (any case) is the same as leaving the setting out: nothing is created.
bool ReadDir(ConfigIo& ctx, ConfigReader& r, const std::string& line, std::string_view keyword,
             size_t room, OptionalSetting* dir);

// A block that begins with its keyword and a name: `FILEAREA "tag"`, `LINK 2:5020/1`.
enum class BlockNameForm { kQuoted, kWord };
struct NamedBlock {
  std::string_view keyword;
  BlockNameForm name_form;
  size_t name_room;   // characters the name may hold
  size_t max_blocks;  // blocks its table may hold
};

// The keyword line of a named block: false when the line is not the keyword with a name of its
// form. Otherwise *name is set; one block more than the table holds (`blocks_read` so far) and
// a name beyond its room are fatal at this line.
bool ReadBlockName(ConfigReader& r, const std::string& line, const NamedBlock& block,
                   size_t blocks_read, std::string* name);

// Refuses one more entry when a table or list already holds `max`: fatal at the line, "too
// many (%s), at most %zu" with `what`.
void CheckCount(ConfigReader& r, size_t count, size_t max, std::string_view what);

}  // namespace quvix
