#include "archive/archiving.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_volume.h"
#include "archive/implode.h"
#include "codedfile/coded_file.h"
#include "codedfile/coding_keys.h"
#include "config/charset.h"
#include "config/gem_record.h"
#include "config/local_config.h"
#include "consign/zas_file.h"
#include "frame/byte_order.h"
#include "frame/crc32.h"
#include "frame/paths.h"
#include "frame/session.h"
#include "frame/strings.h"
#include "frame/trace.h"
#include "frame/traced_io.h"
#include "mime/coded_image.h"
#include "mime/html_body.h"
#include "mime/mfd_file.h"
#include "platform/platform.h"

namespace zv::archive {
namespace {

constexpr std::uint32_t kFirstBlock = 2048;
constexpr std::uint32_t kCopyPiece = 32768;
constexpr std::uint32_t kConvertPiece = 1024;

std::uint32_t g_wait_ms = 1000;

enum class Presence { kMissing, kPresent, kUnknown };

// Whether a file is there. A status that cannot be read for another reason
// than a missing name is not taken for a missing file: the member would be
// left out silently.
Presence FileThere(const char* path) {
  int there = frame::FilePresence(path);
  return there > 0 ? Presence::kPresent : there == 0 ? Presence::kMissing : Presence::kUnknown;
}

// Key sets for the consignment's files: de-coding with the addressee's
// mailbox key for local and S addressees, else the common key.
void ReadingKeys(const ZAS& record) {
  std::uint8_t kind = record.Adresat.DruhUcastnika;
  consign::SetGemDeCodingKey(kind == 'L' || kind == 'S' ? static_cast<std::int32_t>(consign::ParticipantNumber(record.Adresat.ParticipantID)) : 0);
  consign::SetGemCodingKey(0);
  frame::Session().DeCodingType = record.KodovaniDopisu;
  frame::Session().CodingType = codedfile::kTypeScramble;
}

// The member name of a file: its file name upper-cased, the last 12
// characters when longer.
std::string MemberNameOf(const char* path) {
  char name[frame::kPathSize];
  frame::FileNameOf(name, path);
  frame::UpperCase(name);
  std::size_t n = std::strlen(name);
  return std::string(n > 12 ? name + n - 12 : name);
}

void MakeEntry(IndexEntry& e, const char* name, std::uint32_t offset) {
  std::memset(&e, 0, sizeof e);
  std::size_t n = std::strlen(name);
  if (n > kMemberNameSize - 1) n = kMemberNameSize - 1;
  e.Name[0] = static_cast<std::uint8_t>(n);
  std::memcpy(e.Name + 1, name, n);
  frame::PutLE32(e.Offset, offset);
}

void MemberHeader(std::uint8_t* h, std::uint8_t method, std::uint32_t crc, std::uint32_t stored, std::uint32_t original,
                  const IndexEntry& entry) {
  std::memset(h, 0, kMemberHeaderSize);
  h[kMemberMark] = kMemberMarkValue;
  frame::PutLE16(h + kMemberVersion, kMemberVersionValue);
  h[kMemberMethod] = method;
  frame::PutLE32(h + kMemberCrc, crc);
  frame::PutLE32(h + kMemberStored, stored);
  frame::PutLE32(h + kMemberOriginal, original);
  std::memcpy(h + kMemberName, entry.Name, kMemberNameSize);
}

bool WriteData(std::uint32_t offset, const void* buf, std::uint32_t count) {
  int hd = Volume().DataHandle;
  return codedfile::CodedSeek(hd, static_cast<std::int32_t>(offset)) == static_cast<std::int32_t>(offset) &&
         codedfile::CodedWriteKeep(hd, buf, count) == static_cast<std::int32_t>(count);
}

// ---- the compressor's callbacks ------------------------------------------

// The trial: the first block alone, only the output counted.
struct Trial {
  const std::uint8_t* data;
  std::uint32_t size;
  std::uint32_t pos = 0;
  std::uint32_t out = 0;
};

std::uint16_t TrialRead(unsigned char* buffer, std::uint16_t& size, void* context) {
  auto* t = static_cast<Trial*>(context);
  std::uint32_t n = t->size - t->pos < size ? t->size - t->pos : size;
  std::memcpy(buffer, t->data + t->pos, n);
  t->pos += n;
  return static_cast<std::uint16_t>(n);
}

void TrialWrite(unsigned char*, std::uint16_t& size, void* context) { static_cast<Trial*>(context)->out += size; }

// The whole file: the first block from memory, the rest read on, every byte
// added to the CRC; the output appended to the data file. The compressor
// asks for 4096 bytes at a time and hands over 2048; both go through
// buffers of kStreamPiece bytes, so that a member costs a few host calls
// rather than a read or a seek and a write per piece.
struct FileStream {
  const std::uint8_t* first;
  std::uint32_t first_size;
  std::uint32_t first_pos = 0;
  int handle;
  std::uint8_t* in = nullptr;   // kStreamPiece bytes read ahead
  std::uint8_t* out = nullptr;  // kStreamPiece bytes of output not yet written
  std::uint32_t in_pos = 0, in_size = 0;
  std::uint32_t out_size = 0;
  std::uint32_t crc = 0xFFFFFFFFu;
  std::uint32_t read = 0;       // input bytes handed over
  bool read_failed = false;
  std::uint32_t out_at = 0;     // where the output goes
  std::uint32_t written = 0;    // output bytes written
  bool write_failed = false;
};

constexpr std::uint32_t kStreamPiece = 32768;

std::uint16_t ReadFile(unsigned char* buffer, std::uint16_t& size, void* context) {
  auto* s = static_cast<FileStream*>(context);
  std::uint32_t n = 0;
  if (s->first_pos < s->first_size) {
    n = s->first_size - s->first_pos < size ? s->first_size - s->first_pos : size;
    std::memcpy(buffer, s->first + s->first_pos, n);
    s->first_pos += n;
  } else {
    if (s->in_pos == s->in_size && !s->read_failed) {
      std::int32_t got = codedfile::CodedRead(s->handle, s->in, kStreamPiece);
      if (got < 0) {
        s->read_failed = true;
        got = 0;
      }
      s->in_pos = 0;
      s->in_size = static_cast<std::uint32_t>(got);
    }
    n = s->in_size - s->in_pos < size ? s->in_size - s->in_pos : size;
    std::memcpy(buffer, s->in + s->in_pos, n);
    s->in_pos += n;
  }
  s->crc = frame::CrcUpdate(s->crc, buffer, n);
  s->read += n;
  return static_cast<std::uint16_t>(n);
}

// Writes the output held so far.
void FlushOut(FileStream& s) {
  if (s.write_failed || s.out_size == 0) return;
  if (!WriteData(s.out_at + s.written, s.out, s.out_size)) {
    s.write_failed = true;
    return;
  }
  s.written += s.out_size;
  s.out_size = 0;
}

void WriteOut(unsigned char* buffer, std::uint16_t& size, void* context) {
  auto* s = static_cast<FileStream*>(context);
  if (s->write_failed) return;
  if (s->out_size + size > kStreamPiece) FlushOut(*s);
  if (size > kStreamPiece) {  // not from the compressor's 2048-byte pieces; written as it is
    if (!WriteData(s->out_at + s->written, buffer, size)) {
      s->write_failed = true;
      return;
    }
    s->written += size;
    return;
  }
  std::memcpy(s->out + s->out_size, buffer, size);
  s->out_size += size;
}

// Text unless more than max(1, n / 100) of the first n bytes are control
// characters other than TAB, LF and CR.
std::uint16_t LiteralModeOf(const std::uint8_t* data, std::uint32_t n) {
  std::uint32_t binary = 0;
  for (std::uint32_t i = 0; i < n; ++i)
    if (data[i] < 32 && data[i] != 9 && data[i] != 10 && data[i] != 13) ++binary;
  std::uint32_t allowed = n / 100 > 1 ? n / 100 : 1;
  return binary > allowed ? 0 : 1;
}

// Copies the file into the data file from `at` on: the first block from
// memory unless it was used, then read on. The CRC is added up when `crc`
// is given. The number of bytes copied.
std::uint32_t CopyStored(FileStream& s, std::uint32_t size, bool first_unused, std::uint32_t at, std::uint32_t* crc,
                         std::uint8_t* piece) {
  std::uint32_t copied = 0;
  if (first_unused && s.first_size > 0) {
    if (!WriteData(at, s.first, s.first_size)) return 0;
    if (crc) *crc = frame::CrcUpdate(*crc, s.first, s.first_size);
    copied = s.first_size;
  }
  while (copied < size) {
    std::uint32_t want = size - copied < kCopyPiece ? size - copied : kCopyPiece;
    std::int32_t got = codedfile::CodedRead(s.handle, piece, want);
    if (got <= 0) break;
    if (!WriteData(at + copied, piece, static_cast<std::uint32_t>(got))) break;
    if (crc) *crc = frame::CrcUpdate(*crc, piece, static_cast<std::uint32_t>(got));
    copied += static_cast<std::uint32_t>(got);
  }
  return copied;
}

// Archives the consignment's files once the volume is open. Every append
// that fails makes the whole archiving fail: the caller rolls the volume
// back, so that a consignment is archived whole or not at all.
struct Work {
  ZAS& record;
  const char* base;
  bool failed = false;

