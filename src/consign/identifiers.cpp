#include "consign/identifiers.h"

#include "config/gem_record.h"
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


// One draw under the lock held on `h`. A counter of 4 bytes or more gives
// its value + 1. A shorter one is new (its creator holds this lock while it
// writes the first value, so nobody is writing it now) or was left short
// by a full disk: it gets the first value of a new counter, the packed time
// of the moment. The value is handed out only when all 4 bytes are written;
// after a failed write the old bytes are put back, so that the counter
// never goes back to a value handed out before and nobody else can draw
// the value that was not given. False when the counter could not be read or
// written.
bool DrawLocked(int h, std::uint32_t& value) {
  std::uint8_t old_bytes[4] = {};
  if (platform::Seek(h, 0, platform::kSeekSet) != 0) return false;
  int got = platform::Read(h, old_bytes, 4);
  if (got < 0) return false;
  bool fresh = got < 4;
  value = fresh ? PackedNow() : frame::GetLE32(old_bytes) + 1;
  std::uint8_t bytes[4];
  frame::PutLE32(bytes, value);
  if (platform::Seek(h, 0, platform::kSeekSet) == 0 && platform::Write(h, bytes, 4) == 4) {
    if (fresh) frame::TraceLine(4, "GetID nove %lx\n", static_cast<unsigned long>(value));
    return true;
  }
  int err = platform::Error();
  platform::Seek(h, 0, platform::kSeekSet);
  if (fresh)
    platform::ChangeSize(h, 0);
  else
    platform::Write(h, old_bytes, 4);
  platform::SetError(err);
  return false;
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

bool DrawIDInFolder(const char* folder, bool create, std::uint32_t& value) {
  char normal[frame::kPathSize];
  char path[frame::kPathSize];
  frame::NormalizePath(normal, folder);
  if (!FolderFile(path, normal, kCounterFileName, "")) {
    platform::SetError(platform::kErrNoEnt);
    return false;
  }

  // A missing counter is created exclusively: of two programs that find no
  // counter at the same moment one creates it, and both then draw from it
  // under the lock, the first writing the first value.
  bool missing = false;
  int h = frame::TracedOpenExisting(path, platform::kOpenReadWrite | platform::kOpenBinary, missing);
  if (missing && create)
    h = frame::TracedOpen(path, platform::kOpenReadWrite | platform::kOpenCreate |
                                    platform::kOpenExclusive | platform::kOpenBinary);
  int budget = kIdAttempts;
  for (;;) {
    if (h < 0) h = frame::TracedOpen(path, platform::kOpenReadWrite | platform::kOpenBinary);
    if (h < 0) {
      if (!create && platform::Error() == platform::kErrNoEnt) return false;
      if (!frame::NextAttempt(budget)) return false;
      continue;
    }
    bool locked = false;
    for (;;) {
      if (frame::LockRegion(path, h, 0, frame::kLockToTheEnd)) {
        locked = true;
        break;
      }
      if (!frame::NextAttempt(budget)) break;
    }
    if (!locked) {
      const int err = platform::Error();
      frame::TracedClose(h);
      platform::SetError(err);
      return false;
    }
    bool drawn = DrawLocked(h, value);
    const int err = platform::Error();
    frame::UnlockRegion(path, h, 0, frame::kLockToTheEnd);
    frame::TracedClose(h);
    h = -1;
    if (drawn) return true;
    if (!frame::NextAttempt(budget)) {
      platform::SetError(err);
      return false;
    }
  }
}

std::uint32_t GetIDInFolder(const char* folder) {
  std::uint32_t value = 0;
  return DrawIDInFolder(folder, true, value) ? value : GetIDFromTime();
}

std::uint32_t GetID(const std::uint8_t* ext) {
  if (!ext) return GetIDFromTime();
  return GetIDInFolder(config::FolderText(ext, config::Folder::kPostOffice).c_str());
}

}  // namespace zv::consign
