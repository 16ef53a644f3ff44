// The coding-string, untyped-file and password-sealing exports.
#include <cstdint>

#include "codedfile/password_seal.h"
#include "zvkbx/codedfile.h"

namespace cf = zv::codedfile;

extern "C" {

void zvHesloDoZASu(void* record, unsigned char* password) {
  cf::SealPassword(static_cast<std::uint8_t*>(record), password);
}

unsigned char* zvHesloZeZASu(const void* record, unsigned char* out) {
  cf::UnsealPassword(static_cast<const std::uint8_t*>(record), out);
  return out;
}

}  // extern "C"
