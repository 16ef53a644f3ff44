// Small builders of consignment records for the tests.
#pragma once

#include <cstring>
#include <string>

#include "zvkbx/consign.h"

namespace zvtest {

// Builds participant records whose texts sit behind a length byte, and reads such fields back as
// strings for comparison.
inline std::string Bytes(const void* p, std::size_t n) { return std::string(static_cast<const char*>(p), n); }

// No terminator is written and nothing is cut: the text must be shorter than the field and at most
// 255 bytes. "AB" is stored as 2, 'A', 'B'.
inline void PutShort(unsigned char* field, const std::string& s) {
  field[0] = static_cast<unsigned char>(s.size());
  std::memcpy(field + 1, s.data(), s.size());
}

inline std::string ShortText(const unsigned char* s) {
  return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

inline UcastnikPosty Participant(char kind, const std::string& name, const std::string& id = "",
                                 const std::string& office = "", const std::string& address = "") {
  UcastnikPosty p;
  std::memset(&p, 0, sizeof p);
  p.DruhUcastnika = static_cast<unsigned char>(kind);
  PutShort(p.Name, name);
  PutShort(p.ParticipantID, id);
  PutShort(p.PostOffice, office);
  PutShort(p.Address, address);
  return p;
}

}  // namespace zvtest
