/*
 * Delivers a one-line text to a user by one of two routes, chosen anew at each send from the
 * configured direct delivery setting. The direct route finds the user's mailbox folder, locks the
 * message file in it and puts the text at the end or the start, depending on when the file last
 * changed. The other route puts the text in the subject of a consignment header and places that in
 * the output queue. Neither route falls back to the other when it fails.
 */
#include "delivery/lan_notice.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "codedfile/coded_file.h"
#include "config/ext_gem.h"
#include "config/folders.h"
#include "config/gem_record.h"
#include "consign/zas_file.h"
#include "delivery/letter_info.h"
#include "delivery/queue_writer.h"
#include "delivery/zas_fields.h"
#include "frame/paths.h"
#include "frame/session.h"
#include "frame/short_string.h"
#include "frame/strings.h"
#include "frame/traced_io.h"
#include "frame/wait_lock.h"
#include "platform/platform.h"

namespace zv::delivery {
namespace {

constexpr std::uint16_t kNoticeFlags = 0x0084;

// Locks the whole message file, attempt after attempt with the library's
// random pauses between them. False when the attempts run out.
bool LockMessageFile(const char* path, int h) {
  for (int budget = kNoticeLockAttempts;;) {
    if (frame::LockRegion(path, h, 0, frame::kLockToTheEnd)) return true;
    if (!frame::NextAttempt(budget)) return false;
  }
}

}  // namespace

// The minutes play no part in the same-day test: a file changed at 10:00 still takes an append at
// 11:59, while one changed at 10:59 is started afresh at 12:00.
bool NoticeAppends(const frame::DateTimeParts& now, const frame::DateTimeParts& changed) {
  if (now.day == changed.day) return now.hour - changed.hour <= 1;
  return now.hour == 0 || now.hour == 1;
}

// `out` is emptied first and again when the text is cut, so a caller never sees half a path. The
// format has no separator between the office folder and the digits, so the office text must
// already end in one. User 0x12AB gives "000012ab\".
bool UserMailboxFolder(char* out, std::uint32_t userId) {
  out[0] = '\0';
  const std::uint8_t* ext = frame::Session().extGEM;
  if (!ext) return false;
  char office[frame::kPathSize];
  frame::CopyText(office, config::FolderText(ext, config::Folder::kPostOffice).c_str());
  config::NormalizeFolder(office);
  int n = std::snprintf(out, frame::kPathSize, "%s%08lx%c", office, static_cast<unsigned long>(userId), '\\');
  if (n < 0 || static_cast<std::size_t>(n) >= frame::kPathSize) {
    out[0] = '\0';
    return false;
  }
  return true;
}

int WriteMsgFileNotice(std::uint32_t userId, const char* message) {
  char folder[frame::kPathSize];
  if (!UserMailboxFolder(folder, userId) || !frame::DirExists(folder)) return 0;
  char path[frame::kPathSize];
  if (!consign::FolderFile(path, folder, kMessageFileName, "")) return 0;
  // Opened without truncation, because whether the old notices stay is decided only after the lock
  // is held.
  int h = frame::TracedOpen(path, platform::kOpenReadWrite | platform::kOpenCreate | platform::kOpenText);
  if (h < 0) return 1;
  if (!LockMessageFile(path, h)) {
    frame::TracedClose(h);
    return 1;
  }
  // The file's time is read under the lock: the writer before us may just
  // have changed it.
  frame::DateTimeParts now, changed;
  frame::NowParts(now);
  frame::PackedDateTime f;
  if (frame::FileTime(path, f) == 0)
    frame::UnpackParts(changed, f);
  else
    changed = now;
  // A notice that cannot be written whole is cut off again: a part of one
  // would make the notices after it unreadable. A file whose end cannot be
  // found is left alone.
  std::int64_t start = NoticeAppends(now, changed) ? platform::Seek(h, 0, platform::kSeekEnd) : 0;
  // Tell gives the end rather than start + length, since text mode can store more bytes than were
  // handed over: "10:15 : Hi" passes 11 bytes, but its length byte 10 grows to two, so 12 are
  // stored. Cutting at that end also drops old notices left behind a fresh start. After a failed
  // write the cut goes back to `start`, which is 0 for a fresh file.
  if (start >= 0) {
    char hm[8];
    std::string text = std::string(frame::HoursMinutes(hm, now)) + " : " + message;
    unsigned char notice[256];
    frame::strC2Pascal(notice, text.c_str());
    const int length = notice[0] + 1;
    std::int64_t end = platform::Write(h, notice, static_cast<std::uint32_t>(length)) == length ? platform::Tell(h) : -1;
    platform::ChangeSize(h, end >= 0 ? end : start);
  }
  frame::UnlockRegion(path, h, 0, frame::kLockToTheEnd);
  frame::TracedClose(h);
  return 1;
}

int QueueNoticeConsignment(std::uint32_t userId, const char* message) {
  ZAS zas;
  PrepareHeader(zas, false, false);
  // These lines replace the name, kind and identifier that PrepareHeader took from the session;
  // the phone number and post office name it filled in stay.
  PutShortField(zas.Odesilatel.Name, "Gkbx");
  zas.Odesilatel.DruhUcastnika = 'G';
  char id[16];
  PutShortField(zas.Odesilatel.ParticipantID, frame::NumberToHex8(id, 0));
  frame::NumberToHex8(id, userId);
  PutShortField(zas.Adresat.Name, id);
  PutShortField(zas.Adresat.ParticipantID, id);
  zas.Adresat.DruhUcastnika = 'L';
  PutShortField(zas.Predmet, std::string_view(message).substr(0, kSubjectMax));
  SetFlags(zas, kNoticeFlags);

  consign::SetGemCodingKey(0);
  frame::Session().CodingType = codedfile::kTypeScramble;
  QueuedConsignment q;
  if (!BeginQueuedConsignment(q)) return 0;
  // The placing call reports success as 0, while this method's callers expect 1 for queued.
  return PlaceQueuedConsignment(q, zas, true) == 0 ? 1 : 0;
}

int SendLanMessage(std::uint32_t userId, const char* message) {
  return config::DirectDelivery() == 1 ? WriteMsgFileNotice(userId, message)
                                       : QueueNoticeConsignment(userId, message);
}

}  // namespace zv::delivery