  bool Add(const char* path, const char* name) {
    if (failed) return false;
    if (AppendFileMember(path, name) != kMemberDone) failed = true;
    return !failed;
  }
  // The file when it is there; false when it is missing (or the work has
  // failed, also when its presence cannot be told).
  bool AddIfThere(const char* path, const char* name) {
    if (failed) return false;
    Presence p = FileThere(path);
    if (p == Presence::kUnknown) failed = true;
    if (p != Presence::kPresent) return false;
    return Add(path, name);
  }
  std::string File(const char* ext) const { return std::string(base) + ext; }
  std::string Attached(std::int32_t k) const {
    char ext[8] = {};
    consign::AttachmentExtension(ext, k, record.Priznaky);
    if (ext[0] == 0) return std::string();
    return std::string(base) + "." + ext;
  }
};

// Removes the converted letter however the archiving ends.
struct ScratchFile {
  char path[frame::kPathSize] = {};
  ~ScratchFile() {
    if (path[0]) platform::RemoveFile(path);
  }
};

// The composed letter converted from the user's code page into the
// internal set, in a scratch file of its own beside pkbx.dop. False when
// the scratch file cannot be made (the letter is then archived as it is);
// `failed` when the copy broke off.
bool ConvertLetter(const char* from, int codePage, ScratchFile& scratch, bool& failed) {
  std::string target = std::string(frame::Session().SupportPath) + "pkbx.doz";
  if (!platform::TempNameBeside(target.c_str(), scratch.path, sizeof scratch.path)) {
    scratch.path[0] = 0;
    return false;
  }
  int out = codedfile::CodedOpen(1, frame::Session().CodingType, scratch.path, codedfile::kFlagsWriteCreateTruncate);
  if (out < 0) {
    scratch.path[0] = 0;
    return false;
  }
  int in = codedfile::CodedOpen(0, frame::Session().DeCodingType, from, codedfile::kFlagsRead);
  bool ok = in >= 0;
  std::uint8_t piece[kConvertPiece];
  while (ok) {
    std::int32_t got = codedfile::CodedRead(in, piece, kConvertPiece);
    if (got < 0) ok = false;
    if (got <= 0) break;
    for (std::int32_t i = 0; i < got; ++i) piece[i] = config::ConvertToInternal(codePage, piece[i]);
    if (codedfile::CodedWrite(out, piece, static_cast<std::uint32_t>(got)) != got) ok = false;
  }
  if (in >= 0) codedfile::CodedClose(in);
  if (codedfile::CodedClose(out) != 0) ok = false;
  if (!ok) failed = true;
  return true;
}

void ArchiveLetter(Work& w, bool senderCopies, const char* letterFile, bool useComposedLetter) {
  const std::string dop = w.File(consign::kExtLetter);
  const std::string name = MemberNameOf(dop.c_str());
  frame::SessionState& s = frame::Session();
  if (!senderCopies) {
    w.AddIfThere(dop.c_str(), name.c_str());
  } else if (!useComposedLetter) {
    if (letterFile) {
      std::uint8_t saved = s.DeCodingType;
      s.DeCodingType = codedfile::kTypePlain;
      w.AddIfThere(letterFile, name.c_str());
      s.DeCodingType = saved;
    }
  } else {
    std::uint8_t letterCoding = consign::LetterCodingByte();
    std::string composedPath = std::string(s.SupportPath) + "pkbx.dop";
    const char* composed = composedPath.c_str();
    consign::SetGemDeCodingKey(static_cast<std::int32_t>(s.UserID));
    s.DeCodingType = letterCoding;
    Presence there = FileThere(composed);
    if (there == Presence::kUnknown) w.failed = true;
    if (there == Presence::kPresent && !w.failed) {
      std::uint16_t codePage = config::kDefaultCodePage, setting = 0;
      config::GetActualCodePage(&codePage, &setting);
      ScratchFile scratch;
      const char* source = composed;
      if (codePage == 1 || codePage == 3) {
        consign::SetGemCodingKey(static_cast<std::int32_t>(s.UserID));
        s.CodingType = letterCoding;
        if (ConvertLetter(composed, codePage, scratch, w.failed)) source = scratch.path;
      }
      w.Add(source, name.c_str());
    }
  }
  consign::SetGemCodingKey(0);
  s.CodingType = codedfile::kTypeScramble;
}

// Sum of the file sizes in the list of attached files, whole records only.
std::uint64_t AttachedTotal(const char* sou, bool& failed) {
  int h = codedfile::CodedOpen(0, frame::Session().DeCodingType, sou, codedfile::kFlagsRead);
  if (h < 0) {
    failed = true;
    return 0;
  }
  std::uint64_t total = 0;
  std::uint8_t rec[consign::kAttachRecordSize];
  for (;;) {
    std::int32_t got = codedfile::CodedRead(h, rec, consign::kAttachRecordSize);
    if (got < 0) failed = true;
    if (got != static_cast<std::int32_t>(consign::kAttachRecordSize)) break;
    total += frame::GetLE32(rec + consign::kAttachRecordSizeField);
  }
  codedfile::CodedClose(h);
  return total;
}

void ArchiveAttachedFiles(Work& w, bool senderCopies, const ArchiveAttachNode* list) {
  frame::SessionState& s = frame::Session();
  for (std::int32_t k = 0; !w.failed; ++k) {
    std::string file = w.Attached(k);
    if (file.empty()) break;
    std::string name = MemberNameOf(file.c_str());
    if (senderCopies && list) {
      const unsigned char* path = nullptr;
      const ArchiveAttachNode* next = nullptr;
      std::memcpy(&path, reinterpret_cast<const unsigned char*>(list) + offsetof(ArchiveAttachNode, Path), sizeof path);
      std::memcpy(&next, reinterpret_cast<const unsigned char*>(list) + offsetof(ArchiveAttachNode, Next), sizeof next);
      list = next;
      char copy[256] = {};
      if (path) frame::ShortToC(copy, path);
      std::uint8_t saved = s.DeCodingType;
      s.DeCodingType = codedfile::kTypePlain;
      bool added = copy[0] != 0 && w.AddIfThere(copy, name.c_str());
      s.DeCodingType = saved;
      if (!added) break;
    } else if (!w.AddIfThere(file.c_str(), name.c_str())) {
      break;
    }
  }
}

void ArchiveInternetParts(Work& w, bool hadMfd, bool hadMst) {
  if (hadMfd) {
    std::string prefix = std::string(w.base) + ".";
    mime::MfdPart* head = nullptr;
    if (mime::ReadMfdFile(prefix.c_str(), head) == mime::kMfdUnreadable) w.failed = true;
    for (mime::MfdPart* p = head; p && !w.failed; p = p->Next) {
      if (p->AttachmentNo == -1) continue;
      std::string file = w.Attached(p->AttachmentNo);
      if (file.empty() || !w.AddIfThere(file.c_str(), MemberNameOf(file.c_str()).c_str())) break;
    }
    mime::FreeMfdList(head);
    return;
  }
  if (!hadMst) return;
  std::vector<std::uint8_t> image;
  int read = mime::ReadCodedImage(w.File(consign::kExtPartTree).c_str(), image);
  if (read != mime::kImageRead) {
    if (read != mime::kImageMissing) w.failed = true;
    return;
  }
  mime::MimePart* root = nullptr;
  mime::LoadMimeTree(root, image.data(), image.size());
  mime::MimePart* related = nullptr;
  mime::MimePart* body = root ? mime::SelectHtmlBody(root, related) : nullptr;
  if (body && related) {
    if (ArchivePartTree(related, w.base, w.record) != kMemberDone) w.failed = true;
  } else if (body && body->StorageCode == mime::kStorageAttachment) {
    std::string file = w.Attached(body->AttachmentNo);
    if (!file.empty()) w.AddIfThere(file.c_str(), MemberNameOf(file.c_str()).c_str());
  }
  mime::FreeMimeTree(root);
}

// Opens the day's volume: unusable parts are passed over, a busy part is
// waited for and, after its third attempt, replaced by the next part.
int OpenDayVolume(std::uint16_t date, std::uint8_t& part, void* work) {
  auto open = [&] {
    int r = OpenArchive(date, part, kModeAppend, work);
    frame::TraceLine(4, "OpenArchive %c %d\n", PartLetterShown(part), r);
    return r;
  };
  int r = open();
  while (r == kArchiveUnusable) {
    part = NextPartLetter(part);
    if (part == 0) return kArchiveNoPart;
    r = open();
  }
  for (std::uint32_t retry = 0; r == kArchiveBusy; ++retry) {
    frame::TraceLine(4, "* Waiting for free access to archive...\n");
    platform::SleepMs(g_wait_ms);
    r = open();
    if (r == kArchiveBusy && retry % 10 != 0) {
      part = NextPartLetter(part);
      if (part == 0) return kArchiveNoPart;
    }
  }
  return r == kArchiveOpen ? kArchiveDone : kArchiveOpenFailed;
}

struct WorkArea {
  void* block = frame::TracedAlloc(kImplodeWorkSize);
  ~WorkArea() {
    if (block) frame::TracedFree(block);
  }
};

}  // namespace

void SetArchiveWaitMs(std::uint32_t ms) { g_wait_ms = ms; }
std::uint32_t ArchiveWaitMs() { return g_wait_ms; }

int AppendFileMember(const char* path, const char* memberName) {
  // A missing name and a folder both fail the open.
  int h = codedfile::CodedOpen(0, frame::Session().DeCodingType, path, codedfile::kFlagsRead);
  if (h < 0) return kMemberUnreadable;
  struct Closer {
    int h;
    ~Closer() { codedfile::CodedClose(h); }
  } closer{h};
  std::int32_t length = codedfile::CodedSize(h);
  if (length < 0) return kMemberUnreadable;
  const std::uint32_t size = static_cast<std::uint32_t>(length);

  std::uint8_t first[kFirstBlock];
  const std::uint32_t n = size < kFirstBlock ? size : kFirstBlock;
  if (codedfile::CodedRead(h, first, n) != static_cast<std::int32_t>(n)) return kMemberUnreadable;
  VolumeState& v = Volume();
  v.LiteralMode = LiteralModeOf(first, n);

  char upper[kMemberNameSize] = {};
  frame::CopyText(upper, memberName, sizeof upper);
  frame::UpperCase(upper);
  IndexEntry entry;
  std::uint8_t method = kMethodImploded;
  if (n > 0) {
    Trial trial{first, n};
    Implode(TrialRead, TrialWrite, v.WorkArea, v.LiteralMode, v.DictSize, &trial);
    if (static_cast<std::uint64_t>(trial.out) * 100 / n > 90) method = kMethodStored;
  }

  std::int32_t end = DataEnd();
  if (end < 0) return kMemberShort;
  const std::uint32_t offset = static_cast<std::uint32_t>(end);
  const std::uint32_t content = offset + kMemberHeaderSize;
  MakeEntry(entry, upper, offset);
  std::uint8_t header[kMemberHeaderSize];
  MemberHeader(header, method, 0, 0, size, entry);
  // Whatever fails from here on, the member's bytes go again: nothing in
  // the index names them.
  auto fail = [&] {
    CutData(offset);
    return kMemberShort;
  };
  if (!WriteData(offset, header, kMemberHeaderSize)) return fail();

  FileStream s{first, n, 0, h};
  s.out_at = content;
  std::uint32_t stored = 0;
  std::vector<std::uint8_t> pieces;
  if (method == kMethodImploded) {
    pieces.resize(2 * kStreamPiece);
    s.in = pieces.data();
    s.out = pieces.data() + kStreamPiece;
    Implode(ReadFile, WriteOut, v.WorkArea, v.LiteralMode, v.DictSize, &s);
    FlushOut(s);
    if (s.write_failed || s.read_failed || s.read != size) return fail();
    stored = s.written;
  }
  std::uint32_t crc = s.crc;
  if (method == kMethodStored || stored > size) {
    bool first_unused = method == kMethodStored;
    if (!first_unused && codedfile::CodedSeek(h, 0) != 0) return fail();
    if (first_unused) crc = 0xFFFFFFFFu;
    std::vector<std::uint8_t> piece(kCopyPiece);
    std::uint32_t copied = CopyStored(s, size, first_unused, content, first_unused ? &crc : nullptr, piece.data());
    if (copied < size) return fail();
    // The imploded bytes beyond the stored copy are never referenced.
    if (stored > size && CutData(content + size) != 0) return fail();
    stored = size;
    method = kMethodStored;
  }
  MemberHeader(header, method, ~crc, stored, size, entry);
  if (!WriteData(offset, header, kMemberHeaderSize)) return fail();
  if (AppendIndexEntry(entry) != 0) return fail();
  return kMemberDone;
}

int AppendHeaderMember(const ZAS& record) {
  char name[kMemberNameSize];
  std::snprintf(name, sizeof name, "%08lX.ZAS", static_cast<unsigned long>(record.CisloZasilky));
  std::int32_t end = DataEnd();
  if (end < 0) return kMemberShort;
  const std::uint32_t offset = static_cast<std::uint32_t>(end);
  IndexEntry entry;
  MakeEntry(entry, name, offset);
  std::uint8_t member[kMemberHeaderSize + kZasRecordSize];
  MemberHeader(member, kMethodStored, ~frame::CrcUpdate(0xFFFFFFFFu, &record, kZasRecordSize), kZasRecordSize,
               kZasRecordSize, entry);
  std::memcpy(member + kMemberHeaderSize, &record, kZasRecordSize);
  if (!WriteData(offset, member, sizeof member)) {
    CutData(offset);
    return kMemberShort;
  }
  if (AppendIndexEntry(entry) != 0) {
    CutData(offset);
    return kMemberShort;
  }
  IndexEntry ids;
  std::uint8_t* raw = reinterpret_cast<std::uint8_t*>(&ids);
  raw[0] = 0;
  frame::PutLE32(raw + 1, consign::ParticipantNumber(record.Adresat.ParticipantID));
  frame::PutLE32(raw + 5, consign::ParticipantNumber(record.Heslo.ParticipantID));
  frame::PutLE32(raw + 9, consign::ParticipantNumber(record.Odesilatel.ParticipantID));
  frame::PutLE32(raw + 13, consign::ParticipantNumber(record.PuvodniOdesilatel.ParticipantID));
  return AppendIndexEntry(ids) == 0 ? kMemberDone : kMemberShort;
}

namespace {

int WalkParts(const mime::MimePart* part, const std::string& base, std::uint16_t flags) {
  for (; part; part = part->NextSibling) {
    if (part->StorageCode == mime::kStorageAttachment) {
      char ext[8] = {};
      consign::AttachmentExtension(ext, part->AttachmentNo, flags);
      if (ext[0] == 0) return kMemberDone;
      std::string file = base + "." + ext;
      Presence p = FileThere(file.c_str());
      if (p == Presence::kUnknown) return kMemberUnreadable;
      if (p == Presence::kMissing) return kMemberDone;
      int r = AppendFileMember(file.c_str(), MemberNameOf(file.c_str()).c_str());
      if (r != kMemberDone) return r;
    }
    if (part->Type && part->FirstChild && std::strlen(part->Type) == 9 &&
        frame::CompareTextN(part->Type, "MULTIPART", 9) == 0) {
      int r = WalkParts(part->FirstChild, base, flags);
      if (r != kMemberDone) return r;
    }
  }
  return kMemberDone;
}

}  // namespace

int ArchivePartTree(const mime::MimePart* part, const char* base, const ZAS& record) {
  return WalkParts(part, base, record.Priznaky);
}

int ArchiveConsignment(ZAS& record, const char* base, std::uint16_t letterMode, std::uint16_t attachMode,
                       bool senderCopies, const char* letterFile, bool useComposedLetter,
                       const ArchiveAttachNode* attachList) {
  const bool letterGroup = letterMode == 2;
  const bool attached = attachMode >= 2 && attachMode <= 4;
  const std::uint32_t limit = attachMode == 3 ? kAttachLimitSmall : attachMode == 4 ? kAttachLimitLarge : 0;
  if (letterMode != 1 && letterMode != 2 && (attachMode < 1 || attachMode > 4)) return kArchiveDone;
  if (letterGroup) record.Priznaky = static_cast<std::uint16_t>(record.Priznaky | kFlagLetterGroup);
  if (attached) record.Priznaky = static_cast<std::uint16_t>(record.Priznaky | kFlagAttachments);

  const std::string zas = std::string(base) + consign::kExtHeader;
  if (FileThere(zas.c_str()) != Presence::kPresent) return kArchiveNoHeader;
  WorkArea work;
  if (!work.block) return kArchiveNoWorkArea;

  std::uint8_t part = '@';
  int opened = OpenDayVolume(static_cast<std::uint16_t>(record.Vytvoreno >> 16), part, work.block);
  if (opened != kArchiveDone) return opened;
  record.CastArchivu = part;
  ReadingKeys(record);

  // Most companions asked for are not there; each would read the whole
  // consignment folder again for a name in other letter case. They all
  // begin with the consignment's name. Opened once the volume is, so that
  // no wait for the volume lies between the listing and its use.
  char folder[frame::kPathSize], name[frame::kPathSize];
  frame::SplitPath(base, folder, name);
  platform::FolderSnapshot companions(folder, name);
  Work w{record, base};
  bool hadMst = false, hadMfd = false;
  if (letterGroup) {
    ArchiveLetter(w, senderCopies, letterFile, useComposedLetter);
    for (const char* ext : {consign::kExtAddress, consign::kExtAddressLong, consign::kExtForwardAddress,
                            consign::kExtForwardAddressLong, consign::kExtPartTree, consign::kExtPartList}) {
      std::string file = w.File(ext);
      bool added = w.AddIfThere(file.c_str(), MemberNameOf(file.c_str()).c_str());
      if (ext == consign::kExtPartTree) hadMst = added;
      if (ext == consign::kExtPartList) hadMfd = added;
    }
  }
  ReadingKeys(record);
  if (attached) {
    std::string tnf = w.File(consign::kExtTnf);
    w.AddIfThere(tnf.c_str(), MemberNameOf(tnf.c_str()).c_str());
  }
  const std::string sou = w.File(consign::kExtAttachList);
  Presence souThere = w.failed ? Presence::kMissing : FileThere(sou.c_str());
  if (souThere == Presence::kUnknown) w.failed = true;
  if (souThere == Presence::kPresent && !w.failed) {
    w.Add(sou.c_str(), MemberNameOf(sou.c_str()).c_str());
    std::string so3 = w.File(consign::kExtAttachList3);
    w.AddIfThere(so3.c_str(), MemberNameOf(so3.c_str()).c_str());
    bool attachedDone = false;
    if (attached && !w.failed) {
      if (limit != 0 && AttachedTotal(sou.c_str(), w.failed) > limit) {
        record.Priznaky = static_cast<std::uint16_t>(record.Priznaky & ~kFlagAttachments);
      } else {
        ArchiveAttachedFiles(w, senderCopies, attachList);
        attachedDone = true;
      }
    }
    if (!attachedDone && letterGroup && !w.failed) ArchiveInternetParts(w, hadMfd, hadMst);
  }
  if (!w.failed && AppendHeaderMember(record) != kMemberDone) w.failed = true;
  CloseArchive(!w.failed);
  return w.failed ? kArchiveMemberFailed : kArchiveDone;
}

}  // namespace zv::archive
