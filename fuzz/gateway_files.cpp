// The gateway descriptions on arbitrary contents, each file on its own:
// the input is cut into a .gin, a .gou and a .gid of their record sizes and
// pkbx.tcp (the rest) in the start-up folder; bit k of the first byte
// leaves file k out, and with bit 4 the second byte shortens the .gin and
// the .gou. The descriptions are read one by one and merged, with the
// pkbx.tcp defaults for kind 6. Nothing may be read or written outside the
// records.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/gateway_info.h"
#include "config/gem_record.h"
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
  using namespace zv::config;
  static bool ready = [] {
    g_dir = fuzzenv::ScratchFolder("gateway");
    zv::platform::SetDriveMap("F=" + g_dir + ";Z=/");
    return true;
  }();
  (void)ready;
  if (size < 2) return 0;
  std::uint8_t present = static_cast<std::uint8_t>(~data[0]);
  std::size_t cut = data[0] & 16 ? data[1] : 0;
  const std::uint8_t* rest = data + 2;
  std::size_t n = size - 2;
  const char* const names[] = {"g.gin", "g.gou", "g.gid", "pkbx.tcp"};
  const std::size_t sizes[] = {kGinSize - cut, kGinSize - cut, kGidSize, n};
  for (int k = 0; k < 4; ++k) {
    std::size_t take = sizes[k] < n ? sizes[k] : n;
    if (present & (1u << k))
      Put(names[k], rest, take);
    else
      unlink((g_dir + "/" + names[k]).c_str());
    rest += take;
    n -= take;
  }

  zv::frame::ResetSession();
  std::strcpy(zv::frame::Session().SpousteciPath, "F:\\");
  std::vector<std::uint8_t> ext(kExtGemSize, 0);
  ClearGEM(ext.data());
  SetFolder(ext.data(), Folder::kGateway, "F:\\");
  zv::frame::TracedFree(CtiGINOUFile("G.GIN", true, ext.data()));
  zv::frame::TracedFree(CtiGINOUFile("g.gou", false, ext.data()));
  zv::frame::TracedFree(CtiGIDFile("g", true, ext.data()));
  zv::frame::TracedFree(GetGatewayInfo("g", ext.data()));
  return 0;
}
