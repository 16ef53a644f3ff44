// Look-ups per second in the user registry and the address directories of
// a post office with 100 and 10000 users: the wanted user is the last one
// of each file.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "codedfile/password_seal.h"
#include "frame/byte_order.h"
#include "frame/session.h"
#include "platform/posix/drive_map.h"
#include "users/user_registry.h"
#include "zvkbx/users.h"

namespace {

// Writes a temporary post office whose four files hold one record per user, in the same order,
// then maps the folder as drive P and points the session at it. A benchmark builds one before its
// timing loop, so only the look-ups are timed. The drive map and session path are not restored at
// the end, so look-ups need a living PostOffice.
struct PostOffice {
  std::string host;
  explicit PostOffice(int users) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zvkbx-bench-XXXXXX").string();
    host = mkdtemp(tmpl.data());
    std::string usr, ses(122, '\0'), index(28, '\0'), data;
    ses[0] = 1;
    std::memcpy(ses.data() + 2, "2.00", 4);
    std::uint8_t sig[15];
    zv::users::RegistrySignature(sig);
    std::memcpy(ses.data() + 7, sig, 15);
    // Both counts are 16 bits wide, so at most 65535 users can be recorded.
    zv::frame::PutLE16(reinterpret_cast<std::uint8_t*>(ses.data()) + 120, static_cast<std::uint16_t>(users));
    zv::frame::PutLE16(reinterpret_cast<std::uint8_t*>(index.data()) + 26, static_cast<std::uint16_t>(users));
    for (int i = 0; i < users; ++i) {
      char id[16];
      // IDs take eight hex digits to fill their fixed fields: the last of 100 users is 00010063,
      // the last of 10000 is 0001270F.
      std::snprintf(id, sizeof id, "%08X", 0x10000 + i);
      std::string r(256, '\0');
      // A length byte and eight characters, scrambled in place; the other files store the ID
      // unscrambled.
      std::uint8_t s[256] = {8};
      std::memcpy(s + 1, id, 8);
      zv::codedfile::ScrambleText(s);
      std::memcpy(r.data() + 49, s, 9);
      usr += r;
      std::string rec(72, '\0');
      char name[32];
      // The length byte and name must end before offset 31, where the ID's length byte stands;
      // MAILBOX00099 takes 13 bytes.
      int n = std::snprintf(name, sizeof name, "MAILBOX%05d", i);
      rec[0] = static_cast<char>(n);
      std::memcpy(rec.data() + 1, name, static_cast<std::size_t>(n));
      rec[31] = 8;
      std::memcpy(rec.data() + 32, id, 8);
      ses += rec;
      std::string e(13, '\0');
      e[0] = 8;
      std::memcpy(e.data() + 1, id, 8);
      // Taken before the record is appended, so it is where this user's record starts in pkbx.xia:
      // 138 * i, or 13662 for the last of 100.
      zv::frame::PutLE32(reinterpret_cast<std::uint8_t*>(e.data()) + 9, static_cast<std::uint32_t>(data.size()));
      index += e;
      std::string g(138, '\0');
      g[9] = 5;
      std::memcpy(g.data() + 10, "a@b.c", 5);
      data += g;
    }
    Write("pkbx.usr", usr);
    Write("pkbx.ses", ses);
    Write("pkbx.xii", index);
    Write("pkbx.xia", data);
    zv::platform::SetDriveMap("P=" + host + ";Z=/");
    zv::frame::SetField(zv::frame::Session().SpousteciPath, "P:\\");
  }
  ~PostOffice() { std::filesystem::remove_all(host); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(host + "/" + name, std::ios::binary) << bytes;
  }
};

// Items are look-ups; the users of the post office are a counter.
void Report(benchmark::State& state, int users) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["users"] = users;
}

void BM_IsUserInMail(benchmark::State& state) {
  int users = static_cast<int>(state.range(0));
  PostOffice po(users);
  for (auto _ : state) benchmark::DoNotOptimize(zvIsUserInMail(0x10000u + static_cast<unsigned>(users) - 1));
  Report(state, users);
}
BENCHMARK(BM_IsUserInMail)->Arg(100)->Arg(10000);

void BM_GetSUserID(benchmark::State& state) {
  int users = static_cast<int>(state.range(0));
  PostOffice po(users);
  unsigned char name[256], out[256];
  // snprintf returns the text length, 12 here, which becomes the length byte. The name is asked
  // for in lower case, while pkbx.ses holds it in upper case.
  name[0] = static_cast<unsigned char>(std::snprintf(reinterpret_cast<char*>(name + 1), 255, "mailbox%05d", users - 1));
  for (auto _ : state) benchmark::DoNotOptimize(zvGetSUserID(name, out, 1));
  Report(state, users);
}
BENCHMARK(BM_GetSUserID)->Arg(100)->Arg(10000);

void BM_InternetAddress(benchmark::State& state) {
  int users = static_cast<int>(state.range(0));
  PostOffice po(users);
  unsigned char id[256], out[256];
  // Lower-case hex differs from the stored ID only where a letter occurs: 0001270f against
  // 0001270F with 10000 users, but 00010063 in both with 100.
  id[0] = static_cast<unsigned char>(std::snprintf(reinterpret_cast<char*>(id + 1), 255, "%08x", 0x10000 + users - 1));
  for (auto _ : state) benchmark::DoNotOptimize(zvGetUserInternetAddress(id, out));
  Report(state, users);
}
BENCHMARK(BM_InternetAddress)->Arg(100)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
