#include "consign/x400_address.h"

#include <cstring>

#include "codedfile/coded_file.h"

namespace zv::consign {
namespace {

// One serialized item: `raw` bytes copied as they are, or a short string of
// capacity `cap`, at `offset` in the record.
struct Item {
  std::uint16_t offset;
  std::uint8_t raw;   // bytes of a raw item, 0 for a string
  std::uint8_t cap;   // capacity of a string item
};

constexpr Item Raw(std::uint16_t offset, std::uint8_t n) { return {offset, n, 0}; }
constexpr Item Str(std::uint16_t offset, std::uint8_t cap) { return {offset, 0, cap}; }

// Items 1 to 36, in the order they are serialized.
constexpr Item kItems[] = {
    Raw(0, 2),      Raw(2, 1),      Str(3, 16),     Str(20, 128),   Str(149, 32),   Str(182, 128),
    Str(311, 80),   Str(392, 32),   Str(425, 16),   Str(442, 16),   Str(459, 64),   Str(524, 64),
    Str(589, 64),   Str(654, 64),   Str(719, 128),  Str(848, 16),   Str(865, 16),   Str(882, 3),
    Str(886, 16),   Str(903, 32),   Str(936, 24),   Raw(961, 1),    Str(962, 15),   Str(978, 40),
    Str(1019, 16),  Str(1036, 255), Str(1292, 16),  Str(1309, 255), Str(1565, 16),  Str(1582, 255),
    Str(1838, 16),  Str(1855, 255), Str(2111, 16),  Str(2128, 3),   Str(2132, 16),  Raw(2149, 1),
};
constexpr std::uint16_t kSelector = 2149;
constexpr std::uint16_t kTail = 2150;
constexpr std::uint8_t kTailStringCap = 60;
constexpr int kTailStrings = 11;

static_assert(offsetof(X400Address, TailSelector) == kSelector);
static_assert(offsetof(X400Address, Tail) == kTail);
static_assert(offsetof(X400Address, Pairs[3].Value) == 1855);

// The tail items chosen by the selector byte; returns their number.
int TailItems(std::uint8_t selector, Item* out) {
  if (selector == 0) {
    out[0] = Str(kTail, 255);  // a count byte and up to 255 raw bytes: a short string's shape
    return 1;
  }
  for (int k = 0; k < kTailStrings; ++k) out[k] = Str(static_cast<std::uint16_t>(kTail + 61 * k), kTailStringCap);
  return kTailStrings;
}

// Reads the items through `pull(dst, n)` (true when n bytes came).
template <typename Pull>
bool DecodeItems(Pull pull, X400Address& a) {
  std::memset(&a, 0, sizeof a);
  auto* r = reinterpret_cast<std::uint8_t*>(&a);
  auto one = [&](const Item& item) {
    if (item.raw) return pull(r + item.offset, item.raw);
    if (!pull(r + item.offset, 1) || r[item.offset] > item.cap) return false;
    return pull(r + item.offset + 1, r[item.offset]);
  };
  for (const Item& item : kItems)
    if (!one(item)) return false;
  Item tail[kTailStrings];
  int n = TailItems(r[kSelector], tail);
  for (int k = 0; k < n; ++k)
    if (!one(tail[k])) return false;
  return true;
}

}  // namespace

std::size_t EncodeX400Address(const X400Address& a, std::uint8_t* out) {
  const auto* r = reinterpret_cast<const std::uint8_t*>(&a);
  std::size_t n = 0;
  auto one = [&](const Item& item) {
    if (item.raw) {
      std::memcpy(out + n, r + item.offset, item.raw);
      n += item.raw;
      return;
    }
    std::uint8_t len = r[item.offset] > item.cap ? item.cap : r[item.offset];
    out[n++] = len;
    std::memcpy(out + n, r + item.offset + 1, len);
    n += len;
  };
  for (const Item& item : kItems) one(item);
  Item tail[kTailStrings];
  int count = TailItems(r[kSelector], tail);
  for (int k = 0; k < count; ++k) one(tail[k]);
  return n;
}

bool DecodeX400Address(const std::uint8_t* data, std::size_t size, std::size_t& used, X400Address& a) {
  used = 0;
  return DecodeItems(
      [&](std::uint8_t* dst, std::size_t n) {
        if (n > size - used) return false;
        std::memcpy(dst, data + used, n);
        used += n;
        return true;
      },
      a);
}

bool ReadX400Address(int handle, X400Address& a) {
  return DecodeItems(
      [&](std::uint8_t* dst, std::size_t n) {
        return n == 0 || codedfile::CodedRead(handle, dst, static_cast<std::uint32_t>(n)) == static_cast<std::int32_t>(n);
      },
      a);
}

bool WriteX400Address(int handle, const X400Address& a) {
  std::uint8_t buf[kX400MaxEncoded];
  std::size_t n = EncodeX400Address(a, buf);
  std::int32_t start = codedfile::CodedTell(handle);
  if (codedfile::CodedWriteKeep(handle, buf, static_cast<std::uint32_t>(n)) == static_cast<std::int32_t>(n))
    return true;
  codedfile::CodedSeek(handle, start);
  codedfile::CodedTruncate(handle);
  return false;
}

}  // namespace zv::consign
