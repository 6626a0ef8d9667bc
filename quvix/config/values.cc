/*
 * Each reader here matches one keyword on a line and hands back a checked value. A line that
 * doesn't match returns false with the output untouched, so a caller can try its next keyword on
 * the same line. Values are parsed into a local string and moved out only after CheckRoom, which
 * ReadSetting reaches through ReadQuoted.
 */
#include "quvix/config/values.h"

#include "quvix/foundation/files.h"
#include "quvix/foundation/text.h"

namespace quvix {

void MakeConfiguredDir(ConfigIo& ctx, const std::string& path, const std::string& file, int line) {
  if (ctx.missing_dirs == nullptr) {
    MyMkDir(ctx.disk, ctx.log, path);
    return;
  }
  // Trailing slashes are cut only for the existence test, so "/a/b/" is looked up as "/a/b" while
  // "/" stays whole; the record keeps the path as given.
  std::string dir = path;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (ctx.disk.FileClass(dir) == 0) ctx.missing_dirs->push_back({path, file, line});
}

bool ReadWord(ConfigReader& r, const std::string& line, std::string_view keyword, size_t room,
              std::string* value) {
  std::string v;
  if (!GetWordValue(line, keyword, &v)) return false;
  r.CheckRoom(v, keyword, room);
  *value = std::move(v);
  return true;
}

bool ReadQuoted(ConfigReader& r, const std::string& line, std::string_view keyword, size_t room,
                std::string* value) {
  std::string v;
  if (!GetQuotedValue(line, keyword, &v)) return false;
  r.CheckRoom(v, keyword, room);
  *value = std::move(v);
  return true;
}

bool ReadSetting(ConfigReader& r, const std::string& line, std::string_view keyword, size_t room,
                 OptionalSetting* value) {
  std::string v;
  if (!ReadQuoted(r, line, keyword, room, &v)) return false;
  *value = SettingValue(std::move(v));
  return true;
}

bool ReadDir(ConfigIo& ctx, ConfigReader& r, const std::string& line, std::string_view keyword,
             size_t room, OptionalSetting* dir) {
  std::string v;
  if (!GetQuotedValue(line, keyword, &v)) return false;
  // Tested before the slash is added, since "NULL/" would pass for a directory name.
  if (IsNull(v)) {
    dir->reset();
    return true;
  }
  AddBackslash(v);
  // The added slash counts towards room, and the check comes before anything is created on disk.
  r.CheckRoom(v, keyword, room);
  MakeConfiguredDir(ctx, v, r.name(), r.line_number());
  *dir = std::move(v);
  return true;
}

bool ReadBlockName(ConfigReader& r, const std::string& line, const NamedBlock& block,
                   size_t blocks_read, std::string* name) {
  std::string v;
  const bool matched = block.name_form == BlockNameForm::kQuoted
                           ? GetQuotedValue(line, block.keyword, &v)
                           : GetWordValue(line, block.keyword, &v);
  if (!matched) return false;
  // Counted only once the keyword has matched, so a full table doesn't stop other lines. With
  // max_blocks 10, blocks_read 9 passes and 10 is refused.
  CheckCount(r, blocks_read, block.max_blocks, block.keyword);
  r.CheckRoom(v, block.keyword, block.name_room);
  *name = std::move(v);
  return true;
}

void CheckCount(ConfigReader& r, size_t count, size_t max, std::string_view what) {
  if (count >= max) {
    // A string_view need not end in a zero byte, hence the explicit length.
    r.FailAtLine("too many (%.*s), at most %zu", static_cast<int>(what.size()), what.data(), max);
  }
}

}  // namespace quvix
