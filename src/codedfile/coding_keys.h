// The session's two key sets: the coding set (files opened to write) and
// the de-coding set (files opened to read), built from a coding string and a
// number (0 for the post office's folders, a user's identifier for that
// user's mailbox).
#pragma once

#include <cstdint>

namespace zv::codedfile {

struct KeySet {
  std::uint8_t BuiltStr[16];   // short string: 12 characters, or empty
  std::uint8_t MixedStr[17];   // short string: the built string after mixing
  std::uint8_t Key1[8];        // DES keys; all zero when none are set
  std::uint8_t Key2[8];
};

KeySet& CodingSet();
KeySet& DeCodingSet();
// Both sets empty, as at load (tests).
void ResetKeySets();

// Builds the set's string from (s, n), mixes it and derives the keys. `s` is
// a short string in a buffer of at least 17 bytes.
void SetCodingStr(const std::uint8_t* s, std::int32_t n);
void SetDeCodingStr(const std::uint8_t* s, std::int32_t n);
// Builds the de-coding string only.
void SetDeCodingStr0(const std::uint8_t* s, std::int32_t n);
// Copies a short string into the de-coding string as it is (cut to 13).
void SetDeCodingStrDirect(const std::uint8_t* s);
void GetDeCodingStrDirect(std::uint8_t* out);

}  // namespace zv::codedfile
