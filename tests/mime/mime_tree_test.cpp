/*
 * Loads object store images with LoadMimeTree and checks the resulting trees, for whole, damaged
 * and cut images. The images come from MstBuilder, whose layout one test pins byte for byte; the
 * damage tests then overwrite single values at offsets worked out from object numbers. Loaded owns
 * the tree and the damage count of one load. A bad reference must read as absent and raise the
 * count while the rest of the tree survives. The last two tests bound the nesting depth and the
 * amount of text copied.
 */
#include "mime/mime_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "mime_fixtures.h"

namespace {

using namespace zv::mime;
using mimetest::Le32;
using mimetest::MstBuilder;
using mimetest::Node;

const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

struct Loaded {
  MimePart* root = nullptr;
  std::uint32_t damaged = 0;
  explicit Loaded(const std::string& image) {
    // The result is 1 even for images so damaged that no root can be read; such damage shows in
    // the counter and in a null root.
    EXPECT_EQ(LoadMimeTree(root, Bytes(image), image.size(), &damaged), 1);
  }
  ~Loaded() { FreeMimeTree(root); }
};

std::string Str(const char* s) { return s ? s : "(null)"; }

TEST(MimeTree, PinnedImageOfALoneHtmlPart) {
  // The head gives 0x66, or 102, as the table's offset. The part image follows at 8 with
  // references 2 and 3 at its offsets 16 and 20, then the two texts at 92 and 97. The three table
  // entries hold offset and length: 8 and 84, 92 and 5, 97 and 5. Together that makes 8 + 84 + 10
  // + 24 = 126 bytes.
  const char bytes[] =
      "\x00\x00\x00\x00\x66\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x02\x00\x00\x00\x03\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "TEXT\0HTML\0"
      "\x08\x00\x00\x00\x54\x00\x00\x00\x5C\x00\x00\x00\x05\x00\x00\x00\x61\x00\x00\x00\x05\x00\x00\x00";
  const std::string want(bytes, sizeof bytes - 1);
  ASSERT_EQ(want.size(), 126u);
  // If the builder's layout drifts, this fails first and separates a fixture change from a reader
  // change.
  ASSERT_EQ(mimetest::MstBytes(Node{"TEXT", "HTML"}), want);
  Loaded t(want);
  ASSERT_NE(t.root, nullptr);
  EXPECT_STREQ(t.root->Type, "TEXT");
  EXPECT_STREQ(t.root->Subtype, "HTML");
  EXPECT_EQ(t.root->Parent, nullptr);
  EXPECT_EQ(t.root->FirstChild, nullptr);
  EXPECT_EQ(t.root->NextSibling, nullptr);
  EXPECT_EQ(t.damaged, 0u);
}

TEST(MimeTree, UnpacksFieldsChildrenAndParents) {
  Node html{"TEXT",     "HTML", "", "",
            "<body@x>", 2,      4,  {{"Content-Type", "text/html"}, {"Content-ID", "<body@x>"}}};
  Node gif{"IMAGE", "GIF", "", "", "<img@x>", 2, 5};
  Node related{"MULTIPART", "RELATED", "text/html", "<body@x>", "", 0, 0, {}, {html, gif}};
  Node root{"MULTIPART", "MIXED", "", "", "", 0, 0, {{"Subject", "hi"}}, {related, Node{"TEXT", "PLAIN"}}};
  MstBuilder b;
  b.Part(root);
  std::string image = b.Build();
  // Bytes the library only carries: the head and tail of the root image.
  std::size_t at = b.Offset(1);
  for (int i = 0; i < 16; ++i) image[at + i] = static_cast<char>(0xA0 + i);
  for (int i = 0; i < 8; ++i) image[at + 68 + i] = static_cast<char>(0xB0 + i);
  // There is no object 77 here, so following this number would count as damage. Parent must come
  // from the part through which the child was reached.
  image.replace(at + 44, 4, Le32(77));  // a stored parent is ignored
  Loaded t(image);
  ASSERT_NE(t.root, nullptr);
  EXPECT_EQ(t.damaged, 0u);
  const MimePart* r = t.root;
  EXPECT_EQ(r->Head[0], 0xA0);
  EXPECT_EQ(r->Head[15], 0xAF);
  EXPECT_EQ(r->Tail[7], 0xB7);
  EXPECT_EQ(r->Parent, nullptr);
  ASSERT_NE(r->Headers, nullptr);
  EXPECT_EQ(Str(r->Headers->Name) + "=" + Str(r->Headers->Value), "Subject=hi");
  const MimePart* rel = r->FirstChild;
  ASSERT_NE(rel, nullptr);
  EXPECT_EQ(rel->Parent, r);
  EXPECT_STREQ(rel->TypeParam, "text/html");
  EXPECT_STREQ(rel->StartParam, "<body@x>");
  const MimePart* h = rel->FirstChild;
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Parent, rel);
  // Storage code and attachment number are plain values in the part image, not object numbers, so
  // 2 and 4 must arrive unchanged.
  EXPECT_EQ(h->StorageCode, kStorageAttachment);
  EXPECT_EQ(h->AttachmentNo, 4);
  EXPECT_STREQ(h->ContentId, "<body@x>");
  ASSERT_NE(h->Headers, nullptr);
  ASSERT_NE(h->Headers->Next, nullptr);
  EXPECT_EQ(Str(h->Headers->Next->Name) + "=" + Str(h->Headers->Next->Value), "Content-ID=<body@x>");
  ASSERT_NE(h->NextSibling, nullptr);
  EXPECT_EQ(h->NextSibling->AttachmentNo, 5);
  EXPECT_EQ(h->NextSibling->Parent, rel);
  ASSERT_NE(rel->NextSibling, nullptr);
  EXPECT_STREQ(rel->NextSibling->Subtype, "PLAIN");
  EXPECT_EQ(rel->NextSibling->Parent, r);
}

