// The Win32 calls of the platform layer, through one table.
//
// Every call the layer makes to the host goes through HostCalls(), so that a
// test can replace one entry: make the Nth write come up short, a rename
// fail, or the disk fill up. The table starts with the real calls. The
// network connection query is an entry too: under Wine it always fails, and
// a test gives a mapped drive its remote name through it.
#pragma once

#include <windows.h>
#include <winnetwk.h>

#include <cstddef>
#include <ctime>

// Pitfall: the 32-bit msvcrt's time_t is 32 bits wide unless the build
// defines __MINGW_USE_VC2005_COMPAT (it does); times past 2038 need it.
static_assert(sizeof(std::time_t) == 8, "time_t must be 64 bits wide");

namespace zv::platform {

struct HostCallTable {
  decltype(&::CreateFileA) create_file;
  decltype(&::CloseHandle) close_handle;
  decltype(&::ReadFile) read_file;
  decltype(&::WriteFile) write_file;
  decltype(&::SetFilePointerEx) set_file_pointer_ex;
  decltype(&::SetEndOfFile) set_end_of_file;
  decltype(&::GetFileSizeEx) get_file_size_ex;
  decltype(&::GetFileType) get_file_type;
  decltype(&::LockFileEx) lock_file_ex;
  decltype(&::UnlockFileEx) unlock_file_ex;
  decltype(&::GetFileInformationByHandle) get_file_information_by_handle;
  decltype(&::GetFileAttributesExA) get_file_attributes_ex;
  decltype(&::SetFileAttributesA) set_file_attributes;
  decltype(&::SetFileTime) set_file_time;
  decltype(&::CreateDirectoryA) create_directory;
  decltype(&::RemoveDirectoryA) remove_directory;
  decltype(&::DeleteFileA) delete_file;
  // MOVEFILE_REPLACE_EXISTING replaces `to` in one step; without it an
  // existing `to` is never replaced.
  decltype(&::MoveFileExA) move_file_ex;
  decltype(&::FlushFileBuffers) flush_file_buffers;
  decltype(&::FindFirstFileA) find_first_file;
  decltype(&::FindNextFileA) find_next_file;
  decltype(&::FindClose) find_close;
  decltype(&::GetCurrentDirectoryA) get_current_directory;
  decltype(&::GetPrivateProfileStringA) get_private_profile_string;
  decltype(&::WNetGetConnectionA) wnet_get_connection;
};

// The table in force; tests may overwrite entries and restore them with
// ResetHostCalls().
HostCallTable& HostCalls();
void ResetHostCalls();

// Writes all `n` bytes through the table. False with the host's error
// (GetLastError) set; ERROR_DISK_FULL when the host writes nothing.
bool WriteAllToHost(HANDLE h, const char* p, std::size_t n);

}  // namespace zv::platform
