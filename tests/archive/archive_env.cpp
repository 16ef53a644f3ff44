#include "archive_env.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "archive/archive_volume.h"
#include "archive/archiving.h"
#include "codedfile/coded_file.h"
#include "codedfile/coding_keys.h"
#include "codedfile/scrambler.h"
#include "config/gem_record.h"
#include "consign/zas_file.h"
#include "archive/explode.h"
#include "frame/byte_order.h"
#include "frame/crc32.h"
#include "frame/session.h"
#include "frame/strings.h"

namespace archivetest {
namespace {

constexpr const char* kCodingText = "KLIC1234ABCDEFGH";

// The built coding string of the volumes: the GEM coding string with the
// number 0, as the key sets make it.
Bytes VolumeString() {
  std::uint8_t cs[17];
  zv::consign::GemCodingString(cs);
  // The decoding set is shared by the whole process, so it is borrowed and put back; the 16 bytes
  // are copied out before that.
  zv::codedfile::KeySet saved = zv::codedfile::DeCodingSet();
  zv::codedfile::SetDeCodingStr(cs, 0);
  Bytes s(zv::codedfile::DeCodingSet().BuiltStr, zv::codedfile::DeCodingSet().BuiltStr + 16);
  zv::codedfile::DeCodingSet() = saved;
  return s;
}

std::string ShortName(const unsigned char* field, std::size_t width) {
  // A length byte too large for the field is cut: in a field of 13 bytes, 200 yields 12
  // characters, so nothing past the field is read.
  std::size_t n = field[0] < width ? field[0] : width - 1;
  return std::string(reinterpret_cast<const char*>(field + 1), n);
}

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// The initialisers rely on dir being declared first, since the others take dir.host. Drive C: maps
// to that folder, so "C:\\arch\\" in the GEM record and the host path in archive are one place.
ArchiveEnv::ArchiveEnv()
    : drives("C=" + dir.host + ";Z=/"), ext(zv::config::kExtGemSize, 0), archive(dir.host + "/arch"),
      queue(dir.host + "/queue"), support(dir.host + "/support") {
  namespace config = zv::config;
  config::SetFolder(ext.data(), config::Folder::kArchive, "C:\\arch\\");
  config::PutText(ext.data(), config::kGemCodingStr, kCodingText);
  config::PutText(ext.data(), config::kGemPostOfficeName, "PRAHA");
  config::Put(ext.data(), config::kGemLetterCoding, 0);
  // The session keeps a bare pointer into ext, which must therefore not be resized while the
  // environment lives.
  zv::frame::Session().extGEM = ext.data();
  zv::frame::CopyText(zv::frame::Session().SupportPath, "C:\\support\\");
  std::filesystem::create_directories(archive);
  std::filesystem::create_directories(queue);
  std::filesystem::create_directories(support);
  zv::archive::SetArchiveWaitMs(1);
}

ArchiveEnv::~ArchiveEnv() {
  // The archive is closed while the GEM record and the scratch folder still exist; the members are
  // destroyed only after this body.
  zv::archive::CloseArchive(false);
  zv::frame::Session().extGEM = nullptr;
  zv::frame::Session().SupportPath[0] = 0;
  zv::archive::SetArchiveWaitMs(1000);
}

std::string ArchiveEnv::MonthDir(std::uint16_t date) const {
  char buf[64];
  // A DOS date holds years since 1980 from bit 9, the month in bits 5 to 8 and the day in bits 0
  // to 4. 0x2788 gives 19, 12 and 8, hence "/1999/12".
  std::snprintf(buf, sizeof buf, "/%04d/%02d", 1980 + (date >> 9), (date >> 5) & 15);
  return archive + buf;
}

std::string ArchiveEnv::VolumeFile(std::uint16_t date, char part, const char* ext_name) const {
  char buf[32];
  // The first part carries no letter: day 8 gives "/08.dat", and part 'B' gives "/08b.dat".
  if (part == '@' || part == 0)
    std::snprintf(buf, sizeof buf, "/%02d.%s", date & 31, ext_name);
  else
    std::snprintf(buf, sizeof buf, "/%02d%c.%s", date & 31, part - 'A' + 'a', ext_name);
  return MonthDir(date) + buf;
}

std::string ArchiveEnv::Base(std::uint32_t cislo) const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "C:\\queue\\%08x", cislo);
  return buf;
}

