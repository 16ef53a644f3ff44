// A small post office for the delivery tests: the installed extended GEM
// record with its folders on drive C: (a scratch folder), the session user,
// and helpers to write and read coded files and consignment records.
#pragma once

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codedfile/coded_file.h"
#include "codedfile/coding_keys.h"
#include "config/gem_record.h"
#include "consign/fixtures.h"  // Participant, PutShort, ShortText, Bytes
#include "frame/byte_order.h"
#include "frame/session.h"
#include "platform/syscalls.h"
#include "support/test_env.h"
#include "zvkbx/consign.h"

namespace zvtest {

inline constexpr const char* kCodingString = "ABCDEFGH";
inline constexpr std::uint32_t kUser = 0x2A;         // the session user
inline constexpr std::uint32_t kCounter = 0x1000;    // pkbx.lzs: the next identifier is kCounter + 1

// The disk fills up once a file reaches `limit` bytes (install with
// FillDiskAt; the fixture restores the real calls).
inline std::int64_t g_disk_limit = 0;
#ifdef _WIN32
inline BOOL WINAPI WriteUpToLimit(HANDLE h, LPCVOID buf, DWORD n, LPDWORD written, LPOVERLAPPED overlapped) {
  LARGE_INTEGER zero{}, at{};
  ::SetFilePointerEx(h, zero, &at, FILE_CURRENT);
  if (at.QuadPart >= g_disk_limit) {
    ::SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  const std::int64_t room = g_disk_limit - at.QuadPart;
  return ::WriteFile(h, buf, n > room ? static_cast<DWORD>(room) : n, written, overlapped);
}
inline void FillDiskAt(std::int64_t limit) {
  g_disk_limit = limit;
  zv::platform::HostCalls().write_file = WriteUpToLimit;
}
#else
inline ssize_t WriteUpToLimit(int fd, const void* buf, size_t n) {
  off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at >= g_disk_limit) {
    errno = ENOSPC;
    return -1;
  }
  size_t room = static_cast<size_t>(g_disk_limit - at);
  return ::write(fd, buf, n > room ? room : n);
}
inline void FillDiskAt(std::int64_t limit) {
  g_disk_limit = limit;
  zv::platform::HostCalls().write = WriteUpToLimit;
}
#endif

// A received consignment to be confirmed: from a sender of `kind` at
// `office` to the session user, its files coded with type 2.
inline ZAS ConfirmedConsignment(char kind, const std::string& office = "BRNO") {
  ZAS p{};
  p.Odesilatel = Participant(kind, "Sender", "00000007", office, "addr");
  p.Adresat = Participant('L', "Jana", "0000002A", "PRAHA");
  p.CisloZasilky = 0x500;
  p.Vytvoreno = 0x2B8C6A21u;
  p.CastArchivu = 4;
  p.RefVytvoreno = 0x11;
  p.RefCislo = 0x22;
  p.RefCastArchivu = 3;
  p.KodovaniDopisu = 2;
  p.Priznaky2 = 0x01;
  PutShort(p.Predmet, "Pozdrav");
  return p;
}

struct PostOfficeTest : ::testing::Test {
  ScratchDir dir;
  MappedDrives drives{"C=" + dir.host + ";Z=/"};
  std::vector<std::uint8_t> ext = std::vector<std::uint8_t>(zv::config::kExtGemSize, 0);
  std::string queue = dir.host + "/gate/vystupni";  // host form of the output queue

