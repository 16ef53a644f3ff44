// Views of a post office's files that more than one command prints: the
// EMI file, the nine folders of the extended GEM record, the fields of
// consignment records and the change log of a mailbox. Paths are in the
// library's Windows form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zvkbx/consign.h"

namespace zvtool {

// Eight upper-case hexadecimal digits of `v`.
std::string Hex8(std::uint32_t v);
// Writes "zvkbx: WHY" to standard error; returns kExitFailed.
int Fail(const std::string& why);
// The same for bad usage; returns kExitUsage.
int Usage(const std::string& why);

// ---- configuration ---------------------------------------------------------

// pkbx.emi (or pkbx.emy) of a folder as the library reads it, with the
// plain facts of the file's header.
struct EmiView {
  std::string file;                    // the file read
  std::string signature, version, code;  // header fields, empty when the file is shorter than 20 bytes
  std::uint32_t length_field = 0;
  std::size_t size = 0;                // bytes in the file
  std::vector<std::uint8_t> gem;       // the GEM record
  std::unique_ptr<std::uint8_t, void (*)(void*)> table{nullptr, nullptr};  // rights table
  std::uint16_t count = 0;             // rights entries
};
// Reads the file of `folder`; false, with the reader's result on standard
// error, when it cannot be read.
bool ReadEmiView(const std::string& folder, bool emy, EmiView& view);
// The text form: header, mail type, options, the coding string's length
// (never the string), the RM password (set or empty) and the rights table;
// with `full` also the GEM folder defaults and the settings.
void PrintEmiView(const EmiView& view, bool full);
// The same as JSON, always in full (emi show --json).
nlohmann::json EmiViewJson(const EmiView& view);

// The nine folders, one line each: English key and path.
void PrintFolders(const std::uint8_t* ext);
// The same as JSON: an object of English key and path.
nlohmann::json FoldersJson(const std::uint8_t* ext);

// ---- consignments ----------------------------------------------------------

// A short string of a field `width` bytes wide, non-printing bytes as \xNN;
// a length byte beyond the field is said.
std::string Shown(const unsigned char* s, std::size_t width);
template <std::size_t N>
std::string Shown(const unsigned char (&field)[N]) {
  return Shown(field, N);
}
// A zero-terminated text the same way; a `path` keeps its backslashes.
std::string ShownText(const char* text, bool path = false);
// A packed date-time as "%08X  YYYY-MM-DD hh:mm:ss", "0" for 0.
std::string When(std::uint32_t packed);
// The days of `month` (1 to 12) in `year` of the Gregorian calendar.
int DaysInMonth(int year, int month);
// A participant kind letter, or \xNN.
std::string KindText(unsigned char kind);
// One line: kind, name, post office, identifier and address.
void ShowParticipant(const char* label, const UcastnikPosty& p);
// Every field of a consignment header, one a line.
void ShowZas(const ZAS& z);

// The change index and the change records of a mailbox folder. 0, or
// kExitFailed when the folder does not form a path.
int ShowChangeLog(const std::string& mailbox);
// The same as JSON (changes show --json); false, with a message on
// standard error, when the folder does not form a path or a file of the
// log cannot be read.
bool ChangeLogJson(const std::string& mailbox, nlohmann::json& doc);

}  // namespace zvtool
