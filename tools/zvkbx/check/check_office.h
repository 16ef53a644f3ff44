// zvkbx check: a read-only check of a live post office, from its start-up
// folder through everything the library reads: the EMI file and the folder
// configuration, the user registry and the gateway address directories,
// the gateway descriptions, every mailbox with its change log, the queues,
// the identifier counter and the archive volumes.
//
// The check writes nothing, takes no lock (it only asks whether a lock is
// held) and goes only through the platform's path resolution.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "check/check_report.h"

namespace zvtool::check {

// Told how many of the check's subjects are done of how many: the
// configuration with the registry is one subject, each mailbox, queue folder
// and archive volume one more. Called with 0 done as soon as the total is
// known, then after each subject.
using Progress = std::function<void(std::size_t done, std::size_t total)>;

// Checks the post office whose start-up folder is `start` (Windows form;
// the current folder when empty).
Report CheckOffice(const std::string& start, const Progress& progress = {});

}  // namespace zvtool::check
