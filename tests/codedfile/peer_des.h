// A DES of another make as the peer of the library's block cipher, on
// blocks and keys in the library's byte order (the bytes within each
// 4-byte half reversed relative to the standard's): OpenSSL's on Linux,
// the system's CryptoAPI provider (CALG_DES in ECB mode) on Windows.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#else
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>
#endif

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#ifdef _WIN32
// OpenSSL's names of the two directions.
enum { DES_DECRYPT = 0, DES_ENCRYPT = 1 };
#endif

namespace zvtest {

inline void SwapHalves(std::uint8_t* b) {
  std::swap(b[0], b[3]);
  std::swap(b[1], b[2]);
  std::swap(b[4], b[7]);
  std::swap(b[5], b[6]);
}

#ifdef _WIN32

// DES-ECB of one standard-order block under a standard-order key.
inline void PeerBlock(const std::uint8_t* key, std::uint8_t* block, int enc) {
  static HCRYPTPROV prov = [] {
    HCRYPTPROV p = 0;
    if (!::CryptAcquireContextA(&p, nullptr, MS_ENHANCED_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
      throw std::runtime_error("CryptAcquireContext: " + std::to_string(::GetLastError()));
    return p;
  }();
  struct {
    BLOBHEADER header;
    DWORD size;
    BYTE key[8];
  } blob = {{PLAINTEXTKEYBLOB, CUR_BLOB_VERSION, 0, CALG_DES}, 8, {}};
  std::memcpy(blob.key, key, 8);
  HCRYPTKEY k = 0;
  if (!::CryptImportKey(prov, reinterpret_cast<const BYTE*>(&blob), sizeof blob, 0, 0, &k))
    throw std::runtime_error("CryptImportKey: " + std::to_string(::GetLastError()));
  DWORD mode = CRYPT_MODE_ECB, len = 8;
  bool ok = ::CryptSetKeyParam(k, KP_MODE, reinterpret_cast<const BYTE*>(&mode), 0) &&
            (enc == DES_ENCRYPT ? ::CryptEncrypt(k, 0, FALSE, 0, block, &len, 8)
                                : ::CryptDecrypt(k, 0, FALSE, 0, block, &len)) &&
            len == 8;
  ::CryptDestroyKey(k);
  if (!ok) throw std::runtime_error("CryptoAPI DES: " + std::to_string(::GetLastError()));
}
#else
inline void PeerBlock(const std::uint8_t* key, std::uint8_t* block, int enc) {
  DES_cblock k, in, out;
  std::memcpy(k, key, 8);
  std::memcpy(in, block, 8);
  DES_key_schedule ks;
  DES_set_key_unchecked(&k, &ks);
  DES_ecb_encrypt(&in, &out, &ks, enc);
  std::memcpy(block, out, 8);
}
#endif

// DES-ECB of one block in place; enc is DES_ENCRYPT or DES_DECRYPT.
inline void PeerEcb(const std::uint8_t* key, std::uint8_t* block, int enc) {
  std::uint8_t k[8];
  std::memcpy(k, key, 8);
  SwapHalves(k);
  SwapHalves(block);
  PeerBlock(k, block, enc);
  SwapHalves(block);
}

}  // namespace zvtest
