// The coding-string, untyped-file and password-sealing exports.
#include <cstdint>

#include "codedfile/coding_keys.h"
#include "codedfile/password_seal.h"
#include "zvkbx/codedfile.h"

namespace cf = zv::codedfile;

extern "C" {

void zvSetCodingStr(const unsigned char* s, int32_t n) { cf::SetCodingStr(s, n); }
void zvSetDeCodingStr(const unsigned char* s, int32_t n) { cf::SetDeCodingStr(s, n); }
void zvSetDeCodingStr0(const unsigned char* s, int32_t n) { cf::SetDeCodingStr0(s, n); }
void zvSetDeCodingStrDirect(const unsigned char* s) { cf::SetDeCodingStrDirect(s); }
unsigned char* zvGetDeCodingStrDirect(unsigned char* out) {
  cf::GetDeCodingStrDirect(out);
  return out;
}

void zvHesloDoZASu(void* record, unsigned char* password) {
  cf::SealPassword(static_cast<std::uint8_t*>(record), password);
}

unsigned char* zvHesloZeZASu(const void* record, unsigned char* out) {
  cf::UnsealPassword(static_cast<const std::uint8_t*>(record), out);
  return out;
}

}  // extern "C"
