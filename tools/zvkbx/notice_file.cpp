/*
 * Splits the bytes of a notice file into notices. The line ends are folded back first, because a
 * length byte counts the text as it was before text mode widened it; then each length leads to the
 * next notice.
 */
#include "notice_file.h"

namespace zvtool {

std::vector<Notice> ParseNoticeFile(const std::string& raw, bool& cut) {
  // Written in text mode: CR LF is one byte 10.
  std::string bytes;
  for (std::size_t i = 0; i < raw.size(); ++i)
    if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) bytes += raw[i];
  std::vector<Notice> notices;
  cut = false;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = static_cast<unsigned char>(bytes[i]);
    if (i + 1 + n > bytes.size()) {
      cut = true;
      n = bytes.size() - i - 1;
    }
    std::string text = bytes.substr(i + 1, n);
    // In "10:15 : Hi" the colon is at 2 and " : " at 5 to 7, so the time is "10:15" and the
    // message starts at 8.
    if (text.size() >= 8 && text[2] == ':' && text.compare(5, 3, " : ") == 0)
      notices.push_back({text.substr(0, 5), text.substr(8)});
    else
      notices.push_back({"", text});
    i += n + 1;
  }
  return notices;
}

}  // namespace zvtool
