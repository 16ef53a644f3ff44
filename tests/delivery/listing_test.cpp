// Mailbox listings: the newest listing of two keys, the deletion of older
// ones, and the count of a caller's list.
#include "delivery/listing.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "frame/site_settings.h"
#include "zvkbx/delivery.h"

namespace delivery = zv::delivery;

namespace {

// Writes pairs of a .zas header and a coded .osc text into the support folder, then asks for two
// keys through FindListing or zvJeSeznam. The header carries the date and the coding, the text a
// signature, the keys and the value. Among valid pairs with the asked keys the latest date wins,
// and the files of the losers are deleted, so the tests check both the answer and the names left
// in the folder. DeleteMatching and zvCountFiles are tested on their own at the end.
struct ListingTest : zvtest::PostOfficeTest {
  std::string support = dir.host + "/support";
  // A listing pair B.zas and B.osc in the support folder.
  void Listing(const std::string& base, const std::string& key1, const std::string& key2, std::uint16_t value,
               std::uint32_t date, std::uint8_t coding = 2,
               const std::string& signature = "ZVKBX mailbox listing format 1.0") {
    ZAS z{};
    z.RefVytvoreno = date;
    z.KodovaniDopisu = coding;
    WriteRecord("C:\\support\\" + base + ".zas", z, zvtest::kUser);
    // Byte 0 is the signature's length, 0x20 for 32 characters; bytes 1 to 32 hold the signature,
    // 33 to 41 and 42 to 50 the keys, 51 and 52 the value, low byte first. A signature of another
    // length would shift all that follows it.
    std::string osc = "\x20" + signature;
    std::string k(18, '\0');
    zvtest::PutShort(reinterpret_cast<unsigned char*>(k.data()), key1);
    zvtest::PutShort(reinterpret_cast<unsigned char*>(k.data()) + 9, key2);
    osc += k;
    osc += static_cast<char>(value & 0xFF);
    osc += static_cast<char>(value >> 8);
    osc += "the rest of the client's listing";
    WriteCoded("C:\\support\\" + base + ".osc", osc, coding, zvtest::kUser);
  }
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(support)) names.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }
  bool Find(const std::string& k1, const std::string& k2, delivery::ListingFound& found) {
    auto a = zvtest::Short(k1), b = zvtest::Short(k2);
    return delivery::FindListing(a.data(), b.data(), found);
  }
};

TEST_F(ListingTest, NoListing) {
  std::uint32_t value = 7, date = 7;
  std::uint8_t coding = 7;
  unsigned char name[256];
  std::memset(name, 0xEE, sizeof name);
  auto k = zvtest::Short("INBOX");
  EXPECT_EQ(0, zvJeSeznam(k.data(), k.data(), &value, &date, &coding, name));
  EXPECT_EQ(0u, value);
  EXPECT_EQ(0u, date);
  EXPECT_EQ(7, coding);
  EXPECT_EQ(0, name[0]);
}

TEST_F(ListingTest, OnlyTheNewestOfTheKeysSurvives) {
  Listing("old", "INBOX", "2A", 3, 5);
  Listing("new", "INBOX", "2A", 7, 9, 0);
  // Date 20 is the latest of all, so this pair would win, and the others be lost, if the second
  // key were not compared.
  Listing("other", "INBOX", "2B", 1, 20);
  zvtest::WriteHostFile(support + "/old.txt", "a file of the old listing's name");
  std::uint32_t value = 0, date = 0;
  std::uint8_t coding = 0xEE;
  unsigned char name[256];
  auto k1 = zvtest::Short("inbox"), k2 = zvtest::Short("2a");  // keys without regard to case
  EXPECT_EQ(3, zvJeSeznam(k1.data(), k2.data(), &value, &date, &coding, name));
  EXPECT_EQ("new", zvtest::FromShort(name));
  EXPECT_EQ(7u, value);
  EXPECT_EQ(9u, date);
  EXPECT_EQ(0, coding);
  EXPECT_EQ((std::vector<std::string>{"new.osc", "new.zas", "other.osc", "other.zas"}), Files());
  EXPECT_EQ(zvtest::kUser, static_cast<std::uint32_t>(zv::frame::Session().UserID));
}

TEST_F(ListingTest, OfTwoListingsOfOneDateOneSurvives) {
  Listing("one", "K", "L", 1, 9);
  Listing("two", "K", "L", 2, 9);
  delivery::ListingFound found;
  ASSERT_TRUE(Find("K", "L", found));
  // Which of the two survives is left open; the name, the value and the files left must belong to
  // the same one.
  EXPECT_EQ((std::vector<std::string>{found.name + ".osc", found.name + ".zas"}), Files());
  EXPECT_EQ(found.name == "one" ? 1u : 2u, found.value);
}

