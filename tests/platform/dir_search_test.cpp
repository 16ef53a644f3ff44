// The Windows wildcard matcher and the directory search built on it.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fnmatch.h>
#endif

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "platform/platform.h"
#include "support/test_env.h"

namespace zv::platform {
namespace {

// WildcardMatch takes the pattern first and the name second, and the whole name has to be used up:
// "*.zas" accepts "x.zas" but not "x.zasx", where an x is left over. A star may stand for nothing,
// so "a*c" accepts "ac", while a question mark needs exactly one character.
TEST(Wildcard, TableOfCases) {
  struct Row {
    const char* pattern;
    const char* name;
    bool match;
  } rows[] = {
      {"*", "anything.zas", true},
      {"*", "noext", true},
      {"*.*", "a.zas", true},
      {"*.*", "noext", true},  // ".*" also matches names without a dot
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*.zas", "0000abcd.zas", true},
      {"*.zas", "0000ABCD.ZAS", true},  // letter case ignored
      {"*.ZAS", "x.zas", true},
      {"*.zas", "x.zasx", false},
      {"*.zas", "x.za", false},
      {"*.zas", "zas", false},
      {"*.zas", ".zas", true},
      {"????????.zas", "0000abcd.zas", true},
      {"????????.zas", "000abcd.zas", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a?c", "abbc", false},
      {"a*c", "ac", true},
      {"a*c", "abbbc", true},
      {"a*c", "abbbd", false},
      {"*a*b*", "xaxxbx", true},
      {"*a*b*", "xbxxax", false},
      {"**", "", true},
      {"", "", true},
      {"", "a", false},
      {"x.*", "x", true},
      {"x.*", "x.dop", true},
      {"x.*", "xy", false},
      {"x.*", "x.y.z", true},
      {"pkbx.emi", "PKBX.EMI", true},
      {"pkbx.emi", "pkbx.emy", false},
      {"changes.*", "CHANGES.LOC", true},
      {"\xe8*", "\xe8x", true},  // bytes above 0x7F compare as they are
      {"\xe8*", "\xc8x", false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(WildcardMatch(r.pattern, r.name), r.match)
        << "pattern '" << r.pattern << "' name '" << r.name << "'";
}

#ifndef _WIN32
// The peer is the POSIX C library's fnmatch.
// For names with a dot the Windows rules are the shell's: the C library's
// fnmatch (letter case folded, no escapes, no brackets in the alphabet) is
// the peer on random patterns and names.
TEST(Wildcard, AgreesWithFnmatchOnNamesWithADot) {
  // The fixed seed gives the same patterns and names on every run, so a disagreement can be
  // reproduced.
  std::mt19937 rng(2);
  const char pattern_chars[] = "ab*?.";
  const char name_chars[] = "abAB.";
  // Returns 0 to max characters, so empty patterns occur. The 5 is the length of both alphabets
  // without their terminating NUL; an alphabet of another length needs this number changed with
  // it.
  auto draw = [&](const char* alphabet, std::size_t max) {
    std::string s(rng() % (max + 1), ' ');
    for (char& c : s) c = alphabet[rng() % 5];
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string pattern = draw(pattern_chars, 8);
    std::string name = draw(name_chars, 10);
    // A name without a dot gets one at its end, "ab" becoming "ab." and an empty name ".". Without
    // this the two would rightly differ: "x.*" matches "x" under the Windows rule but not in
    // fnmatch.
    if (name.find('.') == std::string::npos) name += '.';
    // fnmatch answers 0 for a match. FNM_PERIOD is not passed, so a star or question mark may also
    // match a leading dot.
    bool peer = fnmatch(pattern.c_str(), name.c_str(), FNM_NOESCAPE | FNM_CASEFOLD) == 0;
    ASSERT_EQ(WildcardMatch(pattern.c_str(), name.c_str()), peer)
        << "pattern '" << pattern << "' name '" << name << "'";
  }
}
#endif

// A queue name from a header, as a mask against long names in a folder:
// many stars and a name that fails only at its end.
TEST(Wildcard, ManyStarsAgainstLongNames) {
  // A matcher that tried every split of the 240 letters among the stars would practically never
  // finish. In the first row the name has no dot, so ".*" can only match nothing and the final b
  // spoils the match. In the third the only b comes after the dot, while the pattern wants it
  // directly before one.
  std::string name(240, 'a');
  struct Row {
    std::string pattern, name;
    bool match;
  } rows[] = {
      {"*a*a*a*a*a*a*a*a.*", name + "b", false},
      {"*a*a*a*a*a*a*a*a.*", name, true},
      {"*a*a*a*a*a*a*a*b.*", name + ".b", false},
      {"*a?a*a*a*a*a*a*b*", name + "b", true},
  };
  for (const Row& r : rows)
    EXPECT_EQ(WildcardMatch(r.pattern.c_str(), r.name.c_str()), r.match) << "pattern '" << r.pattern << "'";
}

// Each test gets a fixture of its own, so it may add or remove files freely. dir must stay
// declared before drives, whose initializer reads dir.host.
struct SearchFixture : ::testing::Test {
  zvtest::ScratchDir dir;
  zvtest::MappedDrives drives{"F=" + dir.host + ";Z=/"};
  void SetUp() override {
    std::filesystem::create_directories(dir.host + "/Queue/sub");
    // The stem is in capitals here and in small letters for the .dop file, so the mask 0000abcd.*
    // finds both only if letter case is ignored. The size of 430 is checked again in
    // EntryCarriesAttributesSizeAndTime.
    zvtest::WriteHostFile(dir.host + "/Queue/0000ABCD.ZAS", std::string(430, 'a'));
    zvtest::WriteHostFile(dir.host + "/Queue/0000abce.zas", std::string(12, 'b'));
    zvtest::WriteHostFile(dir.host + "/Queue/0000abcd.dop", "letter");
    zvtest::WriteHostFile(dir.host + "/Queue/README", "x");
  }
  // Every name the search yields.
  std::set<std::string> Names(const char* mask) {
    std::set<std::string> names;
    FindData d;
    std::intptr_t s = FindFirst(mask, d);
    // No search was opened, so there is nothing to close and the set stays empty.
    if (s == -1) return names;
    // FindFirst has already filled d with the first entry, so it is stored before FindNext
    // overwrites it.
    do names.insert(d.name);
    while (FindNext(s, d) == 0);
    // The loop ends on any failure; this error number tells a finished search from a broken one.
    // It is read before FindClose so that it is still the one FindNext left.
    EXPECT_EQ(Error(), kErrNoEnt);
    EXPECT_EQ(FindClose(s), 0);
    return names;
  }
};

TEST_F(SearchFixture, MasksAndEntries) {
  using Set = std::set<std::string>;
  // The folder is Queue on disk and queue in the mask, yet the names come back spelled as they are
  // stored.
  EXPECT_EQ(Names("F:\\queue\\*.zas"), (Set{"0000ABCD.ZAS", "0000abce.zas"}));
  EXPECT_EQ(Names("F:\\QUEUE\\*.*"),
            (Set{".", "..", "0000ABCD.ZAS", "0000abce.zas", "0000abcd.dop", "README", "sub"}));
  EXPECT_EQ(Names("F:\\queue\\0000abcd.*"), (Set{"0000ABCD.ZAS", "0000abcd.dop"}));
  EXPECT_EQ(Names("F:/queue/readme"), (Set{"README"}));
  // A mask that ends in a backslash lists the whole folder, as *.* does.
  EXPECT_EQ(Names("F:\\queue\\"),
            (Set{".", "..", "0000ABCD.ZAS", "0000abce.zas", "0000abcd.dop", "README", "sub"}));
}

TEST_F(SearchFixture, EntryCarriesAttributesSizeAndTime) {
  // An hour back sets the write time apart from the moment the file was created, so an entry
  // carrying the wrong time would show.
  std::filesystem::last_write_time(dir.host + "/Queue/0000ABCD.ZAS",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  FindData d;
  std::intptr_t s = FindFirst("F:\\queue\\0000abcd.zas", d);
  ASSERT_GT(s, 0);
  EXPECT_STREQ(d.name, "0000ABCD.ZAS");
  EXPECT_EQ(d.size, 430u);
  EXPECT_EQ(d.attrib & kAttrSubdir, 0u);
  FileStatus st;
  ASSERT_EQ(Stat("F:\\queue\\0000abcd.zas", st), 0);
  EXPECT_EQ(d.time_write, st.mtime);
  // The mask has no wildcard and fits one file, so the search is used up after FindFirst.
  EXPECT_NE(FindNext(s, d), 0);
  FindClose(s);
  s = FindFirst("F:\\queue\\SUB", d);
  ASSERT_GT(s, 0);
  EXPECT_NE(d.attrib & kAttrSubdir, 0u);
  FindClose(s);
}

TEST_F(SearchFixture, NothingFoundAndBadHandles) {
  FindData d;
  EXPECT_EQ(FindFirst("F:\\queue\\*.xyz", d), -1);
  EXPECT_EQ(Error(), kErrNoEnt);
  EXPECT_EQ(FindFirst("F:\\missing\\*.*", d), -1);
  EXPECT_EQ(Error(), kErrNoEnt);
  EXPECT_EQ(FindFirst("Q:\\*.*", d), -1);
  EXPECT_EQ(Error(), kErrNoEnt);
  EXPECT_EQ(FindNext(12345, d), -1);
  EXPECT_EQ(FindClose(12345), -1);
}

TEST_F(SearchFixture, SearchSeesTheFolderAsItWasAtTheStart) {
  FindData d;
  std::intptr_t s = FindFirst("F:\\queue\\*.zas", d);
  ASSERT_GT(s, 0);
  // The folder changes while the search is open and one entry has already been delivered.
  zvtest::WriteHostFile(dir.host + "/Queue/0000abcf.zas", "new");
  std::filesystem::remove(dir.host + "/Queue/0000abce.zas");
  // Counting starts at 1 for the entry FindFirst returned.
  int n = 1;
  while (FindNext(s, d) == 0) ++n;
  EXPECT_EQ(n, 2);
  FindClose(s);
}

}  // namespace
}  // namespace zv::platform
