/*
 * Builds a day volume in memory as plain index and data bytes, then codes it and writes it out for
 * the tests. Both buffers start with a 12-byte header, and each member appended to the data also
 * enters its name and data offset in the index. Coding happens on copies at writing time, so a
 * test can damage the plain bytes first. Further helpers make a consignment header to put into a
 * volume and set up a post office with the tool.
 */
#include "volume_image.h"

#include <cstring>
#include <filesystem>

#include "codedfile/coding_keys.h"
#include "codedfile/scrambler.h"
#include "consign/fixtures.h"
#include "frame/byte_order.h"
#include "frame/crc32.h"
#include "frame/strings.h"
#include "support/run_tool.h"
#include "support/test_env.h"

namespace archivetest {

namespace {

void Put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
// Writes 13 bytes whatever the name: its length, then 12 characters padded with zeros. The length
// byte is not capped, so names must stay within 12 characters, as "0012AB34.ZAS" just does.
void PutName(Bytes& b, const std::string& name) {
  b.push_back(static_cast<unsigned char>(name.size()));
  for (std::size_t i = 0; i < 12; ++i) b.push_back(i < name.size() ? static_cast<unsigned char>(name[i]) : 0);
}
Bytes Header(const char* text, std::uint16_t date) {
  Bytes h(12, 0);
  h[0] = 8;
  std::memcpy(h.data() + 1, text, 8);
  zv::frame::PutLE16(h.data() + 10, date);
  return h;
}
std::uint32_t Crc(const Bytes& b) { return ~zv::frame::CrcUpdate(0xFFFFFFFFu, b.data(), b.size()); }

// Looks at the first 2048 bytes at most and counts control characters other than tab, line feed
// and carriage return. One in a hundred may be such, and at least one: 2048 bytes may hold 20, 50
// bytes may hold 1. Empty content counts as text.
bool LooksLikeText(const Bytes& content) {
  std::size_t n = std::min<std::size_t>(content.size(), 2048), binary = 0;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = content[i];
    if (c < 32 && c != 9 && c != 10 && c != 13) ++binary;
  }
  return binary <= std::max<std::size_t>(1, n / 100);
}

}  // namespace

VolumeImage NewVolume(std::uint16_t date) {
  VolumeImage v;
  v.date = date;
  v.index = Header("QUORVANI", date);
  v.data = Header("QUORVANA", date);
  return v;
}

void AddNameEntry(VolumeImage& v, const std::string& name, std::uint32_t offset) {
  PutName(v.index, name);
  Put32(v.index, offset);
}

std::uint32_t AddMember(VolumeImage& v, const std::string& name, const Bytes& content, bool implode) {
  Bytes stored = implode ? implodetest::Implode(content, LooksLikeText(content) ? 1 : 0, 4096) : content;
  // Taken before anything is appended, so it points at the record's 'A'. The fields then fall on
  // the offsets given in the header: 1 + 2 + 1 puts the CRC at 4, and the 13 name bytes from 16
  // put the content at 29.
  auto offset = static_cast<std::uint32_t>(v.data.size());
  v.data.push_back('A');
  Put16(v.data, 100);
  v.data.push_back(implode ? 2 : 1);
  // The CRC is that of the original content, also when the imploded bytes are stored.
  Put32(v.data, Crc(content));
  Put32(v.data, static_cast<std::uint32_t>(stored.size()));
  Put32(v.data, static_cast<std::uint32_t>(content.size()));
  PutName(v.data, name);
  v.data.insert(v.data.end(), stored.begin(), stored.end());
  AddNameEntry(v, name, offset);
  return offset;
}

std::uint32_t AddHeader(VolumeImage& v, const Bytes& zas, std::uint32_t id) {
  char name[16];
  std::snprintf(name, sizeof name, "%08X.ZAS", id);
  std::uint32_t offset = AddMember(v, name, zas, false);
  // The zero stands where a name entry has its length. With four 32-bit numbers the entry takes 17
  // bytes, the same as a name entry (13 + 4).
  v.index.push_back(0);
  for (std::size_t at : {183u, 112u, 41u, 395u}) {
    // Each number is a short string of hex digits. At most 8 are copied into the zeroed buffer, so
    // the text stays terminated; `zas` must reach at least byte 403 (395 + 8).
    char text[10] = {};
    std::memcpy(text, zas.data() + at + 1, std::min<std::size_t>(zas[at], 8));
    Put32(v.index, zv::frame::HexToNumber(text));
  }
  return offset;
}

void WriteVolume(const std::string& base, const VolumeImage& v, const std::string& coding) {
  std::vector<unsigned char> s = zvtest::Short(coding);
  zv::codedfile::SetDeCodingStr(s.data(), 0);
  const std::uint8_t* key = zv::codedfile::DeCodingSet().BuiltStr;
  for (auto [file, ext] : {std::pair{&v.index, ".ind"}, std::pair{&v.data, ".dat"}}) {
    Bytes b = *file;
    // The headers stay plain, and a volume of headers alone has nothing to code.
    if (b.size() > 12) zv::codedfile::ScrambleBytes(b.data() + 12, static_cast<std::uint32_t>(b.size() - 12), 12, key);
    zvtest::WriteHostFile(base + ext, std::string(b.begin(), b.end()));
  }
}

std::string DrivesOption(const std::string& host) { return "--drives 'F=" + host + ";Z=/' "; }

int ProvisionPostOffice(const std::string& host, const std::string& coding, std::string& out) {
  for (const char* d : {"/start", "/post", "/box", "/gate", "/arch"}) std::filesystem::create_directories(host + d);
  zvtest::WriteHostFile(host + "/coding", coding + "\n");
  int status = 0;
  out = zvtest::RunTool(DrivesOption(host) +
                            "-C 'F:\\start' emi init --set PostOfficeName=PRAHA --set-folder 'PostOfficeFolder=F:\\post' "
                            "--set-folder 'MailBoxFolder=F:\\box' --set-folder 'MailServerFolder=F:\\gate' "
                            "--set-folder 'ArchiveFolder=F:\\arch' --coding-string-file " +
                            host + "/coding",
                        status);
  return status;
}

Bytes ZasRecord(std::uint32_t id, const std::string& addressee, const std::string& sender) {
  ZAS z{};
  z.Odesilatel = zvtest::Participant('L', "Jana", sender, "PRAHA");
  z.Adresat = zvtest::Participant('L', "Petr", addressee, "PRAHA");
  z.CisloZasilky = id;
  // The packed day fills the high 16 bits: 0x2788 and 0x6A21 give 0x27886A21.
  z.Vytvoreno = (static_cast<std::uint32_t>(kDay19991208) << 16) | 0x6A21;
  z.CastArchivu = '@';
  zvtest::PutShort(z.Predmet, "Pozdrav");
  const auto* p = reinterpret_cast<const unsigned char*>(&z);
  return Bytes(p, p + sizeof z);
}

}  // namespace archivetest
