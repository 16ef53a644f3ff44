#include "frame/wait_lock.h"

#include <random>

#include "frame/trace.h"
#include "platform/platform.h"

namespace zv::frame {

void PumpMessages() { platform::PumpMessages(); }

int WaitMs(std::uint32_t ms) {
  if (ms == 0) {
    platform::YieldSlice();
    return 0;
  }
  WaitTimer timer;
  timer.start = platform::TickCount();
  timer.deadline = timer.start + ms;
  for (;;) {
    if (static_cast<std::int32_t>(platform::TickCount() - timer.deadline) > 0) return 1;
    PumpMessages();
  }
}

namespace {

int RegionCall(int handle, std::uint32_t offset, std::uint32_t length, bool lock) {
  // "To the end" stops at 0x7FFFFFFE; from an offset at or beyond it there
  // is nothing left, and the empty range is refused below. The range is
  // locked at its offset directly, so the handle's position stays as it is.
  if (length == 0x7FFFFFFFu) length = offset < 0x7FFFFFFFu ? 0x7FFFFFFFu - offset : 0;
  int r = lock ? platform::LockRangeAt(handle, offset, length) : platform::UnlockRangeAt(handle, offset, length);
  if (r != 0) {
    int err = platform::Error();
    if (lock) {
      if (err != platform::kErrAccess) TraceLine(4, "FL_%02d Chyba zamceni %d\n", handle, err);
    } else {
      TraceLine(4, "FU_%02d Chyba odemceni %d\n", handle, err);
    }
    platform::SetError(err);
    return 0;
  }
  return 1;
}

}  // namespace

int LockRegion(const char*, int handle, std::uint32_t offset, std::uint32_t length) {
  return RegionCall(handle, offset, length, true);
}

int UnlockRegion(const char*, int handle, std::uint32_t offset, std::uint32_t length) {
  return RegionCall(handle, offset, length, false);
}

std::uint32_t RetryPause() {
  static std::minstd_rand rng(platform::TickCount() * 2654435761u ^ platform::ProcessId());
  return static_cast<std::uint32_t>(rng() % 5);
}

bool NextAttempt(int& budget) {
  if (--budget <= 0) return false;
  WaitMs(RetryPause());
  return true;
}

}  // namespace zv::frame
