/*
 * Feeds hand-written header blocks to the parser and compares the field list, status and trace
 * text with expected values. Most cases go through Parse, which sets up a reader with the block's
 * length, runs ParseHeaderBlock, copies the list into string pairs and destroys it, so those tests
 * hold no library memory. Show joins the pairs into one string, and a failed row then prints both
 * lists whole. Other tests drive the reader directly, where its position, its zero-terminated mode
 * or a limit shorter than the data matters.
 */
#include "mime/header_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/traced_io.h"
#include "mime_fixtures.h"
#include "support/trace_capture.h"

namespace {

using namespace zv::mime;
using mimetest::Pairs;

// The status starts at -1, a value no row expects, so a parse that left it unset would show as a
// mismatch.
struct Parsed {
  Pairs fields;
  int status = -1;
  bool list_null = true;
};

Parsed Parse(const std::string& block) {
  HeaderReader reader;
  // The reader's limit is 16 bits wide, so a test block must stay within 65535 bytes; a longer one
  // would be limited to its size modulo 65536.
  InitHeaderReader(reader, static_cast<std::uint16_t>(block.size()));
  zv::codedfile::PtrList* list = nullptr;
  Parsed out;
  ParseHeaderBlock(block.data(), reader, list, out.status);
  out.list_null = list == nullptr;
  for (std::int32_t i = 0; list && i < list->Count; ++i) {
    HeaderField* f = HeaderAt(*list, i);
    std::string value = f->Value ? std::string(f->Value, static_cast<std::size_t>(f->ValueLength)) : "";
    // The string is built from ValueLength, so comparing its size with strlen catches a length
    // that was not kept in step with the terminator. A null value must go with a length of 0.
    EXPECT_EQ(value.size(), f->Value ? std::strlen(f->Value) : 0u) << "value length of " << f->Name;
    out.fields.emplace_back(f->Name, value);
  }
  // Names and values are copied by now, so the list can go. Rows without fields pass a null list
  // here, which must be accepted too.
  DestroyHeaderList(list);
  EXPECT_EQ(list, nullptr);
  return out;
}

std::string Show(const Pairs& p) {
  std::string s;
  for (auto& [n, v] : p) s += "[" + n + "|" + v + "]";
  return s;
}

const std::string kDummy = std::string(kDummyValue);

struct BlockCase {
  const char* row;
  std::string block;
  Pairs want;
  // 0 when the block ends with its empty line, 28 when the bytes run out first, as they do for a
  // block of no bytes.
  int status;
};

TEST(HeaderBlock, UnfoldsAndSkipsAsTheGatewayBlocksNeed) {
  // Some rows traced: in "CR CR LF" the first CR ends "A: 1" and the CR LF after it is the empty
  // line, so B is not reached. In "name and colon before an invalid line" neither B nor junk
  // becomes a field, so " more" is appended to A and gives "1 more". A backspace erases the
  // character before it prior to the split at the colon, so "X:\b: y" still yields X with y.
  // Blanks after the colon are dropped, but a continuation keeps its leading blank.
  const BlockCase cases[] = {
      {"folded subject", "Subject: Hello\r\n  world\r\n\r\n", {{"Subject", "Hello  world"}}, 0},
      {"leading continuation", " stray\r\nTo: a\r\n\r\n", {{"X-Dummy", kDummy + " stray"}, {"To", "a"}}, 0},
      {"two leading continuations", "\tone\n two\n\n", {{"X-Dummy", kDummy + "\tone two"}}, 0},
      {"blank before colon", "Subject : x\n\n", {{"Subject ", "x"}}, 0},
      {"tabs before colon", "A\t \t:x\n\n", {{"A\t \t", "x"}}, 0},
      {"no colon", "just words\nTo: b\n\n", {{"To", "b"}}, 0},
      {"name and colon only", "X-Empty:\nX-Blank:   \t\nTo: b\n\n", {{"To", "b"}}, 0},
      {"value folded onto the next line", "From: a\r\nSubject:\r\n Hello\r\n\tworld\r\n\r\n",
       {{"From", "a"}, {"Subject", " Hello\tworld"}}, 0},
      {"first field folded onto the next line", "Subject:\n\tHi\n\n", {{"Subject", "\tHi"}}, 0},
      {"name and colon only, last", "A: 1\r\nB:\r\n\r\n", {{"A", "1"}}, 0},
      {"name and colon only, no empty line", "A: 1\r\nB:", {{"A", "1"}}, 28},
      {"name and colon only, alone", "X-Empty:\r\n\r\n", {}, 0},
      {"name and colon before an invalid line", "A: 1\nB:\njunk\n more\n\n", {{"A", "1 more"}}, 0},
      {"empty name", ": value\n\n", {}, 0},
      {"LF ends", "A: 1\nB: 2\n\n", {{"A", "1"}, {"B", "2"}}, 0},
      {"CR ends", "A: 1\rB: 2\r  more\r\r", {{"A", "1"}, {"B", "2  more"}}, 0},
      {"CR CR LF", "A: 1\r\r\nB: 2\r\n\r\n", {{"A", "1"}}, 0},
      {"mixed ends", "A: 1\r\nB: 2\n\tx\r\r\n", {{"A", "1"}, {"B", "2\tx"}}, 0},
      {"backspace", "X: ab\bc\n\n", {{"X", "ac"}}, 0},
      {"backspaces in a row", "X: abc\b\bd\n\n", {{"X", "ad"}}, 0},
      {"backspace erasing the colon", "X:\b: y\n\n", {{"X", "y"}}, 0},
      {"leading backspace", "\bX: y\n\n", {{"X", "y"}}, 0},
      {"no empty line", "A: 1\r\nB: 2", {{"A", "1"}, {"B", "2"}}, 28},
      {"empty block", "", {}, 28},
      {"only the empty line", "\r\n", {}, 0},
      {"value keeps trailing blanks and colons",
       "Date: Tue, 22 Dec 2026 18:00:00  \n\n",
       {{"Date", "Tue, 22 Dec 2026 18:00:00  "}},
       0},
      {"tab after colon", "To:\t\t<a@b.cz>\n\n", {{"To", "<a@b.cz>"}}, 0},
      {"byte above 0x7E stops the name", "N\xE9m: x\nTo: b\n\n", {{"To", "b"}}, 0},
      {"single character line", "x\nTo: b\n\n", {{"To", "b"}}, 0},
      {"whitespace-only continuation", "A: 1\n \t\n\n", {{"A", "1 \t"}}, 0},
      {"body after the block is not read", "A: 1\n\nB: 2\n", {{"A", "1"}}, 0},
  };
  for (const BlockCase& c : cases) {
    Parsed got = Parse(c.block);
    EXPECT_EQ(Show(got.fields), Show(c.want)) << c.row;
    EXPECT_EQ(got.status, c.status) << c.row;
    // A block without fields must leave the list null rather than allocate an empty one.
    EXPECT_EQ(got.list_null, c.want.empty()) << c.row;
  }
}

TEST(HeaderBlock, InvalidLineIsLoggedWithItsText) {
  zvtest::TraceCapture trace;
  trace.Clear();
  Parsed got = Parse("just words\nA: 1\n\n");
  EXPECT_EQ(Show(got.fields), "[A|1]");
  EXPECT_EQ(trace.Raw(), "Invalid header line encountered - line ignored. ('just words').");
  // Raw still holds the text of the first parse, so finding it unchanged below shows that a field
  // without a value and a line without a name add nothing to the trace.
  Parse("X-Empty:\n: v\n\n");  // skipped without a line
  EXPECT_EQ(trace.Raw(), "Invalid header line encountered - line ignored. ('just words').");
}

TEST(HeaderBlock, LongLinesKeepTheirFirst8192Characters) {
  std::string value(9000, 'v');
  // Cycling through the alphabet makes the content depend on position, so a value cut from the
  // wrong place fails even if its length is right.
  for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>('a' + i % 26);
  Parsed got = Parse("X: " + value + "\nY: 2\n\n");
  ASSERT_EQ(got.fields.size(), 2u) << Show(got.fields).substr(0, 80);
  // The limit counts the whole line, and "X: " takes three characters of it. Finding Y next shows
  // that the rest of the long line is dropped, not read as a line of its own.
  EXPECT_EQ(got.fields[0].second, value.substr(0, kHeaderLineMax - 3));
  EXPECT_EQ(got.fields[1].second, "2");

  // A continuation may take a value past one line's limit.
  std::string cont(8000, 'c');
  got = Parse("X: a\n " + cont + "\n " + cont + "\n\n");
  ASSERT_EQ(got.fields.size(), 1u);
  // Line ends go but each continuation's leading blank stays: 1 + 8001 + 8001 gives 16003
  // characters.
  EXPECT_EQ(got.fields[0].second, "a " + cont + " " + cont);

  std::string name(300, 'N');
  got = Parse(name + ": v\n\n");
  ASSERT_EQ(got.fields.size(), 1u);
  EXPECT_EQ(got.fields[0].first, name.substr(0, kHeaderNameMax));
}

TEST(HeaderBlock, BlocksBeyond32767BytesAreReadToTheirLength) {
  std::string block;
  std::size_t fields = 0;
  // Each round adds 59 bytes, so the loop stops after 1017 fields at 60003 bytes: past the range
  // of a signed 16-bit count, yet within the reader's unsigned limit even with X-Last added.
  for (; block.size() < 60000; ++fields)
    block += "Received: from a.example by b.example;\r\n\tTue, 22 Dec 2026\r\n";
  block += "X-Last: yes\r\n\r\n";
  Parsed got = Parse(block);
  ASSERT_EQ(got.fields.size(), fields + 1);
  EXPECT_EQ(got.fields.back().first, "X-Last");
  EXPECT_EQ(got.status, 0);

  // The limit still ends the block: bytes after it are not read.
  std::string cut = "A: 1\r\nB: 2\r\n\r\n";
  HeaderReader reader;
  // Eight bytes end right after the second colon, so B has no value and is dropped, and the unseen
  // empty line gives 28.
  InitHeaderReader(reader, 8);  // "A: 1\r\nB:"
  zv::codedfile::PtrList* list = nullptr;
  int status = -1;
  ParseHeaderBlock(cut.data(), reader, list, status);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count, 1);
  EXPECT_EQ(status, 28);
  DestroyHeaderList(list);
}

