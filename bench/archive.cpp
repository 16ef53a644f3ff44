// Archiving 1000 consignments through zvZaArchivujZasilku (letters of real
// text, attached files of real text and program bytes, spread over ten
// days), beside zip -6 and tar | gzip -6 of the same files in the same run;
// then zvkbx archive verify of the volumes beside unzip -t of the zip.
// Counters: consignments per second (items) and the files' bytes per
// second; the compressed size of each. The archiving runs twice: from one
// folder holding all 1000 consignments (every companion file that is not
// there costs the drive map a scan of that folder for a name in other
// letter case) and from folders of ten. The post office is provisioned and
// the volumes verified by the zvkbx tool, as an administrator runs it.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/ext_gem.h"
#include "frame/session.h"
#include "frame/traced_io.h"
#include "platform/posix/drive_map.h"
#include "zvkbx/archive.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr int kConsignments = 1000;
constexpr int kDays = 10;

// Deterministic choices of sizes and slices.
struct Random {
  std::uint32_t x = 0x9E3779B9u;
  std::uint32_t Next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  }
  std::size_t Below(std::size_t n) { return Next() % n; }
};

Bytes ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Pools of real bytes: licence texts and manual pages; the larger
// programs of /usr/bin past their headers.
struct Pools {
  Bytes text, binary;
};

const Pools& Sources() {
  static const Pools pools = [] {
    Pools p;
    std::error_code ec;
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator("/usr/share/common-licenses", ec))
      if (e.is_regular_file()) names.push_back(e.path());
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
      Bytes b = ReadAll(n);
      p.text.insert(p.text.end(), b.begin(), b.end());
    }
    names.clear();
    for (const auto& e : fs::directory_iterator("/usr/share/man/man1", ec)) names.push_back(e.path());
    std::sort(names.begin(), names.end());
    unsigned char buf[65536];
    for (const auto& n : names) {
      if (p.text.size() >= (4u << 20)) break;
      gzFile g = gzopen(n.c_str(), "rb");
      if (!g) continue;
      for (int got; (got = gzread(g, buf, sizeof buf)) > 0;) p.text.insert(p.text.end(), buf, buf + got);
      gzclose(g);
    }
    names.clear();
    for (const auto& e : fs::directory_iterator("/usr/bin", ec))
      if (e.is_regular_file() && !e.is_symlink() && e.file_size(ec) > (1u << 19)) names.push_back(e.path());
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
      if (p.binary.size() >= (4u << 20)) break;
      Bytes b = ReadAll(n);
      p.binary.insert(p.binary.end(), b.begin() + (1 << 16), b.begin() + std::min<std::size_t>(b.size(), 3 << 17));
    }
    return p;
  }();
  return pools;
}

Bytes Slice(const Bytes& pool, Random& r, std::size_t size) {
  size = std::min(size, pool.size());
  std::size_t at = r.Below(pool.size() - size + 1);
  return Bytes(pool.begin() + static_cast<long>(at), pool.begin() + static_cast<long>(at + size));
}

void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void PutShort(unsigned char* field, const std::string& s) {
  field[0] = static_cast<unsigned char>(s.size());
  std::memcpy(field + 1, s.data(), s.size());
}

// The post office under a scratch folder (drive F:), its consignments in
// F:\box: a letter of 1 to 12 KiB of text, then 0 to 3 attached files of
// 2 to 96 KiB, text or program bytes; plain files.
struct PostOffice {
  std::string host, tool, drives;
  std::vector<ZAS> records;
  std::uint64_t bytes = 0;  // all files of the consignments
  bool ok = false;
  std::uint8_t* ext = nullptr;
  std::uint8_t* table = nullptr;
};

// Runs a shell command; empty when it exits with 0, else what went wrong.
std::string Failure(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return "cannot run " + command;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int status = pclose(p);
  return status == 0 ? "" : "failed: " + command + "\n" + out;
}

