/*
 * Brings hexadecimal identifiers and key numbers to one eight-digit form, and loads a host file or
 * standard input whole into memory. Both validators go through ParseHexId and rewrite the argument
 * in place, so the command receives the padded form; an empty string returned means the value is
 * accepted.
 */
#include "arguments.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "host_errors.h"
#include "views.h"

namespace zvtool {
namespace {

// The limit of eight digits keeps the value within 32 bits, so the strtoul in ParseHexId cannot
// overflow. Signs, spaces and "0x", which strtoul would take, fail here.
bool AllHex(const std::string& text) {
  if (text.empty() || text.size() > 8) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

bool ParseHexId(const std::string& text, std::uint32_t& id) {
  if (!AllHex(text)) return false;
  id = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
  return true;
}

CLI::Validator UserIdText() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (text.empty() || text.size() > 8) return "a user identifier has 1 to 8 characters: " + text;
        std::uint32_t id = 0;
        // Hexadecimal wins over plain text: "ADA" becomes "00000ADA".
        if (ParseHexId(text, id)) text = Hex8(id);
        return {};
      },
      "ID", "user identifier");
}

CLI::Validator HexNumber() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        std::uint32_t number = 0;
        if (!ParseHexId(text, number)) return "not 1 to 8 hexadecimal digits: " + text;
        text = Hex8(number);
        return {};
      },
      "HEX", "hexadecimal number");
}

bool ReadInputFile(const std::string& host_name, std::string& bytes, std::string& why) {
  if (host_name == "-") {
    std::ostringstream ss;
    ss << std::cin.rdbuf();
    if (std::cin.bad()) {
      why = "standard input cannot be read";
      return false;
    }
    bytes = ss.str();
    return true;
  }
  std::FILE* f = std::fopen(host_name.c_str(), "rb");
  if (!f) {
    why = host_name + ": " + HostReason(errno, false);
    return false;
  }
  bytes.clear();
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  // Saved before fclose, which may change errno.
  const int error_number = errno;
  std::fclose(f);
  if (failed) {
    why = host_name + ": " + HostReason(error_number, false);
    return false;
  }
  return true;
}

}  // namespace zvtool
