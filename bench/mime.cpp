// Header block parsing, part list reading and part tree loading with the
// HTML body choice, on inputs the size of real Internet mail.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mime/header_parser.h"
#include "mime/html_body.h"
#include "mime/mfd_file.h"
#include "mime/mime_tree.h"

namespace {

// Builds synthetic mail data in memory and times the parsers on it. The number helpers give
// little-endian byte strings, from which the part list and part tree images are joined. Inputs are
// made before the timing loop; inside it a result is parsed, kept from being optimized away and
// freed, so the figures include the freeing. Throughput counts the input bytes of each pass.
std::string Le16(std::uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; }
// The low half goes first: 0x00010002 becomes the bytes 02 00 01 00.
std::string Le32(std::uint32_t v) {
  return Le16(static_cast<std::uint16_t>(v)) + Le16(static_cast<std::uint16_t>(v >> 16));
}

// About 4 KiB: a dozen Received lines, folded parameters, the usual rest.
std::string HeaderBlock() {
  std::string b;
  for (int i = 0; i < 12; ++i)
    b += "Received: from relay" + std::to_string(i) + ".example.net (relay.example.net [192.0.2." +
         std::to_string(i) + "])\r\n\tby mx.example.cz with ESMTPS id 4Fx" + std::to_string(i) +
         "\r\n\tfor <jan@example.cz>; Tue, 22 Dec 2026 18:00:00 +0100\r\n";
  b += "From: \"Novak, Jan\" <jan@example.cz>\r\nTo: board@example.cz\r\nSubject: Quarterly report\r\n"
       " for the board\r\nMIME-Version: 1.0\r\nContent-Type: "
       "multipart/related;\r\n\tboundary=\"----=_Part_1\";"
       "\r\n\ttype=\"text/html\"; start=\"<b@x>\"\r\n\r\n";
  return b;
}

void BM_ParseHeaderBlock(benchmark::State& state) {
  std::string block = HeaderBlock();
  for (auto _ : state) {
    zv::mime::HeaderReader reader;
    // The length is handed over as 16 bits, so the block must stay below 65536 bytes.
    zv::mime::InitHeaderReader(reader, static_cast<std::uint16_t>(block.size()));
    zv::codedfile::PtrList* list = nullptr;
    int status;
    zv::mime::ParseHeaderBlock(block.data(), reader, list, status);
    benchmark::DoNotOptimize(list);
    zv::mime::DestroyHeaderList(list);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_ParseHeaderBlock);

// A part list of `parts` records, each with a 400-byte header block.
void BM_ParseMfdImage(benchmark::State& state) {
  // The last 400 bytes start part-way through a Received line and keep everything from the From
  // line to the closing blank line.
  std::string hdr = HeaderBlock().substr(HeaderBlock().size() - 400);
  std::string image;
  // Records differ only in their closing number. One takes 4+2+3+6+2+400+2+4 = 423 bytes, so 200
  // of them make 84600.
  for (int i = 0; i < state.range(0); ++i)
    image += Le32(0) + Le16(3) + "1.1" + Le16(0) + Le16(0) + Le16(0) +
             Le16(static_cast<std::uint16_t>(hdr.size())) + hdr + Le16(0) +
             Le32(static_cast<std::uint32_t>(i));
  for (auto _ : state) {
    zv::mime::MfdPart* head = nullptr;
    zv::mime::ParseMfdImage(reinterpret_cast<const std::uint8_t*>(image.data()), image.size(), head);
    benchmark::DoNotOptimize(head);
    zv::mime::FreeMfdList(head);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}
BENCHMARK(BM_ParseMfdImage)->Arg(10)->Arg(200);

// multipart/related holding a TEXT/HTML root (named by start) after
// `parts` - 1 images, each part with two header pairs.
std::string RelatedImage(std::uint32_t parts) {
  std::vector<std::string> objects;
  // Object numbers start at 1, because the size is taken after the push; this leaves 0 free to end
  // a chain.
  auto add = [&](const std::string& b) {
    objects.push_back(b);
    return static_cast<std::uint32_t>(objects.size());
  };
  auto text = [&](const std::string& t) { return add(t + '\0'); };
  // Reserves number 1 for the root, which is filled in last because it refers to objects added
  // later.
  add(std::string(84, '\0'));
  std::vector<std::uint32_t> kids;
  for (std::uint32_t i = 0; i < parts; ++i) {
    std::string img(84, '\0');
    bool html = i + 1 == parts;
    img.replace(16, 4, Le32(text(html ? "TEXT" : "IMAGE")));
    img.replace(20, 4, Le32(text(html ? "HTML" : "GIF")));
    img.replace(32, 4, Le32(text("<p" + std::to_string(i) + "@example.cz>")));
    // The second header pair is added first, since the first pair ends with its number; the 0 here
    // ends the chain.
    std::uint32_t second = add(Le32(text("Content-Transfer-Encoding")) + Le32(text("base64")) + Le32(0));
    std::uint32_t first =
        add(Le32(text("Content-Type")) + Le32(text(html ? "text/html" : "image/gif")) + Le32(second));
    img.replace(56, 4, Le32(first));
    img.replace(60, 4, Le32(2));
    img.replace(64, 4, Le32(i));
    // A part adds ten objects (seven strings, two pairs, its own record), so the part records get
    // numbers 11, 21, 31 and so on.
    kids.push_back(add(img));
  }
  // Links each part to the next through offset 80; the last keeps 0. The - 1 turns an object
  // number into a vector index.
  for (std::size_t i = 0; i + 1 < kids.size(); ++i) objects[kids[i] - 1].replace(80, 4, Le32(kids[i + 1]));
  std::string root(84, '\0');
  root.replace(16, 4, Le32(text("MULTIPART")));
  root.replace(20, 4, Le32(text("RELATED")));
  root.replace(28, 4, Le32(text("<p" + std::to_string(parts - 1) + "@example.cz>")));
  // Needs at least one part, as kids is empty otherwise.
  root.replace(76, 4, Le32(kids[0]));
  objects[0] = root;
  std::string body, table;
  for (const std::string& o : objects) {
    // The offset is taken before the object is appended and counts from the start of the image,
    // past its two leading words: the root lies at 8 with 84 bytes, the next object at 92.
    table += Le32(static_cast<std::uint32_t>(8 + body.size())) + Le32(static_cast<std::uint32_t>(o.size()));
    body += o;
  }
  return Le32(0) + Le32(static_cast<std::uint32_t>(8 + body.size())) + body + table;
}

void BM_LoadTreeAndSelect(benchmark::State& state) {
  std::string image = RelatedImage(static_cast<std::uint32_t>(state.range(0)));
  for (auto _ : state) {
    zv::mime::MimePart* root = nullptr;
    zv::mime::LoadMimeTree(root, reinterpret_cast<const std::uint8_t*>(image.data()), image.size());
    zv::mime::MimePart* related = nullptr;
    benchmark::DoNotOptimize(zv::mime::SelectHtmlBody(root, related));
    zv::mime::FreeMimeTree(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}
BENCHMARK(BM_LoadTreeAndSelect)->Arg(5)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