TEST(MimeTree, ShortPartImagesReadAsZeroPadded) {
  MstBuilder b;
  b.Part(Node{"TEXT", "HTML"});
  // 24 bytes end just after the subtype reference at offset 20. The fields beyond read as zero,
  // which means absent and not damaged. Cutting before Build keeps the table's lengths and offsets
  // in step with the shorter object.
  b.objects[0].resize(24);  // type and subtype only
  std::string image = b.Build();
  Loaded t(image);
  ASSERT_NE(t.root, nullptr);
  EXPECT_STREQ(t.root->Subtype, "HTML");
  EXPECT_EQ(t.root->FirstChild, nullptr);
  EXPECT_EQ(t.damaged, 0u);
  MimePart* none = reinterpret_cast<MimePart*>(1);
  // No image at all still returns 1 and must overwrite the root pointer with null. The damage
  // counter is left out here, so it is optional.
  EXPECT_EQ(LoadMimeTree(none, nullptr, 0), 1);
  EXPECT_EQ(none, nullptr);
}

// Damaged images: the reference is not followed and the rest is kept.
TEST(MimeTree, DamagedReferencesCountAsAbsent) {
  // Root (1) MULTIPART/MIXED with headers; children TEXT/PLAIN and TEXT/HTML.
  Node root{
      "MULTIPART", "MIXED", "", "", "", 0, 0, {{"A", "1"}}, {Node{"TEXT", "PLAIN"}, Node{"TEXT", "HTML"}}};
  MstBuilder base;
  base.Part(root);
  // Object numbers: 1 root, 2 "MULTIPART", 3 "MIXED", 4 "A", 5 "1", 6 pair,
  // 7 first child, 8 "TEXT", 9 "PLAIN", 10 second child, 11 "TEXT", 12 "HTML".
  ASSERT_EQ(base.objects.size(), 12u);
  const std::string good = base.Build();
  // The table closes the image, with 8 bytes for each of the 12 objects: the offset first, the
  // length 4 bytes after it.
  const std::size_t table = good.size() - 12 * 8;
  // Gives the place in the image of a byte inside an object. In a part, offset 76 holds the first
  // child and 80 the next sibling; in a header pair, 8 holds the next pair.
  auto field = [&](std::uint32_t object, std::size_t off) { return base.Offset(object) + off; };
  auto entry = [&](std::uint32_t object) { return table + (object - 1) * 8; };

  struct Damage {
    const char* row;
    std::function<void(std::string&)> apply;
    // Null in rows where no root can be read, as there is no tree to look at.
    std::function<bool(const MimePart*)> check;  // the tree as it should be read
    bool root_present;
  };
  auto Put = [](std::string& img, std::size_t at, std::uint32_t v) { img.replace(at, 4, Le32(v)); };
  auto two_children = [](const MimePart* r) { return r->FirstChild && r->FirstChild->NextSibling; };
  // An object may be used once as a part or pair, which is what breaks loops. In "shared child",
  // part 7 gets part 10 as its child while 10 is also its next sibling; the child is taken first,
  // so 10 hangs below 7 and the sibling link reads as absent. In "sibling loop", part 10 points
  // back to 7, which is already in the tree. In "text without terminator", object 3 is "MIXED" and
  // its zero, so offset 5 overwrites that zero and the subtype reads as null.
  const Damage cases[] = {
      {"child number beyond the table", [&](std::string& i) { Put(i, field(1, 76), 13); },
       [](const MimePart* r) { return r->FirstChild == nullptr && r->Type; }, true},
      {"huge object number", [&](std::string& i) { Put(i, field(1, 76), 0xFFFFFFFF); },
       [](const MimePart* r) { return r->FirstChild == nullptr; }, true},
      {"child entry outside the image",
       [&](std::string& i) { Put(i, entry(7), static_cast<std::uint32_t>(i.size())); },
       [](const MimePart* r) { return r->FirstChild == nullptr; }, true},
      {"child entry length past the end", [&](std::string& i) { Put(i, entry(7) + 4, 0xFFFFFFFF); },
       [](const MimePart* r) { return r->FirstChild == nullptr; }, true},
      {"text without terminator", [&](std::string& i) { i[field(3, 5)] = 'X'; },
       [&](const MimePart* r) { return r->Subtype == nullptr && two_children(r); }, true},
      {"empty text object", [&](std::string& i) { Put(i, entry(12) + 4, 0); },
       [&](const MimePart* r) { return two_children(r) && r->FirstChild->NextSibling->Subtype == nullptr; },
       true},
      {"child is its own parent", [&](std::string& i) { Put(i, field(7, 76), 1); },
       [&](const MimePart* r) { return two_children(r) && r->FirstChild->FirstChild == nullptr; }, true},
      {"part is its own sibling", [&](std::string& i) { Put(i, field(10, 80), 10); },
       [&](const MimePart* r) {
         return two_children(r) && r->FirstChild->NextSibling->NextSibling == nullptr;
       },
       true},
      {"sibling loop", [&](std::string& i) { Put(i, field(10, 80), 7); },
       [&](const MimePart* r) {
         return two_children(r) && r->FirstChild->NextSibling->NextSibling == nullptr;
       },
       true},
      {"shared child", [&](std::string& i) { Put(i, field(7, 76), 10); },
       [&](const MimePart* r) { return r->FirstChild->FirstChild && r->FirstChild->NextSibling == nullptr; },
       true},
      {"header pair loop", [&](std::string& i) { Put(i, field(6, 8), 6); },
       [](const MimePart* r) { return r->Headers && r->Headers->Next == nullptr; }, true},
      {"pair used as a part", [&](std::string& i) { Put(i, field(1, 76), 6); },
       [](const MimePart* r) { return r->FirstChild == nullptr && r->Headers; }, true},
      {"table offset past the end",
       [&](std::string& i) { Put(i, 4, static_cast<std::uint32_t>(i.size() + 1)); }, nullptr, false},
      {"root entry outside", [&](std::string& i) { Put(i, entry(1), 0x7FFFFFFF); }, nullptr, false},
      {"image cut to its head", [&](std::string& i) { i.resize(7); }, nullptr, false},
  };
  for (const Damage& c : cases) {
    // Each row starts from a fresh copy of the good image, so one row's damage does not reach the
    // next.
    std::string image = good;
    c.apply(image);
    Loaded t(image);
    EXPECT_EQ(t.root != nullptr, c.root_present) << c.row;
    // At least one, because a single bad value may spoil more than one reference.
    EXPECT_GE(t.damaged, 1u) << c.row;
    if (t.root && c.check) {
      EXPECT_TRUE(c.check(t.root)) << c.row;
    }
  }
}

