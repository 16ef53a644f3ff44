#include "delivery/session_keys.h"

#include <cstring>

#include "codedfile/coding_keys.h"
#include "config/gem_record.h"
#include "frame/session.h"

namespace zv::delivery {
namespace {

// The GEM coding string with its length byte kept within the field: the
// record may come from a damaged configuration file. Empty without one.
struct GemCoding {
  std::uint8_t s[config::kGemCodingStr.width] = {};
  GemCoding() {
    const std::uint8_t* ext = frame::Session().extGEM;
    if (!ext) return;
    std::size_t n = config::Length(ext, config::kGemCodingStr);
    s[0] = static_cast<std::uint8_t>(n);
    std::memcpy(s + 1, config::ShortAt(ext, config::kGemCodingStr) + 1, n);
  }
};

}  // namespace

void SetGemCodingKey(std::int32_t n) { codedfile::SetCodingStr(GemCoding().s, n); }

void SetGemDeCodingKey(std::int32_t n) { codedfile::SetDeCodingStr(GemCoding().s, n); }

std::uint8_t LetterCodingByte() {
  const std::uint8_t* ext = frame::Session().extGEM;
  return ext ? static_cast<std::uint8_t>(config::Get(ext, config::kGemLetterCoding) & 0xFF) : 0;
}

}  // namespace zv::delivery
