// The session state: the process-wide settings callers give through the
// setter exports and the rest of the library reads. One record per loaded
// copy of the library; not per thread, not locked.
#pragma once

#include <cstdint>

namespace zv::frame {

struct SessionState {
  std::uint16_t MailType = 0;       // only the low byte is meaningful
  char UserName[52] = {};
  char UserFullName[128] = {};
  std::uint32_t UserID = 0;
  char SupportPath[260] = {};
  char SpousteciPath[260] = {};     // the folder the caller was started from
  char RMUserPassword[50] = {};
  std::uint8_t* extGEM = nullptr;   // the installed GEM record
  std::uint32_t MesgWinHandle = 0;
  std::uint16_t MesgWinNo = 0;
  std::uint8_t UUEncodeFiles = 0;
  char ExtendedErrorInfo[260] = {};
  std::uint32_t RMDatumSeznamu = 0;
  std::uint32_t ServerMode = 0;
  std::uint8_t CodingType = 1;      // for files opened to write
  std::uint8_t DeCodingType = 1;    // for files opened to read
  std::int32_t IOResult = 0;        // last untyped-file export's error number
};

SessionState& Session();
// Back to the load-time defaults (tests).
void ResetSession();

// Stores text into a fixed field, cut to the field.
void SetField(char* field, std::size_t size, const char* text);
template <std::size_t N>
void SetField(char (&field)[N], const char* text) {
  SetField(field, N, text);
}

}  // namespace zv::frame
