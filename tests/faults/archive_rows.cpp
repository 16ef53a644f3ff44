// The archive's writers: archiving a consignment into the volume of its day
// and marking its archived header as received. A volume is read through
// the archive tests' own reader: after a failing call it holds what it held
// before (a volume of a new day may be left with its headers alone), every
// member whole and its CRC agreeing.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_env.h"
#include "archive/archive_receipt.h"
#include "archive/archive_volume.h"
#include "archive/archiving.h"
#include "archive/implode.h"
#include "config/gem_record.h"
#include "writer_rows.h"
#include "zvkbx/archive.h"

namespace zvfaults {
namespace {

namespace ar = zv::archive;
using archivetest::ArchiveEnv;
using archivetest::kDay;
using zvtest::WriterBox;
using zvtest::WriterOutcome;
using zvtest::WriterRow;

constexpr std::uint32_t kArchived = 0x9000;  // the consignment the row archives
constexpr std::uint32_t kEarlier = 0x9001;   // one archived before it

ArchiveEnv& Env(WriterBox& box) { return *static_cast<ArchiveEnv*>(box.env.get()); }

// Every part of the day: its faults, then its members with their sizes and
// a hash of their bytes, sorted. No volume and a volume without members
// read alike. The part is left out: a day whose first part cannot be
// opened goes on to the next, and the header member then names that part.
std::string VolumeText(const ArchiveEnv& env) {
  std::string text;
  std::vector<std::string> lines;
  for (char p : archivetest::PartsOfDay(env, kDay)) {
    auto r = archivetest::CheckVolume(env.VolumeFile(kDay, p, "dat"), env.VolumeFile(kDay, p, "ind"), kDay);
    for (const auto& f : r.faults) text += std::string("part ") + p + ": " + f + "\n";
    for (const auto& m : r.members) {
      std::string bytes(m.data.begin(), m.data.end());
      if (bytes.size() == sizeof(ZAS)) bytes[offsetof(ZAS, CastArchivu)] = 0;
      lines.push_back(m.name + " " + std::to_string(bytes.size()) + " " +
                      std::to_string(std::hash<std::string>{}(bytes)) + "\n");
    }
  }
  std::sort(lines.begin(), lines.end());
  for (const auto& l : lines) text += l;
  return text;
}

// The volume, and the files of the support folder (the converted letter's
// scratch file is gone again once the archiving returns).
std::string ReadArchive(WriterBox& box) {
  std::string text = VolumeText(Env(box)) + "support:";
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(Env(box).support)) names.insert(e.path().filename().string());
  for (const auto& n : names) text += " " + n;
  return text;
}

enum class Letter { kOwn, kComposed };

void PrepareArchiving(WriterBox& box, bool existing, Letter letter) {
  auto env = std::make_shared<ArchiveEnv>();
  box.env = env;
  auto members = archivetest::MakeConsignment(*env, kArchived);
  archivetest::MakeConsignment(*env, kEarlier);
  if (letter == Letter::kComposed) {
    // The address file follows the composed letter: it is read with the
    // letter's coding (plain here).
    env->Companion(kArchived, "adr", members["00009000.ADR"], true);
    env->CodePage(1);
    zvtest::WriteHostFile(env->support + "/pkbx.dop", "Composed letter \x9a\r\n");
    zv::config::Put(env->ext.data(), zv::config::kGemLetterCoding, 255);
  }
  if (existing) {
    ZAS z;
    std::string zas = zvtest::ReadHostFile(env->HostBase(kEarlier) + ".zas");
    std::memcpy(&z, zas.data(), sizeof z);
    ar::ArchiveConsignment(z, env->Base(kEarlier).c_str(), 2, 2, false, nullptr, false, nullptr);
  }
}

WriterOutcome Archive(WriterBox& box, Letter letter) {
  ZAS z;
  std::string zas = zvtest::ReadHostFile(Env(box).HostBase(kArchived) + ".zas");
  std::memcpy(&z, zas.data(), sizeof z);
  auto base = zvtest::Short(Env(box).Base(kArchived));
  WriterOutcome o;
  bool composed = letter == Letter::kComposed;
  o.ok = zvZaArchivujZasilku(&z, base.data(), 2, 2, composed ? 1 : 0, nullptr, composed ? 1 : 0, nullptr) == 1;
  return o;
}

WriterRow ArchivingRow(const std::string& name, bool existing, Letter letter) {
  WriterRow row;
  row.name = "zvZaArchivujZasilku " + name;
  row.whole = true;
  row.prepare = [existing, letter](WriterBox& box) { PrepareArchiving(box, existing, letter); };
  row.run = [letter](WriterBox& box) { return Archive(box, letter); };
  row.read = ReadArchive;
  if (letter == Letter::kComposed) {
    // The scratch file of the converted letter is removed however the
    // archiving ends; when that removal is the call that fails, it stays
    // beside a letter archived whole.
    row.after = [](WriterBox& box, const WriterOutcome&) {
      std::string now = ReadArchive(box);
      std::size_t scratch = now.find(" ~zv");
      bool only_scratch_left = scratch != std::string::npos && now.substr(0, scratch) == box.clean &&
                               now.find(' ', scratch + 1) == std::string::npos;
      return only_scratch_left ? now : box.clean;
    };
  }
  // Some 240 host calls: every one up to 60, then every eighth.
  row.dense = 60;
  row.stride = 8;
  return row;
}

// A received consignment whose header was archived into the first part of
// its day; the receipt marks it.
ZAS Received(const ArchiveEnv& env) {
  ZAS z = env.Consignment(0xABC);
  z.RefVytvoreno = archivetest::kDayTime;
  z.Vytvoreno = archivetest::kDayTime + (1u << 16);  // the next day: not the one searched
  z.CastArchivu = '@';
  z.Potvrzeno = 0x2B8C6A21;
  return z;
}

void PrepareReceipt(WriterBox& box) {
  auto env = std::make_shared<ArchiveEnv>();
  box.env = env;
  static unsigned char work[ar::kImplodeWorkSize];
  if (ar::OpenArchive(kDay, '@', ar::kModeAppend, work) != ar::kArchiveOpen) return;
  for (std::uint32_t c : {0x111u, 0xABCu}) {
    ZAS z = env->Consignment(c);
    z.CastArchivu = '@';
    ar::AppendHeaderMember(z);
  }
  ar::CloseArchive(true);
}

WriterRow ReceiptRow() {
  WriterRow row;
  row.name = "RecordReceiptInArchive";
  row.whole = true;
  row.prepare = PrepareReceipt;
  row.run = [](WriterBox& box) {
    WriterOutcome o;
    o.ok = ar::RecordReceiptInArchive(Received(Env(box))) == 1;
    return o;
  };
  row.read = [](WriterBox& box) { return VolumeText(Env(box)); };
  return row;
}

}  // namespace

std::vector<WriterRow> ArchiveRows() {
  return {
      ArchivingRow("into an existing volume", true, Letter::kOwn),
      ArchivingRow("into a new day", false, Letter::kOwn),
      ArchivingRow("with the converted composed letter", true, Letter::kComposed),
      ReceiptRow(),
  };
}

}  // namespace zvfaults
