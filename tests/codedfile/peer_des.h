// OpenSSL's DES as the peer of the library's block cipher, on blocks and
// keys in the library's byte order (the bytes within each 4-byte half
// reversed relative to the standard's).
#pragma once

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace zvtest {

inline void SwapHalves(std::uint8_t* b) {
  std::swap(b[0], b[3]);
  std::swap(b[1], b[2]);
  std::swap(b[4], b[7]);
  std::swap(b[5], b[6]);
}

// DES-ECB of one block in place; enc is DES_ENCRYPT or DES_DECRYPT.
inline void PeerEcb(const std::uint8_t* key, std::uint8_t* block, int enc) {
  DES_cblock k, in, out;
  std::memcpy(k, key, 8);
  std::memcpy(in, block, 8);
  SwapHalves(k);
  SwapHalves(in);
  DES_key_schedule ks;
  DES_set_key_unchecked(&k, &ks);
  DES_ecb_encrypt(&in, &out, &ks, enc);
  SwapHalves(out);
  std::memcpy(block, out, 8);
}

}  // namespace zvtest