  void SetUp() override {
    namespace config = zv::config;
    config::SetFolder(ext.data(), config::Folder::kPostOffice, "C:\\post\\");
    config::SetFolder(ext.data(), config::Folder::kMailboxes, "C:\\box\\");
    config::SetFolder(ext.data(), config::Folder::kGateway, "C:\\gate\\");
    config::PutText(ext.data(), config::kGemPostOfficeName, "PRAHA");
    config::PutText(ext.data(), config::kGemCodingStr, kCodingString);
    config::PutText(ext.data(), config::kGemAddressDomain, "praha.cz");
    config::Put(ext.data(), config::kGemLetterCoding, 0x0102);  // low byte 2: DES letters
    zv::frame::ResetSession();
    zv::codedfile::ResetKeySets();
    auto& s = zv::frame::Session();
    s.extGEM = ext.data();
    s.UserID = kUser;
    s.MailType = config::kMailLAN;
    zv::frame::SetField(s.UserName, "Jana");
    zv::frame::SetField(s.SupportPath, "C:\\support\\");
    zv::frame::SetField(s.SpousteciPath, "C:\\start\\");
    for (const char* d : {"/post", "/box", "/gate", "/support", "/start", "/in"})
      std::filesystem::create_directories(dir.host + d);
    ResetCounter();
  }
  // pkbx.lzs: the next identifier drawn is kCounter + 1.
  void ResetCounter() {
    std::string counter(4, '\0');
    zv::frame::PutLE32(reinterpret_cast<std::uint8_t*>(counter.data()), kCounter);
    WriteHostFile(dir.host + "/post/pkbx.lzs", counter);
  }
  void TearDown() override {
    RestoreHostCalls();
    zv::frame::ResetSession();
    zv::codedfile::ResetKeySets();
  }

  // Delivery reserved to the mail server (direct delivery off) or not.
  void DirectDelivery(bool on) {
    std::uint16_t o = zv::config::Get(ext.data(), zv::config::kGemOptions);
    o = on ? (o & ~zv::config::kOptionServerDelivery) : (o | zv::config::kOptionServerDelivery);
    zv::config::Put(ext.data(), zv::config::kGemOptions, o);
  }

  std::vector<std::uint8_t> GemCoding() {
    std::vector<std::uint8_t> s(17, 0);
    PutShort(s.data(), kCodingString);
    return s;
  }
  // Writes `bytes` to the library path `path` coded with `type` and the key
  // of number `n`.
  void WriteCoded(const std::string& path, const std::string& bytes, std::uint8_t type, std::uint32_t n) {
    zv::codedfile::SetCodingStr(GemCoding().data(), static_cast<std::int32_t>(n));
    int h = zv::codedfile::CodedOpen(1, type, path.c_str(), zv::codedfile::kFlagsWriteCreateTruncate);
    ASSERT_GE(h, 0) << path;
    if (!bytes.empty()) {
      ASSERT_EQ(static_cast<std::int32_t>(bytes.size()),
                zv::codedfile::CodedWriteKeep(h, bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    }
    ASSERT_EQ(0, zv::codedfile::CodedClose(h));
  }
  // The logical bytes of `path` read with `type` and the key of number `n`;
  // "<missing>" when it cannot be opened.
  std::string ReadCoded(const std::string& path, std::uint8_t type, std::uint32_t n) {
    zv::codedfile::SetDeCodingStr(GemCoding().data(), static_cast<std::int32_t>(n));
    int h = zv::codedfile::CodedOpen(0, type, path.c_str(), zv::codedfile::kFlagsRead);
    if (h < 0) return "<missing>";
    std::string out;
    char buf[4096];
    for (std::int32_t got; (got = zv::codedfile::CodedRead(h, buf, sizeof buf)) > 0;) out.append(buf, got);
    zv::codedfile::CodedClose(h);
    return out;
  }
  ZAS ReadRecord(const std::string& path, std::uint32_t n, std::uint8_t type = 0) {
    ZAS z;
    std::memset(&z, 0xEE, sizeof z);
    std::string b = ReadCoded(path, type, n);
    EXPECT_EQ(430u, b.size()) << path;
    if (b.size() == 430) std::memcpy(&z, b.data(), 430);
    return z;
  }
  void WriteRecord(const std::string& path, const ZAS& z, std::uint32_t n, std::uint8_t type = 0) {
    WriteCoded(path, Bytes(&z, sizeof z), type, n);
  }
  // The names of the files in the output queue (host folder), sorted.
  std::vector<std::string> QueueFiles() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(queue, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace zvtest
