// Values given on the command line, one syntax for each kind in every
// command: user identifiers and key numbers are hexadecimal and stand for
// their eight-digit form ("3B" is 0000003B); a file argument "-" is
// standard input or standard output.
#pragma once

#include <cstdint>
#include <string>

#include <CLI/CLI.hpp>

namespace zvtool {

// 1 to 8 hexadecimal digits into `id`; false for anything else.
bool ParseHexId(const std::string& text, std::uint32_t& id);
// An identifier option or positional: hexadecimal text becomes its eight
// upper-case digits; other text (the S identifiers of pkbx.ses) passes as
// given. Bad usage when it is empty or longer than 8 characters.
CLI::Validator UserIdText();
// A hexadecimal identifier or key number: 1 to 8 hexadecimal digits, made
// eight upper-case digits; anything else is bad usage.
CLI::Validator HexNumber();
// The whole of a host file, or of standard input for "-"; false with `why`
// naming the file and the cause.
bool ReadInputFile(const std::string& host_name, std::string& bytes, std::string& why);

}  // namespace zvtool
