// Field access on consignment records for the writers of this folder: the
// numbers of the record are little-endian on disk and are read and written
// byte by byte at their offsets, whatever the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "frame/byte_order.h"
#include "zvkbx/consign.h"

namespace zv::delivery {

inline std::uint8_t* RecordBytes(ZAS& z) { return reinterpret_cast<std::uint8_t*>(&z); }
inline const std::uint8_t* RecordBytes(const ZAS& z) { return reinterpret_cast<const std::uint8_t*>(&z); }

inline std::uint32_t Get32(const ZAS& z, std::size_t offset) { return frame::GetLE32(RecordBytes(z) + offset); }
inline void Put32(ZAS& z, std::size_t offset, std::uint32_t v) { frame::PutLE32(RecordBytes(z) + offset, v); }
inline std::uint16_t Get16(const ZAS& z, std::size_t offset) { return frame::GetLE16(RecordBytes(z) + offset); }
inline void Put16(ZAS& z, std::size_t offset, std::uint16_t v) { frame::PutLE16(RecordBytes(z) + offset, v); }

inline constexpr std::size_t kOffVytvoreno = offsetof(ZAS, Vytvoreno);
inline constexpr std::size_t kOffVytvoreno2 = offsetof(ZAS, Vytvoreno2);
inline constexpr std::size_t kOffPocetSouboru = offsetof(ZAS, PocetSouboru);
inline constexpr std::size_t kOffPriznaky = offsetof(ZAS, Priznaky);
inline constexpr std::size_t kOffPotvrzeno = offsetof(ZAS, Potvrzeno);
inline constexpr std::size_t kOffPreset1 = offsetof(ZAS, Preset1);
inline constexpr std::size_t kOffPreset2 = offsetof(ZAS, Preset2);
inline constexpr std::size_t kOffRefVytvoreno = offsetof(ZAS, RefVytvoreno);
inline constexpr std::size_t kOffCisloZasilky = offsetof(ZAS, CisloZasilky);
inline constexpr std::size_t kOffRefCislo = offsetof(ZAS, RefCislo);

inline void SetFlags(ZAS& z, std::uint16_t bits) { Put16(z, kOffPriznaky, Get16(z, kOffPriznaky) | bits); }

// Stores `text` as a short string in a field `width` bytes wide, cut to
// width - 1 characters; the rest of the field is cleared.
inline void PutShortField(unsigned char* field, std::size_t width, std::string_view text) {
  std::size_t n = text.size() < width ? text.size() : width - 1;
  std::memset(field, 0, width);
  field[0] = static_cast<unsigned char>(n);
  std::memcpy(field + 1, text.data(), n);
}
template <std::size_t N>
void PutShortField(unsigned char (&field)[N], std::string_view text) {
  PutShortField(field, N, text);
}
// The characters of a short-string field, bounded by the field whatever its
// length byte says (records read from files are outside input).
template <std::size_t N>
std::string_view ShortField(const unsigned char (&field)[N]) {
  std::size_t n = field[0] < N ? field[0] : N - 1;
  return {reinterpret_cast<const char*>(field + 1), n};
}

}  // namespace zv::delivery
