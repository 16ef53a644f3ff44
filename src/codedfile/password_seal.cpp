// Format notes (password area of the 430-byte consignment record):
//
//   offset  0  31 bytes  Odesilatel.Name, short string: first key text
//   offset 71   1 byte   cleared
//   offset 72   1 byte   n, length of the sealed password (0..48)
//   offset 73  28 bytes  sealed characters 1..28
//   offset 101 21 bytes  cleared
//   offset 122 20 bytes  sealed characters 29..48
//   offset 142 31 bytes  Adresat.Name, short string: second key text
//
// The password is first scrambled without a key (ScrambleText), then each
// character i is XORed with key[i]: key[i] comes from the sender's name for
// odd i and the addressee's name for even i, both indexed by i itself
// (wrapping at each text's length). An empty name counts as "@".
//
// Example: sender "AB", addressee "" (so "@"), password "x" (0x78). One
// character is not scrambled; key[1] = 'A' (0x41); stored: n = 1 at 72,
// 0x78 ^ 0x41 = 0x39 at 73, every other byte of 71..141 zero.
#include "codedfile/password_seal.h"

#include <cstring>

namespace zv::codedfile {
namespace {

constexpr int kSenderName = 0;
constexpr int kAddresseeName = 142;
constexpr int kMaxNameChars = 30;
constexpr int kAreaStart = 71;
constexpr int kAreaSize = 71;
constexpr int kLength = 72;
constexpr int kFirstPartChars = 28;
constexpr int kSecondPart = 122;
constexpr int kMaxPassword = 48;
constexpr std::uint8_t kEmptyPassword = 0xFE;

void SwapGroupEnds(std::uint8_t* s, int len, int b) {
  for (int j = 0; j < len / b; ++j) {
    std::uint8_t* first = s + b * j + 1;
    std::uint8_t* last = s + b * (j + 1);
    std::uint8_t t = *first;
    *first = *last;
    *last = t;
  }
}

// A name field of the record as key text: its characters (at most 30, the
// field's width), or "@" when it is empty.
void KeyText(const std::uint8_t* field, const std::uint8_t*& chars, int& len) {
  static const std::uint8_t kAt = '@';
  len = field[0] > kMaxNameChars ? kMaxNameChars : field[0];
  chars = field + 1;
  if (len == 0) {
    chars = &kAt;
    len = 1;
  }
}

}  // namespace

void ScrambleText(std::uint8_t* s) {
  int len = s[0];
  if (len < 2) return;
  for (int b = 2; b <= len; ++b) {
    for (int i = 1; i <= len; ++i) s[i] ^= static_cast<std::uint8_t>(i);
    SwapGroupEnds(s, len, b);
    for (int i = 1; i < len; ++i) s[i] ^= s[i + 1];
  }
}

void UnscrambleText(std::uint8_t* s) {
  int len = s[0];
  if (len < 2) return;
  for (int b = len; b >= 2; --b) {
    for (int i = len - 1; i >= 1; --i) s[i] ^= s[i + 1];
    SwapGroupEnds(s, len, b);
    for (int i = 1; i <= len; ++i) s[i] ^= static_cast<std::uint8_t>(i);
  }
}

void KeyStream(std::uint8_t* out, int n, const std::uint8_t* record) {
  const std::uint8_t* first;
  const std::uint8_t* second;
  int len1, len2;
  KeyText(record + kSenderName, first, len1);
  KeyText(record + kAddresseeName, second, len2);
  for (int i = 1; i <= n; ++i)
    out[i - 1] = (i % 2) ? first[(i - 1) % len1] : second[(i - 1) % len2];
}

void SealPassword(std::uint8_t* record, std::uint8_t* password) {
  if (password[0] == 0) {
    password[0] = 1;
    password[1] = kEmptyPassword;
  }
  // The area holds 48 characters; a longer password is cut to them.
  if (password[0] > kMaxPassword) password[0] = kMaxPassword;
  ScrambleText(password);
  int n = password[0];
  std::uint8_t key[kMaxPassword];
  KeyStream(key, n, record);
  for (int i = 1; i <= n; ++i) password[i] ^= key[i - 1];
  std::memset(record + kAreaStart, 0, kAreaSize);
  int head = n < kFirstPartChars ? n : kFirstPartChars;
  std::memcpy(record + kLength, password, static_cast<std::size_t>(head) + 1);
  if (n > kFirstPartChars)
    std::memcpy(record + kSecondPart, password + 1 + kFirstPartChars,
                static_cast<std::size_t>(n - kFirstPartChars));
}

void UnsealPassword(const std::uint8_t* record, std::uint8_t* out) {
  out[0] = 0;
  int n = record[kLength];
  if (n > kMaxPassword) return;
  int head = n < kFirstPartChars ? n : kFirstPartChars;
  std::memcpy(out, record + kLength, static_cast<std::size_t>(head) + 1);
  if (n > kFirstPartChars)
    std::memcpy(out + 1 + kFirstPartChars, record + kSecondPart,
                static_cast<std::size_t>(n - kFirstPartChars));
  std::uint8_t key[kMaxPassword];
  KeyStream(key, n, record);
  for (int i = 1; i <= n; ++i) out[i] ^= key[i - 1];
  UnscrambleText(out);
}

}  // namespace zv::codedfile
