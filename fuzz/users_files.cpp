// The user registry and address directory readers on arbitrary file
// contents: statuses only, never a read or write outside the records.
// The first input byte chooses the file the rest becomes; the other files
// of the start-up folder hold a small valid post office.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/session.h"
#include "platform/posix/drive_map.h"
#include "scratch.h"
#include "users/address_directory.h"
#include "users/user_registry.h"
#include "zvkbx/frame.h"
#include "zvkbx/users.h"

namespace {

// The input's first byte, modulo the eleven names, picks an entry, so reordering or adding names
// changes which file a saved input replaces.
const char* const kFiles[] = {"pkbx.usr", "pkbx.ses", "pkbx.acc", "pkbx.x4i", "pkbx.x4a", "pkbx.xmi",
                              "pkbx.xma", "pkbx.xii", "pkbx.xia", "pkbx.xmd", "pkbx.int"};

std::string g_dir;
// As long as an extended GEM record. It is global because the session is handed its bare address
// below.
std::vector<std::uint8_t> g_gem(16287, 0);

// A 28-byte head and one 13-byte entry: length 8 at offset 28, the identifier at 29 to 36, then
// four zero bytes.
std::string Index() {
  std::string x(28 + 13, '\0');
  x[26] = 1;
  x[28] = 8;
  std::memcpy(&x[29], "0001002A", 8);
  return x;
}

// A 122-byte head and one 72-byte record. The signature comes from the registry code itself; the
// name at 122 and identifier at 153 are those looked up below.
std::string SUsers() {
  std::string s(122 + 72, '\0');
  s[0] = 1;
  std::memcpy(&s[2], "2.00", 4);
  std::uint8_t sig[15];
  zv::users::RegistrySignature(sig);
  std::memcpy(&s[7], sig, 15);
  s[120] = 1;
  s[122] = 5;
  std::memcpy(&s[123], "POSTA", 5);
  s[153] = 8;
  std::memcpy(&s[154], "S0000001", 8);
  return s;
}

// A small valid post office: every file holds the user 0001002A.
std::string Baseline(const std::string& name) {
  if (name == "pkbx.usr") return std::string(256, 'u');
  if (name == "pkbx.ses" || name == "pkbx.acc") return SUsers();
  if (name == "pkbx.x4i" || name == "pkbx.xmi" || name == "pkbx.xii") return Index();
  // One all-zero X400Address record.
  if (name == "pkbx.x4a") return std::string(2821, '\0');
  if (name == "pkbx.xma" || name == "pkbx.xia") return std::string("\x02jn\0\0\0\0\0\0\x03a b", 13) + std::string(125, '\0');
  // The explicit length keeps the five zero bytes, at which a plain literal would be cut.
  if (name == "pkbx.xmd") return std::string("\x03MHS\0\0\0\0\0", 9);
  return std::string(3005, '\0');
}

void Put(const std::string& name, const std::uint8_t* data, std::size_t size) {
  fuzzenv::PutFile(g_dir + "/" + name, data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = [] {
    g_dir = fuzzenv::ScratchFolder("users");
    zv::platform::SetDriveMap("S=" + g_dir + ";Z=/");
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;
  const char* file = kFiles[data[0] % (sizeof kFiles / sizeof kFiles[0])];
  // Every file is rewritten on each run, so nothing of the previous input remains.
  for (const char* f : kFiles) {
    std::string b = Baseline(f);
    Put(f, reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
  }
  // Must follow the loop, which would otherwise overwrite it. A one-byte input leaves this file
  // empty.
  Put(file, data + 1, size - 1);

  zv::frame::ResetSession();
  zv::frame::SetField(zv::frame::Session().SpousteciPath, "S:\\");
  // The high four bits give 0 to 4: 0xB0 gives 11 % 5 = 1, and chooses pkbx.usr since 176 % 11 =
  // 0.
  g_gem[13762] = static_cast<std::uint8_t>(data[0] >> 4) % 5;  // MailTypeCode
  zv::frame::Session().extGEM = g_gem.data();
  zv::frame::Session().MailType = g_gem[13762];

  unsigned char out[256];
  const unsigned char id[] = {8, '0', '0', '0', '1', '0', '0', '2', 'A'};
  const unsigned char sid[] = {8, 'S', '0', '0', '0', '0', '0', '0', '1'};
  const unsigned char name[] = {5, 'P', 'O', 'S', 'T', 'A'};
  zvIsUserInMail(0x0001002A);
  // Asked with both flag values, for the name held in the baseline pkbx.ses and pkbx.acc.
  zvGetSUserID(name, out, 1);
  zvGetSUserID(name, out, 0);
  zvGetSUserName(out, sid, 1);
  zvGetUserName(out, id);
  X400Address* x = nullptr;
  zvGetUserX400Address(id, &x);
  zvFreeMem(x);
  zvkbxGatewayUserRecord* r = nullptr;
  zvGetLocalMHSUserName(id, &r);
  zvFreeMem(r);
  zvGetLocalInternetUserName(id, &r);
  zvFreeMem(r);
  zvGetUserMHSAddress(id, out);
  zvGetUserInternetAddress(id, out);
  void* c = nullptr;
  zvReadInternetConfig(&c);
  zvFreeMem(c);
  return 0;
}
