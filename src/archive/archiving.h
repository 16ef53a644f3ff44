// Archiving a consignment: its files become members of the volume of its
// day (archive_volume.h), each imploded when a trial on its first 2048
// bytes saves enough, else stored; the header member comes last.
#pragma once

#include <cstdint>

#include "mime/mime_tree.h"
#include "zvkbx/archive.h"
#include "zvkbx/consign.h"

namespace zv::archive {

// Results of ArchiveConsignment.
inline constexpr int kArchiveDone = 0;
inline constexpr int kArchiveNoHeader = 1;     // base + ".zas" does not exist
inline constexpr int kArchiveNoPart = 2;       // no usable part of the day up to 'Z'
inline constexpr int kArchiveOpenFailed = 3;   // the volume cannot be opened
inline constexpr int kArchiveMemberFailed = 4; // a member could not be written whole; the consignment rolled back
inline constexpr int kArchiveNoWorkArea = -1;

// Results of the appends.
inline constexpr int kMemberDone = 0;
inline constexpr int kMemberUnreadable = 10;   // the file does not exist or cannot be opened or read
inline constexpr int kMemberShort = -6;        // a header, content or index write fell short

// Size limits of the attached files for AttachMode 3 and 4.
inline constexpr std::uint32_t kAttachLimitSmall = 102400;
inline constexpr std::uint32_t kAttachLimitLarge = 1048576;

inline constexpr std::uint16_t kFlagLetterGroup = 0x0020;
inline constexpr std::uint16_t kFlagAttachments = 0x0040;

// Archives the consignment (arguments as zvZaArchivujZasilku, texts
// zero-terminated, `letterFile` may be null). Results above.
int ArchiveConsignment(ZAS& record, const char* base, std::uint16_t letterMode, std::uint16_t attachMode,
                       bool senderCopies, const char* letterFile, bool useComposedLetter,
                       const ArchiveAttachNode* attachList);

// Appends the file `path` to the open volume as member `memberName` (up to
// 12 characters, upper-cased here), read with the session's DeCodingType
// and de-coding set. kMemberDone, kMemberUnreadable, kMemberShort; on
// failure nothing of the member stays in the volume.
int AppendFileMember(const char* path, const char* memberName);
// Appends the header record as a stored member "%08lX.ZAS" of its
// identifier, then its name entry and its identifier entry.
int AppendHeaderMember(const ZAS& record);
// Appends the attached files of `part`, its following siblings and the
// children of multipart parts, depth first; a missing file ends its chain.
// 0, or the first non-zero result of AppendFileMember.
int ArchivePartTree(const mime::MimePart* part, const char* base, const ZAS& record);

// The wait between attempts on a busy volume, 1000 ms; tests shorten it.
void SetArchiveWaitMs(std::uint32_t ms);
std::uint32_t ArchiveWaitMs();

}  // namespace zv::archive
