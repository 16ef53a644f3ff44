// zvkbx check of a generated post office of 1000 mailboxes with 20
// consignments each (a header, a letter and an address file pair per
// consignment, coded with the mailbox owner's key, and a change log per
// mailbox), beside reading every file of the post office once, as cat of
// all of them does, in the same run. Counters: files and bytes per second;
// the check's time over the raw read's (the goal is at most 3).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "check/check_office.h"
#include "codedfile/coded_file.h"
#include "config/ext_gem.h"
#include "consign/zas_file.h"
#include "frame/byte_order.h"
#include "frame/session.h"
#include "frame/traced_io.h"
#include "platform/posix/drive_map.h"
#include "writers/registry_writer.h"
#include "zvkbx/consign.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMailboxes = 1000;
constexpr int kPerMailbox = 20;
// User numbers run from here without gaps: with 1000 mailboxes, 0x1000 to 0x13E7.
constexpr std::uint32_t kFirstUser = 0x1000;

// The generated post office, shared by both benchmarks. Provisioned fills in host and sets ready
// as its last step; files and bytes stay zero until BM_RawRead counts them.
struct Office {
  fs::path host;
  std::uint64_t files = 0, bytes = 0;
  bool ready = false;
};

// Stores a length byte and then the characters, without a terminator: PRAHA becomes 5 and five
// letters. Nothing is checked, so the field needs room for the string plus one byte, and the
// string may have at most 255 characters.
void PutShort(unsigned char* field, const std::string& s) {
  field[0] = static_cast<unsigned char>(s.size());
  std::memcpy(field + 1, s.data(), s.size());
}

UcastnikPosty Participant(char kind, const std::string& name, const std::string& id) {
  UcastnikPosty p;
  // Clears the bytes behind each short string too, so equal participants give equal records.
  std::memset(&p, 0, sizeof p);
  p.DruhUcastnika = static_cast<unsigned char>(kind);
  PutShort(p.Name, name);
  PutShort(p.ParticipantID, id);
  PutShort(p.PostOffice, "PRAHA");
  return p;
}

// Takes the bytes by value because CodeImage changes them in place; callers go on using their own
// copy. The key is whichever one SetGemCodingKey set last.
void WriteCoded(const fs::path& p, std::string bytes) {
  zv::codedfile::CodeImage(0, reinterpret_cast<std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()));
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The format decides the letter case: user 0x100A is 0000100a as a folder name but 0000100A inside
// the records.
std::string Hex(std::uint32_t v, const char* format) {
  char s[16];
  std::snprintf(s, sizeof s, format, v);
  return s;
}

