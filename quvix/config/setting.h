// Text settings that may be left unset. The configuration files spell "not set" as the value
// NULL (any case) or leave the line out; either is read into an empty optional, and written
// back or shown as "NULL" again.
#pragma once

#include <optional>
#include <string>

#include "quvix/foundation/text.h"

namespace quvix {

using OptionalSetting = std::optional<std::string>;

// A value as read from a configuration file: NULL (any case) is not set.
inline OptionalSetting SettingValue(std::string text) {
  if (IsNull(text)) return std::nullopt;
  return text;
}

// A setting as the configuration files spell it: "NULL" when it is not set.
inline std::string SettingText(const OptionalSetting& value) { return value.value_or("NULL"); }

}  // namespace quvix
