// The program's name and version, as shown in the banner, the identity macros, TIC and
// message kludges.
#pragma once

namespace quvix {

inline constexpr char kProgramName[] = "Quvix Tic";
inline constexpr char kProgramShortName[] = "Quvix";
inline constexpr char kVersionShort[] = "1.04.1052.a";
inline constexpr char kVersionLong[] = "1.04.1052.a (kernel-w32/tovo)";

}  // namespace quvix
