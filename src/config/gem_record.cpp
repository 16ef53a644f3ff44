/*
 * Builds the default GEM record in place; the zero fill comes first, because it would wipe
 * whatever the later steps store.
 */
#include "config/gem_record.h"

namespace zv::config {

void ClearGEM(std::uint8_t* gem) {
  std::memset(gem, 0, kGemSize);
  for (std::uint32_t k = 0; k < kGatewayDefaultCount; ++k) ClearGatewayDefault(gem + GatewayDefaultAt(k));
  Put(gem, kGemLetterCoding, 1);
  Put(gem, kGemRightsMode, 1);
  Put(gem, kGemDefaultRightsA, kDefaultRights);
  Put(gem, kGemDefaultRightsB, kDefaultRights);
  Put(gem, kGemWord13774, 1);
}

}  // namespace zv::config
