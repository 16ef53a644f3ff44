// Short waits that keep the caller's events flowing, and byte-range locks.
#pragma once

#include <cstdint>

namespace zv::frame {

struct WaitTimer {
  std::uint32_t start;     // tick counter at the start
  std::uint32_t deadline;  // start + the wait in ms
};

// ms = 0: gives up the time slice once and returns 0. Otherwise pumps until
// about ms milliseconds have passed and returns 1.
int WaitMs(std::uint32_t ms);
// Sleeps 1 ms and runs the caller's pump callback.
void PumpMessages();
// One attempt without waiting. Length 0x7FFFFFFF means "to the end": the
// range then runs from offset to 0x7FFFFFFE. The handle's position is
// unchanged afterwards. 1 when locked (unlocked), 0 when not.
int LockRegion(const char* name, int handle, std::uint32_t offset, std::uint32_t length);
inline constexpr std::uint32_t kLockToTheEnd = 0x7FFFFFFFu;  // the length "to the end"
int UnlockRegion(const char* name, int handle, std::uint32_t offset, std::uint32_t length);
// A random wait of 0..4 ms between attempts, as the retrying callers use.
std::uint32_t RetryPause();
// Takes one attempt from a retrying caller's budget: false when it is used
// up, else waits RetryPause() before the next attempt.
bool NextAttempt(int& budget);

}  // namespace zv::frame
