// DOS wildcard masks and the listing order, both ignoring ASCII case.
#include <string>
#include <string_view>

#include "quvix/platform/disk.h"

namespace quvix {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Greedy matching that remembers only the latest '*': on a mismatch that star takes one more
// character. With "a*bc" against "abbc", the star first takes nothing, 'c' fails against the
// second 'b', and the retry from there matches.
bool MatchFrom(std::string_view name, std::string_view mask) {
  size_t n = 0, m = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    // Tested before the literal comparison, or a '*' in the name would use up the mask's star as
    // an ordinary character.
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = n;
    } else if (m < mask.size() && (mask[m] == '?' || Lower(mask[m]) == Lower(name[n]))) {
      ++m;
      ++n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

bool DosMaskMatch(std::string_view name, std::string_view mask) {
  // MatchFrom would demand a dot for "*.*" and so refuse "README".
  if (mask == "*.*" || mask == "*") return true;
  return MatchFrom(name, mask);
}

bool ListingLess(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    char x = Lower(a[i]), y = Lower(b[i]);
    // Compared unsigned so that bytes from 0x80 up sort after ASCII even where char is signed.
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  // Reached only by names equal ignoring case: "File" comes before "file", and only identical
  // names tie.
  return a < b;
}

}  // namespace quvix
