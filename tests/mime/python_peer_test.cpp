// Header unfolding compared with Python's standard email parser (policy
// compat32), for blocks on which the two are meant to agree. Python keeps
// the line breaks of a folded value; unfolding removes just those, so its
// value with CR and LF removed must equal ours.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mime/header_parser.h"
#include "mime_fixtures.h"
#include "support/test_env.h"

namespace {

using namespace zv::mime;
using mimetest::Pairs;

// Reads two digits per byte, so "546f" gives "To". A last odd digit has no partner and is dropped,
// and an empty string gives an empty result. std::stoi throws if a pair does not start with a hex
// digit.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The pairs Python finds in each file, in one run of the interpreter.
bool PythonPairs(const std::vector<std::string>& files, std::vector<Pairs>& out) {
  std::string cmd = std::string("python3 ") + ZVKBX_MIME_TEST_DIR + "/compat32_headers.py";
  // The quotes make each path one shell word, so a path must not hold a single quote itself. The
  // order of the arguments is the order in which the results are matched to files later.
  for (const std::string& f : files) cmd += " '" + f + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  // A line of the script's output has to fit here, because fgets hands a longer one over in pieces
  // and each piece would be taken for a line.
  char buf[65536];
  while (std::fgets(buf, sizeof buf, p)) {
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    // A "#" starts the next file's list. A file without headers thus still gets an empty entry,
    // and the index in out stays the index in files.
    if (line == "#") {
      out.emplace_back();
      continue;
    }
    // A pair ahead of the first "#" belongs to no file, so the output is not in the expected form.
    if (out.empty()) return false;
    // A pair is the name and the value in hex with a blank between them: "546f 61" is To with the
    // value "a". In hex a line break inside a value cannot end the output line.
    std::size_t sp = line.find(' ');
    std::string value = FromHex(line.substr(sp + 1));
    // Only the breaks go; the blank or tab that began a continuation stays, so "a\r\n b" becomes
    // "a b".
    std::erase_if(value, [](char c) { return c == '\r' || c == '\n'; });
    out.back().emplace_back(FromHex(line.substr(0, sp)), value);
  }
  // The exit status counts as well: a script that fails after printing some pairs must not pass
  // for a full answer.
  return pclose(p) == 0;
}

Pairs OurPairs(const std::string& block) {
  HeaderReader reader;
  // The length is passed in 16 bits, so a block must be shorter than 65536 bytes.
  InitHeaderReader(reader, static_cast<std::uint16_t>(block.size()));
  zv::codedfile::PtrList* list = nullptr;
  int status;
  ParseHeaderBlock(block.data(), reader, list, status);
  Pairs out;
  for (std::int32_t i = 0; list && i < list->Count; ++i) {
    HeaderField* f = HeaderAt(*list, i);
    // Name and value are copied into the result here, since the list they come from is destroyed
    // before the return.
    out.emplace_back(f->Name, std::string(f->Value, static_cast<std::size_t>(f->ValueLength)));
  }
  DestroyHeaderList(list);
  return out;
}

struct PeerCase {
  const char* row;
  std::string block;
};

TEST(PythonPeer, HeaderPairsAgreeWithCompat32) {
  const PeerCase cases[] = {
      {"folded subject, CR LF",
       "Subject: Quarterly report\r\n  for the board\r\nFrom: \"Novak, Jan\" <jan@firma.cz>\r\n\r\nbody\r\n"},
      {"folded content type with quoted parameters, LF",
       "Content-Type: multipart/related;\n\tboundary=\"----=_NextPart_000_0012\";\n\ttype=\"text/html\";\n"
       "\tstart=\"<part1.0001@firma.cz>\"\nMIME-Version: 1.0\n\n"},
      {"CR line ends",
       "Content-Type: text/html;\r charset=\"iso-8859-2\"\rContent-Transfer-Encoding: quoted-printable\r\r"},
      {"mixed line ends",
       "Received: from mx.firma.cz (mx.firma.cz [10.0.0.1])\r\n\tby posta.firma.cz; Tue, 22 Dec 2026\n"
       "Content-ID: <img1@firma.cz>\r\n\r\n"},
      {"many folds, tabs and blanks", "To: a@b.cz,\r\n c@d.cz,\r\n\t  e@f.cz\r\nCc:\t \tg@h.cz\r\n\r\n"},
      {"values with colons and trailing blanks",
       "Date: Tue, 22 Dec 2026 18:00:00 +0100   \nMessage-ID: <x:y@z>\n\n"},
      {"whitespace-only continuation", "Subject: a\r\n \r\n\tb\r\n\r\n"},
      {"block without the empty line", "Content-Disposition: attachment;\r\n filename=\"report.pdf\""},
      {"repeated names keep their order", "X-A: 1\nX-B: 2\nX-A: 3\n\n"},
      {"values folded onto the next line",
       "From: jan@firma.cz\r\nSubject:\r\n Quarterly report\r\nContent-Type:\r\n\tmultipart/mixed;\r\n"
       "\tboundary=\"b1\"\r\n\r\n"},
      {"parameters with quoted semicolons",
       "Content-Type: application/octet-stream; name=\"a;b.txt\"\r\n\tcharset=us-ascii\r\n\r\n"},
  };
  zvtest::ScratchDir dir;
  std::vector<std::string> files;
  for (const PeerCase& c : cases) {
    // The argument is built before push_back adds it, so the first file is block0 and the number
    // is the index in cases.
    files.push_back(dir.host + "/block" + std::to_string(files.size()));
    zvtest::WriteHostFile(files.back(), c.block);
  }
  std::vector<Pairs> peer;
  ASSERT_TRUE(PythonPairs(files, peer)) << "python3 failed";
  // This has to stop the test on a mismatch, as the loop below uses one index for both peer and
  // cases.
  ASSERT_EQ(peer.size(), std::size(cases));
  for (std::size_t k = 0; k < peer.size(); ++k) {
    const PeerCase& c = cases[k];
    const Pairs& python = peer[k];
    Pairs ours = OurPairs(c.block);
    ASSERT_EQ(ours.size(), python.size()) << c.row;
    // Fields are compared by position, so a repeated name such as X-A, X-B, X-A must come out in
    // its original order too.
    for (std::size_t i = 0; i < ours.size(); ++i) {
      EXPECT_EQ(ours[i].first, python[i].first) << c.row << " field " << i;
      EXPECT_EQ(ours[i].second, python[i].second) << c.row << " field " << i;
    }
  }
}

}  // namespace
