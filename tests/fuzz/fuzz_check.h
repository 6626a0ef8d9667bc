// What the fuzz targets share: a check that stops the run with a crash report when a property
// of the parsed result does not hold, and the size of the pieces a file is read in.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

namespace quvix::fuzzing {

// 1 to 13 bytes per read, varying with the input, so that line ends, CR LF pairs and cut
// lines fall on the edges of reads.
inline size_t ReadPieceFor(size_t input_size) { return 1 + input_size % 13; }

// The raw lines of a text, each with its LF (the last may have none).
inline std::vector<std::string> RawLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t lf = text.find('\n');
    size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return lines;
}

}  // namespace quvix::fuzzing