TEST(MimeTree, CutAtEveryLengthNeverReadsOutside) {
  Node root{"MULTIPART",
            "ALTERNATIVE",
            "",
            "",
            "",
            0,
            0,
            {{"A", "1"}},
            {Node{"TEXT", "PLAIN"}, Node{"TEXT", "HTML"}}};
  std::string image = mimetest::MstBytes(root);
  for (std::size_t n = 0; n < image.size(); ++n) {
    // A copy of exactly n bytes, so the sanitizer sees any read past it.
    std::vector<std::uint8_t> cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(n));
    MimePart* r = nullptr;
    // Neither result nor tree is compared: the test is that no byte past the cut is touched and
    // that whatever was built can be freed, be it a partial tree or null.
    LoadMimeTree(r, cut.data(), cut.size());
    FreeMimeTree(r);
  }
}

TEST(MimeTree, NestingIsBoundedAt100Levels) {
  Node deep{"TEXT", "HTML"};
  // 149 wrappers around the leaf make 150 levels, more than the limit allows.
  for (int i = 0; i < 149; ++i) deep = Node{"MULTIPART", "MIXED", "", "", "", 0, 0, {}, {deep}};
  Loaded t(mimetest::MstBytes(deep));
  int levels = 0;
  for (const MimePart* p = t.root; p; p = p->FirstChild) ++levels;
  EXPECT_EQ(levels, kMaxPartDepth);
  // One reference is refused, at the deepest level kept. What lies below is not visited, so it
  // adds nothing to the count.
  EXPECT_EQ(t.damaged, 1u);
}

