// Identity texts of the cleaner, as its banner and report log print them.
#pragma once

#include <string_view>

namespace kelpa {

inline constexpr std::string_view kProgramName = "Kelparan";
inline constexpr std::string_view kReportName = "Kelpa";
inline constexpr std::string_view kVersion = "v.1.1c";
inline constexpr std::string_view kPlatformName = "OS/2";
inline constexpr std::string_view kCredit = "  (c) the kelpa developers";

}  // namespace kelpa
