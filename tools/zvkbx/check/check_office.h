// zvkbx check: a read-only check of a live post office, from its start-up
// folder through everything the library reads: the EMI file and the folder
// configuration, the user registry and the gateway address directories,
// the gateway descriptions, every mailbox with its change log, the queues,
// the identifier counter and the archive volumes.
//
// The check writes nothing, takes no lock (it only asks whether a lock is
// held) and goes only through the platform's path resolution.
#pragma once

#include <string>

#include "check/check_report.h"

namespace zvtool::check {

// Checks the post office whose start-up folder is `start` (Windows form,
// as OfficeRootForm gives the office root).
Report CheckOffice(const std::string& start);

}  // namespace zvtool::check
