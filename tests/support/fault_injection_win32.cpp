// The fault seam on Windows: the entries of the Win32 host call table
// wrapped, each failing the way its call fails (INVALID_HANDLE_VALUE,
// FALSE or 0, the error left in GetLastError). The profile reading and
// the network connection query are left as they are: neither writes, and
// neither has a failure of the disk to report.
#ifdef _WIN32
#include <windows.h>

#include "platform/syscalls.h"
#include "support/fault_injection.h"

using zv::platform::HostCallTable;
using zv::platform::HostCalls;

namespace zvtest {
namespace {

struct State {
  HostCallTable real{};
};
State g;
detail::FaultCount& count = detail::Count();

DWORD FaultError() { return count.DiskFull() ? ERROR_DISK_FULL : ERROR_IO_DEVICE; }

// True when this call is to fail (the last error set).
bool Fails(bool is_write) {
  if (!count.Hits(is_write)) return false;
  ::SetLastError(FaultError());
  return true;
}

#define ZV_WRAP(name, failed)                                         \
  template <typename... A>                                            \
  auto WINAPI name##Faulty(A... a) -> decltype(g.real.name(a...)) {   \
    if (Fails(false)) return failed;                                  \
    return g.real.name(a...);                                         \
  }

ZV_WRAP(create_file, INVALID_HANDLE_VALUE)
ZV_WRAP(read_file, FALSE)
ZV_WRAP(set_file_pointer_ex, FALSE)
ZV_WRAP(set_end_of_file, FALSE)
ZV_WRAP(get_file_size_ex, FALSE)
ZV_WRAP(get_file_type, static_cast<DWORD>(FILE_TYPE_UNKNOWN))
ZV_WRAP(lock_file_ex, FALSE)
ZV_WRAP(unlock_file_ex, FALSE)
ZV_WRAP(get_file_information_by_handle, FALSE)
ZV_WRAP(get_file_attributes_ex, FALSE)
ZV_WRAP(set_file_attributes, FALSE)
ZV_WRAP(set_file_time, FALSE)
ZV_WRAP(create_directory, FALSE)
ZV_WRAP(remove_directory, FALSE)
ZV_WRAP(delete_file, FALSE)
ZV_WRAP(move_file_ex, FALSE)
ZV_WRAP(flush_file_buffers, FALSE)
ZV_WRAP(find_first_file, INVALID_HANDLE_VALUE)
ZV_WRAP(find_next_file, FALSE)
ZV_WRAP(get_current_directory, static_cast<DWORD>(0))
#undef ZV_WRAP

// A failed close still closes: the handle (or the search) is gone either
// way.
template <BOOL(WINAPI* HostCallTable::*Entry)(HANDLE)>
BOOL WINAPI ClosingFaulty(HANDLE h) {
  if (Fails(false)) {
    DWORD err = ::GetLastError();
    (g.real.*Entry)(h);
    ::SetLastError(err);
    return FALSE;
  }
  return (g.real.*Entry)(h);
}

BOOL WINAPI WriteFileFaulty(HANDLE h, LPCVOID buf, DWORD n, LPDWORD written, LPOVERLAPPED overlapped) {
  switch (count.NextWrite(n)) {
    case detail::FaultCount::Write::kWhole: return g.real.write_file(h, buf, n, written, overlapped);
    case detail::FaultCount::Write::kHalf: return g.real.write_file(h, buf, n / 2, written, overlapped);
    case detail::FaultCount::Write::kFail: break;
  }
  ::SetLastError(FaultError());
  return FALSE;
}

}  // namespace

const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::kIoError: return "ERROR_IO_DEVICE";
    case Fault::kDiskFull: return "ERROR_DISK_FULL";
    case Fault::kShortWrite: return "short write";
  }
  return "?";
}

FaultInjector::FaultInjector(const FaultPlan& plan) {
  count = detail::FaultCount{};
  count.plan = plan;
  g.real = HostCalls();
  HostCallTable& t = HostCalls();
#define ZV_SET(name) t.name = name##Faulty;
  ZV_SET(create_file)
  t.close_handle = ClosingFaulty<&HostCallTable::close_handle>;
  ZV_SET(read_file)
  t.write_file = WriteFileFaulty;
  ZV_SET(set_file_pointer_ex)
  ZV_SET(set_end_of_file)
  ZV_SET(get_file_size_ex)
  ZV_SET(get_file_type)
  ZV_SET(lock_file_ex)
  ZV_SET(unlock_file_ex)
  ZV_SET(get_file_information_by_handle)
  ZV_SET(get_file_attributes_ex)
  ZV_SET(set_file_attributes)
  ZV_SET(set_file_time)
  ZV_SET(create_directory)
  ZV_SET(remove_directory)
  ZV_SET(delete_file)
  ZV_SET(move_file_ex)
  ZV_SET(flush_file_buffers)
  ZV_SET(find_first_file)
  ZV_SET(find_next_file)
  t.find_close = ClosingFaulty<&HostCallTable::find_close>;
  ZV_SET(get_current_directory)
#undef ZV_SET
  count.active = true;
}

FaultInjector::~FaultInjector() {
  count.active = false;
  HostCalls() = g.real;
}

namespace detail {

std::size_t OpenHandleCount() {
  DWORD n = 0;
  GetProcessHandleCount(GetCurrentProcess(), &n);
  return n;
}
}  // namespace detail

}  // namespace zvtest
#endif
