#include "secret_input.h"

#include <fstream>
#include <iostream>

namespace zvtool {

bool ReadFirstLine(const std::string& host_file, std::string& line) {
  line.clear();
  std::ifstream file;
  std::istream* in = &std::cin;
  if (host_file != "-") {
    file.open(host_file, std::ios::binary);
    if (!file) return false;
    in = &file;
  }
  std::getline(*in, line);
  if (in->bad()) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void AddCodingStringSources(CLI::App* cmd, CodingStringSource& source, std::initializer_list<CLI::Option*> others) {
  auto* file = cmd->add_option("--coding-string-file", source.file,
                               "host file whose first line is the coding string");
  auto* in = cmd->add_flag("--coding-string-stdin", source.from_stdin,
                           "read the coding string from the first line of standard input");
  file->excludes(in);
  for (CLI::Option* o : others) {
    file->excludes(o);
    in->excludes(o);
  }
}

bool ReadCodingString(const CodingStringSource& source, std::string& text) {
  if (!source.Given()) return true;
  const std::string from = source.from_stdin ? "-" : source.file;
  if (ReadFirstLine(from, text)) return true;
  std::cerr << "zvkbx: cannot read the coding string from " << (source.from_stdin ? "standard input" : from) << "\n";
  return false;
}

}  // namespace zvtool