PostOffice& Office() {
  static PostOffice po = [] {
    PostOffice o;
    o.host = (fs::temp_directory_path() / "zvkbx-bench-archive").string();
    fs::remove_all(o.host);
    for (const char* d : {"/start", "/post", "/box", "/gate", "/arch", "/zip"}) fs::create_directories(o.host + d);
    o.tool = ZVKBX_TOOL;
    o.drives = "--drives 'F=" + o.host + ";Z=/' ";
    std::ofstream(o.host + "/coding") << "QWERTZUI98765432\n";
    std::string why = Failure("'" + o.tool + "' " + o.drives +
                          "-C 'F:\\start' emi init --set PostOfficeName=PRAHA --set-folder 'PostOfficeFolder=F:\\post' "
                          "--set-folder 'MailBoxFolder=F:\\box' --set-folder 'MailServerFolder=F:\\gate' "
                          "--set-folder 'ArchiveFolder=F:\\arch' --coding-string-file " + o.host + "/coding");
    if (!why.empty()) {
      std::fprintf(stderr, "%s\n", why.c_str());
      return o;
    }
    zv::platform::SetDriveMap("F=" + o.host + ";Z=/");
    std::snprintf(zv::frame::Session().SpousteciPath, sizeof zv::frame::Session().SpousteciPath, "F:\\start\\");
    std::uint16_t count = 0;
    o.ext = zv::config::GetExtendedGEM(&o.table, &count);
    if (!o.ext) return o;
    zv::frame::Session().extGEM = o.ext;

    const Pools& src = Sources();
    Random r;
    const char* exts[] = {"!!!", "!!#", "!!$"};
    for (int i = 0; i < kConsignments; ++i) {
      ZAS z{};
      z.CisloZasilky = 0x00100000u + static_cast<std::uint32_t>(i);
      std::uint32_t day = (26u << 9) | (3u << 5) | static_cast<std::uint32_t>(1 + i % kDays);  // March 2006
      z.Vytvoreno = (day << 16) | static_cast<std::uint32_t>(i);
      z.KodovaniDopisu = 255;
      z.Odesilatel.DruhUcastnika = 'L';
      PutShort(z.Odesilatel.ParticipantID, "0000002A");
      PutShort(z.Odesilatel.PostOffice, "PRAHA");
      z.Adresat.DruhUcastnika = 'L';
      PutShort(z.Adresat.ParticipantID, "00000007");
      PutShort(z.Adresat.PostOffice, "PRAHA");
      PutShort(z.Predmet, "Zasilka " + std::to_string(i));
      char base[64];
      std::snprintf(base, sizeof base, "%s/box/%08x", o.host.c_str(), z.CisloZasilky);
      Bytes letter = Slice(src.text, r, 1024 + r.Below(11 * 1024));
      WriteFile(std::string(base) + ".dop", letter);
      o.bytes += letter.size();
      int attached = static_cast<int>(r.Below(4));
      z.PocetSouboru = attached;
      Bytes sou;
      for (int k = 0; k < attached; ++k) {
        Bytes f = Slice(r.Below(2) ? src.binary : src.text, r, 2048 + r.Below(94 * 1024));
        WriteFile(std::string(base) + "." + exts[k], f);
        o.bytes += f.size();
        Bytes rec(89, 0);
        for (int b = 0; b < 4; ++b) rec[85 + b] = static_cast<unsigned char>(f.size() >> (8 * b));
        sou.insert(sou.end(), rec.begin(), rec.end());
      }
      WriteFile(std::string(base) + ".sou", sou);
      o.bytes += sou.size();
      WriteFile(std::string(base) + ".zas", Bytes(reinterpret_cast<unsigned char*>(&z), reinterpret_cast<unsigned char*>(&z) + sizeof z));
      o.bytes += sizeof z;
      o.records.push_back(z);
    }
    // The same files again (hard links) in folders of ten consignments.
    for (const auto& e : fs::directory_iterator(o.host + "/box")) {
      unsigned long id = std::strtoul(e.path().stem().c_str(), nullptr, 16);
      std::string folder = o.host + "/box10/" + std::to_string(id / 10 % 100);
      fs::create_directories(folder);
      fs::create_hard_link(e.path(), folder + "/" + e.path().filename().string());
    }
    o.ok = true;
    return o;
  }();
  return po;
}

