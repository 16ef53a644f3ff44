/*
 * Joins the parts of a telephone or X.25 number stored in the GEM record, giving an empty string
 * for an index out of range.
 */
#include "config/full_numbers.h"

#include "config/gem_record.h"

namespace zv::config {

std::string FullPhoneNumber(const std::uint8_t* gem, int i) {
  std::string out;
  if (i < 0 || i >= kNumberEntries) return out;
  const auto k = static_cast<std::uint32_t>(i);
  // Built left to right, each empty part clearing what stands before it: leads A and B, number C
  // and extension D give "A-B-C-D", and without the first lead "B-C-D".
  if (!IsEmpty(gem, kGemPhoneLead1)) out = Text(gem, kGemPhoneLead1) + "-";
  if (!IsEmpty(gem, kGemPhoneLead2))
    out += Text(gem, kGemPhoneLead2) + "-";
  else
    out.clear();
  if (!IsEmpty(gem, kGemPhoneNumbers[k]))
    out += Text(gem, kGemPhoneNumbers[k]);
  else
    out.clear();
  if (!IsEmpty(gem, kGemPhoneExtensions[k])) {
    std::string ext = Text(gem, kGemPhoneExtensions[k]);
    while (!ext.empty() && (ext.back() == ' ' || ext.back() == '\t')) ext.pop_back();
    out += "-" + ext;
  }
  return out;
}

std::string FullX25Number(const std::uint8_t* gem, int i) {
  if (i < 0 || i >= kNumberEntries) return {};
  const auto k = static_cast<std::uint32_t>(i);
  return Text(gem, kGemX25Prefixes[k]) + Text(gem, kGemX25Numbers[k]);
}

}  // namespace zv::config
