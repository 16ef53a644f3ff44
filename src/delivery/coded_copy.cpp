#include "delivery/coded_copy.h"

#include <cstdint>

#include "codedfile/coded_file.h"
#include "frame/session.h"
#include "frame/traced_io.h"
#include "platform/platform.h"

namespace zv::delivery {
namespace {

constexpr std::uint32_t kLargestBuffer = 32767;
constexpr std::uint32_t kSmallestBuffer = 1023;

}  // namespace

int CopyCodedFile(const char* destination, const char* source) {
  const frame::SessionState& s = frame::Session();
  int in = codedfile::CodedOpen(0, s.DeCodingType, source, codedfile::kFlagsRead);
  if (in < 0) return kCopySourceNotOpened;
  int out = codedfile::CodedOpen(1, s.CodingType, destination, codedfile::kFlagsWriteCreateTruncate);
  if (out < 0) {
    codedfile::CodedClose(in);
    return kCopyDestinationNotCreated;
  }
  std::uint32_t size = kLargestBuffer;
  void* buffer = frame::TracedAlloc(size);
  while (!buffer && size > kSmallestBuffer) {
    size /= 2;
    buffer = frame::TracedAlloc(size);
  }
  int result = kCopyNoMemory;
  if (buffer) {
    result = kCopyDone;
    for (;;) {
      std::int32_t got = codedfile::CodedRead(in, buffer, size);
      if (got < 0) result = kCopySourceNotOpened;  // a read that fails is no end of the file
      if (got <= 0) break;
      if (codedfile::CodedWrite(out, buffer, static_cast<std::uint32_t>(got)) != got) {
        result = kCopyShortWrite;
        break;
      }
    }
    frame::TracedFree(buffer);
  }
  // A block file writes its final block at the close: a failure there is a
  // short write too.
  if (codedfile::CodedClose(out) != 0 && result == kCopyDone) result = kCopyShortWrite;
  if (result != kCopyDone) platform::RemoveFile(destination);
  codedfile::CodedClose(in);
  return result;
}

}  // namespace zv::delivery
