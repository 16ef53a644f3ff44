// Mailbox listings: the client's saved listings in the support folder, each
// a pair of files of one base name B: B.zas, a ZAS record (coding type 0,
// the user's key) whose RefVytvoreno is the listing's date and whose
// KodovaniDopisu is the coding of B.osc; and B.osc, coded so, beginning:
//   0   1   not examined (length byte)
//   1  32   ListingSignature (site setting "listing.signature")
//  33   9   short string (8): first key
//  42   9   short string (8): second key
//  51   2   unsigned 16-bit value for the caller
// Example: keys "INBOX" and "2A" with value 7 give at 33
//   05 49 4E 42 4F 58 00 00 00  02 32 41 00 00 00 00 00 00  07 00
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zv::delivery {

inline constexpr const char* kListingExt = "osc";
inline constexpr std::size_t kListingSignatureSize = 32;
inline constexpr std::size_t kListingKeyField = 9;

// The 32 characters that open every listing after its length byte: the
// site's setting when it has exactly 32, else the built-in text.
const std::string& ListingSignature();

struct ListingFound {
  std::uint32_t value = 0;   // the listing's 16-bit value
  std::uint32_t date = 0;    // its RefVytvoreno
  std::uint8_t coding = 0;   // its KodovaniDopisu
  std::string name;          // its base name, empty when none was found
};

// Finds the newest valid listing for the keys (short strings compared over
// the length and every letter without regard to case) and deletes the
// files of the older ones, of the same keys. Listings of other keys, and
// .osc files without their .zas, are left alone. True when one was found.
// Leaves the de-coding key of UserID and the last DeCodingType in force.
bool FindListing(const unsigned char* key1, const unsigned char* key2, ListingFound& found);

// Removes every file matching `pattern` (a folder and a file-name mask),
// logging "Mazu using mask %s %d %d" (category 512) after each. 1 when a
// removal failed, else 0.
int DeleteMatching(const char* pattern);

// Removes the files of listing `base` in `folder` (ending with a
// backslash): those named `base` or `base` + "." + anything, the base name
// taken literally (letter case aside), never as a mask. Logged as
// DeleteMatching does. 1 when a removal failed, else 0.
int DeleteListingFiles(const char* folder, const char* base);

// The number of nodes of a list linked by the pointer at byte 17 of each
// node; 0 for a null list.
std::int32_t CountFiles(const void* list);
inline constexpr std::size_t kCountFilesLink = 17;

}  // namespace zv::delivery