std::uint64_t FolderBytes(const std::string& dir) {
  std::uint64_t n = 0;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file()) n += e.file_size();
  return n;
}

void Report(benchmark::State& state, const PostOffice& o, std::uint64_t compressed) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kConsignments);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * o.bytes));
  state.counters["input_MB"] = static_cast<double>(o.bytes) / 1e6;
  if (compressed) state.counters["ratio"] = static_cast<double>(compressed) / static_cast<double>(o.bytes);
}

// Archives every consignment into fresh volumes, from the folder of all
// of them or from folders of ten.
void BM_Archive(benchmark::State& state, bool smallFolders) {
  PostOffice& o = Office();
  if (!o.ok) return state.SkipWithError("the post office could not be provisioned");
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(o.host + "/arch");
    fs::create_directories(o.host + "/arch");
    std::vector<ZAS> records = o.records;
    state.ResumeTiming();
    for (ZAS& z : records) {
      char base[32];
      if (smallFolders)
        std::snprintf(base, sizeof base, "F:\\box10\\%u\\%08x", z.CisloZasilky / 10 % 100, z.CisloZasilky);
      else
        std::snprintf(base, sizeof base, "F:\\box\\%08x", z.CisloZasilky);
      unsigned char s[256];
      PutShort(s, base);
      if (zvZaArchivujZasilku(&z, s, 2, 2, 0, nullptr, 0, nullptr) != 1) return state.SkipWithError("archiving failed");
    }
  }
  Report(state, o, FolderBytes(o.host + "/arch"));
}

// One shell command per iteration, timed from outside.
void BM_Command(benchmark::State& state, const std::string& what, bool needsArchive) {
  PostOffice& o = Office();
  if (!o.ok) return state.SkipWithError("the post office could not be provisioned");
  std::string command, output;
  if (what == "zip")
    command = "cd '" + o.host + "' && rm -f zip/box.zip && zip -6 -q -r zip/box.zip box";
  else if (what == "tgz")
    command = "cd '" + o.host + "' && tar -cf - box | gzip -6 > zip/box.tgz";
  else if (what == "unzip")
    command = "cd '" + o.host + "' && unzip -tqq zip/box.zip";
  else
    command = "'" + o.tool + "' " + o.drives + "-C 'F:\\start' archive verify --all > /dev/null";
  if (needsArchive && !fs::exists(o.host + (what == "unzip" ? "/zip/box.zip" : "/arch/2006")))
    return state.SkipWithError("run the archiving (and zip) first");
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    std::string why = Failure(command);
    auto t1 = std::chrono::steady_clock::now();
    if (!why.empty()) return state.SkipWithError(why.c_str());
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  std::uint64_t size = what == "zip"   ? fs::file_size(o.host + "/zip/box.zip")
                       : what == "tgz" ? fs::file_size(o.host + "/zip/box.tgz")
                                       : 0;
  Report(state, o, size);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("Archive/zvZaArchivujZasilku", BM_Archive, false)
      ->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::RegisterBenchmark("Archive/zvZaArchivujZasilku/folders-of-10", BM_Archive, true)
      ->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::RegisterBenchmark("Archive/zip-6", BM_Command, std::string("zip"), false)
      ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::RegisterBenchmark("Archive/tar-gzip-6", BM_Command, std::string("tgz"), false)
      ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::RegisterBenchmark("Verify/zvkbx-archive-verify", BM_Command, std::string("verify"), true)
      ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::RegisterBenchmark("Verify/unzip-t", BM_Command, std::string("unzip"), true)
      ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (Office().ext) {
    zv::frame::Session().extGEM = nullptr;
    zv::frame::TracedFree(Office().ext);
    zv::frame::TracedFree(Office().table);
  }
  fs::remove_all(Office().host);
  return 0;
}
