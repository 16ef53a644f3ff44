#include "consign/identifiers.h"

#include "consign/zas_file.h"
#include "frame/byte_order.h"
#include "frame/paths.h"
#include "frame/strings.h"
#include "frame/trace.h"
#include "frame/traced_io.h"
#include "frame/wait_lock.h"
#include "platform/platform.h"

namespace zv::consign {
namespace {

constexpr std::uint32_t kWholeFile = 0x7FFFFFFFu;

// Takes one attempt from the budget; false when it is used up, else waits
// the random pause before the next attempt.
bool NextAttempt(int& budget) {
  if (--budget <= 0) return false;
  frame::WaitMs(frame::RetryPause());
  return true;
}

// Creates the counter holding the packed time of the moment. The create is
// exclusive and the new file is locked while its first value is written:
// two programs that find no counter at the same moment must not both hand
// out the same first value, and a program that opens the file between its
// creation and the first write must not read it empty. Returns false when
// another program created the counter first (the caller then draws from it).
bool CreateCounter(const char* path, std::uint32_t& value) {
  value = PackedNow();
  int h = frame::TracedOpen(path, platform::kOpenReadWrite | platform::kOpenCreate |
                                      platform::kOpenExclusive | platform::kOpenBinary);
  if (h < 0 && platform::Error() == platform::kErrExist) return false;
  if (h >= 0) {
    int locked = frame::LockRegion(path, h, 0, kWholeFile);
    std::uint8_t bytes[4];
    frame::PutLE32(bytes, value);
    platform::Write(h, bytes, 4);
    if (locked) frame::UnlockRegion(path, h, 0, kWholeFile);
    frame::TracedClose(h);
  }
  frame::TraceLine(4, "GetID nove %lx\n", static_cast<unsigned long>(value));
  return true;
}

}  // namespace

frame::PackedDateTime PackedNow() {
  frame::DateTimeParts parts;
  return frame::NowParts(parts);
}

std::uint32_t GetIDFromTime() {
  std::uint32_t value = (PackedNow() << 10) | (platform::TickCount() % 1000u);
  frame::TraceLine(4, "GetID pouzit cas %lx\n", static_cast<unsigned long>(value));
  return value;
}

std::uint32_t GetIDInFolder(const char* folder) {
  char normal[frame::kPathSize];
  char path[frame::kPathSize];
  frame::NormalizePath(normal, folder);
  if (!FolderFile(path, normal, kCounterFileName, "")) return GetIDFromTime();

  std::uint32_t value = 0;
  if (!frame::FileExists(path) && CreateCounter(path, value)) return value;

  int budget = kIdAttempts;
  for (;;) {
    int h = frame::TracedOpen(path, platform::kOpenReadWrite | platform::kOpenBinary);
    if (h < 0) {
      if (!NextAttempt(budget)) return GetIDFromTime();
      continue;
    }
    bool locked = false;
    for (;;) {
      if (frame::LockRegion(path, h, 0, kWholeFile)) {
        locked = true;
        break;
      }
      if (!NextAttempt(budget)) break;
    }
    if (!locked) {
      frame::TracedClose(h);
      return GetIDFromTime();
    }
    // A counter shorter than 4 bytes is one whose creator has not written
    // it yet: let go and try again rather than count on from nothing.
    std::uint8_t bytes[4] = {};
    bool whole = platform::Seek(h, 0, platform::kSeekSet) == 0 && platform::Read(h, bytes, 4) == 4;
    if (whole) {
      value = frame::GetLE32(bytes) + 1;
      frame::PutLE32(bytes, value);
      platform::Seek(h, 0, platform::kSeekSet);
      platform::Write(h, bytes, 4);
    }
    frame::UnlockRegion(path, h, 0, kWholeFile);
    frame::TracedClose(h);
    if (whole) return value;
    if (!NextAttempt(budget)) return GetIDFromTime();
  }
}

}  // namespace zv::consign
