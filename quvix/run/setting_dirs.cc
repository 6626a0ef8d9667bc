/*
 * Swaps the outbound directory settings for absolute paths on construction and restores the texts
 * on destruction, through pointers into main, which must therefore outlive the object.
 */
#include "quvix/run/setting_dirs.h"

#include "quvix/foundation/text.h"

namespace quvix {

SettingDirs::SettingDirs(MainSettings& main, const std::string& base) {
  for (OptionalSetting* dir :
       {&main.PASSTHROUGHOUTBOUNDDIR, &main.BOXOUTBOUNDDIR, &main.BINKOUTBOUNDDIR,
        &main.BINKFILEOUTBOUNDDIR, &main.BINKTICOUTBOUNDDIR}) {
    if (!*dir || (*dir)->empty()) continue;
    // Copied before the next line overwrites the text.
    configured_.emplace_back(dir, **dir);
    *dir = AbsoluteDir(base, **dir);
  }
}

SettingDirs::~SettingDirs() {
  for (auto& [dir, text] : configured_) *dir = std::move(text);
}

}  // namespace quvix
