// The mailbox change log on damaged files: the first byte gives the length
// of changes.loc (0..7 bytes; 8 and above: no such file), the second bit
// of it whether changes.cha exists; the rest of the input is changes.cha.
// Two changes are then logged. A second change leaves at most 32 whole
// records, and nothing may be read or written outside them.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "changelog/change_log.h"
#include "platform/posix/drive_map.h"
#include "scratch.h"

namespace {

std::string g_dir;

void Put(const std::string& name, const std::uint8_t* data, std::size_t size) {
  fuzzenv::PutFile(g_dir + "/box/" + name, data, size);
}

long HostSize(const char* name) {
  struct stat st;
  std::string path = g_dir + "/box/" + name;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::uint32_t IndexValue() {
  std::uint8_t b[4] = {};
  std::string path = g_dir + "/box/" + zv::changelog::kIndexFileName;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::size_t got = std::fread(b, 1, 4, f);
  std::fclose(f);
  if (got != 4) return 0;
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace cl = zv::changelog;
  static bool ready = [] {
    g_dir = fuzzenv::ScratchFolder("changes");
    mkdir((g_dir + "/box").c_str(), 0777);
    zv::platform::SetDriveMap("C=" + g_dir + ";Z=/");
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  std::size_t loc = data[0] & 15;
  bool records = !(data[0] & 16);
  const std::uint8_t* rest = data + 1;
  std::size_t n = size - 1;
  if (loc < 8) {
    if (loc > n) loc = n;
    Put(cl::kIndexFileName, rest, loc);
    rest += loc;
    n -= loc;
  } else {
    unlink((g_dir + "/box/" + cl::kIndexFileName).c_str());
  }
  if (records)
    Put(cl::kRecordFileName, rest, n);
  else
    unlink((g_dir + "/box/" + cl::kRecordFileName).c_str());

  int r1 = cl::LogMailboxChange("C:\\box", 0x0012AB34u, cl::kChangeReceipt, 0);
  int r2 = cl::LogMailboxChange("C:\\box", 7, cl::kChangeStatusBit, 1);
  (void)r1;
  // A second change made after a first (the index not 1) rewrote the
  // records it found: whole records, at most 32.
  if (r2 == cl::kDone && IndexValue() != 1) {
    long cha = HostSize(cl::kRecordFileName);
    if (cha < 0 || cha > static_cast<long>(cl::kMaxRecords * cl::kRecordSize) || cha % cl::kRecordSize) __builtin_trap();
  }
  return 0;
}