TEST_F(ListingTest, InvalidListingsAreSkippedAndKept) {
  Listing("good", "K", "L", 1, 2);
  Listing("badsig", "K", "L", 1, 50, 2, "another signature of 32 letters!");
  Listing("nozas", "K", "L", 1, 60);
  std::filesystem::remove(support + "/nozas.zas");
  Listing("longkey", "K", "L", 1, 70);
  // A key length byte beyond its field.
  std::string osc = ReadCoded("C:\\support\\longkey.osc", 2, zvtest::kUser);
  // Index 33 is the length byte of the first key, after the length byte and 32 characters of the
  // signature. A key field holds 8 characters at most.
  osc[33] = 9;
  WriteCoded("C:\\support\\longkey.osc", osc, 2, zvtest::kUser);
  zvtest::WriteHostFile(support + "/short.osc", "\x20ZVKBX");
  ZAS z{};
  z.RefVytvoreno = 80;
  WriteRecord("C:\\support\\short.zas", z, zvtest::kUser);
  delivery::ListingFound found;
  ASSERT_TRUE(Find("K", "L", found));
  EXPECT_EQ("good", found.name);
  // Two files each for good, badsig, longkey and short, and nozas.osc alone. The rejected headers
  // are dated after good's 2, so accepting one would change the answer.
  EXPECT_EQ(9u, Files().size());  // nothing deleted
}

TEST_F(ListingTest, TheSignatureIsASiteSetting) {
  std::string site = dir.host + "/site";
  zvtest::WriteHostFile(site, "listing.signature = \"another signature of 32 letters!\"\n");
  zv::site::Reload(site.c_str());
  Listing("a", "K", "L", 1, 2);
  Listing("b", "K", "L", 4, 3, 2, "another signature of 32 letters!");
  delivery::ListingFound found;
  bool ok = Find("K", "L", found);
  // The default settings come back before the assertion, which leaves the test when it fails and
  // would pass the changed signature on to later tests.
  zv::site::Reload();
  ASSERT_TRUE(ok);
  EXPECT_EQ("b", found.name);
  // The older pair has the same keys, but its signature is no longer the valid one, so it is not
  // deleted either.
  EXPECT_EQ(4u, Files().size());
}

#ifndef _WIN32
// Names with '?' and '*' in them, which a Windows folder cannot hold.
TEST_F(ListingTest, DeletingAListingDeletesOnlyItsFiles) {
  // Taken as masks, "a?" would also reach a1.txt and "*" the whole folder. The names must be
  // matched letter for letter.
  Listing("a?", "K", "L", 1, 5);
  Listing("*", "K", "L", 1, 6);
  Listing("zz", "K", "L", 2, 9);
  Listing("ab", "OTHER", "L", 3, 1);
  zvtest::WriteHostFile(support + "/a1.txt", "kept");
  zvtest::WriteHostFile(support + "/a", "kept");
  delivery::ListingFound found;
  ASSERT_TRUE(Find("K", "L", found));
  EXPECT_EQ("zz", found.name);
  EXPECT_EQ((std::vector<std::string>{"a", "a1.txt", "ab.osc", "ab.zas", "zz.osc", "zz.zas"}), Files());
}
#endif

TEST_F(ListingTest, DeleteMatchingRemovesWhatTheMaskMatches) {
  // The mask x.* also takes the plain "x", which has no extension.
  for (const char* f : {"x.1", "x.2", "x", "y.1"}) zvtest::WriteHostFile(support + "/" + f, "");
  EXPECT_EQ(0, delivery::DeleteMatching("C:\\support\\x.*"));
  EXPECT_EQ(std::vector<std::string>{"y.1"}, Files());
  EXPECT_EQ(0, delivery::DeleteMatching("C:\\support\\nothing.*"));
}

TEST(CountFiles, NodesLinkedAtByte17) {
  struct Node {
    unsigned char bytes[17 + sizeof(void*)];
  };
  Node n[3];
  std::memset(n, 0, sizeof n);
  for (int i = 0; i < 2; ++i) {
    Node* next = &n[i + 1];
    // The link starts at the odd offset 17, where a pointer is not aligned, so it is copied
    // bytewise. The zeroed last node ends the list.
    std::memcpy(n[i].bytes + 17, &next, sizeof next);
  }
  EXPECT_EQ(3, zvCountFiles(&n[0]));
  EXPECT_EQ(1, zvCountFiles(&n[2]));
  EXPECT_EQ(0, zvCountFiles(nullptr));
}

}  // namespace
