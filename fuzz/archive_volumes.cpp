// The readers of the archive's day volumes on arbitrary files: the index
// and the data file of 8 December 1999 are filled from the input, then
// read by the library (OpenArchive, the walk of the index, ReadArchivedHeader
// of every name entry; an appender's open, which cuts what a killed
// appender left, and its roll-back) and by the tool's reader behind
// `archive verify` (every entry, member header and member decoded).
//
// Input: byte 0 flags (bit 0: the files as given, headers included; else a
// sound 12-byte header is put in front of each and the rest coded as the
// volume codes it, so the input is the plain entries and members), then the
// index and the data file as pieces (16-bit length, bytes; 0xFFFF: the file
// is missing).
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/archive_volume.h"
#include "config/gem_record.h"
#include "consign/zas_file.h"
#include "frame/session.h"
#include "platform/posix/drive_map.h"
#include "coded_input.h"
#include "scratch.h"

namespace {

constexpr std::uint16_t kDate = 0x2788;  // 1999-12-08
std::string g_dir;
std::vector<std::uint8_t> g_ext;

void PutVolumeFile(const char* ext, const char* text, bool raw, const std::uint8_t* data, std::size_t size) {
  const std::string win = std::string("C:\\arch\\1999\\12\\08.") + ext;
  const std::string host = g_dir + "/arch/1999/12/08." + ext;
  if (raw) {
    fuzzenv::PutFile(host, data, size);
    return;
  }
  std::vector<std::uint8_t> bytes(zv::archive::kVolumeHeaderSize, 0);
  bytes[0] = 8;
  std::memcpy(&bytes[1], text, 8);
  bytes[10] = kDate & 0xFF;
  bytes[11] = kDate >> 8;
  bytes.insert(bytes.end(), data, data + size);
  fuzzenv::PutCoded(win, host, 0, g_ext.data() + zv::config::kGemCodingStr.offset, 0, bytes.data(), bytes.size(),
                    zv::archive::kVolumeHeaderSize);
}

void LibraryWalk() {
  using namespace zv::archive;
  std::vector<std::uint8_t> work(64 * 1024);
  if (OpenArchive(kDate, '@', kModeRewrite, work.data()) == kArchiveOpen) {
    IndexCursor cursor;
    std::uint32_t last = 0;
    for (int r = FirstIndexEntry(cursor); r == 0; r = NextIndexEntry(cursor)) {
      // Whole entries only, each once, in order.
      if (cursor.Position < last + kIndexEntrySize) __builtin_trap();
      last = cursor.Position;
      if (cursor.Entry.Name[0] > 0) {
        ZAS z;
        std::int32_t got = ReadArchivedHeader(cursor.Entry, z);
        // The bytes read: at most the record, fewer where the file is cut.
        if (got < 0 || got > static_cast<std::int32_t>(kZasRecordSize)) __builtin_trap();
        SameMemberName(cursor.Entry.Name, cursor.Entry.Name);
      }
    }
    CloseArchive(false);
  }
  if (OpenArchive(kDate, '@', kModeAppend, work.data()) == kArchiveOpen) CloseArchive(false);
}

void ToolVerify() {
  namespace ar = zvtool::archive;
  zv::consign::SetFolderDeCodingKey(1);
  ar::VolumeReport r = ar::VerifyVolume(ar::VolumeOf("C:\\arch\\", kDate, ar::kFirstPart));
  (void)r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace config = zv::config;
  static bool ready = [] {
    g_dir = fuzzenv::ScratchFolder("archive");
    std::filesystem::create_directories(g_dir + "/arch/1999/12");
    zv::platform::SetDriveMap("C=" + g_dir + ";Z=/");
    g_ext.assign(config::kExtGemSize, 0);
    config::PutText(g_ext.data(), config::kGemPostOfficeName, "PRAHA");
    config::PutText(g_ext.data(), config::kGemCodingStr, "ABCDEFGH12345678");
    config::SetFolder(g_ext.data(), config::Folder::kArchive, "C:\\arch\\");
    return true;
  }();
  (void)ready;
  if (size < 1 || size > 0x20000) return 0;
  zv::frame::ResetSession();
  zv::codedfile::ResetKeySets();
  zv::frame::Session().extGEM = g_ext.data();
  const bool raw = data[0] & 1;
  fuzzenv::Pieces in{data + 1, size - 1};
  const std::uint8_t* piece;
  std::size_t n;
  std::filesystem::remove(g_dir + "/arch/1999/12/08.ind");
  std::filesystem::remove(g_dir + "/arch/1999/12/08.dat");
  if (in.Next(piece, n)) PutVolumeFile("ind", "QUORVANI", raw, piece, n);
  if (in.Next(piece, n)) PutVolumeFile("dat", "QUORVANA", raw, piece, n);
  ToolVerify();
  LibraryWalk();
  // What the appender's open left is read again.
  ToolVerify();
  return 0;
}
