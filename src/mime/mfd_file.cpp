/*
 * Turns an .mfd part list into a linked list whose texts and header pairs are its own copies.
 * ReadMfdFile fetches the whole image, and ParseMfdImage then runs one bounds-checked cursor over
 * it, record after record. A record or header pair is linked in before its texts are filled, so
 * FreeMfdList can release whatever a failure leaves half built. One failing record discards the
 * entire list, including the records read before it.
 */
#include "mime/mfd_file.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "codedfile/ptr_list.h"
#include "frame/byte_order.h"
#include "frame/traced_io.h"
#include "mime/coded_image.h"
#include "mime/header_parser.h"

namespace zv::mime {
namespace {

// Reading position in an image; every take checks what remains.
struct Cursor {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;

  std::size_t Left() const { return size - at; }
  bool Take(std::size_t n, const std::uint8_t*& p) {
    // Comparing n with what remains, rather than testing at + n, cannot wrap. A refused take moves
    // nothing, so at never passes size.
    if (n > Left()) return false;
    p = data + at;
    at += n;
    return true;
  }
  bool Take16(std::uint16_t& v) {
    const std::uint8_t* p;
    if (!Take(2, p)) return false;
    v = frame::GetLE16(p);
    return true;
  }
  bool Take32(std::int32_t& v) {
    const std::uint8_t* p;
    if (!Take(4, p)) return false;
    v = static_cast<std::int32_t>(frame::GetLE32(p));
    return true;
  }
};

// A zero byte inside the source is copied too and ends the text early for string functions. The
// caller owns the result; null means out of memory.
char* CopyAsText(const char* p, std::size_t n) {
  auto* text = static_cast<char*>(frame::TracedAlloc(n + 1));
  if (!text) return nullptr;
  if (n) std::memcpy(text, p, n);
  text[n] = '\0';
  return text;
}

// Reads one length-prefixed text into `out`; kMfdDone, kMfdDamaged (cut, or
// empty when `required`) or kMfdNoMemory.
int TakeText(Cursor& in, bool required, char*& out) {
  std::uint16_t len;
  const std::uint8_t* p;
  if (!in.Take16(len) || (required && len == 0) || !in.Take(len, p)) return kMfdDamaged;
  out = CopyAsText(reinterpret_cast<const char*>(p), len);
  return out ? kMfdDone : kMfdNoMemory;
}

// Turns the parsed fields of a header block into the part's pairs.
int AddHeaderPairs(const char* block, std::uint16_t len, MfdPart& part) {
  HeaderReader reader;
  InitHeaderReader(reader, len);
  codedfile::PtrList* fields = nullptr;
  int status;
  ParseHeaderBlock(block, reader, fields, status);
  // Only running out of memory fails here; with any other status the fields delivered are still
  // taken.
  int result = status == kHeaderStatusNoMemory ? kMfdNoMemory : kMfdDone;
  HeaderPair** tail = &part.Headers;
  for (std::int32_t i = 0; fields && i < fields->Count && result == kMfdDone; ++i) {
    HeaderField* field = HeaderAt(*fields, i);
    auto* pair = static_cast<HeaderPair*>(frame::TracedAlloc(sizeof(HeaderPair)));
    if (!pair) {
      result = kMfdNoMemory;
      break;
    }
    *pair = HeaderPair{nullptr, nullptr, nullptr};
    *tail = pair;
    tail = &pair->Next;
    pair->Name = frame::TracedStrDup(field->Name);
    // Copied by length. A field without a value gets an empty text, so a null afterwards can only
    // mean a failed allocation.
    pair->Value = field->Value ? CopyAsText(field->Value, static_cast<std::size_t>(field->ValueLength))
                               : CopyAsText("", 0);
    if (!pair->Name || !pair->Value) result = kMfdNoMemory;
  }
  // The pairs hold copies, so the parsed list is destroyed on success and failure alike.
  DestroyHeaderList(fields);
  return result;
}

// The smallest record that passes has 21 bytes: 4 leading, 3 for a one-byte first text, 6 for
// three empty texts, 2 + 2 for two empty blocks and 4 for the number. On failure the part stays
// partly filled for the caller to free.
int ParseRecord(Cursor& in, MfdPart& part) {
  if (!in.Take32(part.Leading)) return kMfdDamaged;
  for (int k = 0; k < 4; ++k) {
    int r = TakeText(in, k == 0, part.Texts[k]);
    if (r != kMfdDone) return r;
  }
  std::uint16_t len;
  const std::uint8_t* p;
  if (!in.Take16(len) || !in.Take(len, p)) return kMfdDamaged;
  if (len) {
    int r = AddHeaderPairs(reinterpret_cast<const char*>(p), len, part);
    if (r != kMfdDone) return r;
  }
  // The bytes are dropped, but they must be present in full because the attachment number is found
  // only after them.
  if (!in.Take16(len) || !in.Take(len, p)) return kMfdDamaged;
  if (!in.Take32(part.AttachmentNo)) return kMfdDamaged;
  return kMfdDone;
}

}  // namespace

void FreeHeaderPairs(HeaderPair* pair) {
  while (pair) {
    HeaderPair* next = pair->Next;
    if (pair->Name) frame::TracedFree(pair->Name);
    if (pair->Value) frame::TracedFree(pair->Value);
    frame::TracedFree(pair);
    pair = next;
  }
}

void FreeMfdList(MfdPart*& head) {
  while (head) {
    MfdPart* next = head->Next;
    for (char* text : head->Texts)
      if (text) frame::TracedFree(text);
    FreeHeaderPairs(head->Headers);
    frame::TracedFree(head);
    head = next;
  }
}

int ParseMfdImage(const std::uint8_t* data, std::size_t size, MfdPart*& head) {
  head = nullptr;
  Cursor in{data, size};
  MfdPart** tail = &head;
  int result = kMfdDone;
  // A record starts wherever bytes remain; 1 to 3 bytes left over are a
  // record cut inside its leading value.
  while (in.Left() > 0) {
    auto* part = static_cast<MfdPart*>(frame::TracedAlloc(sizeof(MfdPart)));
    if (!part) {
      result = kMfdNoMemory;
      break;
    }
    *part = MfdPart{};
    *tail = part;
    tail = &part->Next;
    result = ParseRecord(in, *part);
    if (result != kMfdDone) break;
  }
  if (result != kMfdDone) FreeMfdList(head);
  return result;
}

int ReadMfdFile(const char* base, MfdPart*& head) {
  head = nullptr;
  std::vector<std::uint8_t> image;
  int r;
  try {
    std::string path = std::string(base) + "mfd";
    r = ReadCodedImage(path.c_str(), image);
  } catch (const std::bad_alloc&) {
    return kMfdNoMemory;
  }
  switch (r) {
    // The list keeps no pointer into the image, so the vector may go away on return.
    case kImageRead: return ParseMfdImage(image.data(), image.size(), head);
    case kImageMissing: return kMfdDone;
    case kImageNoMemory: return kMfdNoMemory;
    default: return kMfdUnreadable;
  }
}

}  // namespace zv::mime
