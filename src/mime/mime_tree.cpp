/*
 * Unpacks a serialized object store into a tree of parts that owns all its texts and headers.
 * LoadMimeTree locates the object table, sets the budget and starts Chain at object 1; Chain walks
 * siblings in a loop and recurses for children, fetching fixed-size images through Image and
 * strings through Text. The Loader's claim marks, budget and damage count are shared by the whole
 * walk, so what is read early affects what later references may still use. A bad reference is
 * counted and left out while the rest is kept.
 */
#include "mime/mime_tree.h"

#include <cstring>
#include <new>
#include <vector>

#include "frame/byte_order.h"
#include "frame/traced_io.h"

namespace zv::mime {
namespace {

// For an image of 126 bytes the budget is 126 * 16 + 65536 = 67552. A lone part with the texts
// TEXT and HTML spends 84 + 5 + 5 = 94 of it.
constexpr std::size_t kBudgetFactor = 16;
constexpr std::size_t kBudgetSlack = 65536;

struct Loader {
  const std::uint8_t* image = nullptr;
  std::size_t size = 0;
  std::uint32_t count = 0;         // objects in the table
  std::size_t table = 0;           // offset of the table
  // Indexed by object number - 1. Texts are not marked, so several fields may name the same text
  // object and each gets its own copy, charged to the budget each time.
  std::vector<std::uint8_t> used;  // part and pair objects already unpacked
  std::size_t budget = 0;          // image-layout bytes still allowed
  std::uint32_t damaged = 0;

  // The bytes of object `number`; false (and counted) when it cannot be read.
  bool Object(std::uint32_t number, const std::uint8_t*& p, std::uint32_t& len) {
    if (number == 0 || number > count) return Damaged();
    const std::uint8_t* entry = image + table + static_cast<std::size_t>(number - 1) * kMstEntrySize;
    std::uint32_t offset = frame::GetLE32(entry);
    len = frame::GetLE32(entry + 4);
    // The offset is tested first so that size - offset cannot wrap. An object of length 0 passes
    // here.
    if (offset > size || len > size - offset) return Damaged();
    p = image + offset;
    return true;
  }

  // Returns false so that a failing check can count and report in one expression.
  bool Damaged() {
    ++damaged;
    return false;
  }

  bool Spend(std::size_t n) {
    if (n > budget) return Damaged();
    budget -= n;
    return true;
  }

  // A part or pair object may be unpacked once; a second use is a shared or
  // cyclic reference.
  bool Claim(std::uint32_t number) {
    if (number == 0 || number > count || used[number - 1]) return Damaged();
    used[number - 1] = 1;
    return true;
  }

  // A copy of an object of the given kind's image, zero-padded to `n` bytes.
  bool Image(std::uint32_t number, std::uint8_t* out, std::size_t n) {
    const std::uint8_t* p;
    std::uint32_t len;
    // The charge is the full n even when the stored image is shorter and gets padded.
    if (!Object(number, p, len) || !Claim(number) || !Spend(n)) return false;
    std::memset(out, 0, n);
    std::memcpy(out, p, len < n ? len : n);
    return true;
  }

  char* Text(const std::uint8_t* field) {
    std::uint32_t number = frame::GetLE32(field);
    if (number == 0) return nullptr;
    const std::uint8_t* p;
    std::uint32_t len;
    if (!Object(number, p, len)) return nullptr;
    // A zero-length object fails here as well. Bytes after the first zero are neither copied nor
    // charged.
    const void* end = std::memchr(p, 0, len);
    if (!end) {
      Damaged();
      return nullptr;
    }
    std::size_t n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - p) + 1;
    if (!Spend(n)) return nullptr;
    auto* text = static_cast<char*>(frame::TracedAlloc(n));
    if (text) std::memcpy(text, p, n);
    return text;
  }

  HeaderPair* Pairs(std::uint32_t number) {
    HeaderPair* first = nullptr;
    HeaderPair** tail = &first;
    while (number != 0) {
      std::uint8_t img[kPairImageSize];
      // An unreadable pair ends the chain but keeps the pairs before it. A next number leading
      // back into the chain stops here too, since that pair is already claimed.
      if (!Image(number, img, sizeof img)) break;
      auto* pair = static_cast<HeaderPair*>(frame::TracedAlloc(sizeof(HeaderPair)));
      if (!pair) break;
      *pair = HeaderPair{Text(img + kPairName), Text(img + kPairValue), nullptr};
      *tail = pair;
      tail = &pair->Next;
      number = frame::GetLE32(img + kPairNext);
    }
    return first;
  }

