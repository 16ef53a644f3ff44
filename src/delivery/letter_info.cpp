#include "delivery/letter_info.h"

#include <cstring>

#include "codedfile/coded_file.h"
#include "config/full_numbers.h"
#include "config/gem_record.h"
#include "consign/identifiers.h"
#include "consign/queues.h"
#include "consign/zas_file.h"
#include "delivery/zas_fields.h"
#include "frame/byte_order.h"
#include "frame/paths.h"
#include "frame/session.h"
#include "frame/strings.h"
#include "frame/traced_io.h"
#include "platform/platform.h"

namespace zv::delivery {
namespace {

using codedfile::CodedClose;
using codedfile::CodedOpen;
using codedfile::CodedRead;

// The full telephone number that goes into the sender's address: that of
// index 1, as zvGetUplneTelCislo counts (from 1), which is the first entry
// of the record's numbers.
constexpr int kSenderPhoneIndex = 1;
constexpr int kSenderPhoneEntry = kSenderPhoneIndex - 1;

// Without an installed record the field is filled from an empty text.
void CopyGemShort(unsigned char* field, std::size_t width, const std::uint8_t* ext, config::ShortField f) {
  PutShortField(field, width, ext ? config::View(ext, f) : std::string_view());
}

// The letter template's path in the support folder; false when it does not
// fit.
bool TemplatePath(char* out) {
  return consign::FolderFile(out, frame::Session().SupportPath, kLetterTemplateName, "");
}

// A companion file of a consignment, open for reading, and its header.
struct Companion {
  // The -1 lets callers tell "no such file" from an opened one when the result is 0. Nothing
  // closes the handle by itself, so whoever receives an open one must call CodedClose.
  int handle = -1;
  ZAS zas{};
};
// Finds consignment `name` by message type, reads its header and opens its
// companion `ext` as the folder's files are coded. 0 with the handle open,
// or with handle -1 when `has` says the header has no such file; else the
// first error (`missing` when the companion cannot be opened).
int OpenCompanion(const char* name, std::uint8_t type, const void* queueRecord, const char* ext, int missing,
                  bool (*has)(const ZAS&), Companion& c) {
  char folder[frame::kPathSize];
  std::uint8_t commonKey = 0, plain = 0;
  int r = consign::GetAdrByMessageType(folder, commonKey, plain, type, nullptr, queueRecord);
  if (r != 0) return r;
  r = consign::ReadZAS(name, c.zas, commonKey, plain, folder);
  if (r != 0) return r;
  // The first look-up had no header to go by. It is repeated with the header just read, and the
  // folder, key and plain flag it gives now are the ones used for the companion.
  r = consign::GetAdrByMessageType(folder, commonKey, plain, type, &c.zas, queueRecord);
  if (r != 0) return r;
  if (!has(c.zas)) return 0;
  char base[consign::kBaseNameSize];
  char path[frame::kPathSize];
  if (!consign::FolderFile(path, folder, consign::ConsignmentBaseName(base, c.zas), ext)) return missing;
  consign::SetFolderDeCodingKey(commonKey);
  // A plain folder overrides the header: its companions are opened uncoded whatever KodovaniDopisu
  // says.
  std::uint8_t coding = plain ? codedfile::kTypePlain : c.zas.KodovaniDopisu;
  frame::Session().DeCodingType = coding;
  c.handle = CodedOpen(0, coding, path, codedfile::kFlagsRead);
  return c.handle < 0 ? missing : 0;
}

bool HasLetter(const ZAS& z) { return (Get16(z, kOffPriznaky) & ZAS_FLAG_LETTER) != 0; }
// The count is taken as signed, so a stored 0xFFFFFFFF reads as -1 and means no files.
bool HasFiles(const ZAS& z) { return static_cast<std::int32_t>(Get32(z, kOffPocetSouboru)) > 0; }

}  // namespace

void NewZASHeader(ZAS& zas) {
  std::memset(&zas, 0, sizeof zas);
  // The clock and the identifier counter are asked once and the results reused, so the creation
  // times agree with each other and CisloZasilky equals RefCislo in a new header.
  std::uint32_t now = consign::PackedNow();
  std::uint32_t id = consign::GetID(frame::Session().extGEM);
  Put32(zas, kOffVytvoreno, now);
  Put32(zas, kOffCisloZasilky, id);
  Put32(zas, kOffRefCislo, id);
  Put32(zas, kOffVytvoreno2, now);
  Put32(zas, kOffRefVytvoreno, now);
  Put32(zas, kOffPreset1, kPreset1);
  Put32(zas, kOffPreset2, kPreset2);
}

void PrepareHeader(ZAS& zas, bool firstFlag, bool secondFlag) {
  NewZASHeader(zas);
  const frame::SessionState& s = frame::Session();
  const std::uint8_t* ext = s.extGEM;
  UcastnikPosty& me = zas.Odesilatel;
  PutShortField(me.Name, s.UserName);
  me.DruhUcastnika = 'L';
  char id[16];
  PutShortField(me.ParticipantID, frame::NumberToHex8(id, s.UserID));
  PutShortField(me.Address, ext ? config::FullPhoneNumber(ext, kSenderPhoneEntry) : std::string());
  CopyGemShort(me.PostOffice, sizeof me.PostOffice, ext, config::kGemPostOfficeName);
  if (ext && config::Length(ext, config::kGemGatewaySenderID) > 0) {
    zas.PuvodniOdesilatel = me;
    CopyGemShort(me.Name, sizeof me.Name, ext, config::kGemGatewaySenderName);
    me.DruhUcastnika = 'L';
    CopyGemShort(me.ParticipantID, sizeof me.ParticipantID, ext, config::kGemGatewaySenderID);
    CopyGemShort(me.PostOffice, sizeof me.PostOffice, ext, config::kGemGatewaySenderPost);
  }
  if (firstFlag) zas.Priznaky2 |= kFirstFlagBit;
  if (secondFlag) zas.Priznaky2 |= kSecondFlagBit;
}

unsigned char* HeaderFileName(const ZAS& zas, unsigned char* out) {
  char base[consign::kBaseNameSize];
  return frame::strC2Pascal(out, consign::ConsignmentBaseName(base, zas));
}

int SizeOfLetter(const char* name, std::uint8_t type, const void* queueRecord, std::uint32_t& size) {
  size = 0;
  Companion c;
  int r = OpenCompanion(name, type, queueRecord, consign::kExtLetter, kLetterNotOpened, HasLetter, c);
  if (r != 0 || c.handle < 0) return r;
  // A size that is zero or negative is reported as 0 with a successful result.
  std::int32_t n = codedfile::CodedSize(c.handle);
  size = n > 0 ? static_cast<std::uint32_t>(n) : 0;
  CodedClose(c.handle);
  return 0;
}

int SizeOfFiles(const char* name, std::uint8_t type, const void* queueRecord, std::uint32_t& size) {
  size = 0;
  Companion c;
  int r = OpenCompanion(name, type, queueRecord, consign::kExtAttachList, kAttachListBad, HasFiles, c);
  if (r != 0 || c.handle < 0) return r;
  std::int32_t bytes = codedfile::CodedSize(c.handle);
  // Whole records are counted and a remainder is ignored: with 89-byte records, a list of 200
  // bytes gives 2, and the last 22 bytes are not read.
  std::uint32_t records = bytes > 0 ? static_cast<std::uint32_t>(bytes) / consign::kAttachRecordSize : 0;
  std::uint8_t record[consign::kAttachRecordSize];
  for (std::uint32_t i = 0; i < records; ++i) {
    if (CodedRead(c.handle, record, sizeof record) != static_cast<std::int32_t>(sizeof record)) {
      CodedClose(c.handle);
      return kAttachListBad;
    }
    size += frame::GetLE32(record + consign::kAttachRecordSizeField);
  }
  CodedClose(c.handle);
  return 0;
}

std::uint8_t LetterCodingOfTemplate() {
  char path[frame::kPathSize];
  consign::SetFolderDeCodingKey(0);
  if (!TemplatePath(path)) return 0;
  int h = CodedOpen(0, codedfile::kTypeScramble, path, codedfile::kFlagsRead);
  if (h < 0) return 0;
  ZAS z;
  std::int32_t got = CodedRead(h, &z, sizeof z);
  CodedClose(h);
  // `z` is not initialised, so its coding byte may be used only after a full read. The fallback 0
  // is also the number of the scramble coding, so callers cannot tell a failure from a template
  // that names it.
  return got == static_cast<std::int32_t>(sizeof z) ? z.KodovaniDopisu : 0;
}

int WriteLetterTemplate() {
  ZAS z;
  std::memset(&z, 0, sizeof z);
  z.KodovaniDopisu = consign::LetterCodingByte();
  char path[frame::kPathSize];
  if (!TemplatePath(path)) return -1;
  // Replaced whole: a template cut short would read as no template at all.
  if (!codedfile::CodeImage(codedfile::kTypeScramble, RecordBytes(z), sizeof z)) return -1;
  return platform::ReplaceWholeFile(path, &z, sizeof z) == 0 ? 0 : -1;
}

bool HeaderCoding(const char* path, bool commonKey, std::uint8_t& code) {
  consign::SetFolderDeCodingKey(commonKey ? 1 : 0);
  frame::Session().DeCodingType = codedfile::kTypeScramble;
  int h = CodedOpen(0, codedfile::kTypeScramble, path, codedfile::kFlagsRead);
  if (h < 0) return false;
  auto* z = static_cast<ZAS*>(frame::TracedAlloc(sizeof(ZAS)));
  if (!z) {
    CodedClose(h);
    return false;
  }
  std::int32_t got = CodedRead(h, z, sizeof *z);
  CodedClose(h);
  // The file is closed and the block freed on either outcome; `code` is assigned only after a
  // whole read, which keeps the caller's value on failure.
  bool whole = got == static_cast<std::int32_t>(sizeof *z);
  if (whole) code = z->KodovaniDopisu;
  frame::TracedFree(z);
  return whole;
}

std::string OwnAddressText() {
  const std::uint8_t* ext = frame::Session().extGEM;
  if (!ext) return "@";
  std::string_view domain = config::View(ext, config::kGemAddressDomain);
  if (domain.empty()) domain = config::View(ext, config::kGemPostOfficeName);
  return "@" + std::string(domain);
}

}  // namespace zv::delivery
