// DES (FIPS 46) on 8-byte blocks, with the mail system's byte order: each
// 4-byte half of a block or key is a little-endian word whose most
// significant bit is DES bit 1 (bit 33 for the second half). The process
// keeps two key-schedule slots, primary and secondary; block coding uses
// the primary slot, key 2 works by swapping the slots around the operation.
#pragma once

#include <cstdint>

namespace zv::codedfile {

void SetKey(const std::uint8_t key[8]);    // schedule into the primary slot
void SetKey2(const std::uint8_t key[8]);   // schedule into the secondary slot
void SwapKeySlots();
void EncryptBlock(std::uint8_t block[8]);  // primary slot, in place
void DecryptBlock(std::uint8_t block[8]);
// Type 2: one encryption with the primary slot. Type 3: with the primary,
// then with the secondary slot. DecodeBlock is the inverse.
void CodeBlock(std::uint8_t block[8], std::uint8_t type);
void DecodeBlock(std::uint8_t block[8], std::uint8_t type);
// `count` consecutive blocks at once (the same result as block by block).
void CodeBlocks(std::uint8_t* blocks, std::uint32_t count, std::uint8_t type);
void DecodeBlocks(std::uint8_t* blocks, std::uint32_t count, std::uint8_t type);

}  // namespace zv::codedfile