  // Unpacks the part `number` and its following siblings, children first.
  MimePart* Chain(std::uint32_t number, MimePart* parent, int depth) {
    // The root enters at depth 1, so level 100 is still unpacked. A chain at level 101 is dropped
    // whole and counted once, however many siblings it has.
    if (depth > kMaxPartDepth) {
      Damaged();
      return nullptr;
    }
    MimePart* first = nullptr;
    MimePart** tail = &first;
    while (number != 0) {
      std::uint8_t img[kPartImageSize];
      if (!Image(number, img, sizeof img)) break;
      auto* part = static_cast<MimePart*>(frame::TracedAlloc(sizeof(MimePart)));
      if (!part) break;
      *part = MimePart{};
      std::memcpy(part->Head, img + kPartHead, sizeof part->Head);
      part->Type = Text(img + kPartType);
      part->Subtype = Text(img + kPartSubtype);
      part->TypeParam = Text(img + kPartTypeParam);
      part->StartParam = Text(img + kPartStartParam);
      part->ContentId = Text(img + kPartContentId);
      part->Text36 = Text(img + kPartText36);
      part->Text40 = Text(img + kPartText40);
      part->Text48 = Text(img + kPartText48);
      part->Text52 = Text(img + kPartText52);
      // This runs before the children are unpacked, so a pair that both this part and a descendant
      // refer to stays with this part.
      part->Headers = Pairs(frame::GetLE32(img + kPartHeaders));
      part->StorageCode = static_cast<std::int32_t>(frame::GetLE32(img + kPartStorageCode));
      part->AttachmentNo = static_cast<std::int32_t>(frame::GetLE32(img + kPartAttachmentNo));
      std::memcpy(part->Tail, img + kPartTail, sizeof part->Tail);
      part->Parent = parent;
      *tail = part;
      tail = &part->NextSibling;
      // Only children recurse, so stack use grows with nesting and not with the number of
      // siblings. A child chain that fails leaves this part and its later siblings in place.
      if (std::uint32_t child = frame::GetLE32(img + kPartFirstChild))
        part->FirstChild = Chain(child, part, depth + 1);
      number = frame::GetLE32(img + kPartNextSibling);
    }
    return first;
  }
};

void FreeText(char* text) {
  if (text) frame::TracedFree(text);
}

}  // namespace

int LoadMimeTree(MimePart*& root, const std::uint8_t* image, std::size_t size, std::uint32_t* damaged) {
  root = nullptr;
  if (damaged) *damaged = 0;
  if (!image) return 1;
  Loader loader;
  loader.image = image;
  loader.size = size;
  // The table offset field ends at byte 8; a shorter image counts as one damage and gives no root.
  if (size < kMstTableOffset + 4) {
    loader.Damaged();
  } else {
    loader.table = frame::GetLE32(image + kMstTableOffset);
    if (loader.table > size) {
      loader.Damaged();
    } else {
      // With T = 102 in 126 bytes, 24 / 8 gives 3 objects; a remainder under 8 bytes is ignored.
      // If no entry fits, object 1 is out of range and the root stays null.
      std::size_t entries = (size - loader.table) / kMstEntrySize;
      // Object numbers are 32-bit, so entries past that range could not be referenced anyway.
      loader.count = entries > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(entries);
      // Guard the multiplication: the budget saturates instead of wrapping.
      loader.budget =
          size > (SIZE_MAX - kBudgetSlack) / kBudgetFactor ? SIZE_MAX : size * kBudgetFactor + kBudgetSlack;
      try {
        loader.used.assign(loader.count, 0);
        root = loader.Chain(1, nullptr, 1);
      } catch (const std::bad_alloc&) {
        FreeMimeTree(root);
        root = nullptr;
        loader.Damaged();
      }
    }
  }
  if (damaged) *damaged = loader.damaged;
  return 1;
}

// Siblings are freed in the loop and children by recursion, so the depth limit on loading also
// bounds the recursion here. The pointer is passed by value: the caller's own copy is not cleared.
// Null is accepted.
void FreeMimeTree(MimePart* part) {
  while (part) {
    MimePart* next = part->NextSibling;
    for (char* text : {part->Type, part->Subtype, part->TypeParam, part->StartParam, part->ContentId,
                       part->Text36, part->Text40, part->Text48, part->Text52})
      FreeText(text);
    FreeHeaderPairs(part->Headers);
    FreeMimeTree(part->FirstChild);
    frame::TracedFree(part);
    part = next;
  }
}

}  // namespace zv::mime