// The sample post office (zvkbx sample) with 1000 more users, each with a
// mailbox of 20 consignments.
Office& Provisioned() {
  // Built on the first call, whichever benchmark makes it; later calls return the same object.
  static Office o;
  if (o.ready) return o;
  char dir[] = "/tmp/zvkbx-bench-check-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  o.host = dir;
  // Registered after o was constructed, so it runs before o is destroyed and can still read host.
  // By then ready is set, and the call inside returns at once instead of building again.
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(Provisioned().host, ec);
  });
  // The same mapping serves this process and the tool's command line, so both find B: in the same
  // folder.
  const std::string drives = "B=" + o.host.string();
  zv::platform::SetDriveMap(drives);
  const std::string cmd = std::string(ZVKBX_TOOL) + " --drives '" + drives + "' sample " + o.host.string() + "/po >/dev/null";
  if (std::system(cmd.c_str()) != 0) std::abort();
  std::snprintf(zv::frame::Session().SpousteciPath, sizeof zv::frame::Session().SpousteciPath, "B:\\po\\start\\");
  std::uint16_t count = 0;
  std::uint8_t* table = nullptr;
  std::uint8_t* ext = zv::config::GetExtendedGEM(&table, &count);
  if (!ext) std::abort();
  zv::frame::Session().extGEM = ext;

  const fs::path start = o.host / "po/start";
  // Both user files are read whole, extended in memory and written back once after the last
  // mailbox.
  std::string usr, acc;
  {
    // The inner block closes both input streams before the same files are opened for writing
    // further down.
    std::ifstream in(start / "pkbx.usr", std::ios::binary);
    usr.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::ifstream a(start / "pkbx.acc", std::ios::binary);
    acc.assign(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>());
  }
  std::vector<zvtool::SUserEntry> entries;
  if (!zvtool::ParseSUserFile(acc, entries)) std::abort();
  // Never reset between mailboxes, so each consignment number is unique across the office: 20000
  // of them, from 0x01000000 to 0x01004E1F.
  std::uint32_t id = 0x01000000;
  for (int m = 0; m < kMailboxes; ++m) {
    const std::uint32_t user = kFirstUser + static_cast<std::uint32_t>(m);
    const std::string upper = Hex(user, "%08X");
    usr += zvtool::UsrRecordBytes(user, "User " + upper);
    entries.push_back({"USER" + upper, upper, "User " + upper});
    const fs::path box = o.host / "po/post" / Hex(user, "%08x");
    fs::create_directories(box);
    // Has to come before this mailbox's WriteCoded calls, since they code with the key set here.
    zv::consign::SetGemCodingKey(static_cast<std::int32_t>(user));
    std::string changes;
    for (int k = 0; k < kPerMailbox; ++k, ++id) {
      ZAS z;
      std::memset(&z, 0, sizeof z);
      z.Odesilatel = Participant('L', "Jana Novakova", "0000002A");
      z.Adresat = Participant('L', "User " + upper, upper);
      // The low half of the constant is zero, so the OR simply adds k and gives each consignment
      // of a mailbox its own stamp. The change record below repeats this value.
      z.Vytvoreno = z.Vytvoreno2 = z.RefVytvoreno = 0x5D980000u | static_cast<std::uint32_t>(k);
      z.CisloZasilky = z.RefCislo = id;
      z.Priznaky = ZAS_FLAG_LETTER;
      z.KodovaniDopisu = 0;
      PutShort(z.Predmet, "Consignment " + std::to_string(k));
      const std::string base = Hex(id, "%08x");
      WriteCoded(box / (base + ".zas"), std::string(reinterpret_cast<const char*>(&z), sizeof z));
      std::string letter;
      // The product wraps at 32 bits and only spreads the lengths, from 1000 to 3999. For the
      // first id, 0x01000000, it is 0xB1000000, which leaves 2232 and makes n 3232; the
      // 70-character sentence is then added 47 times, giving 3290 bytes.
      for (std::size_t n = 1000 + static_cast<std::size_t>((id * 2654435761u) % 3000); letter.size() < n;)
        letter += "Dear colleague, the meeting moves to Monday at ten in the small hall. ";
      WriteCoded(box / (base + ".dop"), letter);
      std::string adr = "ADR";
      std::uint8_t head[6];
      zv::frame::PutLE16(head, 0);
      zv::frame::PutLE16(head + 2, 73);
      zv::frame::PutLE16(head + 4, 0);
      adr.append(reinterpret_cast<const char*>(head), sizeof head);
      adr.append(reinterpret_cast<const char*>(&z.Adresat), sizeof z.Adresat);
      WriteCoded(box / (base + ".adr"), adr);
      // The length byte 0x0A must equal the text behind it: five characters of "User " and the
      // last five hex digits, such as 01000 for user 0x1000.
      WriteCoded(box / (base + ".ad3"), "AD3\x0A" + std::string("User ") + upper.substr(3));
      std::uint8_t rec[16] = {};
      // Change numbers start at 1, so the last one equals kPerMailbox, the value written to
      // changes.loc below.
      zv::frame::PutLE32(rec, static_cast<std::uint32_t>(k + 1));
      zv::frame::PutLE32(rec + 4, z.Vytvoreno);
      zv::frame::PutLE32(rec + 8, id);
      zv::frame::PutLE16(rec + 12, 1);
      changes.append(reinterpret_cast<const char*>(rec), sizeof rec);
    }
    // The change log and its counter are written as they are, without passing through WriteCoded.
    std::ofstream(box / "changes.cha", std::ios::binary) << changes;
    std::uint8_t last[4];
    zv::frame::PutLE32(last, kPerMailbox);
    std::ofstream(box / "changes.loc", std::ios::binary).write(reinterpret_cast<const char*>(last), 4);
  }
  std::ofstream(start / "pkbx.usr", std::ios::binary) << usr;
  std::ofstream(start / "pkbx.acc", std::ios::binary) << zvtool::SUserFileBytes(entries);
  o.ready = true;
  return o;
}

// Every file under the folder read once, in pieces of 64 KiB.
void ReadEverything(const fs::path& root, std::uint64_t& files, std::uint64_t& bytes) {
  // Static, so the 64 KiB stay off the stack; two calls must not overlap.
  static char buf[65536];
  // The totals restart with each call and describe one pass, which is why BM_RawRead multiplies
  // them by the iterations.
  files = bytes = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    int fd = ::open(e.path().c_str(), O_RDONLY);
    // A file that cannot be opened is left out of both totals.
    if (fd < 0) continue;
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) bytes += static_cast<std::uint64_t>(n);
    ::close(fd);
    ++files;
  }
}

double Seconds(const std::chrono::steady_clock::time_point& t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_RawRead(benchmark::State& state) {
  Office& o = Provisioned();
  for (auto _ : state) {
    ReadEverything(o.host / "po", o.files, o.bytes);
    benchmark::DoNotOptimize(o.bytes);
  }
  state.counters["files"] = static_cast<double>(o.files);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * o.bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * o.files));
}

// The benchmark's own timer covers only the check. A second clock adds up check and raw read
// separately, so that their ratio can be reported.
void BM_Check(benchmark::State& state) {
  Office& o = Provisioned();
  double checkTime = 0, rawTime = 0;
  std::uint64_t files = 0, bytes = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    zvtool::check::Report r = zvtool::check::CheckOffice("B:\\po\\start");
    checkTime += Seconds(t0);
    if (r.Problems() || !r.unable.empty()) {
      state.SkipWithError("the generated post office does not check clean");
      // SkipWithError does not leave the loop by itself.
      break;
    }
    files = r.files;
    bytes = r.bytes;
    // The raw read runs right after the check in each iteration, with the timer paused so that it
    // does not count as checking time.
    state.PauseTiming();
    t0 = std::chrono::steady_clock::now();
    std::uint64_t f = 0, b = 0;
    ReadEverything(o.host / "po", f, b);
    rawTime += Seconds(t0);
    state.ResumeTiming();
  }
  state.counters["files"] = static_cast<double>(files);
  // A ratio of the two sums, not a mean of ratios; rawTime is still 0 if the first check failed,
  // hence the guard.
  state.counters["check_over_raw_read"] = rawTime > 0 ? checkTime / rawTime : 0;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files));
}

BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
