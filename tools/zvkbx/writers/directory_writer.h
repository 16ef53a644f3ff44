// Writers of the gateway address directories (index and data file pairs of
// the X.400, MHS and Internet addresses) and of pkbx.xmd, so an
// administrator can provision a post office. `folder` is the start-up
// folder in Windows form, ending with a backslash. Each change is one turn
// on the directory's files with the other writers (shared_files.h).
#pragma once

#include <functional>
#include <string>

#include "users/address_directory.h"

namespace zvtool {

enum class Directory { kX400, kMhs, kInternet };
const zv::users::DirectoryFiles& FilesOf(Directory d);

// A 138-byte GatewayUserRecord.
std::string GatewayUserRecordBytes(const std::string& name, const std::string& address);
// Gives the user (identifier of up to 8 characters, kept as given) the
// entry: an entry already listed for that identifier (letter case ignored)
// is overwritten in place, a new one is appended to the data file and to
// the index. `entry` must have the directory's entry size.
bool PutDirectoryEntry(const std::string& folder, Directory d, const std::string& user_id,
                       const std::string& entry, std::string& error);
// As PutDirectoryEntry, the entry made by `edit` from the user's present
// entry (empty when the user has none, or it is cut short), in the same
// turn on the directory's files: a change of some fields keeps what another
// writer stored just before. False from `edit` (with the reason) changes
// nothing.
using EntryEdit = std::function<bool(std::string& entry, std::string& error)>;
bool EditDirectoryEntry(const std::string& folder, Directory d, const std::string& user_id, const EntryEdit& edit,
                        std::string& error);
// pkbx.xmd: the post office's MHS name (up to 8 characters).
bool PutMhsName(const std::string& folder, const std::string& name, std::string& error);
// What the writers refuse before they take their turn, so a command can
// call it bad usage: false, with the reason, for a user identifier that is
// empty or longer than 8 characters, and for an MHS name longer than 8.
bool DirectoryUserFits(const std::string& user_id, std::string& error);
bool MhsNameFits(const std::string& name, std::string& error);

}  // namespace zvtool
