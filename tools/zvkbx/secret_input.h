// Secrets the tool reads from a file or from standard input rather than
// from its command line, where other users of the machine see them in the
// process list.
#pragma once

#include <CLI/CLI.hpp>

#include <initializer_list>
#include <string>

namespace zvtool {

// The first line of a host file, "-" for standard input, without its line
// end. False when the file cannot be read.
bool ReadFirstLine(const std::string& host_file, std::string& line);

// Where a command takes its coding string from when not from the option
// given as text: --coding-string-file PATH or --coding-string-stdin.
struct CodingStringSource {
  std::string file;
  bool from_stdin = false;
  bool Given() const { return from_stdin || !file.empty(); }
};
// Adds both options to `cmd`; each excludes the other and `others`.
void AddCodingStringSources(CLI::App* cmd, CodingStringSource& source, std::initializer_list<CLI::Option*> others);
// Puts the first line of the named file or of standard input in `text`
// when a source was given; false, with a message, when it cannot be read.
bool ReadCodingString(const CodingStringSource& source, std::string& text);

}  // namespace zvtool
