// Queue directories: the folder that holds a consignment, by message type
// and, in the output queue, by the addressee, and how that folder's files
// are coded.
//
// Folders under the gateway path G (the gateway folder of the extended GEM
// record), each name followed by one backslash:
//   G\prackom\             work queue (message type 5)
//   G\nezaraz\             unsorted (message type 1)
//   G\vystupni\            output queue; one subfolder per gateway, named
//                          by the queue name of the addressee's kind (fax,
//                          internet, mhs, zmodem) or by its post office,
//                          matched as name + ".*"
//   G\vystupni\odstaven\   parked consignments (Priznaky 0x4000, type 6)
#pragma once

#include <cstddef>
#include <cstdint>

#include "zvkbx/consign.h"

namespace zv::consign {

inline constexpr int kTypeNotAccepted = 118;
// Message types.
inline constexpr std::uint8_t kTypeSupport = 0;
inline constexpr std::uint8_t kTypeUnsorted = 1;
inline constexpr std::uint8_t kTypeCallerFolder = 2;
inline constexpr std::uint8_t kTypeOutputQueue = 4;
inline constexpr std::uint8_t kTypeWorkQueue = 5;
inline constexpr std::uint8_t kTypeParked = 6;
// Offset of the folder short string in the caller's queue record (type 2).
inline constexpr std::size_t kQueueRecordFolder = 82;
// A gateway name: at most 11 characters and a terminator.
inline constexpr std::size_t kGatewayNameSize = 12;

inline constexpr const char* kWorkQueueName = "prackom";
inline constexpr const char* kOutputQueueName = "vystupni";
inline constexpr const char* kParkedName = "odstaven";
inline constexpr const char* kUnsortedName = "nezaraz";

// The folder of message `type` into `folder` (kPathSize bytes, empty when
// the consignment lies nowhere), and its coding: `commonKey` 1 when keys are
// built with number 0 instead of the session UserID, `plain` 1 when files
// are stored plain. `zas` may be null except for type 4; `queueRecord` is
// read for type 2 only. 0, or 118 for a type not accepted (3, 7 and above;
// 4 without a header; 2 without a queue record). Trace lines of category 4.
int GetAdrByMessageType(char* folder, std::uint8_t& commonKey, std::uint8_t& plain, std::uint8_t type,
                        const ZAS* zas, const void* queueRecord);

// The folder of the output queue that holds the header of `zas` into
// `folder` (kPathSize bytes), or empty when none does. Trace lines
// "* GetDirectoryOfMessageInQueue ..." of category 4.
void GetDirectoryOfMessageInQueue(char* folder, const ZAS& zas);

// How the output queue was searched, for the administrator's tool.
struct QueueTrail {
  int step = 0;              // the N of the "out N" line: 2 parked, 5 the queue itself or
                             // nowhere, 6 the named subfolder, 3 after the defaults or a
                             // stand-in, 4 any subfolder
  char subfolder[64] = {};   // the subfolder name taken by the addressee's kind
  bool fromGem = false;      // the name came from a GEM field or the post office
  char alias[kGatewayNameSize] = {};  // the gateway the name stands for, when looked up
};
// GetDirectoryOfMessageInQueue, also telling how it went.
void LocateInOutputQueue(char* folder, const ZAS& zas, QueueTrail& trail);

// Searches `queueFolder` (ending with a backslash) for subfolders named
// `pattern` + ".*" and gives in `found` (kPathSize bytes) the name of the
// first one that holds the consignment's header. 1 found, 0 not.
int FindQueueSubfolder(const char* queueFolder, const char* pattern, char* found, const ZAS& zas);

// Follows gateway descriptions that stand for other gateways (kind 4) from
// `name` to the gateway they end in; `out` (kGatewayNameSize bytes)
// receives its name, or empty when a description is missing, the chain
// returns to a gateway already visited, or a name is no gateway name (more
// than 11 characters, or a path separator, drive colon or "..").
void ResolveGatewayAlias(char* out, const char* name);

// True when `name` may stand as one folder or file name inside a queue
// folder: not empty, no backslash, slash or colon, no "..".
bool IsPlainFolderName(const char* name);

}  // namespace zv::consign
