/*
 * Collects a file piece by piece until a read delivers 0 bytes. A failed read and exhausted memory
 * also reach the close, and both leave the image empty.
 */
#include "mime/coded_image.h"

#include <new>

#include "codedfile/coded_file.h"
#include "frame/session.h"
#include "platform/platform.h"

namespace zv::mime {

int ReadCodedImage(const char* path, std::vector<std::uint8_t>& image) {
  constexpr std::uint32_t kPiece = 32768;
  image.clear();
  int handle = codedfile::CodedOpen(0, frame::Session().DeCodingType, path, codedfile::kFlagsRead);
  if (handle < 0) return platform::Error() == platform::kErrNoEnt ? kImageMissing : kImageUnreadable;
  int result = kImageRead;
  try {
    for (;;) {
      std::size_t at = image.size();
      image.resize(at + kPiece);
      std::int32_t got = codedfile::CodedRead(handle, image.data() + at, kPiece);
      if (got < 0) {
        result = kImageUnreadable;
        break;
      }
      // Cuts the piece to what arrived. A short piece is not the end: 40000 bytes can come as
      // 32768, 7232 and 0.
      image.resize(at + static_cast<std::size_t>(got));
      if (got == 0) break;
    }
  } catch (const std::bad_alloc&) {
    result = kImageNoMemory;
  }
  // Taken before the close, which may change it.
  int err = platform::Error();
  codedfile::CodedClose(handle);
  if (result != kImageRead) {
    platform::SetError(err);
    image.clear();
    image.shrink_to_fit();
  }
  return result;
}

}  // namespace zv::mime
