// Keyless scrambling of short strings, and the sealing of a consignment's
// password into its record (area 71..141, key stream from the sender's and
// the addressee's names at offsets 0 and 142).
#pragma once

#include <cstdint>

namespace zv::codedfile {

void ScrambleText(std::uint8_t* s);     // short string, in place; < 2 characters unchanged
void UnscrambleText(std::uint8_t* s);   // the exact inverse
void KeyStream(std::uint8_t* out, int n, const std::uint8_t* record);
// Seals `password` (a short string; work space, holds the sealed form
// afterwards) into `record`. An empty password is sealed as the one
// character 0xFE; one over 48 characters is cut to 48.
void SealPassword(std::uint8_t* record, std::uint8_t* password);
// Unseals into the short-string buffer `out` (empty when the length > 48).
void UnsealPassword(const std::uint8_t* record, std::uint8_t* out);

}  // namespace zv::codedfile
