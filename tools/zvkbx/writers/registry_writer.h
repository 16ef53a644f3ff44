// Writers of the user registry files (pkbx.usr, pkbx.ses, pkbx.acc), so an
// administrator can provision a post office. The library itself only reads
// these files. `folder` is the start-up folder in Windows form, ending with
// a backslash, as the programs' SpousteciPath. Each change is one turn on
// its file with the other writers (shared_files.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers/whole_files.h"

namespace zvtool {

// One 256-byte pkbx.usr record: `text` (at most 48 characters) and the
// identifier in "%8.8lX", both sealed.
std::string UsrRecordBytes(std::uint32_t user_id, const std::string& text);
// Adds the identifier to pkbx.usr unless it is registered already (then
// `added` is false). A file that is not a whole number of records is
// refused.
bool AddToUserList(const std::string& folder, std::uint32_t user_id, const std::string& text,
                   bool& added, std::string& error);

struct SUserEntry {
  std::string name;       // mailbox name, up to 30 characters
  std::string id;         // mailbox identifier, up to 8
  std::string full_name;  // up to 31
};
// A whole pkbx.ses / pkbx.acc image with the site's signature.
std::string SUserFileBytes(const std::vector<SUserEntry>& entries);
// Parses an image; false when its header, signature or size is wrong.
bool ParseSUserFile(const std::string& bytes, std::vector<SUserEntry>& entries);
// Adds the entry to pkbx.ses (`ses`) or pkbx.acc, replacing the record of
// the same mailbox identifier (letter case ignored); creates the file.
// Refuses fields longer than their widths.
bool PutSUser(const std::string& folder, bool ses, const SUserEntry& entry, std::string& error);
// What the writers refuse before they take their turn, so a command can
// call it bad usage: false, with the field named, for a pkbx.usr text of
// more than 48 characters and for fields of an entry longer than their
// widths.
bool UsrTextFits(const std::string& text, std::string& error);
bool SUserFits(const SUserEntry& entry, std::string& error);

}  // namespace zvtool
