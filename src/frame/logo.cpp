/*
 * Defines the logo array at its declared size, every byte zero.
 */
#include "frame/logo.h"

namespace zv::frame {

const std::uint8_t kMailLogo[kMailLogoSize] = {};

}  // namespace zv::frame
