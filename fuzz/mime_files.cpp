// The Internet mail readers on arbitrary bytes: the first byte chooses the
// reader of the rest. 0 a .mfd part list (ParseMfdImage), 1 a .mst part
// tree (LoadMimeTree) and the choice of its HTML body, 2 a header block in
// limit mode, 3 the same block zero-terminated, 4 header lines cut at a
// small length. Every list and tree is freed; nothing may be read or written
// outside the images.
#include <cstdint>
#include <cstring>
#include <vector>

#include "codedfile/ptr_list.h"
#include "mime/header_parser.h"
#include "mime/html_body.h"
#include "mime/mfd_file.h"
#include "mime/mime_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zv::mime;
  if (size < 1 || size > 0xFFF0) return 0;
  const std::uint8_t* body = data + 1;
  std::size_t n = size - 1;
  // A copy of exactly the body's size, so that any read beyond it is seen.
  std::vector<std::uint8_t> image(body, body + n);
  switch (data[0] % 5) {
    case 0: {
      MfdPart* head = nullptr;
      int r = ParseMfdImage(image.data(), image.size(), head);
      if (r != kMfdDone && head) __builtin_trap();
      for (MfdPart* p = head; p; p = p->Next)
        for (HeaderPair* h = p->Headers; h; h = h->Next)
          if (!h->Name || !h->Value) __builtin_trap();
      FreeMfdList(head);
      break;
    }
    case 1: {
      MimePart* root = nullptr;
      std::uint32_t damaged = 0;
      LoadMimeTree(root, image.data(), image.size(), &damaged);
      MimePart* related = nullptr;
      SelectHtmlBody(root, related);
      FindPartByContentId(root, " \"<a@b>\" ", 0);
      FreeMimeTree(root);
      break;
    }
    case 2:
    case 3: {
      bool zero = data[0] % 5 == 3;
      if (zero) image.push_back(0);
      HeaderReader reader;
      InitHeaderReader(reader, static_cast<std::uint16_t>(n));
      reader.ZeroTerminated = zero ? 1 : 0;
      zv::codedfile::PtrList* list = nullptr;
      int status = 0;
      ParseHeaderBlock(reinterpret_cast<const char*>(image.data()), reader, list, status);
      if (list)
        for (std::int32_t i = 0; HeaderAt(*list, i); ++i) {
          HeaderField* f = HeaderAt(*list, i);
          if (!f->Name) __builtin_trap();
          if (f->Value && static_cast<std::int32_t>(std::strlen(f->Value)) != f->ValueLength) __builtin_trap();
        }
      DestroyHeaderList(list);
      break;
    }
    default: {
      HeaderReader reader;
      InitHeaderReader(reader, static_cast<std::uint16_t>(n));
      std::size_t max = n ? body[0] % 16 : 0;
      std::vector<char> line(max + 1);
      const char* block = reinterpret_cast<const char*>(image.data());
      while (ReadHeaderLine(block, line.data(), reader, max))
        if (std::strlen(line.data()) > max) __builtin_trap();
      break;
    }
  }
  return 0;
}
