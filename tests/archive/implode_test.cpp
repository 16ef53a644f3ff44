// The compressor's own rules: parameters, the exact bytes of small streams,
// the choice of symbols (read back with the tool's decoder), how it reads
// and writes, and its work area.
#include "archive/implode.h"

#include <gtest/gtest.h>

#include <thread>

#include "archive/explode.h"
#include "implode_helpers.h"

namespace {

using implodetest::Bytes;
using zvtool::ExplodeSymbol;

std::vector<ExplodeSymbol> Symbols(const Bytes& compressed) {
  std::vector<ExplodeSymbol> symbols;
  zvtool::ExplodeOutcome r = zvtool::Explode(
      compressed.data(), compressed.size(), [](const unsigned char*, std::size_t) { return true; },
      [&symbols](const ExplodeSymbol& s) { symbols.push_back(s); });
  EXPECT_TRUE(r.ok) << r.error;
  return symbols;
}

std::string Describe(const std::vector<ExplodeSymbol>& symbols, std::size_t from) {
  std::string s;
  for (std::size_t i = from; i < symbols.size(); ++i) {
    const ExplodeSymbol& x = symbols[i];
    if (x.kind == ExplodeSymbol::kLiteral) s += "L ";
    if (x.kind == ExplodeSymbol::kCopy) s += "C" + std::to_string(x.length) + "@" + std::to_string(x.distance) + " ";
    if (x.kind == ExplodeSymbol::kEnd) s += "E";
  }
  return s;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(Implode, BadParametersCallNoCallbackAndClearTheWorkArea) {
  struct Row {
    const char* name;
    std::uint16_t mode, dict, result;
  } rows[] = {
      {"dictionary 8192", 0, 8192, 1}, {"dictionary 0", 1, 0, 1},      {"dictionary 1023", 0, 1023, 1},
      {"literal mode 2", 2, 4096, 2},  {"both wrong", 2, 8192, 1},     {"literal mode 65535", 65535, 1024, 2},
  };
  for (const Row& row : rows) {
    Bytes work(zv::archive::kImplodeWorkSize, 0xA5);
    int calls = 0;
    auto read = [](unsigned char*, std::uint16_t&, void* c) -> std::uint16_t {
      ++*static_cast<int*>(c);
      return 0;
    };
    auto write = [](unsigned char*, std::uint16_t&, void* c) { ++*static_cast<int*>(c); };
    std::uint16_t got = zv::archive::Implode(read, write, work.data(), row.mode, row.dict, &calls);
    EXPECT_EQ(got, row.result) << row.name;
    EXPECT_EQ(calls, 0) << row.name;
    EXPECT_EQ(std::count(work.begin(), work.end(), 0), static_cast<long>(work.size())) << row.name;
  }
}

TEST(Implode, EmptyInputIsHeaderAndEndSymbol) {
  for (std::uint16_t mode : {0, 1})
    for (auto [dict, bits] : {std::pair{1024, 4}, {2048, 5}, {4096, 6}}) {
      implodetest::ImplodeRun run = implodetest::RunImplode({}, mode, static_cast<std::uint16_t>(dict));
      Bytes expected = {static_cast<unsigned char>(mode), static_cast<unsigned char>(bits), 0x01, 0xFF};
      EXPECT_EQ(run.result, 0);
      EXPECT_EQ(run.output, expected) << "mode " << mode << " dictionary " << dict;
      EXPECT_EQ(run.reads, std::vector<std::size_t>{0}) << "mode " << mode << " dictionary " << dict;
    }
}

TEST(Implode, PinnedBytes) {
  struct Row {
    const char* name;
    Bytes input;
    std::uint16_t mode, dict;
    Bytes expected;
  } rows[] = {
      {"AAAAA binary 1024", B("AAAAA"), 0, 1024, {0x00, 0x04, 0x82, 0x04, 0xFD, 0x08, 0xF8, 0x07}},
      // 'x' in text mode: flag 0 and the 8-bit code 0xF0 of the published
      // table, then the end symbol from bit 9 on.
      {"x text 4096", B("x"), 1, 4096, {0x01, 0x06, 0xE0, 0x03, 0xFE, 0x01}},
  };
  for (const Row& row : rows) {
    Bytes got = implodetest::Implode(row.input, row.mode, row.dict);
    EXPECT_EQ(got, row.expected) << row.name;
  }
}

TEST(Implode, RunOfOneByteIsTwoLiteralsThenCopiesNeverDistanceOne) {
  for (std::uint16_t dict : {1024, 4096}) {
    auto symbols = Symbols(implodetest::Implode(Bytes(5000, 'a'), 0, dict));
    ASSERT_GE(symbols.size(), 4u);
    EXPECT_EQ(symbols[0].kind, ExplodeSymbol::kLiteral);
    EXPECT_EQ(symbols[1].kind, ExplodeSymbol::kLiteral);
    for (std::size_t i = 2; i + 1 < symbols.size(); ++i) {
      EXPECT_EQ(symbols[i].kind, ExplodeSymbol::kCopy) << "symbol " << i << ": " << Describe(symbols, 0);
      EXPECT_GE(symbols[i].distance, 2) << "symbol " << i;
    }
  }
}

// The choice between literal and copy: rows give the input and the symbols
// expected at its end (L literal, Cn@d copy of n bytes d back, E end).
TEST(Implode, SymbolChoice) {
  const std::string avoid = "XYZbcdefghijklmn";
  // Fillers are slices of one sequence without a repeated pair.
  const Bytes filler = implodetest::UniquePairs(3000, avoid);
  std::size_t used = 0;
  auto gap = [&](std::size_t n) {
    Bytes out(filler.begin() + static_cast<long>(used), filler.begin() + static_cast<long>(used + n));
    used += n;
    return out;
  };
  struct Row {
    const char* name;
    Bytes input;
    std::string tail;
  } rows[] = {
      {"pair 300 back goes out as literals", Concat({B("XY"), gap(298), B("XY")}), "L L E"},
      {"pair 200 back is a copy", Concat({B("XY"), gap(198), B("XY")}), "L C2@200 E"},
      {"pair 256 back is a copy", Concat({B("XY"), gap(254), B("XY")}), "L C2@256 E"},
      {"pair 257 back goes out as literals", Concat({B("XY"), gap(255), B("XY")}), "L L E"},
      // At Z a 2-byte copy, one on a 9-byte one: a literal pays.
      {"look-ahead longer by 2 or more", Concat({B("Zb"), gap(20), B("bcdefghij"), gap(20), B("Zbcdefghij")}),
       "L L C9@30 E"},
      // Longer by only 1: the literal pays only when the current D > 128.
      {"look-ahead longer by 1, D 128", Concat({B("Zbc"), gap(60), B("bcde"), gap(62), B("Zbcde")}),
       "L C3@129 C2@67 E"},
      {"look-ahead longer by 1, D 129", Concat({B("Zbc"), gap(60), B("bcde"), gap(63), B("Zbcde")}),
       "L L C4@68 E"},
      // 8 bytes or more go out at once, whatever follows.
      {"copy of 8 at once", Concat({B("Zbcdefgh"), gap(20), B("bcdefghijklmn"), gap(20), B("Zbcdefghijklmn")}),
       "L C8@61 C6@34 E"},
  };
  for (const Row& row : rows) {
    for (std::uint16_t mode : {0, 1}) {
      auto symbols = Symbols(implodetest::Implode(row.input, mode, 4096));
      std::size_t tailCount = static_cast<std::size_t>(std::count(row.tail.begin(), row.tail.end(), ' ')) + 1;
      ASSERT_GE(symbols.size(), tailCount) << row.name;
      EXPECT_EQ(Describe(symbols, symbols.size() - tailCount), row.tail) << row.name << " (mode " << mode << ")";
    }
  }
}

TEST(Implode, ShortReadsDoNotEndTheInput) {
  Bytes input = implodetest::TextLike(20000, 11);
  Bytes whole = implodetest::Implode(input, 1, 4096);
  for (std::size_t chunk : {1u, 7u, 100u, 4095u}) {
    implodetest::ImplodeRun run = implodetest::RunImplode(input, 1, 4096, chunk);
    EXPECT_EQ(run.output, whole) << "reads of " << chunk;
    EXPECT_EQ(run.reads.back(), 0u) << "reads of " << chunk;
  }
}

// A file of exactly 4096 bytes is one block: the compressor asks again (and
// gets 0) before it codes the last 516 bytes. Random bytes cost about nine
// bits each, so the output written before that second read is one piece of
// 2048 bytes (3580 bytes coded), not two (4096 bytes coded).
TEST(Implode, ExactBlockIsReadAgainBeforeItsLastBytes) {
  Bytes input = implodetest::RandomBytes(4096, 21);
  struct Log {
    const Bytes* input;
    std::size_t pos = 0;
    std::vector<std::string> events;
  } log{&input, 0, {}};
  auto read = [](unsigned char* buffer, std::uint16_t& size, void* c) -> std::uint16_t {
    auto* l = static_cast<Log*>(c);
    std::size_t n = std::min<std::size_t>(size, l->input->size() - l->pos);
    std::copy_n(l->input->begin() + static_cast<long>(l->pos), n, buffer);
    l->pos += n;
    l->events.push_back("read " + std::to_string(size) + "->" + std::to_string(n));
    return static_cast<std::uint16_t>(n);
  };
  auto write = [](unsigned char*, std::uint16_t& size, void* c) {
    static_cast<Log*>(c)->events.push_back("write " + std::to_string(size));
  };
  Bytes work(zv::archive::kImplodeWorkSize);
  ASSERT_EQ(zv::archive::Implode(read, write, work.data(), std::uint16_t{0}, std::uint16_t{4096}, &log), 0);
  std::string got;
  for (const auto& e : log.events) got += e + "; ";
  ASSERT_GE(log.events.size(), 5u) << got;
  EXPECT_EQ(log.events[0], "read 4096->4096") << got;
  EXPECT_EQ(log.events[1], "write 2048") << got;
  EXPECT_EQ(log.events[2], "read 4096->0") << got;
  EXPECT_EQ(log.events[3], "write 2048") << got;
}

TEST(Implode, OutputGoesOutInPiecesOf2048) {
  const Bytes& input = implodetest::Corpus().back().data;  // 1 MiB
  implodetest::ImplodeRun run = implodetest::RunImplode(input, 0, 4096);
  ASSERT_GE(run.writes.size(), 2u);
  for (std::size_t i = 0; i + 1 < run.writes.size(); ++i) ASSERT_EQ(run.writes[i], 2048u) << "write " << i;
  EXPECT_GT(run.writes.back(), 0u);
  EXPECT_LE(run.writes.back(), 2048u);
}

TEST(Implode, WorkAreaContentAndAlignmentDoNotMatter) {
  Bytes input = implodetest::Corpus().back().data;
  input.resize(100000);
  for (std::uint16_t mode : {0, 1}) {
    Bytes expected = implodetest::Implode(input, mode, 2048);
    for (std::size_t offset : {1u, 3u}) {
      // A work area at an odd address inside a larger block filled with a
      // sentinel: the output is the same, the area is zero afterwards and
      // the bytes around it are untouched.
      Bytes block(zv::archive::kImplodeWorkSize + 8, 0x5A);
      implodetest::ImplodeRun run = implodetest::RunImplode(input, mode, 2048, 65536, block.data() + offset);
      EXPECT_EQ(run.output, expected) << "offset " << offset;
      for (std::size_t i = 0; i < block.size(); ++i) {
        bool inside = i >= offset && i < offset + zv::archive::kImplodeWorkSize;
        ASSERT_EQ(block[i], inside ? 0 : 0x5A) << "byte " << i << " offset " << offset;
      }
    }
  }
}

TEST(Implode, CompressionsOnSeveralThreadsDoNotMeet) {
  std::vector<Bytes> inputs, expected;
  for (std::uint32_t i = 0; i < 4; ++i) {
    inputs.push_back(i % 2 ? implodetest::BinaryLike(150000, 40 + i) : implodetest::TextLike(150000, 40 + i));
    expected.push_back(implodetest::Implode(inputs.back(), static_cast<std::uint16_t>(i % 2), 4096));
  }
  std::vector<Bytes> got(inputs.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < inputs.size(); ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < 3; ++round) {
        got[i] = implodetest::Implode(inputs[i], static_cast<std::uint16_t>(i % 2), 4096);
        if (got[i] != expected[i]) return;
      }
    });
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_TRUE(got[i] == expected[i]) << "thread " << i;
}

}  // namespace
