// The outbound directories of the main configuration as absolute paths, for the life of one
// command. The toss, the hatch and SEND hand files to the outbound writers, which read these
// settings from the configuration throughout; a relative one is taken from the directory the
// command works in (see Toss, HatchRun and SendCommand), and the texts as configured come back
// when the command ends, so that the next command of the same run takes them from its own.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "quvix/config/main_settings.h"

namespace quvix {

class SettingDirs {
 public:
  // Makes PASSTHROUGHOUTBOUNDDIR, BOXOUTBOUNDDIR, BINKOUTBOUNDDIR, BINKFILEOUTBOUNDDIR and
  // BINKTICOUTBOUNDDIR absolute, taken from base (absolute, ending in "/") when relative;
  // unset ones stay unset.
  SettingDirs(MainSettings& main, const std::string& base);
  ~SettingDirs();
  SettingDirs(const SettingDirs&) = delete;
  SettingDirs& operator=(const SettingDirs&) = delete;

 private:
  // Each setting made absolute and its text as configured.
  std::vector<std::pair<OptionalSetting*, std::string>> configured_;
};

}  // namespace quvix