TEST(MimeTree, EntriesSharingOneLargeTextStayWithinTheBudget) {
  // 400 sibling parts whose nine text references all name one 64 KiB text.
  MstBuilder b;
  // With its terminator the text takes 65536 bytes, and it becomes object 1 because it is added
  // first.
  std::uint32_t big = b.Add(std::string(65535, 't') + '\0');
  std::string part(84, '\0');
  // These are the nine text references of a part image: the five that Node can set and the four
  // texts Text36 to Text52.
  for (std::size_t off : {16, 20, 24, 28, 32, 36, 40, 48, 52}) part.replace(off, 4, Le32(big));
  const std::uint32_t first = 2, parts = 400;
  for (std::uint32_t k = 0; k < parts; ++k) {
    std::string p = part;
    // The parts are objects 2 to 401, each linked to the next; the last keeps 0 and ends the list.
    if (k + 1 < parts) p.replace(80, 4, Le32(first + k + 1));
    b.Add(p);
  }
  // Object 1 is the large text here; make the root entry name the first part.
  std::string image = b.Build();
  std::size_t table = image.size() - b.objects.size() * 8;
  // Objects 1 and 2 trade places in the table alone, while the bytes stay where they are. Entry 2
  // has to be copied over entry 1 before it is overwritten with the text's offset and length. The
  // sibling links name objects from 3 up, so the trade does not affect them.
  image.replace(table, 8, image.substr(table + 8, 8));
  image.replace(table + 8, 4, Le32(static_cast<std::uint32_t>(b.Offset(big))));
  image.replace(table + 12, 4, Le32(65536));
  for (std::uint32_t k = 0; k < parts; ++k) {  // their text references now name object 2
    // Offset works from the order in which objects were added and not from the table, so it still
    // finds each part after the trade.
    std::size_t at = b.Offset(first + k);
    for (std::size_t off : {16, 20, 24, 28, 32, 36, 40, 48, 52}) image.replace(at + off, 4, Le32(2));
  }
  Loaded t(image);
  ASSERT_NE(t.root, nullptr);
  std::size_t copied = 0;
  for (const MimePart* p = t.root; p; p = p->NextSibling)
    for (const char* s : {p->Type, p->Subtype, p->TypeParam, p->StartParam, p->ContentId, p->Text36,
                          p->Text40, p->Text48, p->Text52})
      if (s) copied += std::strlen(s) + 1;
  // Followed without a bound, 3600 references of 65536 bytes would copy about 236 million bytes.
  // The image is 102352 bytes, so the bound is 16 * 102352 + 65536 = 1703168, room for 25 whole
  // copies.
  EXPECT_LE(copied, 16 * image.size() + 65536) << "copied " << copied;
  // One copy of the text is smaller than the image, so this takes at least two and rules out a
  // loader that refuses shared texts altogether.
  EXPECT_GT(copied, image.size()) << "sharing a text is allowed up to the budget";
  // A text reference refused for the budget counts as damage, like a bad one, and the root part is
  // still returned.
  EXPECT_GE(t.damaged, 1u);
}

}  // namespace
