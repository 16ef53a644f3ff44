// The address file readers on arbitrary file contents. The first byte
// chooses the reading: 0 ReadADRFileXX over an address file and its
// companion (the next two bytes give the address file's length, the rest is
// the companion; fwd and the selection word from the first byte), 1 the
// record-level readers on a loaded copy, 2 the same readers on open handles,
// 3 ReadZAS on the rest as a header, 4 the X.400 record decoder. Every list
// the readers return is freed; nothing may be read or written outside the
// records.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codedfile/coded_file.h"
#include "codedfile/coding_keys.h"
#include "config/gem_record.h"
#include "consign/address_file.h"
#include "consign/address_list.h"
#include "consign/x400_address.h"
#include "consign/zas_file.h"
#include "frame/session.h"
#include "platform/posix/drive_map.h"
#include "scratch.h"

namespace {

std::string g_dir;
std::vector<std::uint8_t> g_ext;

void Put(const std::string& name, const std::uint8_t* data, std::size_t size) {
  fuzzenv::PutFile(g_dir + "/" + name, data, size);
}

// The record-level readers to the end of the file, as the list reader
// walks it, with the loaded copy or the open handles.
void Walk(bool loaded, bool companion) {
  using namespace zv::consign;
  const char* path = "C:\\in\\0012ab34.adr";
  std::vector<std::uint8_t> body(kAdrBodyBufferSize);
  std::uint8_t longName[256];
  std::uint16_t type = 0, flags = 0, length = 0;
  if (loaded) {
    AdrReadState st;
    st.hasCompanion = companion;
    if (LoadAdrFile(path, st) == 0) {
      while (GetNextAddrHeader(st, type, flags, length) == 0) {
        if (type == kAdrX400 && (flags & 2)) {
          X400Address x;
          if (!LoadX400Address(st, x)) break;
          continue;
        }
        if (GetNextAddrInfo3(st, type, body.data(), longName) != 0) break;
      }
    }
    ReleaseAdrState(st);
    return;
  }
  int adr = -1, ad3 = -1;
  bool newFormat = false;
  if (OpenAdrFile(path, adr, ad3, newFormat, companion) != 0) return;
  bool withCompanion = ad3 >= 0;
  while (GetAddrHeader(adr, newFormat, type, flags, length) == 0) {
    if (flags & 4) {
      SkipAddrInfo(adr, ad3, length, withCompanion);
      continue;
    }
    if (GetAddrInfo(adr, ad3, newFormat, type, body.data(), withCompanion, longName) != 0) break;
  }
  if (adr >= 0) zv::codedfile::CodedClose(adr);
  if (ad3 >= 0) zv::codedfile::CodedClose(ad3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace config = zv::config;
  using namespace zv::consign;
  static bool ready = [] {
    g_dir = fuzzenv::ScratchFolder("adr");
    std::filesystem::create_directories(g_dir + "/in");
    std::filesystem::create_directories(g_dir + "/box");
    zv::platform::SetDriveMap("C=" + g_dir + ";Z=/");
    g_ext.assign(config::kExtGemSize, 0);
    config::PutText(g_ext.data(), config::kGemPostOfficeName, "PRAHA");
    config::PutText(g_ext.data(), config::kGemCodingStr, "ABCDEFGH12345678");
    config::SetFolder(g_ext.data(), config::Folder::kGateway, "C:\\gate\\");
    return true;
  }();
  (void)ready;
  if (size < 3) return 0;
  zv::frame::ResetSession();
  zv::codedfile::ResetKeySets();
  zv::frame::Session().extGEM = g_ext.data();
  zv::frame::Session().UserID = 0x2A;
  std::strcpy(zv::frame::Session().SupportPath, "C:\\box\\");

  std::uint8_t mode = data[0] % 5, bits = data[0] / 5;
  std::size_t split = static_cast<std::size_t>(data[1]) | static_cast<std::size_t>(data[2]) << 8;
  const std::uint8_t* body = data + 3;
  std::size_t n = size - 3;
  if (split > n) split = n;
  std::filesystem::remove(g_dir + "/in/0012ab34.ad3");
  std::filesystem::remove(g_dir + "/in/0012ab34.af3");

  switch (mode) {
    case 0: {
      const char* adr = bits & 1 ? "in/0012ab34.afr" : "in/0012ab34.adr";
      Put(adr, body, split);
      if (bits & 2) Put(bits & 1 ? "in/0012ab34.af3" : "in/0012ab34.ad3", body + split, n - split);
      std::vector<std::uint8_t> queue(256, 0);
      queue[82] = 5;
      std::memcpy(&queue[83], "C:\\in", 5);
      ZAS zas{};
      zas.CisloZasilky = 0x0012AB34u;
      AddressListItem* list = nullptr;
      std::uint16_t selection = static_cast<std::uint16_t>(0x0F80 ^ ((bits >> 2) * 0x1111));
      ReadADRFileXX(zas, 2, queue.data(), list, selection, bits & 1);
      DisposeUserList(list, true);
      break;
    }
    case 1:
    case 2: {
      zv::frame::Session().DeCodingType = zv::codedfile::kTypePlain;
      Put("in/0012ab34.adr", body, split);
      if (bits & 2) Put("in/0012ab34.ad3", body + split, n - split);
      Walk(mode == 1, bits & 1);
      break;
    }
    case 3: {
      Put("box/0012ab34.zas", body, n);
      ZAS zas;
      ReadZAS("0012ab34", zas, bits & 1, bits & 2, "C:\\box");
      char base[kBaseNameSize];
      ConsignmentBaseName(base, zas);
      char ext[4];
      AttachmentExtension(ext, static_cast<std::int32_t>(split) - 1, zas.Priznaky);
      break;
    }
    default: {
      X400Address x;
      std::size_t used = 0;
      if (DecodeX400Address(body, n, used, x)) {
        if (used > n) __builtin_trap();
        std::vector<std::uint8_t> out(kX400MaxEncoded);
        EncodeX400Address(x, out.data());
      }
      break;
    }
  }
  return 0;
}