TEST(HeaderReader, LinesAndTheirEnds) {
  // Fill the line buffer with a sentinel to see the terminator.
  const std::string block = "ab\r\ncd\ref\n\rgh";
  HeaderReader reader;
  InitHeaderReader(reader, static_cast<std::uint16_t>(block.size()));
  // CR LF counts as one end, but LF CR counts as two: the LF closes "ef" and the CR then closes an
  // empty line. "gh" is closed by the limit alone.
  const char* want[] = {"ab", "cd", "ef", "", "gh"};
  for (const char* w : want) {
    char line[16];
    std::memset(line, '#', sizeof line);
    ASSERT_TRUE(ReadHeaderLine(block.data(), line, reader, 8)) << w;
    EXPECT_STREQ(line, w);
  }
  char line[16];
  EXPECT_FALSE(ReadHeaderLine(block.data(), line, reader, 8));
  EXPECT_EQ(reader.Position, block.size());

  InitHeaderReader(reader, 6);
  const char* longer = "abcdef";
  // With room for three characters the call stores "abc" and consumes the other three, so the next
  // call finds nothing left.
  ASSERT_TRUE(ReadHeaderLine(longer, line, reader, 3));
  EXPECT_STREQ(line, "abc");
  EXPECT_FALSE(ReadHeaderLine(longer, line, reader, 3));
}

