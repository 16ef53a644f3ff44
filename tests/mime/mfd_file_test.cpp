#include "mime/mfd_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "codedfile/coded_file.h"
#include "codedfile/coding_keys.h"
#include "frame/session.h"
#include "mime/coded_image.h"
#include "mime_fixtures.h"
#include "support/test_env.h"

namespace {

using namespace zv::mime;
using mimetest::MfdBytes;
using mimetest::MfdRecord;

const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

std::string Pairs(const HeaderPair* p) {
  std::string s;
  for (; p; p = p->Next) s += std::string("[") + p->Name + "|" + p->Value + "]";
  return s;
}

// The second record gathers the harder inputs: a negative leading number, a zero byte inside a
// text, a header block without its empty line, and skipped bytes that must not shift the
// attachment number after them. The third has no headers at all.
std::vector<MfdRecord> SampleRecords() {
  MfdRecord a;
  a.leading = 7;
  a.texts[0] = "1";
  a.headers = "Content-Type: multipart/alternative;\r\n\tboundary=\"b1\"\r\n\r\n";
  MfdRecord b;
  b.leading = -2;
  b.texts[0] = "1.1";
  b.texts[1] = "text";
  // The explicit length is needed, because a string built from the literal alone would stop at the
  // zero byte.
  b.texts[2] = std::string("a\0b", 3);
  b.texts[3] = "plain";
  b.headers = "Content-Type: text/plain\r\nContent-ID: <x@y>";  // no empty line
  b.skipped = "ignored bytes";
  b.attachment = 3;
  MfdRecord c;
  c.texts[0] = "1.2";
  c.attachment = 0;
  return {a, b, c};
}

TEST(MfdFile, PinnedRecordBytes) {
  MfdRecord r;
  r.leading = 7;
  r.texts[0] = "A";
  r.headers = "To: a@b.cz\r\n\r\n";
  r.attachment = 2;
  // The 35 bytes are 4 for the leading number, 3 for "A" with its length, 6 for three empty texts,
  // 16 for the headers with their length, 2 for no skipped bytes and 4 for the attachment number.
  // "A" stands in a literal of its own because it is a hex digit and would be taken into the
  // escape before it.
  const char bytes[] =
      "\x07\x00\x00\x00\x01\x00"
      "A"
      "\x00\x00\x00\x00\x00\x00"
      "\x0E\x00"
      "To: a@b.cz\r\n\r\n"
      "\x00\x00\x02\x00\x00\x00";
  const std::string want(bytes, sizeof bytes - 1);
  ASSERT_EQ(want.size(), 35u);
  // Ties the builder to the fixed bytes, so the tests that build their images with MfdBytes rest
  // on a known layout.
  ASSERT_EQ(MfdBytes({r}), want);
  MfdPart* head = nullptr;
  ASSERT_EQ(ParseMfdImage(Bytes(want), 35, head), kMfdDone);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->Leading, 7);
  EXPECT_STREQ(head->Texts[0], "A");
  EXPECT_STREQ(head->Texts[1], "");
  EXPECT_EQ(Pairs(head->Headers), "[To|a@b.cz]");
  EXPECT_EQ(head->AttachmentNo, 2);
  EXPECT_EQ(head->Next, nullptr);
  FreeMfdList(head);
  EXPECT_EQ(head, nullptr);
}

TEST(MfdFile, ReadsEveryRecordInOrder) {
  std::string image = MfdBytes(SampleRecords());
  MfdPart* head = nullptr;
  ASSERT_EQ(ParseMfdImage(Bytes(image), image.size(), head), kMfdDone);
  const MfdPart* p = head;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Leading, 7);
  // The line end of the folded header is gone, but the tab that began the next line stays in the
  // value.
  EXPECT_EQ(Pairs(p->Headers), "[Content-Type|multipart/alternative;\tboundary=\"b1\"]");
  EXPECT_EQ(p->AttachmentNo, -1);
  p = p->Next;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Leading, -2);
  EXPECT_STREQ(p->Texts[1], "text");
  // Compared by length, since a C string comparison would end at the zero byte and miss the "b".
  EXPECT_EQ(std::string(p->Texts[2], 3), std::string("a\0b", 3));
  EXPECT_STREQ(p->Texts[3], "plain");
  // A header block that stops without an empty line is not damage to the record; its last field is
  // still taken.
  EXPECT_EQ(Pairs(p->Headers), "[Content-Type|text/plain][Content-ID|<x@y>]");
  EXPECT_EQ(p->AttachmentNo, 3);
  p = p->Next;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Headers, nullptr);
  EXPECT_EQ(p->AttachmentNo, 0);
  EXPECT_EQ(p->Next, nullptr);
  FreeMfdList(head);
}

TEST(MfdFile, EmptyFirstTextIsDamage) {
  MfdRecord r;
  r.texts[0] = "";
  // Whole records come first here, to show that they are freed and not returned when a later one
  // is damaged.
  std::string image = MfdBytes(SampleRecords()) + MfdBytes({r});
  MfdPart* head = reinterpret_cast<MfdPart*>(1);
  EXPECT_EQ(ParseMfdImage(Bytes(image), image.size(), head), kMfdDamaged);
  EXPECT_EQ(head, nullptr);
  image = MfdBytes({r});
  EXPECT_EQ(ParseMfdImage(Bytes(image), image.size(), head), kMfdDamaged);
  EXPECT_EQ(head, nullptr);
  // No bytes at all is an empty list and not damage, although the pointer still leads to a bad
  // record.
  EXPECT_EQ(ParseMfdImage(Bytes(image), 0, head), kMfdDone);
  EXPECT_EQ(head, nullptr);
}

