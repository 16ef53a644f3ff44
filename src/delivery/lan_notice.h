// LAN notices: a short text told to a user at once, written into the
// message file of the user's mailbox when this program may deliver
// directly, else left as a notice consignment in the output queue.
//
// Format notes (pkbx.msg in the mailbox folder of the post office folder
// named by the user identifier in eight lower-case hexadecimal digits):
// notices back to back, each a short string of "hh:mm : message" cut to
// 255 characters, written in text mode: every byte 10 (a length byte of 10
// too) is stored as 13 10. No coding. Example: the message "Hi" at 10:15 is
// the 10 characters "10:15 : Hi", stored as 0D 0A 31 30 3A 31 35 20 3A 20
// 48 69.
//
// Writers of one message file are serialised by a lock on its whole range:
// each notice decides from the file's modification time whether it
// appends or starts the file afresh, and two writers deciding together
// would write at the same place. The file is only ever written in place,
// never replaced, so a lock on it holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/times.h"

namespace zv::delivery {

inline constexpr const char* kMessageFileName = "pkbx.msg";
// Lock attempts on the message file, with the library's random pauses.
inline constexpr int kNoticeLockAttempts = 1000;
// Predmet holds 99 characters: a longer message is cut to them.
inline constexpr std::size_t kSubjectMax = 99;

// The time rule: true when a notice written at `now` to a file last changed
// at `changed` is appended, false when the file is started afresh. Same day
// of the month: append when the hour is at most one later (or earlier).
// Another day: append only in the hours 0 and 1.
bool NoticeAppends(const frame::DateTimeParts& now, const frame::DateTimeParts& changed);

// The user's mailbox folder "%s%08lx\" under the post office folder of the
// installed record into `out` (kPathSize bytes); false when none fits.
bool UserMailboxFolder(char* out, std::uint32_t userId);

// Writes the notice into the user's pkbx.msg. 0 when the mailbox folder
// does not exist; 1 otherwise, also when the file cannot be opened or
// locked (the notice is then lost).
int WriteMsgFileNotice(std::uint32_t userId, const char* message);

// Queues a notice consignment for the user: a prepared header with the
// sender "Gkbx" of kind 'G', identifier "00000000", addressed to the user
// identifier (kind 'L'), the message as Predmet (cut to 99), Priznaky
// 0x0084 added. Coding key of number 0, CodingType 0 (left so). 1 queued,
// 0 it could not be written.
int QueueNoticeConsignment(std::uint32_t userId, const char* message);

// WriteMsgFileNotice with direct delivery, else QueueNoticeConsignment.
int SendLanMessage(std::uint32_t userId, const char* message);

}  // namespace zv::delivery