TEST(HeaderReader, ZeroTerminatedModeStaysOnTheTerminator) {
  // Bytes after the terminator must never be read.
  const char block[] = "A: 1\r\0B: 2\n\n";
  HeaderReader reader;
  InitHeaderReader(reader, 0);
  // In this mode the zero byte ends the data, and the limit of 0 given above does not stop the
  // reading.
  reader.ZeroTerminated = 1;
  zv::codedfile::PtrList* list = nullptr;
  int status = -1;
  ParseHeaderBlock(block, reader, list, status);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count, 1);
  EXPECT_EQ(status, 28);
  // "A: 1" and its CR are five bytes, so 5 is the index of the terminator. The NextChar call below
  // must fail and leave the position there.
  EXPECT_EQ(reader.Position, 5u);
  char ch = 'x';
  EXPECT_FALSE(NextChar(block, ch, reader));
  EXPECT_EQ(reader.Position, 5u);
  DestroyHeaderList(list);
}

TEST(HeaderField, AppendToHeaderValue) {
  HeaderField f{nullptr, nullptr, 0};
  EXPECT_TRUE(AppendToHeaderValue(f, ""));
  // Appending nothing succeeds without allocating, so a field can keep a null value.
  EXPECT_EQ(f.Value, nullptr);
  EXPECT_TRUE(AppendToHeaderValue(f, "ab"));
  EXPECT_TRUE(AppendToHeaderValue(f, " cd"));
  EXPECT_STREQ(f.Value, "ab cd");
  EXPECT_EQ(f.ValueLength, 5);
  // The field itself lives on the stack, so its value is freed directly instead of through
  // DestroyHeaderList.
  zv::frame::TracedFree(f.Value);
}

}  // namespace
