// `zvkbx check` of the folders that hold consignments: the mailboxes with
// their change logs, and the queues under the mail server folder.
#pragma once

#include <cstdint>
#include <string>

#include "check/check_report.h"

namespace zvtool::check {

enum class Role {
  kMailbox,       // a user's or a named mailbox
  kWorkQueue,     // prackom
  kUnsorted,      // nezaraz
  kOutputQueue,   // vystupni itself
  kGatewayQueue,  // a gateway's subfolder of vystupni
  kParked,        // vystupni\odstaven
};

struct ConsignFolder {
  std::string path;       // Windows form, with its final backslash
  std::int32_t key = 0;   // key number of the headers and their companions
  Role role = Role::kMailbox;
};

// Every consignment of the folder: its header decodes with the folder's key
// and holds sane fields, the companions it announces are there and read,
// its address files and receipt record parse; in the output queue, whether
// the queue search finds it where it lies. Counts "consignments".
void CheckConsignmentFolder(Report& r, const ConsignFolder& f);
// The change log of a mailbox: changes.loc against the records of
// changes.cha, ChangeIDs one after another.
void CheckChangeLog(Report& r, const std::string& mailbox);

}  // namespace zvtool::check
