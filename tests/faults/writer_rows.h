// The rows of the table of writers, by the part of the system that owns
// the writers; writers_test.cpp runs them all in one loop.
#pragma once

#include <string>
#include <vector>

#include "support/fault_injection.h"

namespace zvfaults {

std::vector<zvtest::WriterRow> ToolRows();      // the tool's registry, directory and coded-file writers
std::vector<zvtest::WriterRow> ArchiveRows();   // archiving and the receipt in the archive
std::vector<zvtest::WriterRow> DeliveryRows();  // confirmations, notices, receipts, headers, templates

// The files under `host_root`, one a line: its name, size and a hash of its
// bytes.
std::string TreeText(const std::string& host_root);

}  // namespace zvfaults
