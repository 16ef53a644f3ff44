// The administrator's decoder of imploded streams (archive members): the
// inverse of zv::archive::Implode, for any encoder of the format (copies of
// distance 1 included). The stream format is described in archive/implode.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zvtool {

// One decoded symbol, for listings and tests.
struct ExplodeSymbol {
  enum Kind { kLiteral, kCopy, kEnd } kind;
  unsigned char literal;  // kLiteral
  int length;             // kCopy: 2..518
  int distance;           // kCopy: 1..4096
};

struct ExplodeOutcome {
  bool ok = false;
  std::string error;          // the damage found; empty when ok
  std::size_t consumed = 0;   // input bytes up to the end symbol's last byte (when ok)
  std::uint64_t produced = 0; // output bytes decoded (also before damage)
};

// Receives the output in pieces; returns false when it cannot take them.
using ExplodeSink = std::function<bool(const unsigned char* data, std::size_t size)>;
using ExplodeObserver = std::function<void(const ExplodeSymbol& symbol)>;

// Decodes the stream in data[0, size). Output goes to `sink` in pieces as it
// is decoded (what was decoded before damage was found has been handed
// over). Damage - a bad header, a copy reaching before the start of the
// output, a code outside the tables, a stream ending before its end symbol -
// gives ok = false and a message. Never reads or writes out of bounds.
ExplodeOutcome Explode(const unsigned char* data, std::size_t size, const ExplodeSink& sink,
                       const ExplodeObserver& observer = {});

// Fills `buffer` with up to `room` further bytes of the stream; the number
// given, 0 at its end.
using ExplodeSource = std::function<std::size_t(unsigned char* buffer, std::size_t room)>;
// The same for a stream read in pieces from `source`: memory stays bounded
// however long the stream is.
ExplodeOutcome Explode(const ExplodeSource& source, const ExplodeSink& sink, const ExplodeObserver& observer = {});

// Explode into a vector.
ExplodeOutcome ExplodeToVector(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out);

}  // namespace zvtool
