// Header blocks of Internet message parts: the text of "Name: value" lines,
// folded onto continuation lines that begin with a blank or a tab and ended
// by an empty line, held in memory. ParseHeaderBlock turns such a block into
// an ordered list of header fields with the continuation lines unfolded.
//
// Format notes
//   A block is lines ended by CR LF, LF or CR alone; an empty line ends it.
//   A field line is a name (bytes 0x21..0x7E other than ':'), optional
//   blanks, ':' and the value; the value loses its leading blanks and tabs.
//   A continuation line is appended to the previous value as it stands,
//   leading blank included (the line end alone is removed); a field line
//   with an empty value takes its value from the continuations that follow
//   it and is dropped when none does. A byte 8 (backspace) deletes itself
//   and the character before it.
//   Example, 27 bytes:
//     53 75 62 6A 65 63 74 3A 20 48 65 6C 6C 6F 0D 0A   "Subject: Hello" CR LF
//     20 20 77 6F 72 6C 64 0D 0A 0D 0A                 "  world" CR LF CR LF
//   gives one field, name "Subject", value "Hello  world" (12 characters).
#pragma once

#include <cstddef>
#include <cstdint>

#include "codedfile/ptr_list.h"

namespace zv::mime {

// A cursor over a block in memory. In limit mode (ZeroTerminated 0) the
// block is the first Limit bytes; otherwise it ends at its first zero byte,
// which the caller guarantees to be there.
struct HeaderReader {
  std::uint32_t Limit = 0;          // bytes in the block
  std::uint8_t ZeroTerminated = 0;  // 0: ends at Limit; else at the first zero byte
  std::uint32_t Position = 0;       // index of the next byte
};

// One parsed field; items of the header list. Name and Value are TracedAlloc
// blocks; Value is null while it is empty.
struct HeaderField {
  char* Name;
  char* Value;
  std::int32_t ValueLength;
};

inline constexpr std::size_t kHeaderLineMax = 8192;  // characters kept of one line
inline constexpr std::size_t kHeaderNameMax = 255;   // characters kept of a name
inline constexpr int kHeaderStatusDone = 0;          // ended by the empty line
inline constexpr int kHeaderStatusNoEnd = 28;        // the data ran out first
inline constexpr int kHeaderStatusNoMemory = 4;      // a field could not be stored

// The field that holds continuation lines met before any field.
inline constexpr const char* kDummyName = "X-Dummy";
inline constexpr const char* kDummyValue = "Dummy header to account for the following continuation line:";

// Sets the reader to limit mode at position 0 over `length` bytes; returns it.
HeaderReader& InitHeaderReader(HeaderReader& reader, std::uint16_t length);

// Delivers the next byte of the block and advances; false at the end (in
// zero-terminated mode the reader then stays on the terminator).
bool NextChar(const char* block, char& ch, HeaderReader& reader);

// Reads one line into `line` (room for max_length + 1 bytes) without its line
// end: at most max_length characters are kept, the rest of the line is
// dropped; a LF right after a CR belongs to the line end. Backspaces are then
// applied. False only when no byte at all was left.
bool ReadHeaderLine(const char* block, char* line, HeaderReader& reader, std::size_t max_length);

// Parses lines from the reader's position until the empty line. `list` is
// null when no field was found, else a header list (free it with
// DestroyHeaderList). `status`: kHeaderStatusDone, kHeaderStatusNoEnd (the
// fields found are kept), or kHeaderStatusNoMemory (parsing stopped; the
// fields stored so far are kept).
void ParseHeaderBlock(const char* block, HeaderReader& reader, codedfile::PtrList*& list, int& status);

// Adds one line (no line end) to the list, which is created on first use.
// Returns 1 for the empty line that ends a block, 0 otherwise (also for a
// line that is skipped; one without a colon after its name is logged), -1
// when memory ran out. A field line with an empty value is held as the last
// field, without value, for the continuations that may follow; any other
// line removes it again when none came.
int ParseHeaderLine(const char* line, codedfile::PtrList*& list);

// Appends `text` to the field's value (nothing for an empty text). False,
// with the field unchanged, when memory ran out.
bool AppendToHeaderValue(HeaderField& field, const char* text);

// The field at `index` of a header list, or null.
HeaderField* HeaderAt(codedfile::PtrList& list, std::int32_t index);

// Releases every field, the list and its record; `list` is null afterwards.
void DestroyHeaderList(codedfile::PtrList*& list);

}  // namespace zv::mime
