/*
 * Keeps named constants in a map, filled first from the built-in table and then overridden from a
 * site file. The first lookup through Number, Bytes or Text goes by Get to EnsureLoaded, which
 * runs Reload; later lookups just read the map. Defaults and file lines pass through the same
 * Store and ParseValue, so both obey one value syntax. The map and its loaded flag are shared by
 * the whole process, with no lock here.
 */
#include "frame/site_settings.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>

#include "frame/trace.h"
#include "platform/platform.h"

namespace zv::site {
namespace {

// The table of every built-in constant. Each subsystem adds its own rows.
const std::vector<Constant> kConstants = {
    {"address_file.signature", Kind::kText, "\"ADR\"",
     "the 3 bytes that open an address file of the new format (.adr, .afr)"},
    {"address_file.long_name_signature", Kind::kText, "\"AD3\"",
     "the 3 bytes that open the long-name companion of an address file (.ad3, .af3)"},
    {"listing.signature", Kind::kText, "\"ZVKBX mailbox listing format 1.0\"",
     "the 32 characters after the length byte of a saved mailbox listing (.osc); the mail client writes the same"},
    {"coding.fixed_text", Kind::kText, "\"zvKx\"",
     "characters 9-12 of every built coding string (4 characters)"},
    {"coding.addend", Kind::kNumber, "0x5A17C3E9",
     "added to a non-zero key number before it is added to the coding string"},
    {"coding.mix_multiplier1", Kind::kNumber, "0x9E3779B1", "first multiplier of the coding-string mixing"},
    {"coding.mix_multiplier2", Kind::kNumber, "0x85EBCA77", "second multiplier of the coding-string mixing"},
    {"coding.mix_multiplier3", Kind::kNumber, "0xC2B2AE3D", "third multiplier of the coding-string mixing"},
    {"coding.mix_offset", Kind::kNumber, "0x27D4EB2F", "added to the first word before the coding-string mixing"},
    {"emi.key_mask", Kind::kBytes, "hex:6D0F1BBD3F608A4CDF7D73D05EF723BE",
     "16 bytes XORed over the record key of pkbx.emi"},
    {"emi.coding_mask_a", Kind::kBytes, "hex:D00E67F094F79AE5",
     "8 bytes XORed over the stored first half of the GEM coding string"},
    {"emi.coding_mask_b", Kind::kBytes, "hex:A9D14848BFBA033F",
     "8 bytes XORed over both halves of the GEM coding string after the permutation"},
    {"emi.coding_permutation", Kind::kBytes, "hex:0206080503040107",
     "the order (1..8) in which the first half of the GEM coding string is taken"},
    {"users.registry_signature", Kind::kText, "\"PKBX USER LIST.\"",
     "15-character signature at offset 7 of the mailbox directories pkbx.ses and pkbx.acc"},
};

struct Value {
  std::uint32_t number = 0;
  std::vector<std::uint8_t> bytes;  // also the characters of a text
  std::string text;
};

std::map<std::string, Value, std::less<>> g_values;
bool g_loaded = false;

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

const Constant* Find(std::string_view name) {
  for (const Constant& c : kConstants)
    if (name == c.name) return &c;
  return nullptr;
}

// Parses into a local Value and touches the map after success, so a bad override keeps the
// default. A setting given twice in the file takes its last readable value.
bool Store(const Constant& c, std::string_view text) {
  Value v;
  if (!ParseValue(text, c.kind, v.number, v.bytes)) return false;
  if (c.kind == Kind::kText) v.text.assign(v.bytes.begin(), v.bytes.end());
  g_values[c.name] = std::move(v);
  return true;
}

void LoadDefaults() {
  // Cleared first, so that an override since removed from the file does not survive a Reload.
  g_values.clear();
  for (const Constant& c : kConstants)
    if (!Store(c, c.default_value)) frame::LogLine("Site default unreadable: %s\n", c.name);
}

// Returns the number of ignored lines, or 1 when the file cannot be read; the defaults then stay
// in force.
int LoadFile(const char* host_path) {
  std::string text;
  if (!platform::ReadHostFile(host_path, text)) {
    frame::TraceLine(1, "Site file %s missing\n", host_path);
    return 1;
  }
  int problems = 0;
  int line = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view s = Trim(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
    ++line;
    // Skipped lines are counted already, so the traced number matches the file. A '#' after a
    // value starts no comment and makes the value unreadable.
    if (s.empty() || s[0] == '#' || s[0] == ';') continue;
    // The first '=' splits the line, so a quoted text may itself contain '='.
    std::size_t eq = s.find('=');
    std::string_view name = eq == std::string_view::npos ? std::string_view("(no '=')") : Trim(s.substr(0, eq));
    const Constant* c = eq == std::string_view::npos ? nullptr : Find(name);
    if (!c || !Store(*c, Trim(s.substr(eq + 1)))) {
      // The value is a key of the site, also when it does not read or its
      // name is misspelt: the trace names the line and the setting only.
      frame::TraceLine(1, "Site setting ignored: line %d, %.*s\n", line, static_cast<int>(name.size()),
                       name.data());
      ++problems;
    }
  }
  return problems;
}

void EnsureLoaded() {
  if (g_loaded) return;
  Reload();
}

// The returned reference into the map holds until the next Reload, which clears it.
const Value& Get(std::string_view name) {
  EnsureLoaded();
  auto it = g_values.find(name);
  if (it == g_values.end()) {
    // A name missing from the table is a fault of the library itself; it
    // must not throw through the exports, so it reads as zero or empty.
    static const Value kNone;
    frame::LogLine("Site setting unknown: %.*s\n", static_cast<int>(name.size()), name.data());
    return kNone;
  }
  return it->second;
}

}  // namespace

const std::vector<Constant>& Constants() { return kConstants; }

// number is written for kNumber alone, and not on failure; bytes is cleared at once, even when
// parsing then fails.
bool ParseValue(std::string_view text, Kind kind, std::uint32_t& number,
                std::vector<std::uint8_t>& bytes) {
  text = Trim(text);
  bytes.clear();
  switch (kind) {
    case Kind::kNumber: {
      // Decimal, or hexadecimal after 0x; a leading 0 is not octal.
      bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
      if (hex) text.remove_prefix(2);
      // strtoull would itself skip blanks and accept a sign, turning "-1" into a huge number;
      // requiring a digit first rules that out.
      if (text.empty() || !std::isxdigit(static_cast<unsigned char>(text[0]))) return false;
      std::string s(text);
      char* end = nullptr;
      errno = 0;
      unsigned long long v = std::strtoull(s.c_str(), &end, hex ? 16 : 10);
      // Leftover characters fail, as in "12a", and so does 4294967296, one past the 32-bit range.
      if (*end != '\0' || errno != 0 || v > 0xFFFFFFFFull) return false;
      number = static_cast<std::uint32_t>(v);
      return true;
    }
    case Kind::kBytes: {
      if (text.substr(0, 4) != "hex:") return false;
      text.remove_prefix(4);
      // An odd number of digits fails; none at all gives an empty list. "hex:0F10" yields the
      // bytes 15 and 16.
      if (text.size() % 2) return false;
      for (std::size_t i = 0; i < text.size(); i += 2) {
        int a = Hex(text[i]), b = Hex(text[i + 1]);
        if (a < 0 || b < 0) return false;
        bytes.push_back(static_cast<std::uint8_t>(a * 16 + b));
      }
      return true;
    }
    case Kind::kText: {
      // The length test keeps a lone quote from serving as both the opening and the closing one.
      if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
      text = text.substr(1, text.size() - 2);
      for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
          if (c == '"') return false;
          bytes.push_back(static_cast<std::uint8_t>(c));
          continue;
        }
        // Fails when the last quote is itself escaped, as in "abc\", which leaves the text
        // unterminated.
        if (++i >= text.size()) return false;
        if (text[i] == '\\' || text[i] == '"') {
          bytes.push_back(static_cast<std::uint8_t>(text[i]));
        } else if (text[i] == 'x' && i + 2 < text.size() && Hex(text[i + 1]) >= 0 &&
                   Hex(text[i + 2]) >= 0) {
          bytes.push_back(static_cast<std::uint8_t>(Hex(text[i + 1]) * 16 + Hex(text[i + 2])));
          // Moves to the second digit; the loop's own step passes it, so \x41 gives the one byte
          // 0x41.
          i += 2;
        } else {
          return false;
        }
      }
      return true;
    }
  }
  return false;
}

// These three readers do not check the kind: Number of a text is 0, while Bytes of a text gives
// its characters.
std::uint32_t Number(std::string_view name) { return Get(name).number; }
const std::vector<std::uint8_t>& Bytes(std::string_view name) { return Get(name).bytes; }
const std::string& Text(std::string_view name) { return Get(name).text; }

// A null path falls back to the environment variable, while an empty one loads the defaults alone
// and returns 0.
int Reload(const char* path) {
  LoadDefaults();
  // Set whatever comes of the file, so a missing one is not tried again at each lookup.
  g_loaded = true;
  if (!path) path = platform::GetEnv("ZVKBX_SITE");
  if (!path || !*path) return 0;
  return LoadFile(path);
}

}  // namespace zv::site
