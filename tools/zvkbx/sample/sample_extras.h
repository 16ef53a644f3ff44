// The files of the sample post office beyond its configuration, users and
// headers, so that every show command has something to read: the address
// file and the Internet part list and part tree of the consignment in the
// Internet gateway's output queue, a gateway description and the Internet
// gateway's configuration.
#pragma once

#include <string>

namespace zvtool {

// Writes them into the sample whose root folder (Windows form, with a
// backslash) is `root`; the configuration must be installed as the
// session's (for the coding string). False with `error` when one cannot be
// written.
bool WriteSampleExtras(const std::string& root, std::string& error);

}  // namespace zvtool
