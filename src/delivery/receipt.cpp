#include "delivery/receipt.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "changelog/change_log.h"
#include "codedfile/coded_file.h"
#include "config/charset.h"
#include "config/ext_gem.h"
#include "config/folders.h"
#include "config/gem_record.h"
#include "consign/identifiers.h"
#include "consign/queues.h"
#include "consign/zas_file.h"
#include "delivery/confirmation.h"
#include "delivery/lan_notice.h"
#include "delivery/zas_fields.h"
#include "frame/paths.h"
#include "frame/session.h"
#include "frame/short_string.h"
#include "frame/strings.h"
#include "frame/times.h"
#include "platform/platform.h"
#include "users/netware.h"

namespace zv::delivery {
namespace {

constexpr std::size_t kNoticeTextSize = 500;

// Reads the receipt record, marks it received at `now` and writes it back.
// False when it cannot be opened, read or written whole.
bool MarkReceiptRecord(const char* path, std::uint32_t owner, std::uint32_t now) {
  // The record is coded for the sender's number, not the current user's, so both key sets are
  // switched to `owner` before the file is opened.
  consign::SetGemCodingKey(static_cast<std::int32_t>(owner));
  consign::SetGemDeCodingKey(static_cast<std::int32_t>(owner));
  frame::SessionState& s = frame::Session();
  s.CodingType = s.DeCodingType = codedfile::kTypeScramble;
  int h = codedfile::CodedOpen(1, codedfile::kTypeScramble, path, codedfile::kFlagsReadWrite);
  if (h < 0) return false;
  ZAS w;
  bool ok = codedfile::CodedRead(h, &w, sizeof w) == static_cast<std::int32_t>(sizeof w);
  if (ok) {
    SetFlags(w, kReceivedFlags);
    Put32(w, kOffPotvrzeno, now);
    // Back to the start, so that the marked record overwrites the one just read instead of landing
    // behind it.
    ok = codedfile::CodedSeek(h, 0) == 0 &&
         codedfile::CodedWriteKeep(h, &w, sizeof w) == static_cast<std::int32_t>(sizeof w);
  }
  // CodedClose stands first in the expression so that it runs even after a failed read or write; a
  // failed close also makes the result false.
  ok = codedfile::CodedClose(h) == 0 && ok;
  return ok;
}

void NoticeToSender(const ZAS& p, std::uint32_t owner) {
  char name[64], subject[128];
  frame::ShortToCField(name, sizeof name, p.Adresat.Name);
  frame::ShortToCField(subject, sizeof subject, p.Predmet);
  char text[kNoticeTextSize];
  std::snprintf(text, sizeof text, kReceiptNoticeFormat, name, subject);
  // Only the low byte of MailType is compared. The text is converted for the broadcast alone; the
  // notice file gets it as formatted.
  if ((frame::Session().MailType & 0xFF) != config::kMailNET) {
    WriteMsgFileNotice(owner, text);
    return;
  }
  config::ConvertFromInternal(0, text, false);
  users::NetWare().BroadcastByID(owner, text);
}

}  // namespace

bool SenderMailboxFolder(char* out, const unsigned char (&id)[9]) {
  out[0] = '\0';
  std::string_view v = ShortField(id);
  char text[sizeof id];
  std::memcpy(text, v.data(), v.size());
  text[v.size()] = '\0';
  // A zero byte inside the identifier would cut the name that is checked: length 5 with "AB", a
  // zero and "CD" gives strlen 2, and the identifier is refused.
  if (std::strlen(text) != v.size() || !consign::IsPlainFolderName(text)) return false;
  const std::uint8_t* ext = frame::Session().extGEM;
  if (!ext) return false;
  config::Folder which = frame::StartsSNotM(id) ? config::Folder::kMailboxes : config::Folder::kPostOffice;
  char base[frame::kPathSize];
  frame::CopyText(base, config::FolderText(ext, which).c_str());
  config::NormalizeFolder(base);
  int n = std::snprintf(out, frame::kPathSize, "%s%s", base, text);
  // snprintf returns the length it needed, so kPathSize or more means a cut path. It is blanked,
  // because a cut name could point to another folder.
  if (n < 0 || static_cast<std::size_t>(n) >= frame::kPathSize) {
    out[0] = '\0';
    return false;
  }
  return true;
}

int RecordReceipt(const ZAS& p, bool noUserKey, bool coding255, const char* folder) {
  std::uint32_t now = consign::PackedNow();
  if (!consign::IsLocalSender(p.Odesilatel) || config::DirectDelivery() != 1)
    return ConfirmToSender(p, noUserKey, coding255, folder);

  const auto& id = p.Odesilatel.ParticipantID;
  char mailbox[frame::kPathSize];
  if (!SenderMailboxFolder(mailbox, id)) return kReceiptFailed;
  std::uint32_t owner = consign::ParticipantNumber(id);
  char base[consign::kBaseNameSize];
  char path[frame::kPathSize];
  if (!consign::FolderFile(path, mailbox, consign::ConsignmentBaseName(base, p), consign::kExtReceipt))
    return kReceiptFailed;
  // No receipt record is no failure; one that cannot be looked at is.
  const int there = frame::FilePresence(path);
  if (there < 0) return kReceiptFailed;
  if (there > 0) {
    if (!MarkReceiptRecord(path, owner, now)) return kReceiptFailed;
    changelog::LogMailboxChange(mailbox, Get32(p, kOffCisloZasilky), changelog::kChangeReceipt, 0);
  }
  // The notice does not depend on a receipt record having been found. It needs the notice bit in
  // the received header and a sender without an S identifier.
  if (!frame::StartsSNotM(id) && (Get16(p, kOffPriznaky) & ZAS_FLAG_NOTICE)) NoticeToSender(p, owner);
  return 0;
}

int SetHeaderBits(std::uint8_t mask, ZAS& r, bool noUserKey, bool coding255, const char* folder) {
  std::uint16_t flags = Get16(r, kOffPriznaky);
  if (flags & mask) return 0;
  Put16(r, kOffPriznaky, flags | mask);
  consign::SetGemCodingKey(noUserKey ? 0 : static_cast<std::int32_t>(frame::Session().UserID));
  std::uint8_t type = coding255 ? codedfile::kTypePlain : codedfile::kTypeScramble;
  frame::Session().CodingType = type;

  char base[consign::kBaseNameSize];
  char path[frame::kPathSize];
  if (!consign::FolderFile(path, folder, consign::ConsignmentBaseName(base, r), consign::kExtHeader))
    return kHeaderNotWritten;
  // The header is replaced in one step, so that a crash or a reader in
  // between finds the old header or the new one, never a cut one. No lock
  // is taken: the caller's record is written whole (nothing is read and
  // merged here), and a lock on the old file would not hold across the
  // rename anyway.
  ZAS image = r;
  Put16(image, kOffPriznaky, Get16(image, kOffPriznaky) & ~ZAS_FLAG_REWRITE);
  ZAS plain = image;
  codedfile::CodeImage(type, RecordBytes(image), sizeof image);
  std::time_t mtime = frame::PackedToTime(Get32(r, kOffVytvoreno));
  if (platform::ReplaceWholeFile(path, &image, sizeof image, mtime) != 0) return kHeaderNotWritten;
  r = plain;
  changelog::LogMailboxChange(folder, Get32(r, kOffCisloZasilky), changelog::kChangeStatusBit, 0);
  SendReceiptConfirmation(r);
  return 0;
}

}  // namespace zv::delivery

