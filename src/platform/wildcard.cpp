// Windows wildcard matching, on both hosts: the POSIX directory search
// matches with it, and the tool and the checker match names with it.
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace zv::platform {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// One pass with a single resume point: when a character fails to match,
// the latest '*' takes one more character of the name and matching goes on
// from there. Earlier stars never need to take more (any extension they
// could make, the latest star can make as well), so the time is at most
// name length times pattern length. Trying every split at every star
// instead takes exponential time on patterns such as "*a*a*a*a" against a
// long name that fails at its end, and both come from the file server (a
// queue name in a header, the names in a folder).
bool MatchHere(const char* p, const char* n) {
  const char* star_p = nullptr;  // the pattern just after the latest '*'
  const char* star_n = nullptr;  // the first name character that star has not taken
  while (*n != '\0') {
    if (*p == '*') {
      while (*p == '*') ++p;
      if (*p == '\0') return true;
      star_p = p;
      star_n = n;
    } else if (*p != '\0' && (*p == '?' || Upper(*p) == Upper(*n))) {
      ++p;
      ++n;
    } else if (star_p != nullptr) {
      p = star_p;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

}  // namespace

bool WildcardMatch(const char* pattern, const char* name) {
  if (MatchHere(pattern, name)) return true;
  if (std::strchr(name, '.') != nullptr) return false;
  // A name without a dot also matches a pattern ending in ".*" or ".".
  std::size_t len = std::strlen(pattern);
  std::string stem(pattern);
  if (len >= 2 && pattern[len - 2] == '.' && pattern[len - 1] == '*')
    stem.resize(len - 2);
  else if (len >= 1 && pattern[len - 1] == '.')
    stem.resize(len - 1);
  else
    return false;
  return MatchHere(stem.c_str(), name);
}

}  // namespace zv::platform
