// Which key a coded file of the post office is read with, and whether what
// came out of it can be right. The programs of the mail system code a
// user's own files with the key of the mailbox's owner and everything the
// post office shares (the queues of the mail server, the post office
// folder) with the common key; the tool chooses the same way from where
// the file lies, unless told otherwise.
#pragma once

#include <cstdint>
#include <string>

#include "zvkbx/consign.h"

namespace zvtool {

struct KeyChoice {
  bool common = true;      // key number 0
  std::uint32_t owner = 0; // otherwise: the key number of the mailbox's owner
  std::string why;         // "the common key (a queue of the mail server)", ...
};

// The key of the file `path` (Windows form; its folder normalised as the
// library does) by the folders of the session's extended GEM record: a
// folder under the post office folder or the mailbox folder is a mailbox,
// named by its owner's identifier; the mail server's folders, the post
// office folder and every other place take the common key.
KeyChoice KeyByLocation(const std::string& path);

// False, with the field named in `why`, when a decoded header cannot be
// right: a length byte beyond its field, or a date-time that is neither 0
// nor a real date and time. That is what a header read with the wrong key
// gives.
bool HeaderDecoded(const ZAS& z, std::string& why);

// The message for a file that did not decode: the file, what was wrong and
// the key it was read with.
std::string WrongKeyText(const std::string& file, const std::string& why, const std::string& key);

}  // namespace zvtool
