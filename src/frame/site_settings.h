// Site settings: the built-in keys and signatures of the mail system.
//
// Every such constant of the library (coding masks, fixed texts, file
// signatures) has a fixed default, and a site may override it in a site
// file named by the environment variable ZVKBX_SITE, read once at first use.
//
// Site file format: one setting a line, "name = value"; blank lines and lines
// starting with '#' or ';' are ignored. A value is
//   a number:  decimal, or hexadecimal with 0x (32 bits),
//   bytes:     hex: followed by pairs of hexadecimal digits ("hex:0A1B2C"),
//   a text:    in double quotes, with \\, \" and \xNN escapes.
// A setting must have the kind of its default. Unknown names and values that
// do not read are reported in the trace (category 1) and ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv::site {

enum class Kind { kNumber, kBytes, kText };

struct Constant {
  const char* name;
  Kind kind;
  const char* default_value;  // in the site file's value syntax
  const char* what;           // one line for the documentation and the tool
};

// Every site constant, in one table.
const std::vector<Constant>& Constants();

std::uint32_t Number(std::string_view name);
const std::vector<std::uint8_t>& Bytes(std::string_view name);
const std::string& Text(std::string_view name);

// Reads the site file again (tests); `path` overrides ZVKBX_SITE when given
// (a host path). Returns the number of problems found.
int Reload(const char* path = nullptr);
// Parses one value; false when it does not read as `kind`.
bool ParseValue(std::string_view text, Kind kind, std::uint32_t& number,
                std::vector<std::uint8_t>& bytes);

}  // namespace zv::site
