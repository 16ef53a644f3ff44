// The re-coding copy of a companion file: read with the de-coding set and
// the session's DeCodingType, written with the coding set and CodingType,
// so that a file can move between folders of different coding.
#pragma once

namespace zv::delivery {

inline constexpr int kCopyDone = 0;
inline constexpr int kCopySourceNotOpened = 1;
inline constexpr int kCopyDestinationNotCreated = 2;
inline constexpr int kCopyNoMemory = 3;
inline constexpr int kCopyShortWrite = 4;

// Copies `source` to `destination` (created or truncated). 0, or 1..4
// above (1 also when a read of the source fails); after any failure once
// the destination exists it is removed.
int CopyCodedFile(const char* destination, const char* source);

}  // namespace zv::delivery