std::string ArchiveEnv::HostBase(std::uint32_t cislo) const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "/%08x", cislo);
  return queue + buf;
}

void ArchiveEnv::Companion(std::uint32_t cislo, const std::string& e, const Bytes& data, bool plain) const {
  std::string path = Base(cislo) + "." + e;
  std::uint8_t cs[17];
  zv::consign::GemCodingString(cs);
  zv::codedfile::SetCodingStr(cs, 0);
  int h = zv::codedfile::CodedOpen(1, plain ? zv::codedfile::kTypePlain : zv::codedfile::kTypeScramble, path.c_str(),
                                   zv::codedfile::kFlagsWriteCreateTruncate);
  if (h < 0) return;
  std::size_t done = 0;
  while (done < data.size()) {
    // Data goes out in pieces of at most 32768 bytes; 100000 bytes make three full pieces and one
    // of 1696.
    std::uint32_t piece = data.size() - done < 32768 ? static_cast<std::uint32_t>(data.size() - done) : 32768;
    zv::codedfile::CodedWriteKeep(h, data.data() + done, piece);
    done += piece;
  }
  zv::codedfile::CodedClose(h);
}

ZAS ArchiveEnv::Consignment(std::uint32_t cislo, std::uint32_t vytvoreno) const {
  ZAS z;
  // Zeroing the whole record first makes the bytes written below the same on every run, including
  // fields not set here.
  std::memset(&z, 0, sizeof z);
  z.CisloZasilky = cislo;
  z.Vytvoreno = z.Vytvoreno2 = vytvoreno;
  z.Adresat.DruhUcastnika = 'V';
  // Stores a length byte and the characters without a terminator. Nothing checks the field's
  // width, so the texts must fit.
  auto put = [](unsigned char* f, const char* s) {
    f[0] = static_cast<unsigned char>(std::strlen(s));
    std::memcpy(f + 1, s, f[0]);
  };
  put(z.Adresat.ParticipantID, "0000002A");
  put(z.Odesilatel.ParticipantID, "00000005");
  put(z.Odesilatel.Name, "Novak");
  put(z.Odesilatel.PostOffice, "PRAHA");
  put(z.PuvodniOdesilatel.ParticipantID, "1F");
  put(z.Predmet, "zprava");
  z.KodovaniDopisu = 0;
  // The record is written as its raw memory image, not through the coded store.
  zvtest::WriteHostFile(HostBase(cislo) + ".zas", std::string(reinterpret_cast<const char*>(&z), sizeof z));
  return z;
}

