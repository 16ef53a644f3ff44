// The post office's full telephone and X.25 numbers, composed from the GEM
// record: leading parts, number and extension; X.25 prefix and number.
#pragma once

#include <cstdint>
#include <string>

namespace zv::config {

inline constexpr int kNumberEntries = 8;

// PhoneLead1 "-" PhoneLead2 "-" PhoneNumbers[i] "-" extension (trailing
// blanks and tabs cut). An empty second lead drops both leads, an empty
// number drops everything before it, an empty extension drops its part.
// Empty for i outside 0..7.
std::string FullPhoneNumber(const std::uint8_t* gem, int i);
// X25Prefixes[i] followed by X25Numbers[i]; empty for i outside 0..7.
std::string FullX25Number(const std::uint8_t* gem, int i);

}  // namespace zv::config
