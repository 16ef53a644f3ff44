// The configuration readers on arbitrary file contents: the EMI reader
// (first byte 0), gateway descriptions merged into GatewayInfo (1: the rest
// split in three as .gin, .gou, .gid), the local settings file (2). Every
// result must be one the readers document, and nothing may be read or
// written outside the records.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/emi_file.h"
#include "config/gateway_info.h"
#include "config/local_config.h"
#include "frame/session.h"
#include "frame/traced_io.h"
#include "platform/posix/drive_map.h"
#include "scratch.h"

namespace {

std::string g_dir;

void Put(const std::string& name, const std::uint8_t* data, std::size_t size) {
  fuzzenv::PutFile(g_dir + "/" + name, data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = [] {
    g_dir = fuzzenv::ScratchFolder("config");
    zv::platform::SetDriveMap("F=" + g_dir + ";Z=/");
    std::strcpy(zv::frame::Session().SpousteciPath, "F:\\");
    std::strcpy(zv::frame::Session().SupportPath, "F:\\");
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  const std::uint8_t* body = data + 1;
  std::size_t n = size - 1;
  using namespace zv::config;
  switch (data[0] % 3) {
    case 0: {
      Put("pkbx.emi", body, n);
      std::vector<std::uint8_t> gem(kGemSize);
      std::uint8_t* table = nullptr;
      std::uint16_t count = 0;
      int r = ReadEMIFile(gem.data(), &table, &count, false, "");
      if (r != 0 && r != kEmiNoMemory && r != kEmiCannotOpen && r != kEmiInvalid) __builtin_trap();
      if (r != 0 && (table || count)) __builtin_trap();
      zv::frame::TracedFree(table);
      break;
    }
    case 1: {
      std::size_t third = n / 3;
      Put("g.gin", body, third);
      Put("g.gou", body + third, third);
      Put("g.gid", body + 2 * third, n - 2 * third);
      std::vector<std::uint8_t> ext(kExtGemSize, 0);
      ClearGEM(ext.data());
      SetFolder(ext.data(), Folder::kGateway, "F:\\");
      zv::frame::TracedFree(GetGatewayInfo("g", ext.data()));
      break;
    }
    default: {
      Put("pkbx.ini", body, n);
      std::uint16_t cp = 0, setting = 0;
      GetActualCodePage(&cp, &setting);
      break;
    }
  }
  return 0;
}
