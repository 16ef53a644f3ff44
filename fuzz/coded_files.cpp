// Coded file handles on damaged files of every coding type. The first byte
// chooses the type (0, 1, 2, 3, 255, or 7, a type no coding knows), the
// second and third steer the reads and seeks; the rest is the file as it
// lies on disk. The file is read in steps, seeked and size-queried, then a
// copy is opened read-write, written, truncated and closed. Any result is
// acceptable; only reads and writes outside the buffers and the files'
// bounds are faults.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codedfile/coded_file.h"
#include "codedfile/coding_keys.h"
#include "platform/posix/drive_map.h"
#include "scratch.h"

namespace {

std::string g_dir;
constexpr std::uint8_t kTypes[] = {0, 1, 2, 3, 255, 7};

void Put(const std::string& name, const std::uint8_t* data, std::size_t size) {
  fuzzenv::PutFile(g_dir + "/" + name, data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace cf = zv::codedfile;
  static bool ready = [] {
    g_dir = fuzzenv::ScratchFolder("coded");
    zv::platform::SetDriveMap("C=" + g_dir + ";Z=/");
    cf::ResetKeySets();
    const std::uint8_t key[] = {16, 'P', 'k', '3', 'x', '!', 'm', 'Q', '9', 'z', 'R', '2', '#', 'v', 'W', '8', 'e'};
    cf::SetCodingStr(key, 42);
    cf::SetDeCodingStr(key, 42);
    return true;
  }();
  (void)ready;
  if (size < 3) return 0;
  std::uint8_t type = kTypes[data[0] % 6];
  std::uint8_t steer = data[1], step = data[2];
  const std::uint8_t* body = data + 3;
  std::size_t n = size - 3;
  Put("f.dat", body, n);
  Put("c.dat", body, n);

  std::vector<std::uint8_t> buf(70000);
  int h = cf::CodedOpen(0, type, "C:\\f.dat", cf::kFlagsRead);
  if (h >= 0) {
    std::int32_t total = cf::CodedSize(h);
    (void)total;
    std::uint32_t count = 1u + step * 37u;  // 1 .. 9436 bytes a read
    for (int i = 0; i < 64; ++i) {
      std::int32_t got = cf::CodedRead(h, buf.data(), count);
      if (got < 0 || got > static_cast<std::int32_t>(count)) break;
      if (got == 0 && cf::CodedEof(h)) break;
    }
    // Seeks inside, at and past the end, each followed by a read.
    const std::int32_t positions[] = {0, 1, 7, 8, 9, static_cast<std::int32_t>(n), static_cast<std::int32_t>(n) - 1,
                                      static_cast<std::int32_t>(n) + 5, steer, 0x7FFFFFF0};
    for (std::int32_t pos : positions) {
      cf::CodedSeek(h, pos);
      cf::CodedTell(h);
      cf::CodedRead(h, buf.data(), 1u + (steer & 15u));
      cf::CodedEof(h);
    }
    cf::CodedSeek(h, 0);
    std::uint8_t s[256];
    while (cf::CodedReadShortString(h, s) == 1) {
    }
    cf::CodedSize(h);
    cf::CodedClose(h);
  }

  // Write, cut and close a copy: the last block of a block file is read
  // back and patched.
  h = cf::CodedOpen(1, type, "C:\\c.dat", cf::kFlagsReadWrite);
  if (h >= 0) {
    std::int32_t end = cf::CodedSize(h);
    std::int32_t at = end > 0 ? static_cast<std::int32_t>(steer % (end + 20)) : steer % 20;
    cf::CodedSeek(h, at);
    std::memset(buf.data(), 0x5A, 64);
    cf::CodedWriteKeep(h, buf.data(), 1u + (step & 31u));
    cf::CodedWrite(h, buf.data(), step & 7u);
    cf::CodedSeek(h, at / 2 + (step & 3));
    cf::CodedTruncate(h);
    cf::CodedRead(h, buf.data(), 100);
    const std::uint8_t name[] = {3, 'a', 'b', 'c'};
    cf::CodedWriteShortString(h, name);
    cf::CodedSize(h);
    cf::CodedClose(h);
  }
  return 0;
}
