// Reading a mailbox's pkbx.msg for `notice show`.
//
// Format notes: notices back to back, each a short string (length byte,
// then the text "hh:mm : message"), nothing between them. The library
// writes the file in text mode, so every byte 10 written (a length byte of
// 10 too) is on disk as 13 10. Example: the notice "10:15 : Hi" is
// 0A written as 0D 0A, then "10:15 : Hi".
#pragma once

#include <string>
#include <vector>

namespace zvtool {

struct Notice {
  std::string time;     // "hh:mm", empty when the text has no time
  std::string message;  // the rest of the text (the whole text without a time)
};

// The notices of the file's bytes `raw`; `cut` is set when the last one's
// length runs past the end of the file (it then holds what is there).
std::vector<Notice> ParseNoticeFile(const std::string& raw, bool& cut);

}  // namespace zvtool
