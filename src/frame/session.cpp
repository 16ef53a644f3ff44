/*
 * Holds the one process-wide record and hands it out by reference, so a reset shows through
 * references callers already hold.
 */
#include "frame/session.h"

#include <cstring>

namespace zv::frame {
namespace {
SessionState g_session;
}

SessionState& Session() { return g_session; }
void ResetSession() { g_session = SessionState{}; }

void SetField(char* field, std::size_t size, const char* text) {
  std::size_t n = std::strlen(text);
  if (n > size - 1) n = size - 1;
  std::memmove(field, text, n);
  field[n] = '\0';
}

}  // namespace zv::frame
