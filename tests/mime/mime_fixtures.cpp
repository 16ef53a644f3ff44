/*
 * Serializes test records and part trees into little-endian images. MfdBytes writes records one
 * after another, each text behind its 16-bit length. MstBuilder collects objects and refers to
 * them by number, from 1 up with 0 for none; Build then lays them out and adds the table of
 * offsets and lengths. MstBytes adds the root part first, which makes it object 1.
 */
#include "mime_fixtures.h"

namespace mimetest {

std::string Le16(std::uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string Le32(std::uint32_t v) {
  return Le16(static_cast<std::uint16_t>(v)) + Le16(static_cast<std::uint16_t>(v >> 16));
}

std::string MfdBytes(const std::vector<MfdRecord>& records) {
  std::string out;
  for (const MfdRecord& r : records) {
    out += Le32(static_cast<std::uint32_t>(r.leading));
    // The length has 16 bits, so a text must not exceed 65535 bytes or the record would no longer
    // parse as built.
    for (const std::string& t : r.texts) out += Le16(static_cast<std::uint16_t>(t.size())) + t;
    out += Le16(static_cast<std::uint16_t>(r.headers.size())) + r.headers;
    out += Le16(static_cast<std::uint16_t>(r.skipped.size())) + r.skipped;
    out += Le32(static_cast<std::uint32_t>(r.attachment));
  }
  return out;
}

std::uint32_t MstBuilder::Add(const std::string& bytes) {
  objects.push_back(bytes);
  return static_cast<std::uint32_t>(objects.size());
}

std::uint32_t MstBuilder::Text(const std::string& text) { return text.empty() ? 0 : Add(text + '\0'); }

namespace {
void Put32(std::string& img, std::size_t at, std::uint32_t v) { img.replace(at, 4, Le32(v)); }
}  // namespace

std::uint32_t MstBuilder::Part(const Node& node) {
  // Takes the part's number before its texts and children take theirs. The bytes are gathered in a
  // local and stored at the end, since adding objects can move the vector's elements.
  std::uint32_t self = Add(std::string(84, '\0'));
  std::string img(84, '\0');
  const std::string* texts[] = {&node.type, &node.subtype, &node.type_param, &node.start, &node.content_id};
  for (int i = 0; i < 5; ++i) Put32(img, 16 + 4 * static_cast<std::size_t>(i), Text(*texts[i]));
  std::uint32_t next = 0;
  // Runs from the last pair to the first because each pair holds the number of the one after it.
  for (auto it = node.headers.rbegin(); it != node.headers.rend(); ++it) {
    std::string pair = Le32(Text(it->first)) + Le32(Text(it->second)) + Le32(next);
    next = Add(pair);
  }
  Put32(img, 56, next);
  Put32(img, 60, static_cast<std::uint32_t>(node.storage));
  Put32(img, 64, static_cast<std::uint32_t>(node.attachment));
  std::vector<std::uint32_t> kids;
  for (const Node& child : node.children) kids.push_back(Part(child));
  // Sibling links are patched in once the children are all stored, as a child's number is not
  // known while the one before it is built.
  for (std::size_t i = 0; i + 1 < kids.size(); ++i) Put32(objects[kids[i] - 1], 80, kids[i + 1]);
  if (!kids.empty()) Put32(img, 76, kids[0]);
  objects[self - 1] = img;
  return self;
}

std::size_t MstBuilder::Offset(std::uint32_t number) const {
  std::size_t at = 8;
  for (std::uint32_t k = 1; k < number; ++k) at += objects[k - 1].size();
  return at;
}

std::string MstBuilder::Build() const {
  std::string body;
  std::string table;
  for (const std::string& o : objects) {
    // For a lone TEXT/HTML part the objects take 84 + 5 + 5 bytes, so the table starts at 8 + 94 =
    // 102.
    table += Le32(static_cast<std::uint32_t>(8 + body.size())) + Le32(static_cast<std::uint32_t>(o.size()));
    body += o;
  }
  return Le32(0) + Le32(static_cast<std::uint32_t>(8 + body.size())) + body + table;
}

std::string MstBytes(const Node& root) {
  MstBuilder b;
  b.Part(root);
  return b.Build();
}

}  // namespace mimetest
