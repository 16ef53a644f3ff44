// CRC-32 of ISO 3309 / ITU-T V.42 (reflected polynomial 0xEDB88320).
// The update applies neither the initial value nor the final inversion: the
// standard checksum is ~CrcUpdate(0xFFFFFFFF, buf, len).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::frame {

std::uint32_t CrcUpdate(std::uint32_t crc, const void* buf, std::size_t len);

}  // namespace zv::frame
