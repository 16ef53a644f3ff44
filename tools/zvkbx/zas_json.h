// Consignment headers as JSON and as one listing line, for every command
// that shows them. Texts are converted from the post office's set: as the
// text itself in the JSON forms, with display escapes in the line.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "zvkbx/consign.h"

namespace zvtool {

// A short-string field of `width` bytes as the text itself in UTF-8
// (OfficeUtf8), for JSON; a length byte beyond the field is cut to the field.
std::string FieldText(const unsigned char* s, std::size_t width);
template <std::size_t N>
std::string FieldText(const unsigned char (&field)[N]) {
  return FieldText(field, N);
}
// A packed date-time as "YYYY-MM-DD hh:mm:ss" ("" for 0).
std::string DateText(std::uint32_t packed);
nlohmann::json ParticipantJson(const UcastnikPosty& p);
// Every field of the header, the password block only as set or empty.
nlohmann::json ZasJson(const ZAS& z);
// The fields of a listing: identifier, created, addressee and subject.
nlohmann::json ZasRowJson(const ZAS& z);
// The same as one line: "IDENTIFIER  CREATED  ADDRESSEE  SUBJECT".
std::string ZasRowText(const ZAS& z);

}  // namespace zvtool