void ArchiveEnv::CodePage(std::uint16_t codePage) const {
  std::string ini(577, '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(ini.data());
  zv::frame::PutLE16(p, 577);
  // The literal is split because a hexadecimal escape takes every digit after it: "\x041.00" would
  // begin with the single byte 0x41.
  std::memcpy(p + 2, "\x04" "1.00", 5);
  zv::frame::PutLE16(p + 569, codePage);
  zvtest::WriteHostFile(support + "/pkbx.ini", ini);
}

std::string TraceWithoutOpens(const zvtest::TraceCapture& trace) {
  std::string out;
  for (const auto& l : trace.Lines())
    if (l.rfind("OO_", 0) != 0 && l.rfind("CC_", 0) != 0) out += l + "\n";
  return out;
}

std::map<std::string, Bytes> MakeConsignment(const ArchiveEnv& env, std::uint32_t c, std::size_t letter_size) {
  std::map<std::string, Bytes> members;
  char stem[16];
  std::snprintf(stem, sizeof stem, "%08X.", c);
  auto add = [&](const std::string& ext, const Bytes& data) {
    env.Companion(c, ext, data);
    // Keys are upper-case, as in the index, although the file on disk has a lower-case name:
    // 0x8100 with "dop" becomes "00008100.DOP".
    members[Upper(stem + ext)] = data;
  };
  env.Consignment(c);
  Bytes letter;
  // Whole lines are added until the size is reached, so the letter may run slightly past
  // letter_size. The running length in each line keeps the lines different.
  while (letter.size() < letter_size) {
    std::string line = "Dopis " + std::to_string(c) + " radek " + std::to_string(letter.size()) + "\r\n";
    letter.insert(letter.end(), line.begin(), line.end());
  }
  add("dop", letter);
  add("adr", Text("adresat " + std::to_string(c)));
  Bytes sou(2 * 89, 0);
  zv::frame::PutLE32(sou.data() + 85, 100);
  zv::frame::PutLE32(sou.data() + 89 + 85, 100);
  add("sou", sou);
  add(AttachedExt(0), Bytes(4000, static_cast<unsigned char>('a' + c % 26)));
  // Seeding with the consignment number makes a second call for the same number produce identical
  // bytes.
  add(AttachedExt(1), RandomBytes(3000, c));
  return members;
}

std::string AttachedExt(int k) {
  char ext[8] = {};
  zv::consign::AttachmentExtension(ext, k, 0);
  return ext;
}

Bytes PlainVolumeBytes(const std::string& host_path) {
  std::string raw = zvtest::ReadHostFile(host_path);
  Bytes b(raw.begin(), raw.end());
  Bytes s = VolumeString();
  // The 12 header bytes are plain, so unscrambling starts after them and is given 12 as its
  // starting position. A shorter file comes back unchanged.
  if (b.size() > 12) zv::codedfile::UnscrambleBytes(b.data() + 12, static_cast<std::uint32_t>(b.size() - 12), 12, s.data());
  return b;
}

std::string VolumeReport::Faults() const {
  std::string all;
  for (const auto& f : faults) all += f + "\n";
  return all;
}

VolumeReport CheckVolume(const std::string& dat, const std::string& ind, std::uint16_t date, bool strict) {
  VolumeReport r;
  // An index without its data file is a volume not yet made (the next
  // appender starts it afresh); a data file without its index is unusable.
  if (!zvtest::HostFileExists(dat) || !zvtest::HostFileExists(ind)) {
    if (zvtest::HostFileExists(dat)) r.faults.push_back("data file without its index");
    return r;
  }
  r.present = true;
  Bytes d = PlainVolumeBytes(dat), x = PlainVolumeBytes(ind);
  r.index_length = x.size();
  r.data_length = d.size();
  auto fault = [&](const std::string& what, std::uint64_t at) {
    r.faults.push_back(what + " at " + std::to_string(at));
  };
  auto header_ok = [&](const Bytes& b, const char* text) {
    // The header is a length byte of 8, eight characters, a zero, and the date low byte first: 88
    // 27 for 0x2788.
    return b.size() >= 12 && b[0] == 8 && std::memcmp(b.data() + 1, text, 8) == 0 && b[9] == 0 &&
           zv::frame::GetLE16(b.data() + 10) == date;
  };
  if (!header_ok(x, "QUORVANI")) fault("index header", 0);
  if (!header_ok(d, "QUORVANA")) fault("data header", 0);
  // Seven whole entries make 131 bytes. An eighth cut after 8 bytes makes 139, which is reported
  // here, and the loop below never reads the partial entry.
  if (x.size() < 12 || (x.size() - 12) % 17 != 0) fault("index length " + std::to_string(x.size()), x.size());
  std::map<std::uint32_t, std::uint32_t> ends;  // offset -> end
  bool previous_header = false;
  for (std::size_t pos = 12; pos + 17 <= x.size(); pos += 17) {
    const unsigned char* e = x.data() + pos;
    // A zero length byte marks an identifier entry, four 32-bit numbers instead of a name and
    // offset. Clearing previous_header means a second one in a row is a fault.
    if (e[0] == 0) {
      if (!previous_header) fault("identifier entry after no header member", pos);
      IdEntry id{zv::frame::GetLE32(e + 1), zv::frame::GetLE32(e + 5), zv::frame::GetLE32(e + 9),
                 zv::frame::GetLE32(e + 13)};
      r.ids.push_back(id);
      previous_header = false;
      continue;
    }
    Member m;
    m.name = ShortName(e, 13);
    m.offset = zv::frame::GetLE32(e + 13);
    // Set before the checks below, so a header member that fails them does not also cause a fault
    // for its identifier entry.
    previous_header = m.name.size() == 12 && m.name.substr(8) == ".ZAS";
    if (e[0] > 12) {
      fault("entry name length", pos);
      continue;
    }
    // A member header takes 29 bytes, 16 of fixed fields and 13 of name. The 64-bit constant keeps
    // an offset near the 32-bit limit from wrapping round and passing.
    if (m.offset < 12 || m.offset + 29ull > d.size()) {
      fault("entry offset outside the data of " + m.name, pos);
      continue;
    }
    const unsigned char* h = d.data() + m.offset;
    m.method = h[3];
    m.crc = zv::frame::GetLE32(h + 4);
    m.stored = zv::frame::GetLE32(h + 8);
    m.original = zv::frame::GetLE32(h + 12);
    if (h[0] != 'A' || zv::frame::GetLE16(h + 1) != 100) fault("member mark of " + m.name, m.offset);
    if (ShortName(h + 16, 13) != m.name) fault("member name " + ShortName(h + 16, 13) + " for " + m.name, m.offset);
    if (m.offset + 29ull + m.stored > d.size()) {
      fault("member beyond the data: " + m.name, m.offset);
      continue;
    }
    const unsigned char* body = h + 29;
    if (m.method == 1) {
      m.data.assign(body, body + m.stored);
    } else if (m.method == 2) {
      zvtool::ExplodeOutcome out = zvtool::ExplodeToVector(body, m.stored, m.data);
      if (!out.ok) fault("member " + m.name + " does not decode: " + out.error, m.offset);
      // The compressed stream must use exactly the stored bytes; leftover bytes mean the recorded
      // length is wrong even if decoding succeeds.
      if (out.ok && out.consumed != m.stored) fault("member " + m.name + " stream length", m.offset);
    } else {
      fault("member method of " + m.name, m.offset);
    }
    if (m.data.size() != m.original) fault("member " + m.name + " original length", m.offset);
    // The CRC starts from all ones and is inverted at the end, the usual CRC-32 convention.
    if (~zv::frame::CrcUpdate(0xFFFFFFFFu, m.data.data(), m.data.size()) != m.crc)
      fault("member " + m.name + " CRC", m.offset);
    if (ends.count(m.offset)) fault("two entries for one member " + m.name, m.offset);
    ends[m.offset] = m.offset + 29 + m.stored;
    r.members.push_back(std::move(m));
  }
  std::uint32_t at = 12;
  // The map runs in offset order, whatever the index order. A member at 12 storing 100 bytes ends
  // at 141, where the next must start; a gap and an overlap both show as a mismatch.
  for (const auto& [offset, end] : ends) {
    if (offset != at) fault("members not back to back", offset);
    at = end;
  }
  // Without strict, bytes after the last member are accepted, as when an appender died before
  // writing the index entry.
  if (strict && at != d.size()) fault("data past the last member", at);
  return r;
}

std::vector<char> PartsOfDay(const ArchiveEnv& env, std::uint16_t date) {
  std::vector<char> parts;
  for (char p : std::string("@ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
    if (zvtest::HostFileExists(env.VolumeFile(date, p, "dat")) || zvtest::HostFileExists(env.VolumeFile(date, p, "ind")))
      parts.push_back(p);
  return parts;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes RandomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& c : b) c = static_cast<unsigned char>(rng());
  return b;
}

}  // namespace archivetest
