// The archive tests' surroundings: a scratch drive C: with an archive
// folder, a queue folder for consignments and a support folder, a GEM
// record naming them, and an independent reader of volumes that checks one
// against its own reading of the format.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/processes.h"
#include "support/test_env.h"
#include "zvkbx/consign.h"

namespace archivetest {

using Bytes = std::vector<unsigned char>;

// 8 December 1999 as a DOS date word, and that day at 10:20:30.
inline constexpr std::uint16_t kDay = 0x2788;
inline constexpr std::uint32_t kDayTime = (std::uint32_t{kDay} << 16) | (10u << 11) | (20u << 5) | 15u;

struct ArchiveEnv {
  ArchiveEnv();
  ~ArchiveEnv();
  ArchiveEnv(const ArchiveEnv&) = delete;
  ArchiveEnv& operator=(const ArchiveEnv&) = delete;

  // Host path of a volume file: part '@' for the first part; ext "dat"/"ind".
  std::string VolumeFile(std::uint16_t date, char part, const char* ext) const;
  std::string MonthDir(std::uint16_t date) const;
  // The consignment base path (Windows form) and its host form.
  std::string Base(std::uint32_t cislo) const;
  std::string HostBase(std::uint32_t cislo) const;
  // Writes a companion file of consignment `cislo` ("dop", "adr", ...),
  // coded with type 0 and the common key unless `plain`.
  void Companion(std::uint32_t cislo, const std::string& ext, const Bytes& data, bool plain = false) const;
  // Writes the header file and returns the record.
  ZAS Consignment(std::uint32_t cislo, std::uint32_t vytvoreno = kDayTime) const;
  // The user's settings file in the support folder, naming `codePage`.
  void CodePage(std::uint16_t codePage) const;

  zvtest::ScratchDir dir;
  zvtest::MappedDrives drives;
  std::vector<std::uint8_t> ext;
  std::string archive, queue, support;  // host folders
};

// One member as read back from a volume.
struct Member {
  std::string name;
  std::uint32_t offset = 0;
  std::uint8_t method = 0;
  std::uint32_t crc = 0, stored = 0, original = 0;
  Bytes data;  // the original bytes, decoded
};

struct IdEntry {
  std::uint32_t adresat = 0, heslo = 0, odesilatel = 0, puvodni = 0;
};

struct VolumeReport {
  bool present = false;
  std::vector<std::string> faults;  // empty when the volume is consistent
  std::vector<Member> members;      // in index order
  std::vector<IdEntry> ids;
  std::uint64_t index_length = 0, data_length = 0;
  std::string Faults() const;
};

// Reads the volume from the host files: both headers, the index in whole
// entries (a length of 12 + 17k), every name entry against the member at its
// offset (mark, version, method, name, lengths inside the file, decoded
// length and CRC), identifier entries right after header members, members
// back to back from offset 12 and none named twice at one offset. `strict`
// also wants the data file to end at the last member.
VolumeReport CheckVolume(const std::string& dat, const std::string& ind, std::uint16_t date, bool strict = true);
// Every part of the day that exists, '@' first.
std::vector<char> PartsOfDay(const ArchiveEnv& env, std::uint16_t date);

// Plain bytes of a volume file: the header as it is, the rest unscrambled.
Bytes PlainVolumeBytes(const std::string& host_path);

// The trace without the lines of the traced opens and closes.
std::string TraceWithoutOpens(const zvtest::TraceCapture& trace);
// The extension of attached file k (53 symbols a place).
std::string AttachedExt(int k);

// A consignment with a letter, an address file, a list of two attached
// files and the files: text that implodes and bytes that are stored.
// Returns its members (name -> bytes), the header left out.
std::map<std::string, Bytes> MakeConsignment(const ArchiveEnv& env, std::uint32_t c, std::size_t letter_size = 3000);

Bytes Text(const std::string& s);
Bytes RandomBytes(std::size_t n, std::uint32_t seed);

}  // namespace archivetest