// Every cut inside a record is damage and leaves nothing allocated (the
// sanitizer build checks for leaks); a cut between records is a shorter list.
TEST(MfdFile, CutAtEveryLength) {
  std::vector<MfdRecord> records = SampleRecords();
  std::vector<std::size_t> ends;
  std::string image;
  for (const MfdRecord& r : records) {
    image += MfdBytes({r});
    ends.push_back(image.size());
  }
  for (std::size_t n = 0; n < image.size(); ++n) {
    MfdPart* head = nullptr;
    int r = ParseMfdImage(Bytes(image), n, head);
    std::size_t whole = 0;
    for (std::size_t e : ends)
      if (e <= n) ++whole;
    // Whole counts the records that fit in n bytes, and the cut is clean if the last of them ends
    // exactly at n. The first record takes 77 bytes: n = 77 gives one part and kMfdDone, while n =
    // 78 starts the second record and must give kMfdDamaged with no parts.
    bool boundary = n == 0 || (whole > 0 && ends[whole - 1] == n);
    EXPECT_EQ(r, boundary ? kMfdDone : kMfdDamaged) << "cut at " << n;
    std::size_t got = 0;
    for (MfdPart* p = head; p; p = p->Next) ++got;
    EXPECT_EQ(got, boundary ? whole : 0u) << "cut at " << n;
    FreeMfdList(head);
  }
}

TEST(MfdFile, ReadMfdFileFromTheFileStore) {
  zvtest::ScratchDir dir;
  zvtest::MappedDrives drives("F=" + dir.host + ";Z=/");
  zv::frame::Session().DeCodingType = 255;
  std::string image = MfdBytes(SampleRecords());
  zvtest::WriteHostFile(dir.host + "/0000abcd.mfd", image);

  MfdPart* head = nullptr;
  ASSERT_EQ(ReadMfdFile("F:\\0000ABCD.", head), kMfdDone);
  std::size_t n = 0;
  for (MfdPart* p = head; p; p = p->Next) ++n;
  EXPECT_EQ(n, 3u);
  FreeMfdList(head);

  EXPECT_EQ(ReadMfdFile("F:\\missing.", head), kMfdDone);
  EXPECT_EQ(head, nullptr);

  zvtest::WriteHostFile(dir.host + "/cut.mfd", image.substr(0, image.size() - 1));
  EXPECT_EQ(ReadMfdFile("F:\\cut.", head), kMfdDamaged);
  EXPECT_EQ(head, nullptr);

  // A folder in the file's place exists but cannot be read as a file.
  std::filesystem::create_directory(dir.host + "/folder.mfd");
  EXPECT_EQ(ReadMfdFile("F:\\folder.", head), kMfdUnreadable);
  EXPECT_EQ(head, nullptr);
  zv::frame::ResetSession();
}

// The companion files are coded like the letter; each coding type must give
// the same list and tree.
TEST(MfdFile, CodedFilesOfEveryType) {
  zvtest::ScratchDir dir;
  zvtest::MappedDrives drives("F=" + dir.host + ";Z=/");
  auto s = zvtest::Short("Pk3x!mQ9zR2#vW8e");
  // Writing and reading get the same key text and second argument; with different ones the files
  // would not decode to what was written.
  zv::codedfile::SetCodingStr(s.data(), 0x5A);
  zv::codedfile::SetDeCodingStr(s.data(), 0x5A);
  const std::string mfd = MfdBytes(SampleRecords());
  const std::string mst = mimetest::MstBytes(mimetest::Node{"TEXT", "HTML"});
  for (std::uint8_t type : {0, 1, 2, 3, 255}) {
    for (auto [name, bytes] : {std::pair{"F:\\00000001.mfd", &mfd}, std::pair{"F:\\00000001.mst", &mst}}) {
      int h = zv::codedfile::CodedOpenForWrite(type, name, zv::codedfile::kFlagsReadWriteCreateTruncate);
      ASSERT_GE(h, 0) << int(type);
      ASSERT_EQ(zv::codedfile::CodedWriteKeep(h, bytes->data(), static_cast<std::uint32_t>(bytes->size())),
                static_cast<std::int32_t>(bytes->size()));
      zv::codedfile::CodedClose(h);
    }
    // Without this check, a coding layer that passed bytes through in both directions would still
    // satisfy the comparisons below.
    if (type != 255) {
      EXPECT_NE(zvtest::ReadHostFile(dir.host + "/00000001.mfd"), mfd) << "type " << int(type);
    }
    // The writer was given the type as an argument, but the readers take it from the session, so
    // it must be set before they run.
    zv::frame::Session().DeCodingType = type;
    MfdPart* head = nullptr;
    ASSERT_EQ(ReadMfdFile("F:\\00000001.", head), kMfdDone) << "type " << int(type);
    std::size_t n = 0;
    for (MfdPart* p = head; p; p = p->Next) ++n;
    EXPECT_EQ(n, 3u) << "type " << int(type);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(Pairs(head->Headers), "[Content-Type|multipart/alternative;\tboundary=\"b1\"]") << int(type);
    FreeMfdList(head);
    std::vector<std::uint8_t> image;
    // This call takes the full name with its extension, while ReadMfdFile above is given the name
    // up to the dot.
    ASSERT_EQ(ReadCodedImage("F:\\00000001.mst", image), kImageRead) << "type " << int(type);
    EXPECT_EQ(std::string(image.begin(), image.end()), mst) << "type " << int(type);
  }
  // The keys are global like the session, so both are put back for the tests that follow.
  zv::codedfile::ResetKeySets();
  zv::frame::ResetSession();
}

}  // namespace
