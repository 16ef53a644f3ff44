// The mailbox change log: the last changes made to a mailbox, kept for the
// clients that follow it.
//
// Format notes. Two plain files in the mailbox folder, little-endian:
//   changes.loc  4 bytes: ChangeID of the last record written (empty until
//                the first record); its whole range is also the writers' lock.
//   changes.cha  16-byte records, oldest first, at most 32 (512 bytes):
//                ChangeID u32, DateTime u32 (packed DOS), MessageID u32,
//                Change u16, Extra u16.
// Example record: ChangeID 8, DateTime 0x2B8C6A21, MessageID 0x0012AB34,
// change 16 is
//   08 00 00 00  21 6A 8C 2B  34 AB 12 00  10 00  00 00
#pragma once

#include <cstdint>

namespace zv::changelog {

inline constexpr const char* kIndexFileName = "changes.loc";
inline constexpr const char* kRecordFileName = "changes.cha";
inline constexpr std::uint32_t kRecordSize = 16;
inline constexpr std::uint32_t kMaxRecords = 32;
inline constexpr int kAttempts = 1000;

// Change codes the library writes itself.
inline constexpr std::uint16_t kChangeReceipt = 16;
inline constexpr std::uint16_t kChangeStatusBit = 4;

// Results of OpenChangeIndex and LogMailboxChange.
inline constexpr int kDone = 0;
inline constexpr int kIndexNotCreated = 1;
inline constexpr int kNewIndexNotLocked = 2;
inline constexpr int kIndexNotOpened = 3;
inline constexpr int kIndexNotLocked = 4;
inline constexpr int kRecordsNotOpened = 5;
inline constexpr int kRecordsNotRead = 6;
inline constexpr int kRecordsNotWritten = 7;

struct ChangeRecord {
  std::uint32_t ChangeID;
  std::uint32_t DateTime;
  std::uint32_t MessageID;
  std::uint16_t Change;
  std::uint16_t Extra;
};

void EncodeRecord(std::uint8_t* out, const ChangeRecord& r);   // 16 bytes
ChangeRecord DecodeRecord(const std::uint8_t* in);

// Opens changes.loc at `path` (creating it when missing) and locks its whole
// range; `handle` receives the locked handle and `last` the last ChangeID (0
// for a new or empty index). Gives up after 1000 attempts at opening and
// locking together. 0, or 1..4 as listed above, with the line of the result.
int OpenChangeIndex(const char* path, int& handle, std::uint32_t& last);

// Appends a record (ChangeID = last + 1, the time of the moment, the given
// messageID, change and extra) to the change log in `folder`, keeping the
// last 32 records, and stores the new ChangeID in changes.loc. 0, or 1..7;
// 7 also when changes.loc cannot be written, the record file then put back
// to the records the index names. An index that cannot be read takes an
// attempt (3 when none is left).
int LogMailboxChange(const char* folder, std::uint32_t messageID, std::uint16_t change,
                     std::uint16_t extra);

}  // namespace zv::changelog
