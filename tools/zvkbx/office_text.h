// Texts between the command line and the post office's files: names and
// subjects typed in UTF-8 are stored in the post office's internal
// character set (code page 852), and texts read from its files are shown
// in UTF-8 again.
//
// The library converts between the internal set and the Windows code page
// 1250 (its code page 4); UTF-8 reaches 1250 through the host's iconv. A
// character is accepted only when it comes back unchanged from the internal
// set, so a character 852 lacks (the library gives a look-alike or a space
// for those) is refused rather than stored changed.
#pragma once

#include <string>

namespace zvtool {

// `utf8` in the internal set; false, with `why` naming the first character
// the set lacks (or the bad byte of an invalid UTF-8 text), when it cannot be.
bool ToOfficeText(const std::string& utf8, std::string& internal, std::string& why);
// The same for a command-line value: on failure prints the cause and leaves
// through the bad-usage exit status.
std::string OfficeTextArgument(const std::string& utf8, const char* what);
// `internal` in UTF-8 for a person to read; a byte without a character (a
// control byte, or one 1250 lacks) is written "\xNN".
std::string FromOfficeText(const std::string& internal);
// `internal` itself in UTF-8, for a program to read (every --json string):
// each byte becomes its character of code page 852, control bytes stay as
// they are (the JSON writer gives them its own escapes), nothing is escaped.
std::string OfficeUtf8(const std::string& internal);
// A path for a program to read: as it is when it is UTF-8 already (the
// names of host folders and the paths typed on the command line are), else
// read in the post office's set as OfficeUtf8 does (a path from its files).
std::string PathUtf8(const std::string& path);

}  // namespace zvtool
